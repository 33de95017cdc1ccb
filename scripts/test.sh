#!/usr/bin/env bash
# Builds and runs the tests: the plain build, AddressSanitizer with UBSan,
# ThreadSanitizer, RealtimeSanitizer and the fuzz targets; finally validates the
# built module as a host would.
#   scripts/test.sh                 every flavour, with Ardour installed for the test that plays
#                                   the module in it
#   scripts/test.sh plain           only the plain build (quickest; the Ardour test runs if
#                                   Ardour is installed: scripts/install-deps.sh daw)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

flavours=("$@")
purposes=("$@")
if [ ${#flavours[@]} -eq 0 ]; then
    flavours=(plain address thread realtime fuzz)
    purposes=("${flavours[@]}" daw)
fi

"$root/scripts/install-deps.sh" "${purposes[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
export RTSAN_OPTIONS="halt_on_error=1"
symbolizer="$(command -v llvm-symbolizer-22 || ls /usr/lib/llvm-22/bin/llvm-symbolizer 2> /dev/null || true)"
[ -z "$symbolizer" ] || export RTSAN_OPTIONS="$RTSAN_OPTIONS:external_symbolizer_path=$symbolizer"

for flavour in "${flavours[@]}"; do
    echo "=== $flavour build"
    "$root/scripts/build.sh" "$flavour"

    dir="$root/build"
    [ "$flavour" = plain ] || dir="$root/build-$flavour"

    echo "=== $flavour tests"
    case "$flavour" in
        realtime)
            # Only processing runs with the sanitizer watching; elsewhere the tests feed
            # processBlock on purpose with more than its reserves hold.
            ctest --test-dir "$dir" --output-on-failure -R '^RealtimeSanitizer\.' ;;
        fuzz)
            ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
            # Each target's inputs, by name: CTest's log holds every test's output under its own heading.
            awk '/^[0-9]+\/[0-9]+ Test: / { target = $3 }
                 /^stat::number_of_executed_units/ { print target ": " $2 " inputs" }' \
                "$dir/Testing/Temporary/LastTest.log" || true ;;
        *)
            # Under a virtual display, so that the editor opens in real windows and takes real input.
            "$root/scripts/with-display.sh" ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" ;;
    esac
done

if [[ " ${flavours[*]} " == *" plain "* ]]; then
    echo "=== module validation"
    "$root/build/tools/halvestra-host" validate "$root/build/Halvestra_artefacts/RelWithDebInfo/VST3/Halvestra.vst3"
fi
