#!/usr/bin/env python3
"""Writes cabinet-link frames and the records they should become, from the
message layouts alone, apart from the program's own code.

  link_frames.py      prints one line per case: NAME HEX

Frames are the 256 data bytes of a link buffer: destination and source
address, 4 reserved bytes, then the message (16-byte header, payload), zero
filled. The header's time field is written as 0; tests mask it.
"""
import struct

BROADCAST = b'\xff' * 6
SOURCE = bytes([0x12, 0x34, 0x56, 0x78, 0x90, 0xAB])
NODE = 69


def frame(destination, message):
    data = destination + SOURCE + b'\0' * 4 + message
    return data + b'\0' * (256 - len(data))


def header(msg_id, length, group=0, sequence=0, msg_type=24):
    return struct.pack('<BBHIII', msg_type, msg_id, length, group, sequence, 0)


def ack(sequence):
    payload = struct.pack('<HHHHIII', NODE, (sequence >> 4) & 0xFFFF, NODE, 0, 3, 1, sequence)
    return header(15, 36) + payload


def command(number, pairs, msg_id=21):
    length = 40 + 8 * len(pairs)
    payload = struct.pack('<HHIIII', 0xFFFF, 0xFFFF, NODE, number, len(pairs), 0)
    for tag, value in pairs:
        payload += struct.pack('<Ii', tag, value) if value < 0 else struct.pack('<II', tag, value)
    return header(msg_id, length) + payload + b'\0' * 4


def object_event(index, argument):
    return header(29, 32) + struct.pack('<HHIII', NODE, index | 0x8000, 160, argument, 0)


CAR = dict(
    velocity=(1.5, -2.25, 3.0),
    position=(100.5, -200.25, 7.0),
    quaternion=(0.5, -0.5, 0.25, 0.75),
    engine=(-300, 4500),
    damage=(1 << 1) | (1 << 3) | (1 << 7) | (1 << 16) | (1 << 24) | (1 << 29),
    control=(4 << 19) | (3 << 16) | (2 << 13) | (1 << 10) | (1 << 8) | (2 << 4) | 5,
    steer=0.125,
    spin=(10.0, 20.0, 30.0, 40.0),
    compression=(0.125, 0.25, 0.375, 0.5),
    time=123456789,
    rate=1.25,
    compression_neg=(-0.5, -0.25, 0.0, 0.25),
    compression_rate=(1.0, 2.0, 3.0, 4.0),
    acceleration=(5.0, 6.0, 7.0),
    angular_velocity=(0.125, 0.25, 0.375),
    checkpoint=7,
    lap=3,
    lap_wrap=-2,
)


def car_state(car, c, sequence=16):
    body = struct.pack('<HHI', 3, car, 0)
    body += struct.pack('<3f', *c['velocity'])
    body += struct.pack('<3f', *c['position'])
    body += struct.pack('<4f', *c['quaternion'])
    body += struct.pack('<hh', *c['engine'])
    body += struct.pack('<II', c['damage'], c['control'])
    body += struct.pack('<f', c['steer'])
    body += struct.pack('<4f', *c['spin'])
    body += struct.pack('<4f', *c['compression'])
    body += struct.pack('<q', c['time'])
    body += struct.pack('<f', c['rate'])
    body += struct.pack('<4f', *c['compression_neg'])
    body += struct.pack('<4f', *c['compression_rate'])
    body += struct.pack('<3f', *c['acceleration'])
    body += struct.pack('<3f', *c['angular_velocity'])
    body += struct.pack('<Bbbx', c['checkpoint'], c['lap'], c['lap_wrap'])
    assert len(body) == 168
    return header(1, 184, sequence=sequence) + body


def swap_bit_fields(word, a, b, width):
    mask = (1 << width) - 1
    x, y = (word >> a) & mask, (word >> b) & mask
    word &= ~((mask << a) | (mask << b))
    return word | (y << a) | (x << b)


def mirrored(c):
    m = dict(c)
    neg2 = lambda v: (v[0], -v[1], v[2])
    pairs = lambda v: (v[1], v[0], v[3], v[2])
    m['velocity'] = neg2(c['velocity'])
    m['position'] = neg2(c['position'])
    q = c['quaternion']
    m['quaternion'] = (-q[0], q[1], -q[2], q[3])
    d = c['damage']
    for a, b in ((1, 2), (7, 8), (9, 10), (16, 17), (18, 19), (24, 26), (25, 27), (28, 30), (29, 31)):
        d = swap_bit_fields(d, a, b, 1)
    m['damage'] = d
    m['control'] = swap_bit_fields(swap_bit_fields(c['control'], 10, 13, 3), 16, 19, 3)
    m['steer'] = -c['steer']
    for k in ('spin', 'compression', 'compression_neg', 'compression_rate'):
        m[k] = pairs(c[k])
    m['acceleration'] = neg2(c['acceleration'])
    w = c['angular_velocity']
    m['angular_velocity'] = (-w[0], w[1], -w[2])
    return m


def record(c):
    """The 160-byte remote car record, the fresh flag (byte 159) set."""
    r = bytearray(160)
    struct.pack_into('<3f', r, 0, *c['position'])
    struct.pack_into('<3f', r, 12, *c['velocity'])
    struct.pack_into('<3f', r, 24, *c['acceleration'])
    struct.pack_into('<3f', r, 36, *c['angular_velocity'])
    struct.pack_into('<4f', r, 48, *c['quaternion'])
    struct.pack_into('<hh', r, 64, *c['engine'])
    struct.pack_into('<f', r, 68, c['steer'])
    struct.pack_into('<4f', r, 72, *c['compression'])
    struct.pack_into('<4f', r, 88, *c['spin'])
    struct.pack_into('<I', r, 104, c['control'])
    struct.pack_into('<I', r, 108, c['damage'])
    struct.pack_into('<q', r, 112, c['time'])
    struct.pack_into('<f', r, 120, c['rate'])
    struct.pack_into('<4f', r, 124, *c['compression_neg'])
    struct.pack_into('<4f', r, 140, *c['compression_rate'])
    struct.pack_into('<Bbb', r, 156, c['checkpoint'], c['lap'], c['lap_wrap'])
    r[159] = 1
    return bytes(r)


def main():
    cases = [
        ('ack', frame(SOURCE, ack(0))),
        ('command_258', frame(BROADCAST, command(258, [(1, 0), (2, 3), (5, 0x28), (15, 4500)]))),
        ('object_event', frame(BROADCAST, object_event(5, 0x1234))),
        ('car_state', frame(BROADCAST, car_state(2, CAR))),
        ('record_plain', record(CAR)),
        ('record_mirrored', record(mirrored(CAR))),
    ]
    for name, data in cases:
        print(name, data.hex())


if __name__ == '__main__':
    main()
