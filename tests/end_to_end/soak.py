#!/usr/bin/env python3
"""Races back to back (not part of the test suite): one game set up through
the wizard as the end-to-end scenario does, then RACES races in a row, each
from the attract through its results and back to the attract. A line per
race reports:

- the race itself (from its start to its end), read from the log: its length,
  the frames presented, their frame times (median and 99th percentile, one
  time per frame from Mesa's overlay layer, which counts presented frames
  without drawing anything), the median time the present call took, and
  how much of the view was lit in looks at it every few seconds (a car that
  falls off the world shows black, which is far cheaper to draw);
- the main thread's processor time per frame over the race (the game's tick,
  recording the frame and presenting it) and the whole program's (the
  software Vulkan driver draws on threads of its own), the simulation
  thread's share of a core over the race;
- the same for the screens before the race (the choices, the same every
  race): median frame time and the program's processor time per frame;
- the program's resident memory once it is back in the attract;
- the machine's load (one-minute average) at the race's start and end.

A check of the end-to-end scenario that fails during a soak (a picture that
shows nothing, a silent stretch, a save file not written) is noted under the
race instead of ending the soak: the soak measures, the scenarios judge. A
first-game race that runs out of time counts as a race. Run under the test
display, on a release build:

    scripts/dev scripts/with-display python3 tests/end_to_end/soak.py \\
        [--cores=LIST] build/release/src/app/tarvolt build/release/synthetic/drives GAME [RACES]

GAME is ostrel or vennix; RACES 10 unless given. --cores runs the program on
those cores alone (taskset's list), away from the rig and the display server
(run the whole under taskset on other cores)."""
import os
import re
import shlex
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_scenarios  # noqa: E402
import rig  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# After a race, how long the game may take through its results (and the first
# game's name entry, which ends on its timers) back to the attract.
BACK_TO_ATTRACT_SECONDS = 180
# How long a game may take to show a press in its mode: on a loaded machine
# its frames take seconds each (the first game's attract loading a demo
# race, for one).
SLOW_PROMPT = 60
# After a first-game race, how long a name entry may stay open without a
# letter (its timer: 20 s) on a slow machine.
NAME_ENTRY_WAIT_SECONDS = 45
# In a race: how often the view is looked at, and the least of the display a
# look takes in (the steering's looks at the road alone are not views).
RACE_LOOK_SECONDS = 5
VIEW_PIXELS = 1280 * 800
# The layer ends a sampling period at the first present after this many
# milliseconds: one row a frame.
FRAME_LOG_CONFIG = "no_display,frame,frame_timing,present_timing,fps_sampling_period=1,output_file={}"


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def thread_cpu_seconds(pid, tid):
    """The time one of the program's threads has run on a processor (the
    scheduler's count, in nanoseconds: exact, where the user and system
    times come in clock ticks)."""
    try:
        with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return 0.0


def process_cpu_seconds(pid):
    """User and system time of all the program's threads, ended ones too
    (the software Vulkan driver draws on threads of its own)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_named(pid, name):
    """The id of the program's thread called NAME, or None."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if f.read().strip() == name:
                    return int(tid)
        except OSError:
            continue
    return None


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def frame_rows(path):
    """(frame time, present time) in ms of each frame the overlay layer
    logged. A row covers the frames of one sampling period (one, mostly)
    and sums their times: each of its frames gets the row's mean."""
    try:
        with open(path) as f:
            # Whole lines only: the last may be still being written.
            lines = f.read().split("\n")[:-1]
    except OSError:
        return []
    if not lines:
        return []
    columns = [name.strip() for name in lines[0].split(",")]
    wanted = ("frame", "frame_timing(us)", "present_timing(us)")
    if not all(name in columns for name in wanted):
        raise rig.stage_failure(f"the overlay layer's log {path} has the columns {columns}, not {wanted}")
    frame_at, timing_at, present_at = (columns.index(name) for name in wanted)
    frames = []
    for line in lines[1:]:
        fields = [field.strip() for field in line.split(",")]
        if len(fields) != len(columns) or not all(fields[i].isdigit() for i in (frame_at, timing_at, present_at)):
            continue
        count = int(fields[frame_at])
        if count > 0:
            frames += [(int(fields[timing_at]) / count / 1000, int(fields[present_at]) / count / 1000)] * count
    return frames


def percentile(sorted_values, share):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(share * len(sorted_values)))]


class race_sample:
    """The program's counters at one moment."""

    def __init__(self, run):
        pid = run.session.process.pid
        self.when = time.monotonic()
        self.frames = len(frame_rows(run.frames_file))
        # The main thread's id is the process's.
        self.main_cpu = thread_cpu_seconds(pid, pid)
        simulation = thread_named(pid, "tvl-simulation")
        self.simulation_cpu = thread_cpu_seconds(pid, simulation) if simulation else 0.0
        self.process_cpu = process_cpu_seconds(pid)
        self.load = load_average()


class soak_run(game_scenarios.scenario):
    """The end-to-end scenario's stages, with the race's start and end
    sampled, and checks that fail noted rather than raised."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.notes, self.race_views = [], []
        self.start_sample = self.end_sample = None
        self.attract_mark = None

    def note_failure(self, check, *args):
        try:
            check(*args)
        except rig.stage_failure as failure:
            self.notes.append(str(failure).splitlines()[0])

    def expect_picture(self, shot, where):
        self.look_at(shot)
        self.note_failure(super().expect_picture, shot, where)

    def look_at(self, shot):
        """Keeps how much of a whole view of the race is lit: a car that
        left the world races before a black screen, which costs far less
        to draw than the world does."""
        if self.start_sample is not None and self.end_sample is None and shot.width * shot.height >= VIEW_PIXELS:
            self.race_views.append(game_scenarios.lit_share(shot))

    def watch_race(self, wait, seconds):
        """WAIT(seconds) for the race's end, looking at the view every few
        seconds until it comes or SECONDS have passed."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                return wait(RACE_LOOK_SECONDS)
            except rig.stage_failure:
                self.session.require_running()
                if time.monotonic() > deadline:
                    raise
                self.look_at(self.session.screenshot("race-view", keep=False))

    def expect_sound(self, since, where, tones=game_scenarios.TONE_RANGE):
        self.note_failure(super().expect_sound, since, where, tones)

    def race_begins(self):
        self.start_sample = race_sample(self)

    def race_ends(self):
        self.end_sample = race_sample(self)

    def vennix_state(self, before, after, seconds=game_scenarios.PROMPT):
        if (before, after) == (8, 9):
            found = self.watch_race(lambda wait: super(soak_run, self).vennix_state(8, 9, wait), seconds)
        else:
            found = super().vennix_state(before, after, max(seconds, SLOW_PROMPT))
        if (before, after) == (13, 8):
            self.race_begins()
        elif (before, after) == (8, 9):
            self.race_ends()
        return found

    def ostrel_mode(self, before, after, seconds=30):
        # On a loaded machine a press may show many seconds late.
        found = super().ostrel_mode(before, after, max(seconds, SLOW_PROMPT))
        if (before, after) == (13, 8):
            self.race_begins()
        return found

    def steer_along_road(self, pattern, seconds, check=None, **how):
        if check is not None:
            when, function = check
            check = (when, lambda: self.note_failure(function))
        # The steering's own whole-screen shots show the race now and then.
        screenshot = self.session.screenshot

        def looked_at(*args, **kwargs):
            shot = screenshot(*args, **kwargs)
            self.look_at(shot)
            return shot
        self.session.screenshot = looked_at
        try:
            ended = super().steer_along_road(pattern, seconds, check, **how)
        finally:
            del self.session.screenshot
        if ended:
            self.race_ends()
        return ended

    def stage_ostrel_coin_start(self):
        """As the scenario's, pressed again when the game did not see it:
        the attract's first frames after a start or a race can take seconds
        each on a loaded machine (its demo race loading)."""
        for attempt in range(3):
            try:
                return super().stage_ostrel_coin_start()
            except rig.stage_failure:
                if attempt == 2:
                    raise

    def back_to_attract(self):
        """Through the results (their checks noted) back to the attract."""
        if self.game == "vennix":
            self.note_failure(self.stage_vennix_results)
            back = self.vennix_state(r"\d+", 0, seconds=BACK_TO_ATTRACT_SECONDS)
        else:
            back = self.ostrel_mode(r"\d+", 0, seconds=BACK_TO_ATTRACT_SECONDS)
            self.wait_for_name_entry()
        # Where the next race's log begins: just after the line.
        self.attract_mark = self.session.log_from + back.end()

    def wait_for_name_entry(self):
        """A race the car finished places its time: in the top ten, the
        attract opens with the name entry, which takes the accelerator as
        letters (the next race's start would only add letters) and ends
        by its timer, saving the table. Waited for until the table is
        saved, or long enough that no entry can be open (a race run out
        of time places nothing)."""
        try:
            self.wait_for_saved("highscores.bin", since=self.race_started, seconds=NAME_ENTRY_WAIT_SECONDS)
            self.notes.append("the race placed the player: the table was saved")
        except rig.stage_failure:
            pass

    def race(self):
        """One race from the attract back to it; the figures of its line."""
        s = self.session
        # Every wait looks only at what the log says from the attract on:
        # the earlier races' lines say the same. (The game may leave the
        # attract the moment it is back in it, before this race began.)
        s.log_from = self.attract_mark if self.attract_mark is not None else len(s.full_log())
        self.notes, self.race_views, self.start_sample, self.end_sample = [], [], None, None
        menus = race_sample(self)
        if self.game == "ostrel":
            stages = ["ostrel_coin_start", "ostrel_track_select", "ostrel_car_select", "ostrel_race"]
        else:
            stages = ["vennix_sign_in", "vennix_choices", "vennix_race"]
        for stage in stages:
            getattr(self, "stage_" + stage)()
        if self.start_sample is None or self.end_sample is None:
            raise rig.stage_failure("the race's start or end was not seen in the log")
        self.back_to_attract()
        self.notes += s.problems()
        start, end = self.start_sample, self.end_sample
        logged = frame_rows(self.frames_file)
        frames = logged[start.frames:end.frames]
        # The same screens every race: a growing cost shows here too, apart
        # from what each race happens to show.
        menu_times = sorted(t for t, _ in logged[menus.frames:start.frames])
        menu_frames = max(start.frames - menus.frames, 1)
        times = sorted(t for t, _ in frames)
        presents = sorted(p for _, p in frames)
        seconds = end.when - start.when
        return {"seconds": seconds, "frames": len(frames),
                "frame_ms_median": statistics.median(times) if times else float("nan"),
                "frame_ms_p99": percentile(times, 0.99),
                "present_ms_median": statistics.median(presents) if presents else float("nan"),
                "lit_percent": 100 * statistics.mean(self.race_views) if self.race_views else float("nan"),
                "main_cpu_ms_per_frame": (end.main_cpu - start.main_cpu) * 1000 / max(len(frames), 1),
                "process_cpu_ms_per_frame": (end.process_cpu - start.process_cpu) * 1000 / max(len(frames), 1),
                "simulation_core_percent": 100 * (end.simulation_cpu - start.simulation_cpu) / max(seconds, 1e-3),
                "menu_frame_ms_median": statistics.median(menu_times) if menu_times else float("nan"),
                "menu_process_cpu_ms_per_frame": (start.process_cpu - menus.process_cpu) * 1000 / menu_frames,
                "rss_mib": resident_kib(s.process.pid) / 1024,
                "load_start": start.load, "load_end": end.load}


# The report's columns: title, figure, format.
COLUMNS = (("race", "race", "d"), ("race_s", "seconds", ".1f"), ("frames", "frames", "d"),
           ("frame_ms_med", "frame_ms_median", ".1f"), ("frame_ms_p99", "frame_ms_p99", ".1f"),
           ("present_ms_med", "present_ms_median", ".1f"),
           ("lit_%", "lit_percent", ".0f"), ("main_cpu_ms/frame", "main_cpu_ms_per_frame", ".2f"),
           ("all_cpu_ms/frame", "process_cpu_ms_per_frame", ".1f"),
           ("sim_core_%", "simulation_core_percent", ".1f"),
           ("menu_frame_ms_med", "menu_frame_ms_median", ".1f"),
           ("menu_all_cpu_ms/frame", "menu_process_cpu_ms_per_frame", ".1f"),
           ("rss_mib", "rss_mib", ".1f"), ("load_start", "load_start", ".1f"), ("load_end", "load_end", ".1f"))


def report_header():
    return "  ".join(title for title, _, _ in COLUMNS)


def report_line(figures):
    return "  ".join(format(figures[key], f">{len(title)}{form}") for title, key, form in COLUMNS)


def pinned_program(program, cores, folder):
    """A starter that runs PROGRAM on CORES alone (taskset's list, e.g.
    "6,7"): the rig's screen grabs and the display server stay off them."""
    if not re.fullmatch(r"\d+(-\d+)?(,\d+(-\d+)?)*", cores):
        raise ValueError(f"not a list of cores: {cores!r}")
    path = os.path.join(folder, "pinned-tarvolt")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nexec taskset -c {cores} {shlex.quote(program)} \"$@\"\n")
    os.chmod(path, 0o755)
    return path


def main(argv):
    cores = [a.split("=", 1)[1] for a in argv[1:] if a.startswith("--cores=")]
    argv = [a for a in argv if not a.startswith("--cores=")]
    if len(argv) < 4 or argv[3] not in ("ostrel", "vennix"):
        print(__doc__, file=sys.stderr)
        return 2
    # The program starts in its home folder: paths given from here are made whole.
    program, drives = (os.path.abspath(path) for path in argv[1:3])
    game = argv[3]
    races = int(argv[4]) if len(argv) > 4 else 10
    with rig.home_folder() as home:
        if cores:
            program = pinned_program(program, cores[-1], home)
        frames_file = os.path.join(home, "frames.csv")
        env = {"VK_INSTANCE_LAYERS": "VK_LAYER_MESA_overlay",
               "VK_LAYER_MESA_OVERLAY_CONFIG": FRAME_LOG_CONFIG.format(frames_file)}
        run = soak_run(program, drives, os.path.join(home, "shots"), game, "all", env)
        run.home, run.frames_file = home, frames_file
        try:
            return soak(run, races)
        finally:
            if run.session is not None:
                run.session.stop()


def soak(run, races):
    # The attract running before the first race: its first frames load it.
    first = "ostrel_attract" if run.game == "ostrel" else "vennix_attract"
    for stage in ("launcher", "setup", "game_start", first):
        getattr(run, "stage_" + stage)()
    s = run.session
    # The log from a mark on: set at each race's start.
    s.log_from = 0
    s.full_log = s.log
    s.log = lambda: s.full_log()[s.log_from:]
    print(f"{run.game}: {races} races; the program's cores: {sorted(os.sched_getaffinity(s.process.pid))}, "
          f"the rig's: {sorted(os.sched_getaffinity(0))}", flush=True)
    print(report_header(), flush=True)
    figures = []
    for number in range(1, races + 1):
        figures.append(dict(run.race(), race=number))
        print(report_line(figures[-1]), flush=True)
        for note in run.notes:
            print(f"      note: {note}", flush=True)
        # The attract for a moment before the next race.
        time.sleep(5)
    first, last = figures[0], figures[-1]
    print(f"resident memory: race 1 {first['rss_mib']:.1f} MiB, race {races} {last['rss_mib']:.1f} MiB "
          f"({last['rss_mib'] - first['rss_mib']:+.1f} MiB)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
