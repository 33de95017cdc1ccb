#!/usr/bin/env python3
"""Writes played-take.mid: sixteen bars of a drummer's take with a known feel, for learning.

A rock beat at 96 BPM (960 ticks a quarter) of kick, snare and closed hi-hat on channel 10,
each hit moved from its sixteenth by the feel below plus a little random spread, with the
velocities a drummer varies. Learning this take against the 1/16 grid should find about:

    kick   36: late when soft, early when hard: +12 ms at velocity 50, -6 ms at 120, +-2 ms spread
    snare  38: ghost notes late, backbeats early: +15 ms at 30, 0 at 80, -10 ms at 120, +-3 ms spread
    hi-hat 42: pushed a steady +6 ms at any velocity, +-4 ms spread

The offsets follow the plug-in's own breakpoint rules (whole milliseconds between breakpoints,
level beyond them), so the settings learned reproduce them.
"""

import os
import random

from drum_midi import write_drum_file

TICKS_PER_QUARTER = 960
TEMPO_BPM = 96
SIXTEENTH = TICKS_PER_QUARTER // 4
BARS = 16

KICK, SNARE, CLOSED_HAT = 36, 38, 42

# Breakpoints (velocity, ms) from low to high, and the spread (ms) of each drum.
FEEL = {
    KICK: ([(50, 12), (120, -6)], 2),
    SNARE: ([(30, 15), (80, 0), (120, -10)], 3),
    CLOSED_HAT: ([(0, 6), (127, 6)], 4),
}


def offset_ms(note, velocity):
    points, _ = FEEL[note]
    if velocity <= points[0][0]:
        return points[0][1]
    for (v0, d0), (v1, d1) in zip(points, points[1:]):
        if velocity < v1:
            step = (d1 - d0) * (velocity - v0)
            quotient = abs(step) // (v1 - v0)
            return d0 + (quotient if step >= 0 else -quotient)
    return points[-1][1]


def played_bar(generator):
    """One bar: (sixteenth, note, velocity)."""
    hits = []
    for step in range(16):
        accent = step % 4 == 0
        hits.append((step, CLOSED_HAT, generator.randint(80, 110) if accent else generator.randint(35, 75)))
    for step in (0, 8):
        hits.append((step, KICK, generator.randint(95, 125)))
    for step in (6, 10, 14):
        if generator.random() < 0.6:
            hits.append((step, KICK, generator.randint(40, 80)))
    for step in (4, 12):
        hits.append((step, SNARE, generator.randint(100, 127)))
    for step in (2, 7, 9, 15):
        if generator.random() < 0.5:
            hits.append((step, SNARE, generator.randint(20, 50)))
    return hits


def played_hits():
    """Every hit of the take: (tick, note, velocity)."""
    generator = random.Random(96)
    ticks_per_ms = TICKS_PER_QUARTER * TEMPO_BPM / 60000.0
    hits = []
    for bar in range(BARS):
        for step, note, velocity in played_bar(generator):
            spread = FEEL[note][1]
            ms = offset_ms(note, velocity) + generator.uniform(-spread, spread)
            # A bar of count-in first, so that no hit is pulled before the file's start.
            hits.append((((bar + 1) * 16 + step) * SIXTEENTH + round(ms * ticks_per_ms), note, velocity))
    return hits


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "played-take.mid")
    write_drum_file(path, played_hits(), TICKS_PER_QUARTER, TEMPO_BPM, "Played take", SIXTEENTH // 2, (4, 4))


if __name__ == "__main__":
    main()
