#!/usr/bin/env python3
"""Reference results of the fixed-point re-orthonormalisation (1.14 rows,
cross products of (a b - c d) / 2^14 truncated toward zero as 16-bit values,
each row then scaled to length 16384 and truncated), computed apart from the
program's code."""
import math


def trunc_div(n, d):
    q = abs(n) // abs(d)
    return q if (n >= 0) == (d > 0) else -q


def i16(v):
    return (v + 0x8000) % 0x10000 - 0x8000


def term(a, b, c, d):
    return i16(trunc_div(a * b - c * d, 16384))


def cross(u, v):
    return [term(u[1], v[2], u[2], v[1]), term(u[2], v[0], u[0], v[2]), term(u[0], v[1], u[1], v[0])]


def reorthonormalise(m):
    r0, r1 = m[0:3], m[3:6]
    r2 = cross(r0, r1)
    r1 = cross(r2, r0)
    r0 = cross(r1, r2)
    out = []
    for row in (r0, r1, r2):
        length = math.sqrt(sum(x * x for x in row))
        factor = 16384.0 / length
        out += [i16(math.trunc(x * factor)) for x in row]
    return out


CASES = [
    # a rotation about y by 0.3 rad with drift added to every element
    [15700, 37, -4900, 25, 16390, 12, 4850, -30, 15620],
    # a rotation about z by 1 rad, slightly shrunk
    [8840, 13780, 0, -13780, 8840, 0, 0, 0, 16300],
    # the identity with its third row wrong: rebuilt from the first two
    [16384, 0, 0, 0, 16384, 0, 100, 200, 9000],
]

if __name__ == "__main__":
    for m in CASES:
        print("{{" + ", ".join(map(str, m)) + "}, {" + ", ".join(map(str, reorthonormalise(m))) + "}},")
