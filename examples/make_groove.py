#!/usr/bin/env python3
"""Writes groove.mid: two bars of kick, snare and hi-hat at several velocities (GM drum notes, channel 10)."""

import os

from drum_midi import write_drum_file

TICKS_PER_QUARTER = 480
TEMPO_BPM = 96
SIXTEENTH = TICKS_PER_QUARTER // 4

KICK, SNARE, CLOSED_HAT = 36, 38, 42

# One bar of sixteenths: (step, note, velocity)
BAR = [
    (0, KICK, 118), (6, KICK, 72), (8, KICK, 104), (10, KICK, 88),
    (4, SNARE, 122), (7, SNARE, 34), (12, SNARE, 110), (15, SNARE, 46),
] + [(step, CLOSED_HAT, 96 if step % 4 == 0 else 64 if step % 2 == 0 else 30) for step in range(16)]


def main():
    hits = [((bar * 16 + step) * SIXTEENTH, note, velocity) for bar in range(2) for step, note, velocity in BAR]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "groove.mid")
    write_drum_file(path, hits, TICKS_PER_QUARTER, TEMPO_BPM, "Groove", SIXTEENTH // 2)


if __name__ == "__main__":
    main()
