#!/usr/bin/env bash
# Builds and runs the tests: the plain build, then AddressSanitizer with UBSan,
# then ThreadSanitizer; finally validates the built module as a host would.
#   scripts/test.sh                 all three flavours
#   scripts/test.sh plain           only the plain build (quickest)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

flavours=("$@")
if [ ${#flavours[@]} -eq 0 ]; then
    flavours=(plain address thread)
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

for flavour in "${flavours[@]}"; do
    echo "=== $flavour build"
    "$root/scripts/build.sh" "$flavour"

    dir="$root/build"
    [ "$flavour" = plain ] || dir="$root/build-$flavour"

    echo "=== $flavour tests"
    # Under a virtual display, so that the editor opens in real windows and takes real input.
    "$root/scripts/with-display.sh" ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
done

if [[ " ${flavours[*]} " == *" plain "* ]]; then
    echo "=== module validation"
    "$root/build/tools/halvestra-host" validate "$root/build/Halvestra_artefacts/RelWithDebInfo/VST3/Halvestra.vst3"
fi
