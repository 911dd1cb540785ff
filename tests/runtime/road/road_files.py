#!/usr/bin/env python3
"""Road data fixtures ("roaddat.rom") made with struct, apart from the
program's reader, and a plain model of the road query used to predict what
the program must answer.

    road_files.py write FOLDER   one sub-folder per case holding roaddat.rom,
                                 plus curved_expected.txt (model answers)
    road_files.py seeds FOLDER   a few valid files as fuzzing seeds

File layout: blocks one after another; a 64-byte header (block size, counts
of nodes, polygons, vertices, segments, leaf entries, polygon entries, 30
name bytes at 28, first and end of the centre-line range, wrap segment),
then nodes (9 x int32), polygons (uint16 flags, uint16 word, uint16 code,
9 x int16 basis, int32 outline start), vertices (3 x int32), segments
(164 bytes), leaf index and polygon index arrays (uint16). Little-endian.
"""
import math
import os
import struct
import sys

NODE, POLYGON, VERTEX, SEGMENT = 36, 28, 12, 164
CURVED = 1 << 12
ONE = 16384
IDENTITY = (ONE, 0, 0, 0, ONE, 0, 0, 0, ONE)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Block:
    def __init__(self, name=b""):
        self.name = name
        self.nodes = []      # (parent, ymin, ymax, xmin, xmax, c0, c1, c2, c3)
        self.polygons = []   # (flags, word, code, basis9, outline_start)
        self.vertices = []   # (x, y, z)
        self.segments = []   # 164-byte records
        self.leaf = []
        self.outline = []
        self.range_first, self.range_end, self.wrap = 0, 0, 0
        self.padding = 0
        self.size_override = None
        self.count_override = {}

    def add_leaf(self, polygons):
        """Entry k of a leaf list; the child that names it is -k."""
        if not self.leaf:
            self.leaf.append(0)  # entry 0 cannot be named (-0 is an empty leaf)
        k = len(self.leaf)
        self.leaf += [len(polygons)] + list(polygons)
        return -k

    def add_polygon(self, flags, word, code, basis, origin, points, segment=None):
        """origin: a world vertex (road units); points: plane coordinates of
        outline points 2..n."""
        start = len(self.outline)
        numbers = [self.add_vertex(origin)] + [self.add_vertex((u, v, 0)) for u, v in points]
        self.outline += [len(numbers)] + numbers
        if segment is not None:
            flags |= CURVED
            self.outline.append(segment)
        self.polygons.append((flags, word, code, tuple(basis), start))
        return len(self.polygons) - 1

    def add_vertex(self, v):
        self.vertices.append(tuple(v))
        return len(self.vertices) - 1

    def pack(self):
        body = b"".join(struct.pack("<9i", *n) for n in self.nodes)
        body += b"".join(struct.pack("<HHH9hi", f, w, c, *b, s) for f, w, c, b, s in self.polygons)
        body += b"".join(struct.pack("<3i", *v) for v in self.vertices)
        body += b"".join(self.segments)
        body += struct.pack(f"<{len(self.leaf)}H", *self.leaf)
        body += struct.pack(f"<{len(self.outline)}H", *self.outline)
        body += b"\xA5" * self.padding
        counts = dict(nodes=len(self.nodes), polygons=len(self.polygons), vertices=len(self.vertices),
                      segments=len(self.segments), leaf=len(self.leaf), outline=len(self.outline))
        counts.update(self.count_override)
        size = 64 + len(body) if self.size_override is None else self.size_override
        header = struct.pack("<7i", size, counts["nodes"], counts["polygons"], counts["vertices"],
                             counts["segments"], counts["leaf"], counts["outline"])
        header += self.name.ljust(30, b"\0")[:30]
        header += struct.pack("<hhH", self.range_first, self.range_end, self.wrap)
        assert len(header) == 64
        return header + body


def segment(origin, along, across, lateral, edge_neg, edge_pos, width, length, skews, hw_neg, hw_pos, profile):
    normal = (along[1] * across[2] - along[2] * across[1], along[2] * across[0] - along[0] * across[2],
              along[0] * across[1] - along[1] * across[0])
    basis = [along[0], across[0], normal[0], along[1], across[1], normal[1], along[2], across[2], normal[2]]
    record = struct.pack("<3f", *origin) + struct.pack("<9f", *basis) + struct.pack("<3f", *lateral)
    record += struct.pack("<3f", *edge_neg) + struct.pack("<3f", *edge_pos)
    record += struct.pack("<4f", width, length, *skews) + struct.pack("<2f", *hw_neg) + struct.pack("<2f", *hw_pos)
    record += struct.pack("<2f", *profile) + struct.pack("<2I", 0, 0)
    record += struct.pack("<3i", *(int(x * 40) for x in origin))
    record += struct.pack("<9h", *(int(x * ONE) for x in basis)) + struct.pack("<h", int(width))
    assert len(record) == SEGMENT
    return record


def square(side):
    return [(side, 0), (side, side), (0, side)]


BIG = 1 << 30


def flat_block(name=b"FLAT"):
    """A 100 x 100 unit square road at world z = 10, normal +z, kind 2."""
    b = Block(name)
    leaf = b.add_leaf([0])
    b.nodes.append((-1, -BIG, BIG, -BIG, BIG, leaf, leaf, leaf, leaf))
    b.add_polygon(0x0432, 0xBEEF, 0x1234, IDENTITY, (0, 0, 400), square(4000))
    return b


def midline_block():
    """Root y -101..0, x 0..100 (road units): midlines y -51 (floor), x 50.
    Quadrants: 0 -> polygon code 10, 1 -> code 11, 2 -> node 1 (code 12),
    3 -> code 13."""
    b = Block(b"MIDLINE")
    codes = {}
    for code in (10, 11, 12, 13):
        codes[code] = b.add_leaf([b.add_polygon(0x0001, 0, code, IDENTITY, (-1000, -1000, 0), square(4000))])
    b.nodes.append((-1, -101, 0, 0, 100, codes[10], codes[11], 1, codes[13]))
    b.nodes.append((0, -101, -52, 0, 49, codes[12], codes[12], codes[12], codes[12]))
    return b


def curved_segments():
    a0, a1 = 0.1, 0.25
    s0 = segment((0.0, 0.0, 0.0), (math.cos(a0), math.sin(a0), 0.0), (-math.sin(a0), math.cos(a0), 0.0),
                 (-math.sin(a0), math.cos(a0), 0.02), (1.0, 0.05, 0.01), (0.98, 0.12, -0.01), 12.0, 20.0,
                 (0.05, -0.03), (-6.0, 0.01), (6.5, -0.02), (0.02, -0.03))
    s1 = segment((19.8, 2.0, 0.3), (math.cos(a1), math.sin(a1), 0.01), (-math.sin(a1), math.cos(a1), 0.0),
                 (-math.sin(a1), math.cos(a1), -0.01), (0.97, 0.2, 0.0), (0.95, 0.28, 0.02), 11.0, 18.0,
                 (-0.02, 0.04), (-5.5, -0.01), (6.0, 0.015), (-0.01, 0.025))
    return [s0, s1]


def with_float(record, offset, value):
    """A segment record with the float at `offset` replaced."""
    return record[:offset] + struct.pack("<f", value) + record[offset + 4:]


def narrowing_block():
    """One curved polygon over an axis-aligned segment whose negative-side
    half-width, 4 - 0.5 x along, is 0 at along = 8: the blend there divides by
    zero. The profile of 0.5 raises the curved surface above the polygon's
    plane, which is level at z = 0 from (-10, -10) to (30, 30)."""
    b = Block(b"NARROWING")
    b.segments = [segment((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 1.0, 0.0), (1.0, 0.0, 0.0),
                          (1.0, 0.0, 0.0), 8.0, 16.0, (0.0, 0.0), (4.0, -0.5), (4.0, 0.0), (0.5, 0.5))]
    a = b.add_polygon(0x0213, 0x0102, 0x00C0, IDENTITY, (-400, -400, 0), square(1600), segment=0)
    leaf = b.add_leaf([a])
    b.nodes.append((-1, -400, 1200, -400, 1200, leaf, leaf, leaf, leaf))
    return b


def curved_block():
    """Two curved polygons over two segments: x < 10 units uses segment 0
    (followed by 1), x >= 10 uses segment 1 (the last: followed by the wrap
    segment 0). Their flat planes are level squares from (-10, -10)."""
    b = Block(b"CURVED")
    b.segments = curved_segments()
    b.range_first, b.range_end, b.wrap = 0, 1, 0
    a = b.add_polygon(0x0213, 0x0102, 0x00A0, IDENTITY, (-400, -400, 0), square(1600), segment=0)
    c = b.add_polygon(0x0324, 0x0304, 0x00B0, IDENTITY, (-400, -400, 0), square(1600), segment=1)
    left, right = b.add_leaf([a]), b.add_leaf([c])
    b.nodes.append((-1, -400, 1200, -400, 1200, right, right, left, left))
    return b


# ---- the model of the road query -------------------------------------------

def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def unpack_block(data):
    size, nn, npg, nv, ns, nl, no = struct.unpack_from("<7i", data, 0)
    at = 64
    nodes = [struct.unpack_from("<9i", data, at + i * NODE) for i in range(nn)]
    at += nn * NODE
    polygons = []
    for i in range(npg):
        flags, word, code, *rest = struct.unpack_from("<HHH9hi", data, at + i * POLYGON)
        polygons.append(dict(word=flags | word << 16, code=code, basis=rest[:9], start=rest[9]))
    at += npg * POLYGON
    vertices = [struct.unpack_from("<3i", data, at + i * VERTEX) for i in range(nv)]
    at += nv * VERTEX
    segments = [data[at + i * SEGMENT: at + (i + 1) * SEGMENT] for i in range(ns)]
    at += ns * SEGMENT
    leaf = struct.unpack_from(f"<{nl}H", data, at)
    at += 2 * nl
    outline = struct.unpack_from(f"<{no}H", data, at)
    wrap = struct.unpack_from("<H", data, 62)[0]
    return dict(nodes=nodes, polygons=polygons, vertices=vertices, segments=segments, leaf=leaf, outline=outline,
                wrap=wrap)


def seg_floats(record, offset, n):
    return list(struct.unpack_from(f"<{n}f", record, offset))


def model_query(block, p, reach=3.0):
    """Returns None or (word, code, frame rows-first, height)."""
    X, Y, Z = (math.trunc(f32(c * 40.0)) for c in p)
    nodes = block["nodes"]
    node = 0
    while True:
        parent, ymin, ymax, xmin, xmax = nodes[node][:5]
        if (ymin <= Y <= ymax and xmin <= X <= xmax) or parent < 0:
            break
        node = parent
    while True:
        parent, ymin, ymax, xmin, xmax, *children = nodes[node]
        q = (1 if Y >= (ymin + ymax) >> 1 else 0) + (2 if X < (xmin + xmax) >> 1 else 0)
        child = children[q]
        if child <= 0:
            break
        node = child
    if child == 0:
        return None
    k = -child
    count = block["leaf"][k]
    best, best_h = None, -10000
    limit = math.trunc(f32(reach * 40.0))
    for polygon_number in block["leaf"][k + 1: k + 1 + count]:
        g = block["polygons"][polygon_number]
        start, m = g["start"], g["basis"]
        n = block["outline"][start]
        o = block["vertices"][block["outline"][start + 1]]
        d = (X - o[0], Y - o[1], Z - o[2])
        u = trunc_div(m[0] * d[0] + m[3] * d[1] + m[6] * d[2], ONE)
        v = trunc_div(m[1] * d[0] + m[4] * d[1] + m[7] * d[2], ONE)
        h = trunc_div(m[2] * d[0] + m[5] * d[1] + m[8] * d[2], ONE)
        points = [(0, 0)] + [block["vertices"][block["outline"][start + 1 + i]][:2] for i in range(1, n)] + [(0, 0)]
        inside = all((bx - ax) * (v - ay) - (by - ay) * (u - ax) >= 0
                     for (ax, ay), (bx, by) in zip(points, points[1:]))
        if inside and best_h < h < limit:
            best, best_h = polygon_number, h
    if best is None:
        return None
    g = block["polygons"][best]
    if not g["word"] & CURVED:
        frame = [x / ONE for x in g["basis"]]
        o = block["vertices"][block["outline"][g["start"] + 1]]
        height = sum(frame[3 * r + 2] * (p[r] - o[r] / 40.0) for r in range(3))
        return g["word"], g["code"], frame, height
    n = block["outline"][g["start"]]
    si = block["outline"][g["start"] + 1 + n]
    ti = si + 1 if si + 1 < len(block["segments"]) else block["wrap"]
    s, t = block["segments"][si], block["segments"][ti]
    F = lambda rec, off: struct.unpack_from("<f", rec, off)[0]
    V = lambda rec, off: seg_floats(rec, off, 3)
    origin_s, origin_t = V(s, 0), V(t, 0)
    d = [p[i] - origin_s[i] for i in range(3)]
    along = d[0] * F(s, 12) + d[1] * F(s, 24) + d[2] * F(s, 36)
    across = d[0] * F(s, 16) + d[1] * F(s, 28) + d[2] * F(s, 40)
    if across <= 0:
        gg = 0.5 - 0.5 * across / (F(s, 100) + F(s, 104) * along)
    else:
        gg = 0.5 + 0.5 * across / (F(s, 108) + F(s, 112) * along)
    L = F(s, 88) + (F(s, 96) - F(s, 92)) * across
    f = (along - across * F(s, 92)) / L
    edge = lambda rec: [V(rec, 60)[i] * (1 - gg) + V(rec, 72)[i] * gg for i in range(3)]
    es, et = edge(s), edge(t)
    c1 = [es[i] * (1 - f) + et[i] * f for i in range(3)]
    c2 = [V(s, 48)[i] * (1 - f) + V(t, 48)[i] * f for i in range(3)]
    c3 = [c1[1] * c2[2] - c1[2] * c2[1], c1[2] * c2[0] - c1[0] * c2[2], c1[0] * c2[1] - c1[1] * c2[0]]
    q = F(s, 116) + (F(s, 120) - F(s, 116)) * gg
    r = F(t, 116) + (F(t, 120) - F(t, 116)) * gg
    c = ((q - r) * f ** 3 - (2 * q - r) * f ** 2 + q * f) * L
    S = [c * c3[i] + (1 - f) * (origin_s[i] + (gg - 0.5) * F(s, 84) * V(s, 48)[i])
         + f * (origin_t[i] + (gg - 0.5) * F(t, 84) * V(t, 48)[i]) for i in range(3)]
    height = sum((p[i] - S[i]) * c3[i] for i in range(3))
    frame = [c1[0], c2[0], c3[0], c1[1], c2[1], c3[1], c1[2], c2[2], c3[2]]
    return g["word"], g["code"], frame, height


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def curved_expectations(data):
    block = unpack_block(data)
    lines = []
    xs = [-9.3 + 2.65 * i for i in range(16)] + [35.0]
    ys = [-8.1 + 2.3 * j for j in range(8)]
    zs = [-4.7, -0.35, 0.6, 2.95, 3.2, -255.0]
    for x in xs:
        for y in ys:
            for z in zs:
                p = [f32(x), f32(y), f32(z)]
                answer = model_query(block, p)
                head = " ".join(f"{bits(c):08x}" for c in p)
                if answer is None:
                    lines.append(f"{head} 0")
                else:
                    word, code, frame, height = answer
                    lines.append(f"{head} 1 {word} {code} {height!r} " + " ".join(repr(v) for v in frame))
    return "\n".join(lines) + "\n"


# ---- the cases ---------------------------------------------------------------

def bad_cases():
    cases = {}

    def with_block(change):
        b = flat_block()
        change(b)
        return b.pack()

    valid = flat_block().pack()
    cases["short_header"] = valid[:40]
    cases["truncated"] = valid[:-1]
    cases["trailing_bytes"] = valid + b"\0" * 10
    cases["negative_count"] = with_block(lambda b: b.count_override.update(polygons=-1))
    cases["oversized_count"] = with_block(lambda b: b.count_override.update(nodes=0x7FFFFFFF))
    cases["index_counts_overflow"] = with_block(lambda b: b.count_override.update(leaf=0x7F000000,
                                                                                 outline=0x7F000000))
    cases["oversized_block"] = with_block(lambda b: setattr(b, "size_override", 0x7FFFFFFF))
    cases["zero_block_size"] = with_block(lambda b: setattr(b, "size_override", 0))
    cases["negative_block_size"] = with_block(lambda b: setattr(b, "size_override", -64))
    cases["bad_parent"] = with_block(lambda b: b.nodes.__setitem__(0, (1,) + b.nodes[0][1:]))
    cases["negative_parent"] = with_block(lambda b: b.nodes.__setitem__(0, (-2,) + b.nodes[0][1:]))
    cases["bad_child"] = with_block(lambda b: b.nodes.__setitem__(0, b.nodes[0][:5] + (1, -1, -1, -1)))
    cases["bad_leaf"] = with_block(lambda b: b.nodes.__setitem__(0, b.nodes[0][:5] + (-3, -1, -1, -1)))
    cases["lowest_child"] = with_block(lambda b: b.nodes.__setitem__(0, b.nodes[0][:5] + (-2**31, -1, -1, -1)))
    cases["leaf_past_end"] = with_block(lambda b: b.leaf.__setitem__(1, 2))
    cases["bad_leaf_polygon"] = with_block(lambda b: b.leaf.__setitem__(2, 1))
    cases["bad_outline_start"] = with_block(
        lambda b: b.polygons.__setitem__(0, b.polygons[0][:4] + (len(b.outline),)))
    cases["negative_outline_start"] = with_block(lambda b: b.polygons.__setitem__(0, b.polygons[0][:4] + (-1,)))
    cases["empty_outline"] = with_block(lambda b: b.outline.__setitem__(0, 0))
    cases["outline_past_end"] = with_block(lambda b: b.outline.__setitem__(0, 9))
    cases["bad_vertex"] = with_block(lambda b: b.outline.__setitem__(2, 4))

    def curved(change):
        b = curved_block()
        change(b)
        return b.pack()

    cases["bad_segment"] = curved(lambda b: b.outline.__setitem__(5, 2))
    cases["bad_wrap"] = curved(lambda b: setattr(b, "wrap", 2))
    cases["curved_without_segment_entry"] = curved(lambda b: b.outline.pop())
    # Segment floats: offsets 0 origin x, 88 length, 100 and 108 the half-width bases, 116 profile.
    cases["segment_nan"] = curved(lambda b: b.segments.__setitem__(1, with_float(b.segments[1], 0, math.nan)))
    cases["segment_infinite"] = curved(lambda b: b.segments.__setitem__(0, with_float(b.segments[0], 116, math.inf)))
    cases["zero_length"] = curved(lambda b: b.segments.__setitem__(0, with_float(b.segments[0], 88, 0.0)))
    cases["zero_half_width"] = curved(lambda b: b.segments.__setitem__(1, with_float(b.segments[1], 108, -0.0)))

    def looping_parents(b):
        b.nodes[0] = (1,) + b.nodes[0][1:]
        b.nodes.append((0, 0, 0, 0, 0, 0, 0, 0, 0))

    cases["parent_loop"] = with_block(looping_parents)

    def looping_children(b):
        leaf = b.nodes[0][5]
        b.nodes[0] = b.nodes[0][:5] + (1, leaf, leaf, leaf)
        b.nodes.append((0, -BIG, BIG, -BIG, BIG, 2, leaf, leaf, leaf))
        b.nodes.append((1, -BIG, BIG, -BIG, BIG, leaf, 1, leaf, leaf))

    cases["child_loop"] = with_block(looping_children)
    cases["self_child"] = with_block(lambda b: b.nodes.append((0, 0, 0, 0, 0, 1, 0, 0, 0)))
    cases["too_many_blocks"] = Block().pack() * 65
    cases["good_then_bad"] = valid + with_block(lambda b: b.leaf.__setitem__(2, 7))
    cases["empty_file"] = b""
    return cases


def unused_zero_length_block():
    """The curved block with a third segment of length 0 that no polygon
    curves over (it only follows segment 1): nothing divides by it."""
    b = curved_block()
    b.segments.append(with_float(b.segments[1], 88, 0.0))
    return b


def good_cases():
    two = Block(b"FIRST")
    two.padding = 20  # the block size, not the arrays, leads to the next block
    second = flat_block(b"SECOND")
    return {
        "flat": flat_block().pack(),
        "empty_block": Block(b"EMPTY").pack(),
        "two_blocks": two.pack() + second.pack(),
        "most_blocks": Block().pack() * 64,
        "midline": midline_block().pack(),
        "curved": curved_block().pack(),
        "curved_narrowing": narrowing_block().pack(),
        "unused_zero_length": unused_zero_length_block().pack(),
    }


def write_case(folder, name, data):
    os.makedirs(os.path.join(folder, name), exist_ok=True)
    with open(os.path.join(folder, name, "roaddat.rom"), "wb") as out:
        out.write(data)


def main():
    command, folder = sys.argv[1], sys.argv[2]
    if command == "write":
        for name, data in {**good_cases(), **bad_cases()}.items():
            write_case(folder, name, data)
        os.makedirs(os.path.join(folder, "missing"), exist_ok=True)
        with open(os.path.join(folder, "curved_expected.txt"), "w") as out:
            out.write(curved_expectations(good_cases()["curved"]))
    elif command == "seeds":
        os.makedirs(folder, exist_ok=True)
        for name in ("flat", "midline", "curved", "two_blocks", "curved_narrowing"):
            with open(os.path.join(folder, name + ".rom"), "wb") as out:
                out.write(good_cases()[name])
    else:
        sys.exit("usage: road_files.py write|seeds FOLDER")


if __name__ == "__main__":
    main()
