#!/usr/bin/env python3
"""Writes groove.mid: two bars of kick, snare and hi-hat at several velocities (GM drum notes, channel 10)."""

import os
import struct

TICKS_PER_QUARTER = 480
TEMPO_BPM = 96
SIXTEENTH = TICKS_PER_QUARTER // 4
DRUM_CHANNEL = 9  # channel 10

KICK, SNARE, CLOSED_HAT = 36, 38, 42

# One bar of sixteenths: (step, note, velocity)
BAR = [
    (0, KICK, 118), (6, KICK, 72), (8, KICK, 104), (10, KICK, 88),
    (4, SNARE, 122), (7, SNARE, 34), (12, SNARE, 110), (15, SNARE, 46),
] + [(step, CLOSED_HAT, 96 if step % 4 == 0 else 64 if step % 2 == 0 else 30) for step in range(16)]


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track_events():
    events = []
    for bar in range(2):
        for step, note, velocity in BAR:
            start = (bar * 16 + step) * SIXTEENTH
            events.append((start, 1, bytes([0x90 | DRUM_CHANNEL, note, velocity])))
            events.append((start + SIXTEENTH // 2, 0, bytes([0x80 | DRUM_CHANNEL, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))

    microseconds_per_quarter = 60_000_000 // TEMPO_BPM
    data = variable_length(0) + b"\xff\x51\x03" + microseconds_per_quarter.to_bytes(3, "big")
    data += variable_length(0) + b"\xff\x03" + variable_length(len(b"Groove")) + b"Groove"
    now = 0
    for tick, _, message in events:
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(0) + b"\xff\x2f\x00"
    return data


def main():
    track = track_events()
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    chunk = b"MTrk" + struct.pack(">I", len(track)) + track
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "groove.mid")
    with open(path, "wb") as f:
        f.write(header + chunk)


if __name__ == "__main__":
    main()
