#!/usr/bin/env python3
"""Writes and re-checks the second game's three player save files.

Written from the file layouts alone, apart from the program's own code, so
that its readers and writers are not tested only against themselves.

  player_files.py write FOLDER        one save folder per fixture case below FOLDER
  player_files.py check FOLDER [--players N] [--teams]
                                      checks the files of FOLDER/qrunvx/PLAYERS as
                                      the program saves them; exit status 1 on a fault
  player_files.py summary FOLDER      one line per profile (name, races, mileage) and
                                      the number of used fast-time entries
"""
import os
import struct
import sys

RECORD = 516
WIDE_RECORD = 572
SCORE_ENTRY = 12
SCORE_LIST = 101 * SCORE_ENTRY
SCORE_TABLE = 49 * SCORE_LIST
SCORES_FILE = 1 + SCORE_TABLE + 8
TEAM_BLOCK = 420
TEAM_TABLE = 16 * TEAM_BLOCK
TEAMS_FILE = 4 + 8 + TEAM_TABLE + 4


def fold(data):
    """The eight-byte check: 01..08 with byte i XORed into position i mod 8."""
    if not data:
        return 0
    acc = bytearray(range(1, 9))
    for i, b in enumerate(data):
        acc[i % 8] ^= b
    return struct.unpack('<Q', bytes(acc))[0]


def tag(track=0, variant=0, laps=3, option_class=0, kind=0):
    return (option_class & 7) | (track << 4) | (variant << 15) | (laps << 16) | (kind << 30)


def record(name, number, last_used=5000, mileage=0, races=0, best_race=None, best_lap=None):
    """A sealed 516-byte profile. best_race/best_lap: {(track, variant): (tag, value)}."""
    r = bytearray(RECORD)
    name_bytes = name.encode()[:12]
    number_bytes = number.encode()[:10]
    r[8:8 + len(name_bytes)] = name_bytes
    r[21:21 + len(number_bytes)] = number_bytes
    for (t, v), (tg, value) in (best_lap or {}).items():
        struct.pack_into('<II', r, 32 + 16 * t + 8 * v, tg, value)
    for (t, v), (tg, value) in (best_race or {}).items():
        struct.pack_into('<II', r, 160 + 16 * t + 8 * v, tg, value)
    struct.pack_into('<I', r, 288, last_used)
    struct.pack_into('<i', r, 292, 0x5A5A5A5A)  # reserved bytes survive untouched
    struct.pack_into('<ii', r, 296, mileage, races)
    for t in range(8):
        struct.pack_into('<I', r, 344 + 4 * t, 0x12000000)
    struct.pack_into('<Q', r, 0, fold(r[8:]))
    return bytes(r)


def players_file(version, records, count=None):
    data = bytearray(struct.pack('<BI', version, len(records) if count is None else count & 0xFFFFFFFF))
    for r in records:
        data += r
    return bytes(data)


def wide_players_file(records, bad=()):
    data = bytearray(struct.pack('<BI', 24, len(records)))
    for i, r in enumerate(records):
        wide = bytearray(r) + bytes([i + 3]) * (WIDE_RECORD - RECORD)
        check = fold(wide[8:])
        if i in bad:
            check ^= 1
        struct.pack_into('<Q', wide, 0, check)
        data += wide
    return bytes(data)


class Scores:
    def __init__(self):
        self.table = bytearray(SCORE_TABLE)

    def put(self, list_index, slot, entry_tag, value, player):
        struct.pack_into('<Iii', self.table, list_index * SCORE_LIST + slot * SCORE_ENTRY, entry_tag, value, player)

    def file(self, version=31, damage_at=None):
        check = fold(self.table)
        table = bytearray(self.table)
        if damage_at is not None:
            table[damage_at] ^= 0x10
        return bytes([version]) + bytes(table) + struct.pack('<Q', check)


def track_list(track, variant, l):
    return 6 * track + 3 * variant + l


class Teams:
    def __init__(self, percentage=15):
        self.table = bytearray(TEAM_TABLE)
        self.percentage = percentage

    def block(self, track, variant, results, races=0, qualified=0, write=None, oldest=0, threshold=0):
        offset = TEAM_BLOCK * (2 * track + variant)
        write = len(results) if write is None else write
        struct.pack_into('<II', self.table, offset, write, oldest)
        for i, r in enumerate(results):
            struct.pack_into('<i', self.table, offset + 8 + 4 * i, r)
        struct.pack_into('<iII', self.table, offset + 408, threshold, races, qualified)

    def file(self, version=4):
        return struct.pack('<IQ', version, fold(self.table)) + bytes(self.table) + struct.pack('<I', self.percentage)


def profiles(n):
    return [record('P%d' % i, str(5550000 + i), last_used=5000 + i, mileage=10 * i) for i in range(n)]


def shuffled(values):
    # A fixed interleaving, so the files do not list results in order.
    return values[1::2] + values[0::2]


def cases():
    """Case name -> {file name: bytes}."""
    out = {}
    anna_bests = {(1, 0): (tag(1, 0, 3), 200000)}
    three = [record('ANNA', '5550001', best_race=anna_bests), record('BEN', '5550002'), record('CARL', '5550003')]
    out['v24_bad_record'] = {'players.rwm': wide_players_file(three, bad={1})}

    scores = Scores()
    l0, l1, l2 = track_list(0, 0, 0), track_list(0, 0, 1), track_list(0, 0, 2)
    scores.put(l0, 0, tag(kind=1), 29999, 0)
    scores.put(l0, 1, tag(kind=1), 30000, 1)
    scores.put(l0, 2, tag(kind=1), 0, 2)
    scores.put(l0, 100, tag(kind=1), 45000, 3)  # pending
    scores.put(l1, 0, tag(laps=3, kind=0), 3000000, 0)
    scores.put(l1, 1, tag(laps=3, kind=0), 3000001, 1)
    scores.put(l1, 2, tag(laps=3, kind=0), 300000, 3)
    scores.put(l1, 3, tag(laps=4, kind=0), 400000, 2)
    scores.put(l2, 0, tag(kind=3), 5, 4)
    scores.put(l2, 1, tag(kind=3), 7, 1)
    scores.put(48, 0, tag(kind=2), 120, 3)
    scores.put(48, 1, tag(kind=2), 900, 2)
    four = profiles(4)
    out['scores_validation'] = {'players.rwm': players_file(25, four), 'scores.rwm': scores.file()}
    out['scores_changed_byte'] = {'players.rwm': players_file(25, four),
                                  'scores.rwm': scores.file(damage_at=5 * SCORE_ENTRY + 4)}
    with_bests = [record('DORA', '5551001', best_race=anna_bests, best_lap={(2, 1): (tag(2, 1, 3), 0x12345)}),
                  record('EMIL', '5551002', best_lap={(0, 0): (tag(0, 0, 3), 61000)})]
    out['scores_version_30'] = {'players.rwm': players_file(25, with_bests), 'scores.rwm': scores.file(version=30)}
    damaged_bests = list(with_bests) + [record('FINN', '5551003', best_race=anna_bests)]
    damaged_bests[1] = damaged_bests[1][:200] + bytes([damaged_bests[1][200] ^ 4]) + damaged_bests[1][201:]
    out['scores_version_30_damaged'] = {'players.rwm': players_file(25, damaged_bests),
                                        'scores.rwm': scores.file(version=30)}

    teams = Teams(percentage=15)
    twenty = [100000 + 1000 * i for i in range(20)]
    nine = [100000 + 1000 * i for i in range(9)]
    teams.block(2, 0, shuffled(twenty), races=100, qualified=10)
    teams.block(3, 0, shuffled(nine), races=100, qualified=10)
    teams.block(4, 1, shuffled(twenty), races=100, qualified=30)
    out['teams_thresholds'] = {'teams.rwm': teams.file()}
    bad_ring = Teams(percentage=15)
    bad_ring.block(2, 0, shuffled(twenty), races=100, qualified=10)
    bad_ring.block(5, 0, shuffled(nine), write=100)
    out['teams_bad_ring'] = {'teams.rwm': bad_ring.file()}
    out['teams_version_3'] = {'teams.rwm': teams.file(version=3)}

    two = profiles(2)
    out['players_negative_count'] = {'players.rwm': players_file(25, two, count=-1)}
    out['players_short_header'] = {'players.rwm': bytes([25, 1, 0])}
    out['players_unknown_version'] = {'players.rwm': players_file(26, two)}
    damaged = list(profiles(3))
    damaged[1] = damaged[1][:300] + bytes([damaged[1][300] ^ 1]) + damaged[1][301:]
    out['players_version_20'] = {'players.rwm': players_file(20, damaged), 'scores.rwm': scores.file()}
    out['players_over_1024'] = {'players.rwm': players_file(25, profiles(1100))}
    out['players_v25_short'] = {'players.rwm': players_file(25, two, count=5)}
    out['players_full'] = {'players.rwm': players_file(25, profiles(1024)), 'scores.rwm': scores.file()}
    return out


def write(folder):
    for name, files in cases().items():
        target = os.path.join(folder, name, 'qrunvx', 'PLAYERS')
        os.makedirs(target, exist_ok=True)
        for file_name, data in files.items():
            with open(os.path.join(target, file_name), 'wb') as f:
                f.write(data)


def check(folder, players_expected=None, teams_required=False):
    faults = []
    base = os.path.join(folder, 'qrunvx', 'PLAYERS')

    with open(os.path.join(base, 'players.rwm'), 'rb') as f:
        data = f.read()
    if len(data) < 5:
        faults.append('players.rwm: %d bytes' % len(data))
    else:
        version, count = struct.unpack_from('<BI', data)
        if version != 25:
            faults.append('players.rwm: version %d' % version)
        if count > 1024:
            faults.append('players.rwm: count %d' % count)
        if len(data) != 5 + RECORD * count:
            faults.append('players.rwm: %d bytes for %d records' % (len(data), count))
        if players_expected is not None and count != players_expected:
            faults.append('players.rwm: %d records, expected %d' % (count, players_expected))
        for i in range(min(count, (len(data) - 5) // RECORD)):
            r = data[5 + RECORD * i:5 + RECORD * (i + 1)]
            if struct.unpack_from('<Q', r)[0] != fold(r[8:]):
                faults.append('players.rwm: record %d fails its check' % i)
            if r[20] != 0 or r[31] != 0:
                faults.append('players.rwm: record %d has an unended text' % i)
    mode = os.stat(os.path.join(base, 'players.rwm')).st_mode & 0o777
    if mode & 0o077:
        faults.append('players.rwm: mode %o is not owner-only' % mode)

    with open(os.path.join(base, 'scores.rwm'), 'rb') as f:
        data = f.read()
    if len(data) != SCORES_FILE:
        faults.append('scores.rwm: %d bytes' % len(data))
    elif data[0] != 31:
        faults.append('scores.rwm: version %d' % data[0])
    elif struct.unpack_from('<Q', data, 1 + SCORE_TABLE)[0] != fold(data[1:1 + SCORE_TABLE]):
        faults.append('scores.rwm: fails its check')

    teams_path = os.path.join(base, 'teams.rwm')
    if teams_required or os.path.exists(teams_path):
        with open(teams_path, 'rb') as f:
            data = f.read()
        if len(data) != TEAMS_FILE:
            faults.append('teams.rwm: %d bytes' % len(data))
        else:
            version, check_value = struct.unpack_from('<IQ', data)
            if version != 4:
                faults.append('teams.rwm: version %d' % version)
            if check_value != fold(data[12:12 + TEAM_TABLE]):
                faults.append('teams.rwm: fails its check')
            for block in range(16):
                write_position, oldest = struct.unpack_from('<II', data, 12 + TEAM_BLOCK * block)
                if write_position >= 100 or oldest >= 100:
                    faults.append('teams.rwm: block %d ring %d %d' % (block, write_position, oldest))

    for fault in faults:
        print(fault)
    return 1 if faults else 0


def summary(folder):
    base = os.path.join(folder, 'qrunvx', 'PLAYERS')
    with open(os.path.join(base, 'players.rwm'), 'rb') as f:
        data = f.read()
    _, count = struct.unpack_from('<BI', data)
    for i in range(count):
        r = data[5 + RECORD * i:5 + RECORD * (i + 1)]
        name = r[8:21].split(b'\0')[0].decode('latin-1')
        mileage, races = struct.unpack_from('<ii', r, 296)
        print('player %s races %d mileage %d' % (name, races, mileage))
    with open(os.path.join(base, 'scores.rwm'), 'rb') as f:
        data = f.read()
    used = 0
    for k in range(SCORE_TABLE // SCORE_ENTRY):
        entry = data[1 + SCORE_ENTRY * k:1 + SCORE_ENTRY * (k + 1)]
        if any(entry):
            used += 1
    print('scores %d' % used)
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == 'write':
        write(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == 'summary':
        return summary(argv[2])
    if len(argv) >= 3 and argv[1] == 'check':
        players_expected = None
        if '--players' in argv:
            players_expected = int(argv[argv.index('--players') + 1])
        return check(argv[2], players_expected, '--teams' in argv)
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
