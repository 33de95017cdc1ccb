#!/usr/bin/env bash
# Configures and builds one flavour of the project, as CMakePresets.json describes it.
#   scripts/build.sh [module|plain|address|thread|realtime|fuzz] [extra cmake arguments...]
# module builds the plug-in and the host tool alone into build/ (the quick start); plain
# builds everything there; both install the module into ~/.vst3. The other flavours
# build into build-FLAVOUR/ and install nothing. realtime (RealtimeSanitizer) and fuzz
# (libFuzzer with ASan and UBSan) use clang 22.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-plain}"
shift || true

case "$flavour" in
    module | plain | address | thread | realtime | fuzz) ;;
    *) echo "unknown flavour: $flavour (module, plain, address, thread, realtime or fuzz)" >&2; exit 2 ;;
esac

# ccache finds its results again from another clone of the project.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cd "$root"

# CI sets HALVESTRA_WARNINGS_AS_ERRORS=ON.
cmake --preset "$flavour" "-DHALVESTRA_WARNINGS_AS_ERRORS=${HALVESTRA_WARNINGS_AS_ERRORS:-OFF}" "$@"
cmake --build --preset "$flavour" --parallel "$(nproc)"
