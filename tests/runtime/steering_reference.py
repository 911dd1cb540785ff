#!/usr/bin/env python3
"""Reference values for the steering filter tests, computed apart from the
program's code: the 1 Hz Butterworth low-pass by the bilinear transform, and a
double-precision run of the two-state estimator on a fixed input sequence."""
import math


def butterworth(fs, fc=1.0):
    k = math.tan(math.pi * fc / fs)
    norm = 1.0 / (1.0 + k * math.sqrt(2.0) + k * k)
    b0 = k * k * norm
    return [b0, 2.0 * b0, b0, 2.0 * (k * k - 1.0) * norm, (1.0 - k * math.sqrt(2.0) + k * k) * norm]


def estimator(samples, dt, q=1000.0, r=0.0005):
    """samples: list of (z, changed); returns the (position, rate) after each step
    and whether the step measured."""
    x = [0.0, 0.0]
    p = [[1.0, 0.0], [0.0, 1.0]]
    qm = [[q * dt ** 4 / 4, q * dt ** 3 / 2], [q * dt ** 3 / 2, q * dt ** 2]]
    rate = 0.0
    coast = 0
    out = []
    for z, changed in samples:
        x = [x[0] + dt * x[1], x[1]]
        fp = [[p[0][0] + dt * p[1][0], p[0][1] + dt * p[1][1]], [p[1][0], p[1][1]]]
        p = [[fp[0][0] + dt * fp[0][1] + qm[0][0], fp[0][1] + qm[0][1]],
             [fp[1][0] + dt * fp[1][1] + qm[1][0], fp[1][1] + qm[1][1]]]
        do_measure = changed or abs(rate) <= 0.5
        if not do_measure:
            coast += 1
            do_measure = coast >= 6
        if do_measure:
            coast = 0
            y = z - x[0]
            s = p[0][0] + r
            k0, k1 = p[0][0] / s, p[1][0] / s
            x = [x[0] + k0 * y, x[1] + k1 * y]
            p = [[(1 - k0) * p[0][0], (1 - k0) * p[0][1]], [p[1][0] - k1 * p[0][0], p[1][1] - k1 * p[0][1]]]
        rate = x[1]
        out.append((x[0], x[1], do_measure))
    return out


if __name__ == "__main__":
    for fs in (200.0, 250.0):
        print(fs, ", ".join(repr(c) for c in butterworth(fs)))
    # A wheel turned at a steady pace, sampled every third step.
    samples = []
    for step in range(30):
        z = (step // 3) * 60
        samples.append((z, step % 3 == 0))
    for i, (pos, rate, measured) in enumerate(estimator(samples, 0.005)):
        print(f"{{{i}, {pos!r}, {rate!r}, {str(measured).lower()}}},")
