#!/usr/bin/env python3
"""Writes samples/torv_tune.mod: a short four-channel ProTracker module of our own making.

Everything in it is synthesised here: a square lead, a triangle bass, a sine pad for the chords and
a noise drum, and a 16-bar tune over two patterns that loops.

    tools/make_sample_module.py [output file]      (default: samples/torv_tune.mod)
"""

import math
import os
import random
import struct
import sys

TITLE = "TORV Sample Tune"

# ProTracker periods of octaves 1 to 3 (finetune 0); C-2 (428) plays a sample at 8,363 Hz.
NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]


def period(note):
    """'C-2', 'A#1', ... to its period."""
    octave = int(note[2])
    return PERIODS[(octave - 1) * 12 + NOTE_NAMES.index(note[:2])]


# One cycle of 32 samples at C-2 sounds at 8,363 / 32 = 261 Hz, close to the middle C.
CYCLE = 32


def looped(wave, cycles=8):
    return [wave(i / CYCLE) for i in range(CYCLE * cycles)]


def square(phase):
    return 56 if (phase % 1) < 0.5 else -56


def triangle(phase):
    p = phase % 1
    return round(120 * (4 * p - 1 if p < 0.5 else 3 - 4 * p))


def sine(phase):
    return round(90 * math.sin(2 * math.pi * phase))


def noise_drum():
    rng = random.Random(6)
    length = 2400
    return [round(rng.uniform(-110, 110) * (1 - i / length) ** 3) for i in range(length)]


# name, data, volume, looped
SAMPLES = [
    ("square lead", looped(square), 40, True),
    ("triangle bass", looped(triangle), 64, True),
    ("sine pad", looped(sine), 30, True),
    ("noise drum", noise_drum(), 48, False),
]

LEAD, BASS, PAD, DRUM = 1, 2, 3, 4


def tune():
    """Two patterns of 64 rows: {(pattern, row, channel): (sample, note)}."""
    chords = [("A-1", "C-2", "E-2"), ("F-1", "A-1", "C-2"), ("C-2", "E-2", "G-2"), ("G-1", "B-1", "D-2")]
    melody = [
        ["E-3", None, "D-3", "C-3", "D-3", None, "E-3", None],
        ["F-3", None, "E-3", "C-3", "A-2", None, None, None],
        ["G-3", None, "E-3", "G-3", "C-3", None, "E-3", None],
        ["D-3", None, "B-2", "D-3", "G-2", None, None, None],
        ["A-2", "C-3", "E-3", "A-3", "G-3", None, "E-3", None],
        ["F-3", None, "A-2", "C-3", "F-3", None, "E-3", "D-3"],
        ["C-3", "E-3", "G-3", None, "E-3", None, "C-3", None],
        ["B-2", None, "D-3", None, "G-2", None, None, None],
    ]
    cells = {}
    for bar in range(8):
        pattern, base = divmod(bar, 4)
        base *= 16
        root, third, fifth = chords[bar % 4]
        for step in range(8):
            row = base + step * 2
            if melody[bar][step]:
                cells[(pattern, row, 0)] = (LEAD, melody[bar][step])
            bass = root if step % 2 == 0 else fifth
            cells[(pattern, row, 1)] = (BASS, bass)
            cells[(pattern, row, 2)] = (PAD, [root, third, fifth, third][step % 4])
            if step % 2 == 0:
                cells[(pattern, row, 3)] = (DRUM, "C-2" if step % 4 == 0 else "G-2")
    return cells


def mod_bytes():
    out = bytearray()
    out += TITLE.encode("ascii").ljust(20, b"\0")
    sample_data = []
    for index in range(31):
        if index < len(SAMPLES):
            name, data, volume, loops = SAMPLES[index]
            if len(data) % 2:
                data = data + [0]
            words = len(data) // 2
            out += name.encode("ascii").ljust(22, b"\0")
            out += struct.pack(">HBBHH", words, 0, volume, 0, words if loops else 1)
            sample_data.append(bytes(v & 0xFF for v in data))
        else:
            out += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    orders = [0, 1]
    out += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    cells = tune()
    for pattern in range(max(orders) + 1):
        for row in range(64):
            for channel in range(4):
                cell = cells.get((pattern, row, channel))
                if cell is None:
                    out += b"\0\0\0\0"
                    continue
                sample, note = cell
                p = period(note)
                out += bytes([(sample & 0xF0) | (p >> 8), p & 0xFF, (sample & 0x0F) << 4, 0])
    for data in sample_data:
        out += data
    return bytes(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "samples", "torv_tune.mod")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as out:
        out.write(mod_bytes())


if __name__ == "__main__":
    main()
