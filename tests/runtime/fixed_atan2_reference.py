#!/usr/bin/env python3
"""A model of the arcade's table arctangent, written apart from the program's
code: the 257-entry octant table, the 15-bit ratio of the smaller magnitude to
the larger, linear interpolation between table entries and the mirroring into
the vector's octant. Prints a few samples and a hash of the results over a grid
covering the whole 16-bit range, which the test compares bit for bit."""
import math

TABLE = [round(math.atan(i / 256) * 32768 / math.pi) for i in range(257)]


def model(x, y):
    if x == 0 and y == 0:
        return 0
    ax, ay = abs(x), abs(y)
    if ax == ay:
        first = 0x2000
    else:
        small, large = min(ax, ay), max(ax, ay)
        r = small * 32768 // large
        i = r // 128
        a = TABLE[i] + (TABLE[i + 1] - TABLE[i]) * (r % 128) // 128
        first = a if ay < ax else 0x4000 - a
    if x >= 0 and y >= 0:
        angle = first
    elif x < 0 and y >= 0:
        angle = 0x8000 - first
    elif x < 0:
        angle = 0x8000 + first
    else:
        angle = 0x10000 - first
    return angle % 0x10000


# Every 257th value from -32768 (ending exactly at 32767), and the values
# around the axes and the ends.
GRID = sorted(set(range(-32768, 32768, 257)) | {-32767, -2, -1, 0, 1, 2, 32766})


def grid_hash():
    h = 0xCBF29CE484222325
    for x in GRID:
        for y in GRID:
            h ^= model(x, y)
            h = (h * 0x100000001B3) % (1 << 64)
    return h


if __name__ == "__main__":
    assert TABLE[:5] == [0, 41, 81, 122, 163] and TABLE[256] == 8192
    samples = [(1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1), (32767, 1), (1, 32767),
               (-32768, 0), (-32768, -32768), (-32768, 32767), (1000, 577), (-300, 7000), (12345, -6789),
               (-2, -3), (20000, -19999)]
    for x, y in samples:
        print(f"{{{x}, {y}, 0x{model(x, y):04X}}},")
    print(f"grid of {len(GRID)} x {len(GRID)}: hash 0x{grid_hash():016X}")
