#!/usr/bin/env bash
# Configures and builds one flavour of the project (CMakePresets.json holds the same flavours for IDEs).
#   scripts/build.sh [module|plain|address|thread|realtime|fuzz] [extra cmake arguments...]
# module builds the plug-in and the host tool alone into build/ (the quick start); plain
# builds everything there; both install the module into ~/.vst3. The other flavours
# build into build-FLAVOUR/ and install nothing. realtime (RealtimeSanitizer) and fuzz
# (libFuzzer with ASan and UBSan) use clang 22.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-plain}"
shift || true

# Instrumented builds compile JUCE again; light optimisation and line tables
# keep that quick while reports still name files and lines.
sanitized=(-DHALVESTRA_COPY_AFTER_BUILD=OFF -DHALVESTRA_BUILD_BENCHMARKS=OFF
           "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

clang=(-DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22)
targets=()

# ccache finds its results again from another clone of the project.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

case "$flavour" in
    module)  dir="$root/build";         options=(-DHALVESTRA_SANITIZER= -DHALVESTRA_BUILD_TESTS=OFF -DHALVESTRA_BUILD_BENCHMARKS=OFF)
             targets=(--target Halvestra_VST3 halvestra-host) ;;
    plain)   dir="$root/build";         options=(-DHALVESTRA_SANITIZER= -DHALVESTRA_BUILD_TESTS=ON -DHALVESTRA_BUILD_BENCHMARKS=ON) ;;
    address) dir="$root/build-address"; options=(-DHALVESTRA_SANITIZER=address "${sanitized[@]}") ;;
    thread)  dir="$root/build-thread";  options=(-DHALVESTRA_SANITIZER=thread "${sanitized[@]}") ;;
    # Clang links a sanitizer's runtime only into executables: these flavours
    # build their tests and fuzz targets, not the module.
    realtime) dir="$root/build-realtime"; options=(-DHALVESTRA_SANITIZER=realtime "${sanitized[@]}" "${clang[@]}")
              targets=(--target halvestra_realtime_tests) ;;
    fuzz)    dir="$root/build-fuzz";    options=(-DHALVESTRA_SANITIZER=address -DHALVESTRA_FUZZ=ON -DHALVESTRA_BUILD_TESTS=OFF
                                                 "${sanitized[@]}" "${clang[@]}")
             targets=(--target halvestra_fuzz) ;;
    *) echo "unknown flavour: $flavour (module, plain, address, thread, realtime or fuzz)" >&2; exit 2 ;;
esac

# CI sets HALVESTRA_WARNINGS_AS_ERRORS=ON.
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DHALVESTRA_WARNINGS_AS_ERRORS=${HALVESTRA_WARNINGS_AS_ERRORS:-OFF}" \
      "${options[@]}" "$@"
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
