#!/usr/bin/env bash
# Builds and runs the tests: the plain build, AddressSanitizer with UBSan,
# ThreadSanitizer, RealtimeSanitizer and the fuzz targets; finally validates the
# built module as a host would.
#   scripts/test.sh                 every flavour, with Ardour installed for the test that plays
#                                   the module in it
#   scripts/test.sh plain           only the plain build (quickest; the Ardour test runs if
#                                   Ardour is installed: scripts/install-deps.sh daw)
#   scripts/test.sh package         builds the Linux package, installs it, uses it and removes it
#                                   (needs root or sudo; leaves an installed halvestra package alone)
#   scripts/test.sh juce8           the plain build against the JUCE tree in HALVESTRA_JUCE_DIR
#                                   (JUCE 8, as the macOS and Windows builds use); with that
#                                   variable set, the full run includes it
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

flavours=("$@")
purposes=("$@")
if [ ${#flavours[@]} -eq 0 ]; then
    flavours=(plain package address thread realtime fuzz)
    if [ -n "${HALVESTRA_JUCE_DIR:-}" ]; then
        flavours=(plain juce8 package address thread realtime fuzz)
    else
        echo "=== juce8 left out: HALVESTRA_JUCE_DIR names no JUCE tree"
    fi
    purposes=("${flavours[@]}" daw)
fi

"$root/scripts/install-deps.sh" "${purposes[@]}"

# GCC 12's AddressSanitizer misreads the size of a loaded module's thread-local block that glibc
# allocates on the heap and then crashes in its leak check at exit; it need not track those blocks.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
export RTSAN_OPTIONS="halt_on_error=1"
symbolizer="$(command -v llvm-symbolizer-22 || ls /usr/lib/llvm-22/bin/llvm-symbolizer 2> /dev/null || true)"
[ -z "$symbolizer" ] || export RTSAN_OPTIONS="$RTSAN_OPTIONS:external_symbolizer_path=$symbolizer"

buildDirOf()
{
    if [ "$1" = plain ]; then echo "$root/build"; else echo "$root/build-$1"; fi
}

for flavour in "${flavours[@]}"; do
    echo "=== $flavour build"
    "$root/scripts/build.sh" "$flavour"

    dir="$(buildDirOf "$flavour")"

    echo "=== $flavour tests"
    case "$flavour" in
        realtime)
            # Only processing runs with the sanitizer watching; elsewhere the tests feed
            # processBlock on purpose with more than its reserves hold.
            ctest --test-dir "$dir" --output-on-failure -R '^RealtimeSanitizer\.' ;;
        package)
            "$root/tests/package/test-package.sh" "$("$root/scripts/package.sh" | grep '\.deb$')" ;;
        fuzz)
            ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
            # Each target's inputs and inputs a second, by name: CTest's log holds every test's
            # output under its own heading.
            awk '/^[0-9]+\/[0-9]+ Test: / { target = $3 }
                 /^stat::number_of_executed_units/ { inputs = $2 }
                 /^stat::average_exec_per_sec/ { print target ": " inputs " inputs, " $2 " a second" }' \
                "$dir/Testing/Temporary/LastTest.log" || true ;;
        *)
            # Under a virtual display, so that the editor opens in real windows and takes real input.
            "$root/scripts/with-display.sh" ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" ;;
    esac
done

for flavour in plain juce8; do
    if [[ " ${flavours[*]} " == *" $flavour "* ]]; then
        dir="$(buildDirOf "$flavour")"
        echo "=== $flavour module validation"
        "$dir/tools/halvestra-host" validate "$dir/Halvestra_artefacts/RelWithDebInfo/VST3/Halvestra.vst3"
    fi
done
