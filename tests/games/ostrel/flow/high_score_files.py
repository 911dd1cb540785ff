#!/usr/bin/env python3
"""First-game high-score files for the tests, and what loading, repairing and
inserting must make of them, computed here on their own from the file's rules
(not from the program's code).

    high_score_files.py write FOLDER

writes FOLDER/cases/<case>/qrun/highscores.bin (no file for "missing"),
FOLDER/expected/<case>.bin (the tables after loading, repair included, with
the default-name generator starting from 0), FOLDER/inserts.txt (insertions
run after loading the case "mixed", one per line: name in hex, time, track,
mirrored, car, remember) and FOLDER/expected/mixed.after_inserts.bin (the
tables those insertions leave), FOLDER/expected/mixed.after_inserts.file.bin
(the file they leave: every save writes the whole image of the tables, those
repaired at load included) with FOLDER/expected/default_name.txt (the
remembered name they leave, starting from "KEEP").

The repair is the file's walk down each table, with two deliberate
differences in the program, each marked where it is made:
- after removing an entry the walk looks again at the entry before it, so
  that every table ends sorted, as every reader of the tables assumes (the
  walk alone keeps 70000 before 60000 in 70000, 80000, 60000);
- an entry is compared only with a next entry whose time is in range: a
  broken entry goes on its own turn and never costs the good one before it
  its place (the walk alone would remove 65000 in 65000, 10, 70000, and a
  59999 at place 3 would take places 0 to 2 with it, where the file's own
  rules say it goes alone).
The case "unsorted" holds tables where each difference changes the result.
"""
import os
import random
import struct
import sys

TABLES, ENTRIES, ENTRY = 7, 100, 16
FASTEST, SLOWEST = 60000, 600000
# What FONT1 draws, less the space and the braces.
NAME_CHARACTERS = set(b"!()+-.0123456789:?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
DEFAULT_NAMES = [
    "ACE", "BLAZE", "COMET", "DASH", "EMBER", "FLASH", "GHOST", "HAWK", "INDIGO", "JET",
    "KITE", "LYNX", "MAVERICK", "NOVA", "ORBIT", "PIXEL", "QUASAR", "ROCKET", "SPARK", "TURBO",
    "ULTRA", "VIPER", "WIZARD", "XENON", "YETI", "ZEPHYR", "ARROW", "BOLT", "CYCLONE", "DRIFT",
    "ECHO", "FALCON", "GLIDER", "HALO", "ION", "JOLT", "RAVEN"]


class NameGenerator:
    def __init__(self):
        self.seed = 0

    def next(self):
        v = (self.seed + 1) & 0xFFFFFFFF
        p = v * 48271
        folded = ((p % (1 << 31)) + (p // (1 << 31))) % (1 << 31)
        self.seed = (folded - 1) & 0xFFFFFFFF
        return DEFAULT_NAMES[self.seed % 37]


class Entry:
    def __init__(self, time=0, name=b"", reserved=0, mirrored=0, car=0):
        self.time = time
        self.name = bytearray(name.ljust(9, b"\0")[:9])
        self.reserved, self.mirrored, self.car = reserved, mirrored, car

    @staticmethod
    def parse(raw):
        time, = struct.unpack_from("<I", raw, 0)
        return Entry(time, bytes(raw[4:13]), raw[13], raw[14], raw[15])

    def pack(self):
        return struct.pack("<I9sBBB", self.time, bytes(self.name), self.reserved, self.mirrored, self.car & 0xFF)


def default_entry(names):
    return Entry(SLOWEST, names.next().encode())


def clean(name):
    for i in range(9):
        if name[i] == 0:
            break
        if name[i] not in NAME_CHARACTERS:
            name[i] = 0x20


def in_range(time):
    return FASTEST <= time <= SLOWEST


def repair_list(entries, names, look_back=True, skip_broken_next=True):
    """The walk from entry 0 to 99: an entry is bad when its time lies outside
    FASTEST..SLOWEST or, before the last, the next entry's time is smaller; a
    bad entry is removed (the later ones move up, a default entry comes in
    last) and the same place is examined again; a good entry has its name
    cleaned (its ninth byte 0) and the walk moves on."""
    n = 0
    while n < ENTRIES:
        e = entries[n]
        following = entries[n + 1] if n < ENTRIES - 1 else None
        # The program's second difference: a broken next entry is not compared.
        falls = following is not None and following.time < e.time and (in_range(following.time) or not skip_broken_next)
        if not in_range(e.time) or falls:
            del entries[n]
            entries.append(default_entry(names))
            # The program's first difference: the entry before has a new next
            # entry, which may be faster than it; it is examined again.
            if look_back and n > 0:
                n -= 1
            continue
        clean(e.name)
        e.name[8] = 0
        n += 1


def is_sorted(entries):
    return all(a.time <= b.time for a, b in zip(entries, entries[1:]))


def load(data, names, look_back=True, skip_broken_next=True):
    if data is None:
        data = bytes(TABLES * ENTRIES * ENTRY)
    if len(data) != TABLES * ENTRIES * ENTRY:
        data = bytes(TABLES * ENTRIES * ENTRY)
    tables = [[Entry.parse(data[(t * ENTRIES + i) * ENTRY:(t * ENTRIES + i + 1) * ENTRY]) for i in range(ENTRIES)]
              for t in range(TABLES)]
    for entries in tables:
        repair_list(entries, names, look_back, skip_broken_next)
    return tables


def image(tables):
    return b"".join(e.pack() for entries in tables for e in entries)


def insert(tables, state, name, time, track, mirrored, car, remember):
    """Returns whether the tables were saved."""
    if not FASTEST <= time <= SLOWEST or not 0 <= track < TABLES:
        return False
    entries = tables[track]
    position = next((i for i, e in enumerate(entries) if e.time >= time), ENTRIES)
    if position == ENTRIES:
        return False
    given = bytearray(name.ljust(9, b"\0")[:9])
    i = position
    while i < ENTRIES and entries[i].time == time:
        e = entries[i]
        stored = bytes(e.name).split(b"\0")[0]
        if e.mirrored == mirrored and e.car == car and e.reserved == 0 and stored == bytes(given).split(b"\0")[0]:
            return False
        i += 1
    clean(given)
    short = bytes(given).split(b"\0")[0][:8]
    entries.insert(position, Entry(time, short, 0, mirrored, car))
    del entries[ENTRIES]
    if position < 10 and remember and state["default_name"] != short.decode("latin-1"):
        state["default_name"] = short.decode("latin-1")
    return True


def mixed_file(rng):
    tables = [[Entry(60000 + 1000 * i, b"P%d" % i) for i in range(ENTRIES)] for _ in range(TABLES)]
    tables[1][3].time = 59999
    tables[2][0] = Entry(70000, b"SLOW")
    tables[2][1] = Entry(65000, b"MID")
    tables[2][2] = Entry(61000, b"FAST")
    tables[3][0] = Entry(60000, b"AB{DE}~\x7fZ", 1, 2, 3)
    tables[3][1] = Entry(61000, b"lower.ok", 0, 1, -5 & 0xFF)
    tables[3][2] = Entry(62000, b"\xe9t\xe9\0{junk")
    tables[3][3] = Entry(63000, b"NINECHARS")
    tables[3][4].name = bytearray(b"TWELVE12X")  # byte 12 set
    for i in range(ENTRIES):
        tables[4][i] = Entry(rng.randrange(0, 700000), bytes(rng.randrange(32, 127) for _ in range(rng.randrange(0, 10))),
                             rng.randrange(0, 3), rng.randrange(0, 2), rng.randrange(0, 256))
    for i in range(ENTRIES):
        tables[5][i].time = 599000 + 20 * i
    for i in range(ENTRIES):
        tables[6][i].time = 159000 - 1000 * i
    return image(tables)


def unsorted_file():
    """Tables a single walk leaves out of order: an entry removed after a good
    one that is slower than the entry that moves up to it."""
    tables = [[Entry(100000 + 1000 * i, b"P%d" % i) for i in range(ENTRIES)] for _ in range(TABLES)]
    tables[0][0], tables[0][1], tables[0][2] = Entry(70000, b"A"), Entry(80000, b"B"), Entry(60000, b"C")
    tables[1][5], tables[1][6], tables[1][7] = Entry(99000, b"D"), Entry(120000, b"E"), Entry(90000, b"F")
    tables[2][0], tables[2][1], tables[2][2] = Entry(65000, b"G"), Entry(10, b"H"), Entry(70000, b"I")
    return image(tables)


INSERTS = [
    # name, time, track, mirrored, car, remember
    (b"P5", 65000, 0, 0, 0, 1),          # equal to P5 with its car and flag: nothing
    (b"NEW", 65000, 0, 0, 0, 1),         # equal time, other name: before P5
    (b"P5", 65000, 0, 1, 0, 1),          # other mirrored flag: placed too
    (b"A{B~C", 61500, 0, 0, 7, 1),       # cleaned, top ten: remembered
    (b"TOOLONGNAME", 62500, 0, 0, 2, 1),  # eight characters kept
    (b"SLOWEST", 600000, 0, 0, 0, 1),    # slower than every entry: nothing
    (b"EDGE", 158500, 0, 0, 0, 1),       # between 98 and 99: replaces 99
    (b"ZERO", 0, 1, 0, 0, 1),
    (b"FAST", 59999, 1, 0, 0, 1),
    (b"LATE", 600001, 1, 0, 0, 1),
    (b"NOTRACK", 70000, 7, 0, 0, 1),
    (b"QUIET", 60500, 2, 0, 0, 0),       # top ten, names not remembered
    (b"SLOW", 599500, 5, 0, 0, 1),
]


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "write":
        sys.exit(__doc__)
    folder = sys.argv[2]
    rng = random.Random(39)
    files = {
        "missing": None,
        "zero": bytes(TABLES * ENTRIES * ENTRY),
        "short": mixed_file(random.Random(1))[:TABLES * ENTRIES * ENTRY - 1],
        "mixed": mixed_file(rng),
        "noise": bytes(rng.randrange(0, 256) for _ in range(TABLES * ENTRIES * ENTRY)),
        "unsorted": unsorted_file(),
    }
    # The case shows each of the program's differences: without the look back
    # its first tables stay unsorted; comparing with broken entries costs
    # table 2 its good first entry.
    no_look_back = load(files["unsorted"], NameGenerator(), look_back=False)
    assert not is_sorted(no_look_back[0]) and not is_sorted(no_look_back[1]), "the look back changes nothing"
    broken_compared = load(files["unsorted"], NameGenerator(), skip_broken_next=False)
    kept = load(files["unsorted"], NameGenerator())
    assert broken_compared[2][0].time != kept[2][0].time == 65000, "comparing broken entries changes nothing"
    os.makedirs(os.path.join(folder, "expected"), exist_ok=True)
    for case, data in files.items():
        case_folder = os.path.join(folder, "cases", case, "qrun")
        os.makedirs(case_folder, exist_ok=True)
        if data is not None:
            with open(os.path.join(case_folder, "highscores.bin"), "wb") as f:
                f.write(data)
        tables = load(data, NameGenerator())
        with open(os.path.join(folder, "expected", case + ".bin"), "wb") as f:
            f.write(image(tables))

    names = NameGenerator()
    tables = load(files["mixed"], names)
    state = {"default_name": "KEEP"}
    saved = files["mixed"]
    for row in INSERTS:
        if insert(tables, state, *row):
            saved = image(tables)
    with open(os.path.join(folder, "expected", "mixed.after_inserts.bin"), "wb") as f:
        f.write(image(tables))
    with open(os.path.join(folder, "expected", "mixed.after_inserts.file.bin"), "wb") as f:
        f.write(saved)
    with open(os.path.join(folder, "expected", "default_name.txt"), "w") as f:
        f.write(state["default_name"])
    with open(os.path.join(folder, "inserts.txt"), "w") as f:
        for name, time, track, mirrored, car, remember in INSERTS:
            f.write("%s %d %d %d %d %d\n" % (name.hex(), time, track, mirrored, car, remember))


if __name__ == "__main__":
    main()
