#!/usr/bin/env python3
"""Writes the six arrival-alarm sounds of this folder: short 16-bit mono WAV
files (16 kHz), each under two seconds and each a tone of its own. The files
are kept in the repository; run this script again only to change them:

    python3 resources/sounds/make_sounds.py

Only the standard library is used, and the "noise" comes from a fixed-seed
generator, so the same files come out every time.
"""

import math
import os
import random
import struct
import wave

RATE = 16000
HERE = os.path.dirname(os.path.abspath(__file__))


def envelope(t, length, attack=0.01, release=0.05):
    """A linear fade in and out around a note of `length` seconds."""
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


def note(freq, length, volume=0.5, harmonics=(1.0,), decay=0.0):
    """Samples of one note: a sum of harmonics, optionally decaying."""
    out = []
    for i in range(int(length * RATE)):
        t = i / RATE
        v = sum(a * math.sin(2 * math.pi * freq * (k + 1) * t) for k, a in enumerate(harmonics))
        v /= sum(harmonics)
        if decay:
            v *= math.exp(-decay * t)
        out.append(v * volume * envelope(t, length))
    return out


def silence(length):
    return [0.0] * int(length * RATE)


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def alarm_bell():
    # 闹铃声: a ringing bell alternating two pitches.
    out = []
    for k in range(6):
        out += note(988 if k % 2 == 0 else 784, 0.16, 0.55, (1.0, 0.5, 0.25))
        out += silence(0.04)
    return out


def percussion():
    # 打击乐: drum hits (a low thump and a noisy snare) in a short rhythm.
    rng = random.Random(7)

    def thump():
        return [math.sin(2 * math.pi * (90 - 40 * i / RATE) * i / RATE) * math.exp(-18 * i / RATE) * 0.8
                for i in range(int(0.18 * RATE))]

    def snare():
        return [(rng.uniform(-1, 1) * 0.6 + 0.3 * math.sin(2 * math.pi * 190 * i / RATE)) * math.exp(-25 * i / RATE)
                for i in range(int(0.15 * RATE))]

    out = []
    for hit in (thump, snare, thump, thump, snare):
        out += hit() + silence(0.07)
    return out


def electronic_clock():
    # 电子钟: four short square-ish beeps of a digital clock.
    out = []
    for _ in range(4):
        out += note(2048, 0.09, 0.35, (1.0, 0.0, 0.33, 0.0, 0.2), 0) + silence(0.11)
    return out


def mountain():
    # 山: a calm pentatonic phrase going up and back down.
    out = []
    for freq in (392, 440, 523, 587, 659, 587, 523):
        out += note(freq, 0.19, 0.45, (1.0, 0.3), decay=2.0)
    return out


def future():
    # 未来: a rising sweep with a vibrato, then a bright chord.
    out = []
    phase = 0.0
    length = 0.8
    for i in range(int(length * RATE)):
        t = i / RATE
        freq = 300 + 900 * (t / length) ** 2 + 15 * math.sin(2 * math.pi * 7 * t)
        phase += 2 * math.pi * freq / RATE
        out.append(0.45 * math.sin(phase) * envelope(t, length))
    out += mix(note(1046, 0.5, 0.25, decay=4), note(1318, 0.5, 0.2, decay=4), note(1568, 0.5, 0.2, decay=4))
    return out


def silver_sky():
    # 银色天空: bell-like chimes with inharmonic overtones, ringing out.
    out = []
    for k, freq in enumerate((1318, 1568, 1976, 2637)):
        chime = [0.4 * math.exp(-3.5 * i / RATE) *
                 (math.sin(2 * math.pi * freq * i / RATE) + 0.4 * math.sin(2 * math.pi * freq * 2.76 * i / RATE))
                 / 1.4 for i in range(int(1.2 * RATE))]
        out = mix(out, silence(0.16 * k) + chime)
    return out[:int(1.7 * RATE)]


SOUNDS = {
    "闹铃声": alarm_bell,
    "打击乐": percussion,
    "电子钟": electronic_clock,
    "山": mountain,
    "未来": future,
    "银色天空": silver_sky,
}


def write(name, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.8 * 32767 / peak
    data = b"".join(struct.pack("<h", int(round(s * scale))) for s in samples)
    with wave.open(os.path.join(HERE, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)
    assert len(samples) / RATE < 2.0, name


if __name__ == "__main__":
    for name, make in SOUNDS.items():
        write(name, make())
