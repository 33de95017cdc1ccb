#!/usr/bin/env bash
# Configures and builds one flavour of the project, as CMakePresets.json describes it.
#   scripts/build.sh [module|plain|package|juce8|address|thread|realtime|fuzz] [extra cmake arguments...]
# module builds the plug-in and the host tool alone into build/ (the quick start); plain
# builds everything there; both install the module into ~/.vst3. The other flavours
# build into build-FLAVOUR/ and install nothing: package is the Release build with link-time
# optimisation of the plug-in and the host tool that the Linux package ships; juce8 is the plain build against the JUCE
# source tree named by HALVESTRA_JUCE_DIR (the JUCE of the macOS and Windows builds).
# realtime (RealtimeSanitizer) and fuzz (libFuzzer with ASan and UBSan) use clang 22.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-plain}"
shift || true

case "$flavour" in
    module | plain | package | juce8 | address | thread | realtime | fuzz) ;;
    *) echo "unknown flavour: $flavour (module, plain, package, juce8, address, thread, realtime or fuzz)" >&2; exit 2 ;;
esac

if [ "$flavour" = juce8 ] && [ ! -f "${HALVESTRA_JUCE_DIR:-}/modules/juce_core/juce_core.h" ]; then
    echo "juce8 builds against a JUCE source tree: set HALVESTRA_JUCE_DIR to one (now: '${HALVESTRA_JUCE_DIR:-}')" >&2
    exit 2
fi

# ccache finds its results again from another clone of the project.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cd "$root"

# CI sets HALVESTRA_WARNINGS_AS_ERRORS=ON.
cmake --preset "$flavour" "-DHALVESTRA_WARNINGS_AS_ERRORS=${HALVESTRA_WARNINGS_AS_ERRORS:-OFF}" "$@"
cmake --build --preset "$flavour" --parallel "$(nproc)"
