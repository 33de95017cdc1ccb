#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [plain|address|thread] [extra cmake arguments...]
# plain builds into build/ and installs the module into ~/.vst3; the sanitizer
# flavours build into build-address/ and build-thread/ and install nothing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-plain}"
shift || true

# Instrumented builds compile JUCE again; light optimisation and line tables
# keep that quick while reports still name files and lines.
sanitized=(-DHALVESTRA_COPY_AFTER_BUILD=OFF -DHALVESTRA_BUILD_BENCHMARKS=OFF
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

case "$flavour" in
    plain)   dir="$root/build";         options=(-DHALVESTRA_SANITIZER=) ;;
    address) dir="$root/build-address"; options=(-DHALVESTRA_SANITIZER=address "${sanitized[@]}") ;;
    thread)  dir="$root/build-thread";  options=(-DHALVESTRA_SANITIZER=thread "${sanitized[@]}") ;;
    *) echo "unknown flavour: $flavour (plain, address or thread)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@"
cmake --build "$dir" --parallel "$(nproc)"
