#!/usr/bin/env python3
"""Writes and parses the second game's path files: xpath files (zpath
blocks), ghost-car (phantom) files and progress.rom.

Written from the file layouts alone, apart from the program's readers and
writers and apart from the C++ fixture writers, so that neither is tested only
against itself.

  path_files.py write FOLDER   the fixture files below FOLDER
  path_files.py check FILE [--single]
                               parses a ghost-car file as the program writes
                               it (records, then a u32 0; with --single one
                               record and no end marker), recomputes every
                               check value and prints one line per record:
                               "kind laps race_time day car name paths samples";
                               exit status 1 on a fault
"""
import os
import struct
import sys

SEED = bytes(range(1, 9))


def fold(data, acc):
    acc = bytearray(acc)
    for i, b in enumerate(data):
        acc[i % 8] ^= b
    return bytes(acc)


def sample(i, boxed=False):
    """Sample i of the fixtures: values exact in 32-bit floats."""
    s = {
        'pos': (10.0 * i, 1.0 * i, -5.0 * i),
        'quat': (1.0, 0.25 * i, 0.0, 0.0),
        'progress': 100.0 * i,
        'time': 1000 * i,
        'flag': i,
    }
    if boxed:
        s['box'] = (1, 0, 0, 0, 1, 0, 0, 0, 1) + s['pos'] + (20.0, 20.0, 5.0)
    return s


def sample_bytes(s, width):
    full = struct.pack('<3f4f', *s['pos'], *s['quat'])
    full += struct.pack('<fiI', s['progress'], s['time'], s['flag'])
    full += struct.pack('<15f', *s.get('box', (0.0,) * 15))
    return full[:width]


def stored_width(version, kind):
    if version >= 7:
        return {0: 28, 1: 40, 2: 100}[kind]
    if version == 6:
        return 28 if kind == 0 else 36
    return 28


def zpath_block(version, kind, starts, tags, samples, width=900.0):
    """starts: n + 1 path starts; samples: sample dicts."""
    n = len(starts) - 1
    out = struct.pack('<II', version, n)
    if version > 5:
        out += struct.pack('<B', kind)
        out += struct.pack('<%dI' % len(starts), *starts)
        out += struct.pack('<%dI' % len(tags), *tags)
    else:
        for s, t in zip(starts, tags):
            out += struct.pack('<II', s, t)
    out += struct.pack('<I', len(samples))
    w = stored_width(version, kind if version > 5 else 0)
    for s in samples:
        out += sample_bytes(s, w)
        if version == 5:
            out += struct.pack('<i', s['time'])
    out += struct.pack('<f', width)
    return out


def xpath_file(version, kind=1, file_version=2):
    """Three zpaths: 6 samples, then 4 and 4."""
    boxed = kind == 2
    samples = [sample(i, boxed) for i in range(14)]
    return struct.pack('<I', file_version) + zpath_block(version, kind, [0, 6, 10, 14], [0, 7, 9, 0], samples)


def check_value(header, paths, sample_count, kind, starts, samples_40):
    laps, race_time, day, car, c1, c2, name, rkind = header
    image = bytearray(195)
    image[24] = laps
    struct.pack_into('<II', image, 28, race_time, day)
    image[84:87] = bytes((car, c1, c2))
    image[180:180 + 12] = name[:12]
    image[193] = rkind
    counts = bytearray(48)
    struct.pack_into('<I', counts, 0, paths)
    struct.pack_into('<I', counts, 16, sample_count)
    counts[24] = kind
    acc = SEED
    for part in (bytes(image), bytes(counts), struct.pack('<%dI' % len(starts), *starts), samples_40):
        acc = fold(part, acc)
    return acc


def phantom_record(kind=5, laps=3, race_time=60000, day=10, car=2, c1=1, c2=0, name=b'ANNA',
                   samples=5, flip_bit=None):
    """One record with one zpath of `samples` samples; flip_bit flips a bit
    of the stored samples after the check value was taken."""
    name13 = (name + bytes(13))[:12] + b'\0'
    starts = [0, samples]
    ss = [sample(i) for i in range(samples)]
    body = b''.join(sample_bytes(s, 40) for s in ss)
    check = check_value((laps, race_time, day, car, c1, c2, name13, kind), 1, samples, 1, starts, body)
    block = zpath_block(8, 1, starts, [0, 0], ss)
    if flip_bit is not None:
        block = bytearray(block)
        samples_at = 4 + 4 + 1 + 8 + 8 + 4
        block[samples_at + flip_bit // 8] ^= 1 << (flip_bit % 8)
        block = bytes(block)
    header = struct.pack('<II3B', 8, day, car, c1, c2) + name13 + struct.pack('<IBB', race_time, laps, kind)
    return header + check + block


def progress_file(regions, lines=(), lap_length=1000.0, version=2, points=()):
    out = struct.pack('<II', version, len(lines))
    for a, b, c in lines:
        out += bytes(8) + struct.pack('<3f', a, b, c)
    out += struct.pack('<I', len(points))
    for p in points:
        out += struct.pack('<3f', *p)
    out += struct.pack('<I', len(regions))
    for r in regions:
        rec = bytearray(68)
        struct.pack_into('<4f', rec, 0, *r['box'])
        struct.pack_into('<4h', rec, 16, *r.get('lines', (0, 0, 0, 0)))
        struct.pack_into('<4B', rec, 24, *r.get('sides', (0, 0, 0, 0)))
        struct.pack_into('<2f', rec, 28, *r['centre'])
        struct.pack_into('<f', rec, 36, r.get('offset', 0.0))
        struct.pack_into('<2f', rec, 40, *r.get('reference', (0.0, 0.0)))
        struct.pack_into('<f', rec, 48, r.get('base', 0.0))
        struct.pack_into('<f', rec, 56, r.get('scale', 1.0))
        rec[64] = r['kind']
        rec[65] = r.get('tests', 0)
        out += bytes(rec)
    return out + struct.pack('<f', lap_length)


def write(folder):
    def put(name, data):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)

    for version, kind in ((3, 1), (4, 0), (5, 0), (6, 1), (7, 0), (8, 1), (8, 2), (9, 1)):
        put('xpath/v%d_k%d.rwm' % (version, kind), xpath_file(version, kind))
    put('xpath/file_version_3.rwm', xpath_file(8, 2, file_version=3))

    put('phantom/ten.rom', b''.join(phantom_record(race_time=60000 + i) for i in range(10)) + bytes(4))
    put('phantom/flipped.rom', phantom_record(race_time=61000) +
        phantom_record(race_time=62000, flip_bit=3 * 40 * 8 + 5) + phantom_record(race_time=63000) + bytes(4))
    put('phantom/free_then_best.rom', phantom_record(kind=1, race_time=70000) +
        phantom_record(kind=2, race_time=71000) + bytes(4))
    put('phantom/other_laps.rom', phantom_record(laps=2) + phantom_record(kind=6, laps=9) + bytes(4))
    # The second record names car 12, which has no colours; its check is sound.
    put('phantom/unknown_car.rom', phantom_record(race_time=64000) +
        phantom_record(race_time=64001, car=11, c1=0) + phantom_record(race_time=64002) + bytes(4))

    # One straight region: progress = |Z| over 0 <= Z < 1000, lap 1000.
    straight = {'box': (-5000.0, 0.0, 5000.0, 999.0), 'centre': (0.0, 1.0), 'kind': 1}
    put('progress/straight/TRACKS/TRACK8/progress.rom', progress_file([straight]))
    # An arc region behind a line test: around (0, 0), reference (100, 0),
    # scale 1000 per radian, only where X >= 0 (the line X <= 0 not passing).
    arc = {'box': (-500.0, -500.0, 500.0, 500.0), 'centre': (0.0, 0.0), 'reference': (100.0, 0.0),
           'scale': 1000.0, 'base': 50.0, 'kind': 0, 'tests': 1, 'lines': (0, 0, 0, 0), 'sides': (1, 0, 0, 0)}
    put('progress/arc/TRACKS/TRACK8/progress.rom', progress_file([arc], lines=[(1.0, 0.0, 0.0)], lap_length=0.0))


def check(path, single=False):
    data = open(path, 'rb').read()
    at = 0
    while True:
        if single and at == len(data) and at > 0:
            break
        if len(data) - at < 4:
            print('no end marker', file=sys.stderr)
            return 1
        version, = struct.unpack_from('<I', data, at)
        if version == 0 and not single:
            at += 4
            break
        if version != 8:
            print('record version %d at %d' % (version, at), file=sys.stderr)
            return 1
        day, = struct.unpack_from('<I', data, at + 4)
        car, c1, c2 = data[at + 8:at + 11]
        name = data[at + 11:at + 24]
        race_time, laps, kind = struct.unpack_from('<IBB', data, at + 24)
        stored = data[at + 30:at + 38]
        at += 38
        bversion, n, bkind = struct.unpack_from('<IIB', data, at)
        at += 9
        if bversion != 8 or bkind != 1:
            print('block version %d kind %d' % (bversion, bkind), file=sys.stderr)
            return 1
        starts = list(struct.unpack_from('<%dI' % (n + 1), data, at))
        at += 8 * (n + 1)
        m, = struct.unpack_from('<I', data, at)
        at += 4
        body = data[at:at + 40 * m]
        at += 40 * m + 4
        if name[12] != 0:
            print('unterminated name', file=sys.stderr)
            return 1
        want = check_value((laps, race_time, day, car, c1, c2, name, kind), n, m, 1 if n else 0, starts, body)
        if want != stored:
            print('check value %s, recomputed %s' % (stored.hex(), want.hex()), file=sys.stderr)
            return 1
        print(kind, laps, race_time, day, car, name.rstrip(b'\0').decode(), n, m)
    if at != len(data):
        print('%d bytes after the end marker' % (len(data) - at), file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == 'write':
        write(argv[2])
        return 0
    if len(argv) in (3, 4) and argv[1] == 'check':
        return check(argv[2], argv[3:] == ['--single'])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
