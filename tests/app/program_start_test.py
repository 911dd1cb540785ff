#!/usr/bin/env python3
"""Starts the real program under the test display and checks what a start leaves
behind: exit status, the log file with its version and diagnostics lines, and the
rotation of the previous log."""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = sys.argv.pop(1)


# A sanitizer that finds something ends the program with this status, which no
# path of the program itself uses (their default, 1, is the crash path's).
SANITIZER_STATUS = 86
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                     "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer")


class result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


def sanitizer_environment(env):
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
        options = env.get(name, "")
        env[name] = (options + ":" if options else "") + "exitcode=%d" % SANITIZER_STATUS


def check_no_sanitizer_report(outcome):
    """Fails the calling test on a sanitizer report, whatever status was expected."""
    reports = [marker for marker in SANITIZER_REPORTS if marker in outcome.stderr]
    if outcome.returncode == SANITIZER_STATUS or reports:
        raise AssertionError("sanitizer report (status %d):\n%s" % (outcome.returncode, outcome.stderr))


# What the program logs when SDL finds no display it can open.
DISPLAY_REFUSED = "SDL: Failed to initialize SDL. Error: No available video device"


def display_answers():
    return subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0


def run(folder, *args, extra_env=None, while_running=None):
    """run_once; a start the test display refused is tried once more from the
    same files. On a loaded machine the virtual display has now and then turned
    a client away; what is tested is the program, not that server."""
    keep = tempfile.mkdtemp()
    snapshot = os.path.join(keep, "folder")
    shutil.copytree(folder, snapshot, symlinks=True)
    try:
        outcome = run_once(folder, *args, extra_env=extra_env, while_running=while_running)
        if (outcome.returncode == 1 and DISPLAY_REFUSED in outcome.stdout
                and "SDL_VIDEO_DRIVER" not in (extra_env or {})):
            print("note: the test display refused the program (it answers a probe now: %s); starting again"
                  % display_answers(), file=sys.stderr)
            shutil.rmtree(folder)
            shutil.copytree(snapshot, folder, symlinks=True)
            outcome = run_once(folder, *args, extra_env=extra_env, while_running=while_running)
        return outcome
    finally:
        shutil.rmtree(keep)


def run_once(folder, *args, extra_env=None, while_running=None):
    """Runs the program; when it opens its window, calls while_running (if any),
    then ends it with SIGINT as a user's Ctrl+C would, unless while_running
    returned True: it has seen the program end itself."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") or k == "XDG_RUNTIME_DIR"}
    env.update(HOME=folder, XDG_STATE_HOME=os.path.join(folder, "state"),
               XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
               TARVOLT_HEADLESS_ERRORS="1")
    env.pop("APPDIR", None)
    sanitizer_environment(env)
    env.update(extra_env or {})
    out_path, err_path = os.path.join(folder, "stdout.txt"), os.path.join(folder, "stderr.txt")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        process = subprocess.Popen([PROGRAM, *args], cwd=folder, env=env, stdout=out, stderr=err)
        try:
            window = wait_for_window(process)
            if window is not None:
                ended_itself = while_running(window) if while_running else False
                # A program that is ending by itself gets no signal: its window may
                # close long before its shutdown ends on a loaded machine, and once
                # SDL has quit, SIGINT would kill it.
                if not ended_itself:
                    try:
                        process.wait(timeout=0.5)
                    except subprocess.TimeoutExpired:
                        process.send_signal(signal.SIGINT)
            returncode = process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
    with open(out_path) as out, open(err_path) as err:
        outcome = result(returncode, out.read(), err.read())
    check_no_sanitizer_report(outcome)
    return outcome


def wait_for_window(process, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        # By process too: tests running beside this one open windows of the same title.
        found = subprocess.run(["xdotool", "search", "--pid", str(process.pid), "--name", "^Tarvolt 0.7.1$"],
                               capture_output=True, text=True)
        if found.stdout.split():
            time.sleep(1)  # let it present a few frames
            return found.stdout.split()[0]
        time.sleep(0.2)
    raise AssertionError("the window did not open")


def wait_gone(window, seconds=5):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", "^Tarvolt 0.7.1$"], capture_output=True, text=True)
        if window not in found.stdout.split():
            return True
        time.sleep(0.2)
    return False


def read_log(folder):
    with open(os.path.join(folder, "state", "Tarvolt", "logs", "tarvolt.log")) as f:
        return f.read()


def settings_text(folder):
    with open(os.path.join(folder, "config", "Tarvolt", "tarvolt.toml")) as f:
        return f.read()


def set_up_second_game(folder):
    """The second game's Kestine edition counts as set up when its data folder
    exists; its session start loads the twelve sound banks (here empty ones)
    and the attract's model set STATIC (here an empty catalogue: a header of
    104 zero bytes, no textures)."""
    assets = os.path.join(folder, "assets")
    audio = os.path.join(assets, "qrunvxk", "AUDIO")
    os.makedirs(audio)
    static = os.path.join(assets, "qrunvxk", "STATIC")
    os.makedirs(static)
    with open(os.path.join(static, "objects.rom"), "wb") as objects:
        objects.write(bytes(104))
    open(os.path.join(static, "textures.rom"), "wb").close()
    banks = [("common", b"ASND"), ("english", b"ASND")]
    banks += [(f"engine{n}", b"AENG") for n in range(1, 8)] + [(f"drone{n}", b"AMAN") for n in range(1, 4)]
    for name, magic in banks:
        with open(os.path.join(audio, name + ".bnk"), "wb") as bank:
            bank.write(magic + struct.pack("<III", 0, 0, 0))  # size, unused, no samples
    config = os.path.join(folder, "config", "Tarvolt")
    os.makedirs(config)
    with open(os.path.join(config, "tarvolt.toml"), "w") as settings:
        settings.write(f'[assets]\npath = "{assets}"\nsetup_complete = {{ qor = false, qrunvx = true }}\n'
                       '[gameplay.qrunvx]\nvariant = "qrunvxk"\n')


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
            # The launcher draws only its interface: the scene's passes wait
            # for a game's first frame.
            self.assertIn("First frame presented", log)
            self.assertNotIn("the scene's passes built", log)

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


class main_loop(unittest.TestCase):
    def test_runs_until_sigint_and_saves_its_settings(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run(folder)
            self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
            self.assertIn('mode = "full_screen_borderless"', settings_text(folder))
            # The pipeline cache is kept for the next start, and that start reads it.
            cache = os.path.join(folder, "cache", "Tarvolt", "pipelines.bin")
            self.assertTrue(os.path.isfile(cache), os.listdir(folder))
            again = run(folder)
            self.assertEqual(again.returncode, 0, again.stderr + again.stdout)
            self.assertIn("Vulkan: Pipeline cache loaded from " + cache, read_log(folder))

    def test_alt_return_toggles_full_screen_and_the_mode_is_saved(self):
        def geometry(window):
            return subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                  text=True).stdout

        def toggle(window):
            screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                                    check=True).stdout.split()
            full_screen = f"WIDTH={screen[0]}\nHEIGHT={screen[1]}"
            # The program starts in full screen. On a loaded machine it may still be
            # setting up its window when the key comes, and read it late or not at
            # all: wait until the window has left full screen, pressing again only
            # after a long wait.
            for _ in range(3):
                subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
                subprocess.run(["xdotool", "key", "alt+Return"], check=True)
                deadline = time.monotonic() + 15
                while time.monotonic() < deadline and full_screen in geometry(window):
                    time.sleep(0.2)
                if full_screen not in geometry(window):
                    break
            time.sleep(0.5)

        with tempfile.TemporaryDirectory() as folder:
            result = run(folder, while_running=toggle)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn('mode = "windowed"', settings_text(folder))

    def test_the_quit_button_ends_the_program(self):
        quit_seen = []

        def click_quit(window):
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                      text=True, check=True).stdout
            size = dict(line.split("=") for line in geometry.split())
            # The main menu's Quit button sits centred near the bottom of the window.
            # A slow build (sanitizers on the software driver) may show the menu
            # many seconds after the window: keep clicking until a deadline.
            deadline = time.monotonic() + 90
            while time.monotonic() < deadline:
                for y_fraction in (0.896, 0.9, 0.89):
                    # Fails once an earlier click has ended the program and its window is gone.
                    subprocess.run(["xdotool", "mousemove", "--window", window, str(int(size["WIDTH"]) // 2),
                                    str(int(int(size["HEIGHT"]) * y_fraction)), "click", "1"],
                                   capture_output=True)
                    time.sleep(0.5)
                    if wait_gone(window, seconds=2):
                        quit_seen.append(True)
                        return True
            return False

        with tempfile.TemporaryDirectory() as folder:
            result = run(folder, while_running=click_quit)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(quit_seen, "the program did not end from its Quit button")

    def test_a_game_session_runs_its_threads_and_ends_cleanly(self):
        def pause(window):
            time.sleep(1)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            time.sleep(1)

        with tempfile.TemporaryDirectory() as folder:
            set_up_second_game(folder)
            result = run(folder, "--vennix", while_running=pause)
            self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
            log = read_log(folder)
            self.assertIn("Runtime: Session of game 2 started", log)
            self.assertIn("Render: the scene's passes built", log)
            self.assertNotIn("Simulation error occurred", log)
            stopped = re.search(r"Simulation: thread stopped after (\d+) periods", log)
            self.assertIsNotNone(stopped, log)
            # Two seconds of 4 ms periods, less the start delay.
            self.assertGreater(int(stopped.group(1)), 100)

    def test_without_a_sound_device_a_game_runs_silent_after_a_notice(self):
        with tempfile.TemporaryDirectory() as folder:
            set_up_second_game(folder)
            # SDL's disk driver cannot write its file: no device opens, as on a
            # machine without sound or with its sound server down.
            result = run(folder, "--vennix", extra_env={
                "SDL_AUDIO_DRIVER": "disk",
                "SDL_AUDIO_DISK_OUTPUT_FILE": os.path.join(folder, "missing", "sound.raw")})
            self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
            log = read_log(folder)
            self.assertIn("SDL: An error occurred while opening an audio device. Error: ", log)
            self.assertEqual(log.count("Notice: No sound device could be opened"), 1, log)
            self.assertIn("Runtime: Session of game 2 started", log)
            self.assertNotIn("failed to start", log)
            self.assertNotIn("Exception", log)

    def test_without_any_sound_driver_the_launcher_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run(folder, extra_env={"SDL_AUDIO_DRIVER": "no-such-driver"})
            self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
            log = read_log(folder)
            self.assertIn("SDL: Failed to initialize SDL audio. Error: ", log)
            self.assertIn("Notice: No sound device could be opened", log)

    def test_a_game_not_set_up_is_not_started_without_a_word(self):
        for option, title in (("--vennix", "Quorran Vennix"), ("--qor", "Quorran: Ostrel")):
            with tempfile.TemporaryDirectory() as folder:
                result = run(folder, option)
                self.assertEqual(result.returncode, 0, result.stderr + result.stdout)
                log = read_log(folder)
                self.assertIn(f'Notice: "{title}" cannot start yet ({option}): its setup is not complete.', log)
                self.assertNotIn("Runtime: Session of game", log)

    def test_a_failure_while_building_the_context_takes_the_crash_path(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run(folder, extra_env={"VK_DRIVER_FILES": "/nonexistent/icd.json",
                                            "VK_ICD_FILENAMES": "/nonexistent/icd.json"})
            self.assertEqual(result.returncode, 1)
            self.assertIn("[E]", result.stdout)
            self.assertIn("Exception: ", result.stdout)
            self.assertIn("Tarvolt Crash: An error has occurred and the program must end.", result.stderr)
            with open(os.path.join(folder, "state", "Tarvolt", "logs", "tarvolt.log")) as f:
                self.assertIn("Exception: ", f.read())
            self.assertIn("[display]", settings_text(folder))  # saved on the way out


class display_retry(unittest.TestCase):
    def run_stub(self, script, extra_env=None):
        """Runs `run` with a shell script in the program's place; the script
        counts its starts in $STARTS, outside the program's folder."""
        global PROGRAM
        with tempfile.TemporaryDirectory() as tools, tempfile.TemporaryDirectory() as folder:
            stub = os.path.join(tools, "stub")
            starts = os.path.join(tools, "starts")
            with open(stub, "w") as f:
                f.write('#!/bin/sh\nSTARTS="%s"\necho x >> "$STARTS"\n%s' % (starts, script))
            os.chmod(stub, 0o755)
            saved, PROGRAM = PROGRAM, stub
            try:
                outcome = run(folder, extra_env=extra_env)
            finally:
                PROGRAM = saved
            with open(starts) as f:
                return outcome, sorted(os.listdir(folder)), len(f.read().splitlines())

    def test_a_refused_start_runs_again_from_the_same_files(self):
        # The first start leaves a file behind and is refused; the second sees none.
        script = ('[ "$(wc -l < "$STARTS")" -gt 1 ] && { ls "$HOME"; exit 0; }\n'
                  'touch "$HOME/left_behind"\n'
                  'echo "[E] %s"; exit 1\n' % DISPLAY_REFUSED)
        outcome, names, starts = self.run_stub(script)
        self.assertEqual((outcome.returncode, starts), (0, 2))
        self.assertNotIn("left_behind", outcome.stdout)
        self.assertNotIn("left_behind", names)

    def test_other_failures_and_a_chosen_driver_are_not_retried(self):
        for script, env in (("echo '[E] other'; exit 1\n", None),
                            ("echo '[E] %s'; exit 1\n" % DISPLAY_REFUSED, {"SDL_VIDEO_DRIVER": "x11"})):
            outcome, _, starts = self.run_stub(script, env)
            self.assertEqual((outcome.returncode, starts), (1, 1))


class sanitizer_check(unittest.TestCase):
    def test_a_report_fails_a_run_even_with_the_expected_status(self):
        report = "==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
        for outcome in (result(1, "", report), result(SANITIZER_STATUS, "", ""),
                        result(0, "", "x.cpp:3:5: runtime error: signed integer overflow\n")):
            with self.assertRaises(AssertionError):
                check_no_sanitizer_report(outcome)
        check_no_sanitizer_report(result(1, "[E] Exception: no device", "Tarvolt Crash: ...\n"))

    def test_the_program_gets_the_sanitizer_status(self):
        env = {"ASAN_OPTIONS": "detect_leaks=1"}
        sanitizer_environment(env)
        self.assertEqual(env["ASAN_OPTIONS"], "detect_leaks=1:exitcode=%d" % SANITIZER_STATUS)
        self.assertEqual(env["UBSAN_OPTIONS"], "exitcode=%d" % SANITIZER_STATUS)


if __name__ == "__main__":
    unittest.main(verbosity=2)
