#!/usr/bin/env python3
"""scripts/check-include-layers over small source trees written here: it
passes includes that point down the library order and fails, naming each,
those that climb or cross from one game into the other."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1)

ORDER = """add_subdirectory(base)
add_subdirectory(render)
add_subdirectory(games/first)
add_subdirectory(games/second)
add_subdirectory(app)
"""


class include_layers(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "src"))
        with open(os.path.join(self.root, "src", "CMakeLists.txt"), "w") as f:
            f.write(ORDER)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def write(self, path, text):
        full = os.path.join(self.root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def check(self):
        return subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "check-include-layers"), self.root],
                              capture_output=True, text=True)

    def test_includes_pointing_down_or_outside_the_tree_pass(self):
        self.write("base/settings.h", '#include <vector>\n#include "base/version.h"\n')
        self.write("render/device.cpp", '#include "render/device.h"\n#include "base/settings.h"\n')
        self.write("games/first/race.cpp", '#include <vulkan/vulkan.hpp>\n#include "render/device.h"\n')
        self.write("app/main.cpp", '#include "games/first/race.h"\n#include "games/second/race.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_each_climbing_or_crossing_include_is_named_and_fails_the_check(self):
        cases = [
            ("base/settings.cpp", '#include "app/context.h"\n', "base -> app"),
            ("render/device.cpp", '#  include <app/context.h>\n', "render -> app"),
            ("render/shaders.h", '#include "games/first/race.h"\n', "render -> games/first"),
            ("games/first/race.cpp", '#include "games/second/race.h"\n', "games/first -> games/second"),
            ("games/second/race.cpp", '#include "games/first/race.h"\n', "games/second -> games/first"),
        ]
        for path, text, arrow in cases:
            with self.subTest(path=path):
                self.tearDown()
                self.setUp()
                self.write(path, text)
                result = self.check()
                self.assertEqual(result.returncode, 1, result.stdout)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertIn(f"src/{path}", lines[0])
                self.assertIn(f"({arrow})", lines[0])


if __name__ == "__main__":
    unittest.main()
