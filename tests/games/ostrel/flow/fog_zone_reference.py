#!/usr/bin/env python3
"""The fog a first-game fog zone gives, worked out here on its own from the
rules: for each case "code distance radius surface_class" one line
"level density haze t0 .. t63" (the 64-entry fog table; all 0 without fog).

    fog_zone_reference.py"""
import math

CASES = [
    (100, d, 200.0, 1) for d in (0.5, 1.0, 10.0, 50.0, 99.0, 150.0)
] + [(100, 10.0, 200.0, 0)] + [
    (code, d, 0.0, 0) for code in (1100, 1500) for d in (0.5, 1.0, 2.0, 10.0, 80.0, 250.0, 700.0, 1000.0)
] + [(-1500, 10.0, 0.0, 0), (999, 0.0, 50.0, 3)]


def depth(j):
    return 2.0 ** (3 + j // 4) / (8 - j % 4)


def zone(code, d, radius, surface):
    m = int(math.fmod(code, 1000))
    haze = 0
    if abs(code) <= 999:
        if surface == 0:
            return 0.0, 0.0, 0
        level = m / 255.0
        k = 1.0 if d < 1 else max(0.0, 1.0 - 2.0 * d / radius)
    else:
        level = (m - min(m, d * d / 10000.0)) / 255.0
        k = 1.0 / d if d * d > 1 else 1.0
        haze = 1
    level = min(1.0, level)
    if level <= 0:
        k = 0.0
    return level, k, haze


def table(level, k):
    if k == 0:
        return [0.0] * 64
    x = -52428.8 * k
    e = 0.0 if x < -50 else math.exp(x)
    return [min(level, max(0.0, min(1.0, (1 - math.exp(-depth(j) * k)) / (1 - e)))) for j in range(64)]


for code, d, radius, surface in CASES:
    level, k, haze = zone(code, d, radius, surface)
    values = table(level, k)
    print(code, repr(d), repr(radius), surface, repr(max(level, 0.0)), repr(k), haze, " ".join(repr(v) for v in values))
