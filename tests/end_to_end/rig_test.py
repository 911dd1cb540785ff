#!/usr/bin/env python3
"""The rig's own reading of what the program leaves: the pitch of captured
sound and the screenshots it keeps."""
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402

RATE = 44100


def tone(hz, count, level=9000):
    return [int(level * math.sin(2 * math.pi * hz * k / RATE)) for k in range(count)]


class loudest_pitch(unittest.TestCase):
    def test_a_tone_among_silence_and_quieter_sound_gives_its_pitch(self):
        for hz in (225, 441, 1050, 2400):
            # Silence, a quiet tone an octave down, the loud tone, silence.
            samples = [0] * 9000 + tone(hz / 2, 9000, level=800) + tone(hz, 12000) + [0] * 5000
            self.assertAlmostEqual(rig.loudest_pitch(samples, RATE), hz, delta=hz * 0.03)

    def test_noise_and_silence_give_no_tone_of_the_drives(self):
        random.seed(7)
        noise = [random.randint(-9000, 9000) for _ in range(20000)]
        self.assertGreater(rig.loudest_pitch(noise, RATE), 5000)
        self.assertEqual(rig.loudest_pitch([0] * 20000, RATE), 0)
        self.assertEqual(rig.loudest_pitch([], RATE), 0)


class screenshot_files(unittest.TestCase):
    def test_a_saved_screenshot_reads_back_pixel_for_pixel(self):
        width, height = 37, 5  # rows of an odd length
        pixels = bytes((x * 7 + y * 31 + c * 101) % 256 for y in range(height) for x in range(width) for c in range(3))
        shot = rig.image(width, height, pixels, None)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            shot.save(path)
            read = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        self.assertEqual(read, pixels)
        self.assertEqual(shot.pixel(36, 4), tuple(pixels[-3:]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
