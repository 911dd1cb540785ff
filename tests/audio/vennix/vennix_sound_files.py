#!/usr/bin/env python3
"""Writes the second game's sound banks and a music stream with Python's
struct module, apart from the program's readers, and checks audio the
program played through SDL's disk driver.

  write FOLDER        the twelve banks of a session and "select.str" below FOLDER/AUDIO
  check CAPTURE FORMAT CHANNELS RATE CHANNEL HZ RMS [--silent-tail SECONDS]
                      CHANNEL of the raw capture holds a tone of HZ at RMS
                      (a fraction of full scale); with --silent-tail it must
                      end in at least that much silence
"""

import math
import os
import struct
import sys

OUTPUT_RATE = 31250
CUE_PERIOD = 50        # 625 Hz at the output rate
CUE_AMPLITUDE = 12000
MUSIC_PERIOD = 25      # 1250 Hz
MUSIC_AMPLITUDE = 9000


def bank(magic, samples, trailer_size=0):
    """samples: list of (pcm list, rate, left-right pan, front-back pan)."""
    count = len(samples)
    table_at = 16
    entries_at = table_at + 4 * count
    data_at = entries_at + 24 * count
    entries = b""
    data = b""
    for pcm, rate, lr, fb in samples:
        start = data_at + len(data)
        chunk = struct.pack("<%dh" % len(pcm), *pcm)
        data += chunk
        entries += struct.pack("<HBBHHIIII", 0, fb, lr, rate, 0, start, start + len(chunk), 0, 0)
    table = b"".join(struct.pack("<I", entries_at + 24 * i) for i in range(count))
    body = table + entries + data
    if trailer_size:
        body += bytes(512)
    header = magic + struct.pack("<III", len(body), 0, count)
    return header + body


def sine(period, amplitude, length):
    return [int(round(amplitude * math.sin(2 * math.pi * i / period))) for i in range(length)]


def write(folder):
    audio = os.path.join(folder, "AUDIO")
    os.makedirs(audio, exist_ok=True)
    tone = sine(CUE_PERIOD, CUE_AMPLITUDE, OUTPUT_RATE // 2)  # half a second
    common = [(tone, OUTPUT_RATE, 0, 0)] + [([0] * 4, OUTPUT_RATE, 128, 0)] * 79
    files = {"common": bank(b"ASND", common)}
    for speech in ("english", "french", "german", "italian", "japanese", "spanish"):
        files[speech] = bank(b"ASND", [([0] * 4, OUTPUT_RATE, 128, 0)] * 35)
    for n in range(1, 8):
        files["engine%d" % n] = bank(b"AENG", [([0] * 4, OUTPUT_RATE, 128, 0)] * 4, trailer_size=400)
    for n in range(1, 4):
        files["drone%d" % n] = bank(b"AMAN", [([0] * 4, OUTPUT_RATE, 128, 0)] * 2, trailer_size=108)
    for name, content in files.items():
        with open(os.path.join(audio, name + ".bnk"), "wb") as f:
            f.write(content)

    # "select": a looping stream with the tone on the front right only.
    music = sine(MUSIC_PERIOD, MUSIC_AMPLITUDE, OUTPUT_RATE)
    frames = b"".join(struct.pack("<5hH", 0, v, 0, 0, 0, 0) for v in music)
    header = b"STRM" + struct.pack("<III", len(frames), 54, 82) + bytes(496)
    with open(os.path.join(audio, "select.str"), "wb") as f:
        f.write(header + frames)


def decode(raw, fmt):
    if fmt == 0x8120:  # F32LE
        n = len(raw) // 4
        return list(struct.unpack("<%df" % n, raw[: 4 * n]))
    if fmt == 0x8010:  # S16LE
        n = len(raw) // 2
        return [v / 32768.0 for v in struct.unpack("<%dh" % n, raw[: 2 * n])]
    if fmt == 0x8020:  # S32LE
        n = len(raw) // 4
        return [v / 2147483648.0 for v in struct.unpack("<%di" % n, raw[: 4 * n])]
    raise SystemExit("unknown capture format 0x%04X" % fmt)


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def check(capture, fmt, channels, rate, channel, hz, rms, silent_tail):
    with open(capture, "rb") as f:
        samples = decode(f.read(), fmt)
    signal = samples[channel::channels]
    if not signal:
        raise SystemExit("empty capture")
    threshold = 0.003
    loud = [i for i, v in enumerate(signal) if abs(v) > threshold]
    if len(loud) < rate // 10:
        raise SystemExit("no tone in the capture (%d loud samples)" % len(loud))

    # Frequency from the median distance between zero crossings (upward and
    # downward) inside loud stretches; a late block leaves a gap, not a shift.
    half_periods = []
    last = None
    for i in range(1, len(signal)):
        a, b = signal[i - 1], signal[i]
        if abs(a) < threshold and abs(b) < threshold:
            last = None
            continue
        if (a < 0) != (b < 0):
            if last is not None:
                half_periods.append(i - last)
            last = i
    if len(half_periods) < 50:
        raise SystemExit("too few zero crossings: %d" % len(half_periods))
    # Whole-sample half periods: average those near the median.
    middle = median(half_periods)
    near = [h for h in half_periods if abs(h - middle) <= 0.2 * middle + 1]
    measured_hz = rate / (2.0 * sum(near) / len(near))

    # Level from the median RMS of windows wholly inside the tone.
    period = int(math.ceil(rate / hz))
    window = period * 8
    levels = []
    for start in range(0, len(signal) - window, window):
        part = signal[start:start + window]
        # Every period of the window must carry the tone.
        if all(max(abs(v) for v in part[k:k + period]) > threshold for k in range(0, window, period)):
            levels.append(math.sqrt(sum(v * v for v in part) / window))
    if not levels:
        raise SystemExit("no whole window of tone")
    measured_rms = median(levels)

    problems = []
    if abs(measured_hz - hz) > hz * 0.03:
        problems.append("frequency %.1f Hz, expected %.1f" % (measured_hz, hz))
    if abs(measured_rms - rms) > rms * 0.06:
        problems.append("RMS %.5f, expected %.5f" % (measured_rms, rms))
    if silent_tail is not None:
        tail = len(signal) - 1 - loud[-1]
        if tail < silent_tail * rate:
            problems.append("silent tail %.3f s, expected at least %.3f" % (tail / rate, silent_tail))
        if (loud[-1] - loud[0]) < 0.2 * rate:
            problems.append("tone lasted only %.3f s" % ((loud[-1] - loud[0]) / rate))
    print("frequency %.1f Hz, RMS %.5f, tone %.3f s to %.3f s of %.3f s"
          % (measured_hz, measured_rms, loud[0] / rate, loud[-1] / rate, len(signal) / rate))
    if problems:
        raise SystemExit("; ".join(problems))


def main(argv):
    if len(argv) >= 3 and argv[1] == "write":
        write(argv[2])
        return
    if len(argv) >= 9 and argv[1] == "check":
        tail = None
        if len(argv) >= 11 and argv[9] == "--silent-tail":
            tail = float(argv[10])
        check(argv[2], int(argv[3], 0), int(argv[4]), int(argv[5]), int(argv[6]), float(argv[7]), float(argv[8]), tail)
        return
    raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
