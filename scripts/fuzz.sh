#!/usr/bin/env bash
# Longer fuzz campaigns than CI's minute, with the targets and options CI runs.
#   scripts/fuzz.sh MINUTES [TARGET...]   each target (all unless named) for MINUTES, as many at
#                                         once as there are cores, so that each runs alone on one
#   scripts/fuzz.sh --merge [TARGET...]   minimises each kept corpus to the inputs that add coverage
# The corpus grows in fuzz-corpus/<target>/ and is kept from one run to the next; findings land in
# fuzz-findings/<target>/. Each run prints per target its inputs, inputs a second and peak memory,
# and adds them to fuzz-findings/campaign.tsv, whose totals it prints too.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz/fuzz"
seeds="$build/seeds"
campaign="$root/fuzz-findings/campaign.tsv"

usage()
{
    echo "usage: scripts/fuzz.sh MINUTES [TARGET...] | --merge [TARGET...]" >&2
    exit 2
}

[ $# -ge 1 ] || usage
mode="$1"
shift

if [ "$mode" != --merge ] && { ! [[ "$mode" =~ ^[0-9]+$ ]] || [ "$mode" -eq 0 ]; }; then
    usage
fi

"$root/scripts/install-deps.sh" fuzz
"$root/scripts/build.sh" fuzz
"$build/halvestra_fuzz_seeds" "$seeds"

ASAN_OPTIONS="$(cat "$build/asan-options.txt"):abort_on_error=1"
export ASAN_OPTIONS

# Each line of the build's list: a target, its seed folder and the options CI runs it with.
declare -A seedFolderOf optionsOf
all=()

while read -r target seedFolder options; do
    all+=("$target")
    seedFolderOf[$target]="$seedFolder"
    optionsOf[$target]="$options"
done < "$build/targets.txt"

chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${all[@]}")

for target in "${chosen[@]}"; do
    [ -n "${seedFolderOf[$target]:-}" ] || { echo "unknown target: $target (${all[*]})" >&2; exit 2; }
done

merge()
{
    local target="$1" corpus="$root/fuzz-corpus/$1" merged="$root/fuzz-corpus/$1.merging"
    rm -rf "$merged"
    mkdir -p "$merged" "$corpus"

    # shellcheck disable=SC2086 # the options are separate words
    "$build/$target" -merge=1 ${optionsOf[$target]} "$merged" "$corpus" "$seeds/${seedFolderOf[$target]}" \
        > "$root/fuzz-findings/$target/merge-log.txt" 2>&1
    echo "$target: corpus of $(find "$corpus" -type f | wc -l) inputs merged into $(find "$merged" -type f | wc -l)"
    rm -rf "$corpus"
    mv "$merged" "$corpus"
}

statOf()
{
    grep -hE "^stat::$1:" "$2" | awk '{ print $2 }'
}

if [ "$mode" = --merge ]; then
    for target in "${chosen[@]}"; do
        mkdir -p "$root/fuzz-findings/$target"
        merge "$target"
    done
    exit 0
fi

minutes="$mode"
failed=0
running=0
declare -A pidOf

for target in "${chosen[@]}"; do
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi

    corpus="$root/fuzz-corpus/$target"
    findings="$root/fuzz-findings/$target"
    mkdir -p "$corpus" "$findings"
    touch "$findings/.started"

    # shellcheck disable=SC2086 # the options are separate words
    "$build/$target" -max_total_time=$((minutes * 60)) ${optionsOf[$target]} \
        -artifact_prefix="$findings/" "$corpus" "$seeds/${seedFolderOf[$target]}" > "$findings/log.txt" 2>&1 &
    pidOf[$target]=$!
    running=$((running + 1))
done

while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done

[ -f "$campaign" ] || printf "date\ttarget\tseconds\tinputs\tinputs_per_second\tpeak_rss_mb\tfindings\n" > "$campaign"

for target in "${chosen[@]}"; do
    findings="$root/fuzz-findings/$target"
    log="$findings/log.txt"
    runs="$(statOf number_of_executed_units "$log")"
    rate="$(statOf average_exec_per_sec "$log")"
    rss="$(statOf peak_rss_mb "$log")"
    found="$(find "$findings" -maxdepth 1 -type f -newer "$findings/.started" -name '*-*' ! -name '*.txt' | wc -l)"
    [ "$found" -eq 0 ] || failed=1

    # The time it ran, from its own figures: a run stopped early (a finding, an interrupt) ran less.
    seconds=$(((${runs:-0} + ${rate:-1} / 2) / (${rate:-1} > 0 ? ${rate:-1} : 1)))

    echo "$target: ${runs:-?} inputs in $((seconds / 60)) min, ${rate:-?} a second, peak RSS ${rss:-?} MB," \
        "corpus $(find "$root/fuzz-corpus/$target" -type f | wc -l) inputs, findings: $found"
    printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n" "$(date -u +%FT%TZ)" "$target" "$seconds" "${runs:-0}" \
        "${rate:-0}" "${rss:-0}" "$found" >> "$campaign"
done

echo "campaign so far (fuzz-findings/campaign.tsv):"
awk -F '\t' 'NR > 1 { inputs[$2] += $4; seconds[$2] += $3; if ($6 > rss[$2]) rss[$2] = $6; found[$2] += $7 }
             END { for (t in inputs) printf "  %s: %d inputs in %.1f h, peak RSS %d MB, findings %d\n",
                                            t, inputs[t], seconds[t] / 3600, rss[t], found[t] }' "$campaign" | sort

exit $failed
