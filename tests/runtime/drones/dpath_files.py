#!/usr/bin/env python3
"""Writes "dpath.rom" fixture cases with the struct module, apart from the
program's reader: `dpath_files.py write FOLDER` makes FOLDER/<case>/dpath.rom
for every case below."""

import os
import struct
import sys

TABLES = 8
TABLE_BYTES = 48000
SAMPLES = 1999
HEADER = struct.Struct("<iibxhhH8x")  # count, in-use, rating, pad, loop, last, offset, 8 unread
SAMPLE = struct.Struct("<ffffIhh")  # x, y, z, speed, steer mode, link, row
assert HEADER.size == 24 and SAMPLE.size == 24 and 24 + SAMPLES * 24 == TABLE_BYTES


def blank_table():
    return {"count": 0, "in_use": 0, "rating": 0, "loop": 0, "last": 0, "offset": 0, "samples": {}}


def pack(tables):
    out = bytearray(TABLES * TABLE_BYTES)
    for t, table in enumerate(tables):
        base = t * TABLE_BYTES
        HEADER.pack_into(out, base, table["count"], table["in_use"], table["rating"], table["loop"],
                         table["last"], table["offset"])
        for n, sample in table["samples"].items():
            SAMPLE.pack_into(out, base + 24 + 24 * n, *sample)
    return bytes(out)


def good_tables():
    tables = [blank_table() for _ in range(TABLES)]
    # Table 0: a 30-sample loop along x, junction rows on every fifth sample.
    t0 = tables[0]
    t0.update(count=30, in_use=1, rating=7, loop=2, last=29, offset=100)
    for n in range(30):
        row = n if n % 5 == 0 else -1
        t0["samples"][n] = (10.0 * n, 0.0, 0.0, 60.0, 0, n if n % 5 == 0 else -1, row)
    # Table 3: in use, poorly rated, with one fully filled sample to read back.
    t3 = tables[3]
    t3.update(count=11, in_use=5, rating=-4, loop=0, last=10, offset=7)
    for n in range(11):
        t3["samples"][n] = (float(n), 1.0, 0.0, 40.0, 1, -1, -1)
    t3["samples"][7] = (1.5, -2.25, 3.0, 88.5, 3, 9, 7)
    # Table 6 is not in use: its nonsense is never read.
    t6 = tables[6]
    t6.update(count=5000, in_use=0, loop=500, last=3)
    t6["samples"][2] = (0.0, 0.0, 0.0, 0.0, 0, 4000, -9)
    return tables


def variant(change):
    tables = good_tables()
    change(tables)
    return pack(tables)


def set_sample(tables, t, n, link=None, row=None):
    x, y, z, speed, mode, old_link, old_row = tables[t]["samples"].get(n, (0.0, 0.0, 0.0, 0.0, 0, 0, 0))
    tables[t]["samples"][n] = (x, y, z, speed, mode, old_link if link is None else link,
                               old_row if row is None else row)


def edge_values(tables):
    t = tables[3]
    t.update(count=1999, loop=1998, last=1998)
    set_sample(tables, 3, 1998, link=1998, row=-1)
    set_sample(tables, 3, 0, link=0, row=1998)


def set_value(tables, t, n, slot, value):
    sample = list(tables[t]["samples"].get(n, (0.0, 0.0, 0.0, 0.0, 0, -1, -1)))
    sample[slot] = value
    tables[t]["samples"][n] = tuple(sample)


NAN = float("nan")
INF = float("inf")


def linked_far_sample(tables, value):
    # Table 3's sample 4 links to sample 1500, past its last index.
    set_sample(tables, 3, 4, link=1500)
    set_value(tables, 3, 1500, 2, value)


CASES = {
    "good": lambda: pack(good_tables()),
    "edge_values": lambda: variant(edge_values),
    "short": lambda: bytes(TABLES * TABLE_BYTES - 1),
    "long": lambda: pack(good_tables()) + b"\0",
    "empty": lambda: b"",
    "loop_after_last": lambda: variant(lambda t: t[0].update(loop=30)),
    "negative_loop": lambda: variant(lambda t: t[0].update(loop=-1)),
    "last_past_samples": lambda: variant(lambda t: t[3].update(last=1999)),
    "count_too_big": lambda: variant(lambda t: t[3].update(count=2000)),
    "link_past_samples": lambda: variant(lambda t: set_sample(t, 3, 1500, link=1999)),
    "link_minus_two": lambda: variant(lambda t: set_sample(t, 0, 12, link=-2)),
    "row_past_samples": lambda: variant(lambda t: set_sample(t, 0, 1998, row=2000)),
    "row_negative": lambda: variant(lambda t: set_sample(t, 3, 4, row=-32768)),
    # Table 0 is checked even when its in-use word is 0.
    "table_0_unused_but_bad": lambda: variant(lambda t: t[0].update(in_use=0, last=-3)),
    # Table 6 in use: its nonsense now counts.
    "bad_table_in_use": lambda: variant(lambda t: t[6].update(in_use=1)),
    # Positions and speeds a race reads must be finite numbers.
    "x_not_a_number": lambda: variant(lambda t: set_value(t, 0, 12, 0, NAN)),
    "speed_infinite_at_the_last_sample": lambda: variant(lambda t: set_value(t, 3, 10, 3, INF)),
    "y_infinite_within_the_count": lambda: variant(lambda t: (t[3].update(count=20), set_value(t, 3, 15, 1, -INF))),
    "z_not_a_number_where_a_link_points": lambda: variant(lambda t: linked_far_sample(t, NAN)),
    # Samples no race reads, and tables not in use, may hold anything.
    "not_a_number_past_the_samples_read": lambda: variant(lambda t: set_value(t, 3, 1500, 2, NAN)),
    "not_a_number_in_a_table_not_in_use": lambda: variant(lambda t: set_value(t, 6, 0, 0, NAN)),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "write":
        sys.exit("usage: dpath_files.py write FOLDER")
    for name, make in CASES.items():
        folder = os.path.join(sys.argv[2], name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "dpath.rom"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
