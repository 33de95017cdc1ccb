#!/usr/bin/env bash
# A longer fuzz campaign than CI's: every libFuzzer target, side by side, for MINUTES each.
#   scripts/fuzz.sh MINUTES
# The corpus grows in fuzz-corpus/<target>/ and is kept from one campaign to the next; crashes
# and other findings land in fuzz-findings/<target>/. Prints each target's executions and findings.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-}"

if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
    echo "usage: scripts/fuzz.sh MINUTES" >&2
    exit 2
fi

"$root/scripts/install-deps.sh" fuzz
"$root/scripts/build.sh" fuzz

build="$root/build-fuzz/fuzz"
seeds="$build/seeds"
"$build/halvestra_fuzz_seeds" "$seeds"

# Each line of the build's list: a target, its seed folder and the options CI runs it with.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
targets=()
pids=()

while read -r target seedFolder options; do
    corpus="$root/fuzz-corpus/$target"
    findings="$root/fuzz-findings/$target"
    mkdir -p "$corpus" "$findings"
    targets+=("$target")

    # shellcheck disable=SC2086 # the options are separate words
    "$build/$target" -max_total_time=$((minutes * 60)) $options -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" "$corpus" "$seeds/$seedFolder" > "$findings/log.txt" 2>&1 &
    pids+=($!)
done < "$build/targets.txt"

failed=0

for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || failed=1
done

for target in "${targets[@]}"; do
    findings="$root/fuzz-findings/$target"
    runs="$(grep -hE "^stat::number_of_executed_units" "$findings/log.txt" | awk '{ print $2 }')"
    rss="$(grep -hE "^stat::peak_rss_mb" "$findings/log.txt" | awk '{ print $2 }')"
    found="$(find "$findings" -maxdepth 1 -type f ! -name log.txt | wc -l)"
    echo "$target: ${runs:-?} inputs in $minutes min, peak RSS ${rss:-?} MB, corpus $(find "$root/fuzz-corpus/$target" -type f | wc -l) files, findings: $found"
done

exit $failed
