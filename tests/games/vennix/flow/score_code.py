#!/usr/bin/env python3
"""Independent verification codes of fast times, for the score-table tests.

usage: score_code.py HEADER NUMBER_HEX TAG VALUE KIND
Prints the code the game should show; the alphabet is read from HEADER.
"""
import hashlib
import re
import struct
import sys


def alphabet(header):
    text = open(header, encoding="utf-8").read()
    found = re.search(r'score_code_alphabet\s*=\s*"([^"]*)"', text)
    return found.group(1)


def message(number, tag, value, kind):
    track = ((tag >> 4) & 15) + 1
    laps = (tag >> 16) & 31
    solo = 1 if ((tag >> 15) & 1) == 0 else 0
    head = number + bytes([
        0 if kind == 2 else track,
        laps if kind == 0 else 0,
        0 if kind == 2 else solo,
        0, 0])
    u32 = lambda v: v & 0xFFFFFFFF
    return head + struct.pack(
        "<IIIfI",
        u32(value) if kind == 3 else 0,
        0,
        u32(value) if kind == 1 else 0,
        float(value) if kind == 0 else 0.0,
        u32(value) if kind == 2 else 0)


def code(digits, msg):
    n = struct.unpack(">I", hashlib.sha1(msg).digest()[:4])[0]
    out = ""
    while n:
        out += digits[n % 41]
        n //= 41
    return out


def main():
    header, number_hex, tag, value, kind = sys.argv[1:6]
    msg = message(bytes.fromhex(number_hex), int(tag, 0), int(value, 0), int(kind))
    assert len(msg) == 36
    print(code(alphabet(header), msg))


if __name__ == "__main__":
    main()
