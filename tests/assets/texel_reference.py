#!/usr/bin/env python3
"""Independent reference for the texel converters.

Computes every converter's output for every input value of the 8- and 16-bit
formats (and several colour tables for the YIQ formats) straight from the
formulas, and writes one case per line to OUTDIR/manifest.txt with the input,
expected output and table bytes beside it. texel_reference_test.cpp runs the
program's converters over the same inputs and compares.
"""
import os
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def round_half_up(num, den):
    return (2 * num + den) // (2 * den)


def expand_exact(num, den):
    return min(255, round_half_up(num, den))


def expand_single(num, factor):
    # The program's own single-precision form: truncate(x + 0.49999997).
    x = f32(num * f32(factor))
    return min(255, int(f32(x + f32(0.49999997))))


def e5(c):
    return expand_exact(527 * c + 23, 64)


def e6(c):
    return expand_exact(259 * c + 33, 64)


def f5(c):
    return expand_exact(255 * c + 15, 31)


def check_expansions():
    for c in range(32):
        assert e5(c) == expand_single(527 * c + 23, 0.015625), c
        assert f5(c) == expand_single(255 * c + 15, 0.032258064), c
    for c in range(64):
        assert e6(c) == expand_single(259 * c + 33, 0.015625), c
    # The worked values of the converters' description.
    assert [e5(c) for c in (0, 1, 2, 16, 30, 31)] == [0, 9, 17, 132, 247, 255]
    assert [e6(c) for c in (0, 1, 21, 32, 63)] == [1, 5, 86, 130, 255]
    assert [f5(c) for c in (0, 1, 16, 30, 31)] == [0, 9, 132, 247, 255]


def le16(v):
    return bytes((v & 0xFF, v >> 8))


def all_bytes():
    return bytes(range(256))


def all_words():
    return b"".join(le16(v) for v in range(65536))


def swapped(v):
    return ((v & 0xFF) << 8) | (v >> 8)


def rgba(r, g, b, a):
    return bytes((r, g, b, a))


ZERO4 = bytes(4)


def alpha8(t):
    return rgba(0, 0, 0, t)


def intensity8(t):
    return rgba(t, t, t, 255)


def ai44(t):
    a, i = t >> 4, t & 15
    return ZERO4 if a == 0 else rgba(i << 4, i << 4, i << 4, a << 4)


def ai44_rg8(t):
    a, i = t >> 4, t & 15
    return bytes(2) if a == 0 else bytes((a << 4, i << 4))


def rgb565(v):
    return rgba(e5(v >> 11), e6((v >> 5) & 63), e5(v & 31), 255)


def argb1555(v):
    if not v & 0x8000:
        return ZERO4
    return rgba(f5((v >> 10) & 31), f5((v >> 5) & 31), f5(v & 31), 255)


def argb4444(v):
    return rgba(((v >> 8) & 15) << 4, ((v >> 4) & 15) << 4, (v & 15) << 4, (v >> 12) << 4)


def ai88(v):
    a, i = v >> 8, v & 0xFF
    return ZERO4 if a == 0 else rgba(i, i, i, a)


def sign9(field):
    return field - 512 if field & 0x100 else field


def unpack_ncc(packed):
    y = list(packed[:16])
    words = struct.unpack("<8I", packed[16:48])
    fields = [(sign9((w >> 18) & 0x1FF), sign9((w >> 9) & 0x1FF), sign9(w & 0x1FF)) for w in words]
    return y, fields[:4], fields[4:]


def clamp(v):
    return max(0, min(255, v))


def ncc_colour(table, t):
    y, i, q = table
    yy, ii, qq = y[t >> 4], i[(t >> 2) & 3], q[t & 3]
    return tuple(clamp(yy + ii[c] + qq[c]) for c in range(3))


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state >> 8


def pack_word(r, g, b):
    return ((r & 0x1FF) << 18) | ((g & 0x1FF) << 9) | (b & 0x1FF)


def ncc_tables():
    tables = []
    # Extremes: every sum clamps high in some channels and low in others.
    tables.append(bytes([255] * 16) + struct.pack("<8I", *([pack_word(255, -256, 0)] * 4 + [pack_word(255, -1, 1)] * 4)))
    tables.append(bytes(16) + struct.pack("<8I", *([0x07FFFFFF] * 4 + [0x00000100] * 4)))
    rng = Lcg(7)
    for _ in range(4):
        y = bytes(rng.next() & 0xFF for _ in range(16))
        words = [rng.next() & 0x07FFFFFF for _ in range(8)]
        tables.append(y + struct.pack("<8I", *words))
    return tables


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    check_expansions()
    lines = []

    def case(name, converter, source, expected, table=b"", key=0):
        for suffix, data in (("in", source), ("out", expected), ("ncc", table)):
            with open(os.path.join(out, f"{name}.{suffix}"), "wb") as f:
                f.write(data)
        lines.append(f"{name} {converter} {key}")

    b8, b16 = all_bytes(), all_words()
    case("alpha8", "alpha8", b8, b"".join(alpha8(t) for t in range(256)))
    case("intensity8", "intensity8", b8, b"".join(intensity8(t) for t in range(256)))
    case("ai44", "ai44", b8, b"".join(ai44(t) for t in range(256)))
    case("ai44_rg8", "ai44_to_rg8", b8, b"".join(ai44_rg8(t) for t in range(256)))
    case("rgb565", "rgb565", b16, b"".join(rgb565(v) for v in range(65536)))
    case("rgb565_swapped", "rgb565_swapped", b16, b"".join(rgb565(swapped(v)) for v in range(65536)))
    case("argb1555", "argb1555", b16, b"".join(argb1555(v) for v in range(65536)))
    case("argb1555_swapped", "argb1555_swapped", b16, b"".join(argb1555(swapped(v)) for v in range(65536)))
    case("argb4444", "argb4444", b16, b"".join(argb4444(v) for v in range(65536)))
    case("ai88", "ai88", b16, b"".join(ai88(v) for v in range(65536)))

    for n, packed in enumerate(ncc_tables()):
        table = unpack_ncc(packed)
        # The unpacked table itself: 16 Y bytes, then I and Q as signed 16-bit values.
        flat = b"".join(struct.pack("<3h", *e) for e in table[1] + table[2])
        case(f"ncc{n}_unpack", "unpack", b"", bytes(table[0]) + flat, packed)
        colours = [ncc_colour(table, t) for t in range(256)]
        case(f"ncc{n}_yiq", "yiq", b8, b"".join(rgba(*c, 255) for c in colours), packed)
        # Key on the colour of a middle index; the top byte of the key is ignored.
        kr, kg, kb = colours[(n * 37 + 91) & 0xFF]
        key = 0xAB000000 | (kr << 16) | (kg << 8) | kb
        keyed = b"".join(ZERO4 if c == (kr, kg, kb) else rgba(*c, 255) for c in colours)
        case(f"ncc{n}_yiq_keyed", "yiq_keyed", b8, keyed, packed, key)

        def ayiq(v):
            a = v >> 8
            return ZERO4 if a == 0 else rgba(*colours[v & 0xFF], a)

        case(f"ncc{n}_ayiq", "ayiq", b16, b"".join(ayiq(v) for v in range(65536)), packed)
        case(f"ncc{n}_ayiq_swapped", "ayiq_swapped", b16, b"".join(ayiq(swapped(v)) for v in range(65536)), packed)

    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
