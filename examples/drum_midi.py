"""Writes a one-track Standard MIDI File of drum hits (GM drum notes on channel 10), as the example scripts need."""

import struct

DRUM_CHANNEL = 9  # channel 10


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def meta_event(kind, data):
    return variable_length(0) + bytes([0xFF, kind]) + variable_length(len(data)) + data


def write_drum_file(path, hits, ticks_per_quarter, tempo_bpm, track_name, note_ticks, time_signature=None):
    """hits: (tick, note, velocity); each note lasts note_ticks. A time signature is (numerator, denominator)."""
    events = []
    for tick, note, velocity in hits:
        events.append((tick, 1, bytes([0x90 | DRUM_CHANNEL, note, velocity])))
        events.append((tick + note_ticks, 0, bytes([0x80 | DRUM_CHANNEL, note, 0])))
    events.sort(key=lambda e: (e[0], e[1]))

    data = meta_event(0x51, (60_000_000 // tempo_bpm).to_bytes(3, "big"))
    if time_signature:
        numerator, denominator = time_signature
        data += meta_event(0x58, bytes([numerator, denominator.bit_length() - 1, 24, 8]))
    data += meta_event(0x03, track_name.encode())
    now = 0
    for tick, _, message in events:
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(0) + b"\xff\x2f\x00"

    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_quarter)
    with open(path, "wb") as f:
        f.write(header + b"MTrk" + struct.pack(">I", len(data)) + data)
