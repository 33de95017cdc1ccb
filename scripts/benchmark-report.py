#!/usr/bin/env python3
"""Measures two builds and writes docs/performance.md from the results.

The build the quick start installs (build/, RelWithDebInfo) and the Release build with link-time
optimisation that the Linux package ships (build-package/, configured here with its benchmarks) are
each timed with Google Benchmark and counted with callgrind: instruction counts do not drift from
one run to the next as times on a shared machine do, so the targets are judged on them.
Needs valgrind; builds what it measures first."""

import datetime
import glob
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "docs", "performance.md")
TARGET_RATIO = 1.5
FLOOR_RATIO = 1.2
LEARNING_TARGET_S = 5.0
STATE_TARGET_US = 500.0
WORST_SLOWEST_SHARE = 0.05
WORST_MEAN_SHARE = 0.03
BLOCKS = (64, 512, 2048)
EVENTS = (1, 10, 100, 1000)

QUICK_START = {
    "name": "quick start",
    "dir": "build",
    "what": "`build/`, RelWithDebInfo (-O2), GCC: the flags of the module that the README's quick start builds and installs",
    "repetitions": 9,
    "filter": None,
}
PACKAGE = {
    "name": "package",
    "dir": "build-package",
    "what": "`build-package/`, Release (-O3) with link-time optimisation, GCC: what the Linux package ships",
    "repetitions": 5,
    # The processing and its baselines; the other operations are measured in the quick-start build.
    "filter": "BM_(ProcessBlock|SortAndWriteBaseline|BlockFloor|DelayArithmetic|DelayLatency|ReorderTraffic"
              "|WorstBlock|HostParameterChange)",
}
BUILDS = (QUICK_START, PACKAGE)


def run(command, **kwargs):
    return subprocess.run(command, check=True, cwd=ROOT, **kwargs)


def build(b):
    env = dict(os.environ, CCACHE_BASEDIR=ROOT, CCACHE_NOHASHDIR="true")
    if b is PACKAGE:
        # The package's preset with its benchmarks: the same compiler flags and link-time optimisation
        # (without the package's manual page, which the benchmarks do not need).
        run(["cmake", "--preset", "package", "-DHALVESTRA_BUILD_BENCHMARKS=ON", "-DHALVESTRA_PACKAGE_DOCS=OFF"],
            env=env, stdout=subprocess.DEVNULL)
    else:
        run(["cmake", "--preset", "plain"], env=env, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", b["dir"], "--parallel", str(os.cpu_count() or 1), "--target", "halvestra_bench",
         "halvestra_instruction_counts"], env=env, stdout=subprocess.DEVNULL)


def binary(b, name):
    return os.path.join(ROOT, b["dir"], "bench", name)


#==============================================================================
# Times

def calibration_ns(b, cpu):
    """One small benchmark's time on one CPU."""
    result = run(["taskset", "-c", str(cpu), binary(b, "halvestra_bench"), "--benchmark_format=json",
                  "--benchmark_filter=BM_ProcessBlock/512/10$", "--benchmark_min_time=0.2",
                  "--benchmark_repetitions=3"], capture_output=True, text=True).stdout
    return min(ns(r) for r in json.loads(result)["benchmarks"] if r.get("run_type") == "iteration")


def fastest_cpu(b):
    """The CPU that runs the processing fastest just now, and each CPU's time for it. A virtual
    machine's CPUs need not run at one speed, nor at the same one from minute to minute (here a
    CPU ran every benchmark about a third slower than the other, and later both did), so every
    timed run is held to one CPU, the same for both builds, and the instruction counts judge."""
    speeds = {cpu: calibration_ns(b, cpu) for cpu in sorted(os.sched_getaffinity(0))}
    return min(speeds, key=speeds.get), speeds


def run_benchmarks(b, cpu):
    command = ["taskset", "-c", str(cpu), binary(b, "halvestra_bench"), "--benchmark_format=json",
               "--benchmark_repetitions=%d" % b["repetitions"], "--benchmark_enable_random_interleaving=true",
               "--benchmark_min_time=0.05"]
    if b["filter"]:
        command.append("--benchmark_filter=" + b["filter"])
    return json.loads(run(command, capture_output=True, text=True).stdout)


def repetitions(data, name):
    """Every repetition of a benchmark, whatever options its run name carries."""
    return [r for r in data["benchmarks"]
            if r.get("run_type") == "iteration" and r["run_name"].split("/")[0] == name]


def fastest(data):
    """Each benchmark's fastest repetition. Another tenant of a shared machine only ever adds time,
    and it comes and goes for minutes at a time, so the fastest of repetitions spread over the
    whole run is the one least disturbed, for the plug-in and its baselines alike."""
    best = {}
    for r in data["benchmarks"]:
        if r.get("run_type") != "iteration":
            continue
        name = r["run_name"]
        if name not in best or r["cpu_time"] < best[name]["cpu_time"]:
            best[name] = r
    return best


def ns(r):
    """A benchmark's CPU time per iteration, in nanoseconds."""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]
    return r["cpu_time"] * scale


def per_item_ns(r):
    return 1e9 / r["items_per_second"]


#==============================================================================
# Instruction counts

class Counts:
    """One callgrind run of halvestra_instruction_counts: each measurement's instructions, the
    number of events (or blocks, or parameter changes) they cover, and its dump for a closer look."""

    def __init__(self, b):
        self.folder = tempfile.mkdtemp(prefix="halvestra-callgrind-")
        listing = run(["valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                       "--callgrind-out-file=" + os.path.join(self.folder, "callgrind.out.%p"),
                       binary(b, "halvestra_instruction_counts")],
                      capture_output=True, text=True).stdout
        self.units = {}
        for line in listing.splitlines():
            fields = line.split("\t")
            if len(fields) == 3:
                self.units[fields[0]] = int(fields[1])
        self.instructions = {}
        self.dumps = {}
        for path in glob.glob(os.path.join(self.folder, "callgrind.out.*.*")):
            text = open(path).read()
            name = re.search(r"^desc: Trigger: Client Request: (\S+)$", text, re.M)
            if name:
                self.instructions[name.group(1)] = int(re.search(r"^summary: (\d+)$", text, re.M).group(1))
                self.dumps[name.group(1)] = path
        missing = set(self.units) - set(self.instructions)
        if missing:
            sys.exit("callgrind left no counts for: " + ", ".join(sorted(missing)))

    def per_unit(self, name):
        return self.instructions[name] / self.units[name]

    def calls_of(self, name, function):
        """What `function` (a pattern of its name) calls in one measurement: (callee, inclusive
        instructions per unit), and the function's own instructions per unit, from callgrind's
        call tree."""
        tree = run(["callgrind_annotate", "--inclusive=yes", "--tree=calling", "--threshold=100",
                    self.dumps[name]], capture_output=True, text=True).stdout.splitlines()
        entry = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+\*\s+\S*?:(.*) \[[^\]]*\]$")
        callee = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+>\s+\S*?:(.*) \([\d,]+x\)")
        units = self.units[name]
        for i, line in enumerate(tree):
            m = entry.match(line)
            if not m or not re.search(function, m.group(2)):
                continue
            total = int(m.group(1).replace(",", ""))
            callees = []
            for below in tree[i + 1:]:
                c = callee.match(below)
                if not c:
                    break
                callees.append((c.group(2), int(c.group(1).replace(",", "")) / units))
            return callees, (total - sum(v * units for _, v in callees)) / units
        return [], 0.0

    def inclusive_of(self, name, function):
        """The instructions per unit of every call of `function` (a pattern of its name) in one measurement."""
        listing = run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", self.dumps[name]],
                      capture_output=True, text=True).stdout.splitlines()
        entry = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+\S*?:(.*) \[[^\]]*\]$")
        total = 0
        for line in listing:
            m = entry.match(line)
            if m and re.search(function, m.group(2)):
                total += int(m.group(1).replace(",", ""))
        return total / self.units[name]


def short_name(function):
    """A function's name without its namespace, class template arguments or parameters."""
    name = re.sub(r"\(.*$", "", function)
    name = re.sub(r"<.*>", "", name)
    parts = name.split("::")
    return "::".join(parts[-2:]) if len(parts) > 1 else name


#==============================================================================
# The report

def juce_version():
    header = "/usr/share/juce/modules/juce_core/system/juce_StandardHeader.h"
    try:
        text = open(header).read()
        parts = [re.search(r"#define JUCE_%s_VERSION\s+(\d+)" % p, text).group(1) for p in ("MAJOR", "MINOR")]
        number = re.search(r"#define JUCE_BUILDNUMBER\s+(\d+)", text).group(1)
        return ".".join(parts + [number])
    except (OSError, AttributeError):
        return "unknown"


def cell_verdicts(times, counts):
    """Each cell's figures and its verdict, judged on instructions."""
    cells = []
    arithmetic = counts.per_unit("DelayArithmetic")
    for block in BLOCKS:
        block_floor = counts.per_unit("BlockFloor/%d" % block)
        for events in EVENTS:
            key = "%d/%d" % (block, events)
            mine = times["BM_ProcessBlock/" + key]
            instructions = counts.per_unit("ProcessBlock/" + key)
            baseline = counts.per_unit("SortAndWriteBaseline/" + key)
            floor = baseline + block_floor / events + arithmetic + counts.per_unit("ReorderTraffic/" + key)
            ratio, to_floor = instructions / baseline, instructions / floor
            floor_ns = (per_item_ns(times["BM_SortAndWriteBaseline/" + key])
                        + ns(times["BM_BlockFloor/%d" % block]) / events
                        + per_item_ns(times["BM_DelayArithmetic"]) + per_item_ns(times["BM_ReorderTraffic/" + key]))
            verdict = "met" if ratio <= TARGET_RATIO else "at its floor" if to_floor <= FLOOR_RATIO else "missed"
            cells.append({
                "block": block, "events": events, "queued": int(mine.get("queued", 0)),
                "ns": per_item_ns(mine), "automated_ns": per_item_ns(times["BM_ProcessBlockWithAutomation/" + key]),
                "baseline_ns": per_item_ns(times["BM_SortAndWriteBaseline/" + key]),
                "instructions": instructions, "baseline": baseline, "floor": floor,
                "ratio": ratio, "to_floor": to_floor, "verdict": verdict, "floor_ns": floor_ns,
            })
    return cells


def describe_cell(c):
    return "%d samples with %d event%s (%.2fx the baseline's instructions, %.2fx the floor's)" % (
        c["block"], c["events"], "" if c["events"] == 1 else "s", c["ratio"], c["to_floor"])


def where_instructions_go(counts, name, unit):
    callees, own = counts.calls_of(name, r"HalvestraAudioProcessor::process(Block)?\(")
    parts = ["%s %.0f" % (short_name(f), v) for f, v in sorted(callees, key=lambda x: -x[1]) if v >= 1.0]
    return "%s, processBlock's own code %.0f (instructions per %s)" % (", ".join(parts), own, unit)


def cells_section(b, times, counts, cells):
    lines = [
        "### %s build" % b["name"].capitalize(),
        "",
        "| Block | Events per block | Events in flight | ns/event | With automation ns/event | Baseline ns/event "
        "| Instructions/event | Baseline instructions | Floor instructions | Ratio to baseline | Ratio to floor | Verdict |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|",
    ]
    for c in cells:
        lines.append("| %d | %d | %d | %.1f | %.1f | %.1f | %.0f | %.0f | %.0f | %.2f | %.2f | %s |" % (
            c["block"], c["events"], c["queued"], c["ns"], c["automated_ns"], c["baseline_ns"], c["instructions"],
            c["baseline"], c["floor"], c["ratio"], c["to_floor"], c["verdict"]))
    missed = [c for c in cells if c["verdict"] == "missed"]
    if missed:
        lines += ["", "Where the instructions of a cell that misses go (processBlock's parts, inclusive):", ""]
        for c in missed:
            lines.append("- %d samples with %d event%s: %s." % (
                c["block"], c["events"], "" if c["events"] == 1 else "s",
                where_instructions_go(counts, "ProcessBlock/%d/%d" % (c["block"], c["events"]), "event")))
    return lines


def worst_block(times, counts):
    worst = repetitions(times, "BM_WorstBlock")
    names = sorted(n for n in counts.units if n.startswith("WorstBlockProcessBlock/"))
    changes = sorted(n for n in counts.units if n.startswith("WorstBlockParameterChanges/"))
    # Like every time here, the least disturbed repetition's: the one with the fastest slowest block.
    least_disturbed = min(worst, key=lambda r: r["slowest_processBlock_us"])
    return {
        "budget": worst[0]["budget_us"],
        "mean": least_disturbed["processBlock_us"],
        "slowest": least_disturbed["slowest_processBlock_us"],
        "whole_mean": least_disturbed["real_time"],
        "whole_slowest": least_disturbed["slowest_us"],
        "slowest_of_all": max(r["slowest_processBlock_us"] for r in worst),
        "repetitions": len(worst),
        "faults": sum(r["page_faults"] for r in worst),
        "blocks": least_disturbed["iterations"],
        "all_blocks": sum(r["iterations"] for r in worst),
        "instructions": max(counts.instructions[n] for n in names),
        "change_instructions": max(counts.instructions[n] for n in changes),
        "changes": counts.units[changes[0]],
        "name": names[0],
    }


def share(us, budget):
    return "%.1f %%" % (100.0 * us / budget)


def worst_block_section(measured):
    budget = measured[0][1]["budget"]
    lines = [
        "## The worst block",
        "",
        "The heaviest block a host can send: 64 samples at 48 kHz (a real-time budget of %.0f us) with" % budget,
        "1000 events, every one of the 1152 per-note parameters changed with it (the host's own part of its",
        "process call), and at 1 BPM the far events holding the queue's reserve. Each block is timed on its",
        "own, wall clock, right after a fresh processor is prepared and played up to it (*WorstBlock*, %d" % (
            measured[0][1]["blocks"]),
        "fresh processors a repetition); the table gives the least disturbed repetition (the one whose",
        "slowest block is fastest), the slowest block of all repetitions, and the page faults taken inside",
        "processBlock in all of them. Targets: processBlock's slowest within %.0f %% of the budget (%.0f us), its" % (
            100 * WORST_SLOWEST_SHARE, WORST_SLOWEST_SHARE * budget),
        "mean within %.0f %% (%.0f us)." % (100 * WORST_MEAN_SHARE, WORST_MEAN_SHARE * budget),
        "",
        "| Build | processBlock mean | Slowest | Slowest of all | Page faults | Instructions "
        "| Changes and processBlock mean | Slowest |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for b, w in measured:
        lines.append("| %s | %.0f us (%s) | %.0f us (%s) | %.0f us of %d | %d | %d | %.0f us (%s) | %.0f us (%s) |" % (
            b["name"], w["mean"], share(w["mean"], budget), w["slowest"], share(w["slowest"], budget),
            w["slowest_of_all"], w["all_blocks"], w["faults"], w["instructions"], w["whole_mean"],
            share(w["whole_mean"], budget), w["whole_slowest"], share(w["whole_slowest"], budget)))
    return lines


def host_part_section(measured):
    lines = [
        "## The host's part",
        "",
        "One host parameter change as automation brings it: the framework's `setValueNotifyingHost`",
        "(the VST3 wrapper's call for each changed parameter of a process call), through every listener",
        "to the settings store's mark (*HostParameterChange*, and the 1152 changes of the worst block",
        "counted). Its parts, in instructions per change: the framework's parameter itself (its value,",
        "the lock around its listeners), the framework's value-tree adapter that every parameter of an",
        "`AudioProcessorValueTreeState` has, and the plug-in's own listeners (the settings store's mark, and",
        "the state's record of the value each parameter last told its listeners).",
        "",
        "| Build | Time per change | Instructions per change | Framework's parameter | Value-tree adapter "
        "| The plug-in's own | The worst block's 1152 changes |",
        "|---|---:|---:|---:|---:|---:|---:|",
    ]
    for b, (times, counts, w) in measured:
        per_change = w["change_instructions"] / w["changes"]
        adapter = counts.inclusive_of(w["changes_name"], r"ParameterAdapter::parameterValueChanged")
        own = counts.inclusive_of(w["changes_name"], r"(SettingsStore|PluginState)::parameterValueChanged")
        change_ns = per_item_ns(times["BM_HostParameterChange"])
        lines.append("| %s | %.0f ns | %.0f | %.0f | %.0f | %.0f | %.0f us (%s) |" % (
            b["name"], change_ns, per_change, per_change - adapter - own, adapter, own,
            w["whole_mean"] - w["mean"], share(w["whole_mean"] - w["mean"], w["budget"])))
    lines += [
        "",
        "*Time per change*: one change after another to the same processor, its memory in the caches; in the",
        "worst block each of its 1152 changes comes to a freshly prepared processor, and takes longer.",
    ]
    return lines


def main():
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        sys.exit("the instruction counts need valgrind: scripts/install-deps.sh plain installs it")
    for b in BUILDS:
        build(b)
    cpu, speeds = fastest_cpu(QUICK_START)
    measured = []
    for b in BUILDS:
        times_data = run_benchmarks(b, cpu)
        counts = Counts(b)
        measured.append((b, times_data, counts))

    quick_times = fastest(measured[0][1])
    ctx = measured[0][1]["context"]
    lines = [
        "# Performance",
        "",
        "Generated by `scripts/benchmark-report.py`; do not edit by hand. Two builds are measured: times with",
        "Google Benchmark (the fastest of several repetitions, run interleaved, CPU time), and instruction",
        "counts with callgrind (`bench/InstructionCounts.cpp`), which do not drift from one run to the next",
        "as times on a shared machine do; the targets are judged on them.",
        "",
        "| | |",
        "|---|---|",
        "| Date | %s |" % datetime.date.today().isoformat(),
        "| Machine | %s, %d CPUs at %d MHz, %s |" % (platform.machine(), ctx["num_cpus"], ctx["mhz_per_cpu"],
                                                 platform.system()),
        "| Timed on | CPU %d, the faster just before the run (*ProcessBlock/512/10* took %s); this machine's CPUs "
        "change speed by up to a third from minute to minute, instruction counts do not |" % (
            cpu, ", ".join("%.0f ns on CPU %d" % (t, c) for c, t in sorted(speeds.items()))),
    ]
    for b in BUILDS:
        lines.append("| %s build | %s |" % (b["name"].capitalize(), b["what"]))
    lines += [
        "| Benchmark library build | %s |" % ctx.get("library_build_type", "?"),
        "| JUCE | %s |" % juce_version(),
        "",
        "## processBlock per event",
        "",
        "One beat of events in flight (120 BPM, 48 kHz), every note with a random range. The baseline copies",
        "the same events out of the host's buffer, sorts them by position and writes them back in order,",
        "with no delay model and no queue. *With automation*: every block also brings a change of one",
        "note's delay, as a host's automation lane does. Target: at most %.1fx the baseline." % TARGET_RATIO,
        "",
        "Where a cell misses it, its floor counts the work no implementation of the plug-in can leave out, in",
        "parts: the baseline's own work per event; what every block must do before it holds an event (flush",
        "denormals, clear the audio outputs, read the beat; *BlockFloor*), shared by the block's events; the",
        "delay model's arithmetic per event (*DelayArithmetic*); and reordering the events in flight by due",
        "position at the least memory cost (*ReorderTraffic*: each event written once where its position",
        "puts it, read once when its block comes). The engine must then come within %.1fx of that floor." % FLOOR_RATIO,
        "Both targets are judged on instructions; the times stand beside them.",
        "",
    ]

    all_cells = []
    for b, data, counts in measured:
        cells = cell_verdicts(fastest(data), counts)
        all_cells.append((b, cells))
        lines += cells_section(b, fastest(data), counts, cells) + [""]

    worst = []
    for b, data, counts in measured:
        w = worst_block(data, counts)
        w["changes_name"] = sorted(n for n in counts.units if n.startswith("WorstBlockParameterChanges/"))[0]
        worst.append((b, w))
    lines += worst_block_section(worst)
    quick_counts = measured[0][2]
    lines += ["", "Where the worst block's processBlock instructions go (quick-start build, inclusive): %s." %
              where_instructions_go(quick_counts, worst[0][1]["name"], "block")]
    lines += [""] + host_part_section([(b, (fastest(data), counts, w)) for (b, data, counts), (_, w)
                                       in zip(measured, worst)])

    lines += ["", "## Other operations (quick-start build)", "", "| Benchmark | Fastest | Unit |", "|---|---:|---|"]
    for name, r in quick_times.items():
        if name.startswith(("BM_ProcessBlock", "BM_SortAndWrite", "BM_ReorderTraffic", "BM_WorstBlock")):
            continue
        # A benchmark that works on several threads is timed by the clock on the wall.
        time = r["real_time"] if name.endswith("/real_time") else r["cpu_time"]
        lines.append("| %s | %.3f | %s |" % (name.replace("BM_", ""), time, r["time_unit"]))

    construction = quick_times.get("BM_ProcessorConstruction")
    baseline = quick_times.get("BM_ProcessorConstructionTenParameters")
    if construction and baseline:
        lines += ["", "Constructing the processor with its 1154 parameters takes %.1fx as long as one with ten." % (
            construction["cpu_time"] / baseline["cpu_time"])]

    lines += ["", "## Verdict", ""]
    for b, cells in all_cells:
        met = [c for c in cells if c["verdict"] == "met"]
        floor = [c for c in cells if c["verdict"] == "at its floor"]
        missed = [c for c in cells if c["verdict"] == "missed"]
        text = "%s build, processBlock per event (on instructions): %d of %d cells within %.1fx of the baseline" % (
            b["name"].capitalize(), len(met), len(cells), TARGET_RATIO)
        if floor:
            text += "; at their floor (within %.1fx of it): " % FLOOR_RATIO + ", ".join(describe_cell(c) for c in floor)
        if missed:
            text += "; missed: " + ", ".join(describe_cell(c) for c in missed)
        lines += [text + ".", ""]

    if len(all_cells) == 2:
        pairs = list(zip(all_cells[0][1], all_cells[1][1]))
        change = lambda key: [100.0 * (p[key] / q[key] - 1.0) for q, p in pairs]
        mine, base = change("instructions"), change("baseline")
        lines += ["From the quick-start build to the package build, processBlock's instructions per event change by "
                  "%+.0f %% to %+.0f %% and the baseline's by %+.0f %% to %+.0f %%: link-time optimisation inlines the "
                  "framework's MIDI buffer calls into the baseline, while processBlock's own work is inlined in both "
                  "builds already." % (min(mine), max(mine), min(base), max(base)), ""]

    latency = quick_times.get("BM_DelayLatency")
    if latency and any(c["events"] == 1 and c["verdict"] == "missed" for _, cells in all_cells for c in cells):
        lines += ["A block with a single event carries the whole cost of a block on that one event, and has no",
                  "other event whose arithmetic can overlap its own: one event's delay takes %.1f ns to work out on" %
                  per_item_ns(latency),
                  "its own (*DelayLatency*), where the floor counts the %.1f ns it takes among many (*DelayArithmetic*)." %
                  per_item_ns(quick_times["BM_DelayArithmetic"]), ""]

    floors = {b["name"]: next(c for c in cells if c["block"] == 64 and c["events"] == 1000) for b, cells in all_cells}
    for b, w in worst:
        slowest_ok = w["slowest"] <= WORST_SLOWEST_SHARE * w["budget"]
        mean_ok = w["mean"] <= WORST_MEAN_SHARE * w["budget"]
        lines += ["Worst block, %s build: processBlock's slowest %.0f us (%s of the budget, target %.0f %%): %s; "
                  "its mean %.0f us (%s, target %.0f %%): %s; %d page faults in %d blocks. Its %d instructions "
                  "are %.2fx the floor's of its 1000 events (64 samples with 1000 events: %.0f an event), whose "
                  "parts alone take %.0f us (%s)." % (
                      b["name"], w["slowest"], share(w["slowest"], w["budget"]), 100 * WORST_SLOWEST_SHARE,
                      "met" if slowest_ok else "missed", w["mean"], share(w["mean"], w["budget"]),
                      100 * WORST_MEAN_SHARE, "met" if mean_ok else "missed", w["faults"], w["all_blocks"],
                      w["instructions"], w["instructions"] / (1000 * floors[b["name"]]["floor"]),
                      floors[b["name"]]["floor"], floors[b["name"]]["floor_ns"],
                      share(floors[b["name"]]["floor_ns"], w["budget"])), ""]

    state_us = ns(quick_times["BM_StateRoundTrip"]) / 1e3
    lines += ["State save plus load: %.0f us (target at most %.0f us): %s." % (
        state_us, STATE_TARGET_US, "met" if state_us <= STATE_TARGET_US else "missed")]

    learning = next((r for name, r in quick_times.items() if name.startswith("BM_LearnFromThreeStems")), None)
    if learning:
        learning_s = learning["real_time"]
        lines += ["", "Learning from three 3-minute drum stems at 48 kHz (onsets, bleed, velocities, the fit): "
                      "%.2f s (target under %.0f s): %s." % (learning_s, LEARNING_TARGET_S,
                                                             "met" if learning_s < LEARNING_TARGET_S else "missed")]

    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
