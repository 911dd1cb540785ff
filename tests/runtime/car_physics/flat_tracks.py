#!/usr/bin/env python3
"""Large level tracks for the car physics tests, made with road_files.py's
block writer (apart from the program's reader).

    flat_tracks.py FOLDER    one sub-folder per track holding roaddat.rom

flat: 16000 ft square road of kind 2 at world z = 0 (normal +z, into the
ground in the z-down world); crash: the same of kind 3 (a crash surface).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "road"))
import road_files as rf  # noqa: E402

UNITS = 40  # road units per ft


def level_block(name, pieces):
    """pieces: (kind, x0, y0, width, depth) in ft, all at z = 0."""
    b = rf.Block(name)
    polygons = []
    for kind, x0, y0, w, d in pieces:
        polygons.append(b.add_polygon(kind, 0, 0, rf.IDENTITY, (x0 * UNITS, y0 * UNITS, 0),
                                      [(w * UNITS, 0), (w * UNITS, d * UNITS), (0, d * UNITS)]))
    leaf = b.add_leaf(polygons)
    b.nodes.append((-1, -rf.BIG, rf.BIG, -rf.BIG, rf.BIG, leaf, leaf, leaf, leaf))
    b.range_first, b.range_end = 0, 1
    return b


def tracks():
    return {
        "flat": level_block(b"FLAT", [(0x0002, -8000, -8000, 16000, 16000)]),
        "crash": level_block(b"CRASH", [(0x0003, -8000, -8000, 16000, 16000)]),
    }


def main():
    folder = sys.argv[1]
    for name, block in tracks().items():
        os.makedirs(os.path.join(folder, name), exist_ok=True)
        with open(os.path.join(folder, name, "roaddat.rom"), "wb") as out:
            out.write(block.pack())


if __name__ == "__main__":
    main()
