#!/usr/bin/env python3
"""Starts the real program straight into each game over the data the setup
tests extracted from the synthetic drives, with the Vulkan validation layer on,
and checks that the session starts and presents frames without an error in the
log or from the layer.
    synthetic_game_start_test.py PROGRAM ASSET_FOLDER"""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

# The program runner of the program start test: it takes PROGRAM off the
# command line as it is imported. No compiled copy of it is left in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import program_start_test as program  # noqa: E402

ASSETS = sys.argv.pop(1)

# The validation layer checks the program's calls; Mesa's overlay layer, below
# it, counts the frames presented (into a file, without drawing anything).
LAYERS = "VK_LAYER_KHRONOS_validation:VK_LAYER_MESA_overlay"
# Warnings the test display causes, not the game: Xvfb runs no window manager
# to answer SDL's window changes.
DISPLAY_WARNINGS = ("SDL: Timed out waiting to synchronize window changes.",)
VALIDATION_ERRORS = ("Validation Error", "VUID-")


def write_settings(folder, second_game_variant, edition):
    config = os.path.join(folder, "config", "Tarvolt")
    os.makedirs(config)
    # The first game's high scores from beside the drive, in its save folder.
    os.makedirs(os.path.join(config, "qrun"))
    shutil.copy(os.path.join(os.path.dirname(ASSETS), "drives", "highscores.bin"), os.path.join(config, "qrun"))
    # The second game's save data as the wizard imported it from the drive.
    shutil.copytree(os.path.join(os.path.dirname(ASSETS), "saves", edition, "qrunvx"),
                    os.path.join(config, "qrunvx"))
    with open(os.path.join(config, "tarvolt.toml"), "w") as settings:
        settings.write(f'[assets]\npath = "{ASSETS}"\nsetup_complete = {{ qor = true, qrunvx = true }}\n'
                       f'[gameplay.qrunvx]\nvariant = "{second_game_variant}"\n')


def frames_presented(log_file):
    """Frames the overlay layer saw presented: the sum of its log rows' frame
    counts (its columns: device, format, fps, frame, frame timing)."""
    try:
        with open(log_file) as f:
            rows = f.read().splitlines()[1:]
    except OSError:
        return 0
    total = 0
    for row in rows:
        fields = [field.strip() for field in row.split(",")]
        if len(fields) >= 4 and fields[3].isdigit():
            total += int(fields[3])
    return total


class frame_watch:
    """Lets the program run until it has presented a few frames."""
    WANTED = 5

    def __init__(self, log_file):
        self.log_file = log_file

    def __call__(self, window):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and frames_presented(self.log_file) < self.WANTED:
            time.sleep(0.5)


class synthetic_game_start(unittest.TestCase):
    def start(self, option, game, variant="qrunvxk", edition="vennix-kestine"):
        with tempfile.TemporaryDirectory() as folder:
            write_settings(folder, variant, edition)
            frames_file = os.path.join(folder, "frames.csv")
            env = {"VK_INSTANCE_LAYERS": LAYERS,
                   "VK_LAYER_MESA_OVERLAY_CONFIG": f"no_display,frame,log_interval=100,output_file={frames_file}"}
            result = program.run(folder, option, extra_env=env, while_running=frame_watch(frames_file))
            output = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, output)
            log = program.read_log(folder)
            self.assertIn(f"Runtime: Session of game {game} started", log)
            self.assertGreaterEqual(frames_presented(frames_file), frame_watch.WANTED, "no game frames were presented")
            # Errors, and warnings (a texture or object the game looks up in
            # vain, for one), except those of the display.
            errors = [line for line in log.splitlines() if re.match(r"^\[[\d:.]+\] \[[EW]\]", line)
                      and not line.endswith(DISPLAY_WARNINGS)]
            self.assertEqual(errors, [], log)
            for marker in VALIDATION_ERRORS:
                self.assertNotIn(marker, output)
            stopped = re.search(r"Simulation: thread stopped after (\d+) periods", log)
            self.assertIsNotNone(stopped, log)
            self.assertGreater(int(stopped.group(1)), 0)

    def test_the_first_game_starts_over_its_synthetic_data(self):
        self.start("--qor", 1)

    def test_the_kestine_edition_starts_over_its_synthetic_data(self):
        self.start("--vennix", 2, "qrunvxk", "vennix-kestine")

    def test_the_halvern_edition_starts_over_its_synthetic_data(self):
        self.start("--vennix", 2, "qrunvxh", "vennix-halvern")


if __name__ == "__main__":
    unittest.main(verbosity=2)
