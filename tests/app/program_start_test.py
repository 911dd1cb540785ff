#!/usr/bin/env python3
"""Starts the real program under the test display and checks what a start leaves
behind: exit status, the log file with its version and diagnostics lines, and the
rotation of the previous log."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

PROGRAM = sys.argv.pop(1)


def run(folder, *args, extra_env=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") or k == "XDG_RUNTIME_DIR"}
    env.update(HOME=folder, XDG_STATE_HOME=os.path.join(folder, "state"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"))
    env.pop("APPDIR", None)
    env.update(extra_env or {})
    return subprocess.run([PROGRAM, *args], cwd=folder, env=env, capture_output=True,
                          text=True, timeout=120)


class program_start(unittest.TestCase):
    def test_start_writes_the_log_and_rotates_it_next_time(self):
        with tempfile.TemporaryDirectory() as folder:
            logs = os.path.join(folder, "state", "Tarvolt", "logs")
            first = run(folder)
            self.assertEqual(first.returncode, 0, first.stderr + first.stdout)
            with open(os.path.join(logs, "tarvolt.log")) as f:
                log = f.read()
            self.assertRegex(log, r"\[I\] \[t \d+\] Tarvolt 0\.7\.1 \(.+\)\n")
            self.assertIn("Diagnostic information:", log)
            self.assertRegex(log, r"  Processor: .* \(CPUID Vendor: .*, Sockets: \d+, Physical CPUs: \d+, Logical CPUs: \d+\)")
            self.assertRegex(log, r"  Memory: Available: [\d.]+ MB, Total: [\d.]+ MB, Percent Used: [\d.]+%")
            self.assertRegex(log, r"  Operating System: .+ \(.* v\d+\.\d+\.\d+\.\d+\)")
            self.assertRegex(log, r"^\[\d\d:\d\d:\d\d\.\d{3}\] ")

            second = run(folder)
            self.assertEqual(second.returncode, 0, second.stderr)
            names = sorted(os.listdir(logs))
            self.assertEqual(len(names), 2, names)
            self.assertIn("tarvolt.log", names)
            moved = [n for n in names if n != "tarvolt.log"][0]
            self.assertRegex(moved, r"^tarvolt-\d{8}-\d{6}\.log$")
            with open(os.path.join(logs, moved)) as f:
                self.assertEqual(f.read(), log)

    def test_portable_start_writes_no_log_file(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "tarvolt.toml"), "w").close()
            result = run(folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("File-based logging is disabled.", result.stdout)
            self.assertFalse(os.path.exists(os.path.join(folder, "state", "Tarvolt", "logs", "tarvolt.log")))

    def test_sdl_failure_ends_with_status_one(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run(folder, extra_env={"SDL_VIDEO_DRIVER": "no-such-driver"})
            self.assertEqual(result.returncode, 1)
            self.assertIn("SDL: Failed to initialize SDL. Error: ", result.stdout)

    def test_help_and_bad_option(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run(folder, "--help")
            self.assertEqual(result.returncode, 0)
            self.assertIn("--vennix", result.stdout)
            self.assertFalse(os.path.exists(os.path.join(folder, "state")))
            bad = run(folder, "--vennix=maybe")
            self.assertEqual(bad.returncode, 1)
            self.assertNotEqual(bad.stderr, "")


if __name__ == "__main__":
    unittest.main()
