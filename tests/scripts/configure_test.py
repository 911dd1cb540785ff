#!/usr/bin/env python3
"""scripts/configure configures a build folder only when it is missing or stale:
run over a copy of the script in a scratch checkout, with a stand-in cmake on
PATH that records its calls and leaves what a configure leaves."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = sys.argv.pop(1)

STAND_IN = """#!/bin/sh
echo "$*" >> "$CALLS"
preset=$2
mkdir -p "build/$preset"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\\n' "$(pwd)" > "build/$preset/CMakeCache.txt"
: > "build/$preset/build.ninja"
"""


class configure(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.checkout = os.path.join(self.folder, "checkout")
        os.makedirs(os.path.join(self.checkout, "scripts"))
        shutil.copy(os.path.join(SOURCE, "scripts", "configure"), os.path.join(self.checkout, "scripts"))
        self.presets = os.path.join(self.checkout, "CMakePresets.json")
        with open(self.presets, "w") as f:
            f.write("{}")
        tools = os.path.join(self.folder, "tools")
        os.makedirs(tools)
        with open(os.path.join(tools, "cmake"), "w") as f:
            f.write(STAND_IN)
        os.chmod(os.path.join(tools, "cmake"), 0o755)
        self.calls = os.path.join(self.folder, "calls")
        self.env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"], CALLS=self.calls)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def configure(self):
        """Runs the script; returns how often it ran cmake so far."""
        result = subprocess.run([os.path.join(self.checkout, "scripts", "configure"), "release"],
                                env=self.env, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        if not os.path.exists(self.calls):
            return 0
        with open(self.calls) as f:
            return len(f.read().splitlines())

    def age(self, path, seconds):
        stamp = time.time() - seconds
        os.utime(path, (stamp, stamp))

    def test_configures_a_missing_folder_once(self):
        self.assertEqual(self.configure(), 1)
        self.assertEqual(self.configure(), 1)  # current: left alone
        with open(self.calls) as f:
            self.assertEqual(f.read(), "--preset release -Wno-dev\n")

    def test_configures_again_when_stale(self):
        self.age(self.presets, 60)
        self.assertEqual(self.configure(), 1)
        cache = os.path.join(self.checkout, "build", "release", "CMakeCache.txt")
        # Presets changed since the last configure.
        self.age(cache, 30)
        os.utime(self.presets)
        self.assertEqual(self.configure(), 2)
        # A configure that never wrote its build file.
        os.remove(os.path.join(self.checkout, "build", "release", "build.ninja"))
        self.assertEqual(self.configure(), 3)
        # A folder made for another checkout path is made anew.
        with open(cache, "w") as f:
            f.write("CMAKE_HOME_DIRECTORY:INTERNAL=/somewhere/else\n")
        leftover = os.path.join(self.checkout, "build", "release", "leftover")
        open(leftover, "w").close()
        self.assertEqual(self.configure(), 4)
        self.assertFalse(os.path.exists(leftover))
        self.assertEqual(self.configure(), 4)


if __name__ == "__main__":
    unittest.main()
