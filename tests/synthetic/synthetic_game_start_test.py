#!/usr/bin/env python3
"""Starts the real program straight into each game over the data the setup
tests extracted from the synthetic drives, with the Vulkan validation layer on,
and checks that the session starts and draws frames without an error in the log
or from the layer.
    synthetic_game_start_test.py PROGRAM ASSET_FOLDER"""
import os
import re
import sys
import tempfile
import time
import unittest

# The program runner of the program start test: it takes PROGRAM off the
# command line as it is imported.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import program_start_test as program  # noqa: E402

ASSETS = sys.argv.pop(1)

VALIDATION_ENV = {"VK_INSTANCE_LAYERS": "VK_LAYER_KHRONOS_validation"}
# Warnings the test display causes, not the game: Xvfb runs no window manager
# to answer SDL's window changes.
DISPLAY_WARNINGS = ("SDL: Timed out waiting to synchronize window changes.",)
VALIDATION_ERRORS = ("Validation Error", "VUID-")


def write_settings(folder, second_game_variant):
    config = os.path.join(folder, "config", "Tarvolt")
    os.makedirs(config)
    with open(os.path.join(config, "tarvolt.toml"), "w") as settings:
        settings.write(f'[assets]\npath = "{ASSETS}"\nsetup_complete = {{ qor = true, qrunvx = true }}\n'
                       f'[gameplay.qrunvx]\nvariant = "{second_game_variant}"\n')


def let_it_run(window):
    time.sleep(3)


class synthetic_game_start(unittest.TestCase):
    def start(self, option, game, variant="qrunvxk"):
        with tempfile.TemporaryDirectory() as folder:
            write_settings(folder, variant)
            result = program.run(folder, option, extra_env=VALIDATION_ENV, while_running=let_it_run)
            output = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, output)
            log = program.read_log(folder)
            self.assertIn(f"Runtime: Session of game {game} started", log)
            # Errors, and warnings (a texture or object the game looks up in
            # vain, for one), except those of the display.
            errors = [line for line in log.splitlines() if re.match(r"^\[[\d:.]+\] \[[EW]\]", line)
                      and not line.endswith(DISPLAY_WARNINGS)]
            self.assertEqual(errors, [], log)
            for marker in VALIDATION_ERRORS:
                self.assertNotIn(marker, output)
            stopped = re.search(r"Simulation: thread stopped after (\d+) periods", log)
            self.assertIsNotNone(stopped, log)
            self.assertGreater(int(stopped.group(1)), 100)

    def test_the_first_game_starts_over_its_synthetic_data(self):
        self.start("--qor", 1)

    def test_the_kestine_edition_starts_over_its_synthetic_data(self):
        self.start("--vennix", 2, "qrunvxk")

    def test_the_halvern_edition_starts_over_its_synthetic_data(self):
        self.start("--vennix", 2, "qrunvxh")


if __name__ == "__main__":
    unittest.main(verbosity=2)
