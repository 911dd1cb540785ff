#!/usr/bin/env python3
"""Races back to back (not part of the test suite): one game set up through
the wizard as the end-to-end scenario does, then RACES races in a row, each
from the attract through its results. After each race it reports the
program's memory (resident set), the frame time (median and 99th percentile
of the overlay layer's mean frame times over 100 ms) and the main thread's CPU
time per presented frame (the game's tick plus recording the frame). Run under the test display:

    scripts/dev scripts/with-display python3 tests/end_to_end/soak.py \\
        build/release/src/app/tarvolt build/release/synthetic/drives GAME [RACES]

GAME is ostrel or vennix; RACES 10 unless given. Frame times come from Mesa's
overlay layer, which counts presented frames without drawing anything."""
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_scenarios  # noqa: E402
import rig  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main_thread_cpu_seconds(pid):
    """User and system time of the program's main thread (its id is the process id)."""
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def overlay_rows(path):
    """(frames, mean frame time in ms) of each interval the overlay layer
    logged (its columns: device, format, fps, frames, interval in us)."""
    rows = []
    try:
        with open(path) as f:
            lines = f.read().splitlines()[1:]
    except OSError:
        return rows
    for line in lines:
        fields = [field.strip() for field in line.split(",")]
        if len(fields) >= 5 and fields[3].isdigit():
            try:
                fps = float(fields[2])
            except ValueError:
                continue
            if fps > 0:
                rows.append((int(fields[3]), 1000.0 / fps))
    return rows


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, drives, game = argv[1:4]
    races = int(argv[4]) if len(argv) > 4 else 10
    with rig.home_folder() as home:
        frames_file = os.path.join(home, "frames.csv")
        env = {"VK_INSTANCE_LAYERS": "VK_LAYER_MESA_overlay",
               "VK_LAYER_MESA_OVERLAY_CONFIG": f"no_display,frame,frame_timing,log_interval=100,"
                                               f"output_file={frames_file}"}
        run = game_scenarios.scenario(program, drives, os.path.join(home, "shots"), game, "all", env)
        run.home = home
        try:
            return soak(run, game, races, frames_file)
        finally:
            if run.session is not None:
                run.session.stop()


def soak(run, game, races, frames_file):
    for stage in ("launcher", "setup", "game_start"):
        getattr(run, "stage_" + stage)()
    if game == "ostrel":
        race_stages = ["ostrel_coin_start", "ostrel_track_select", "ostrel_car_select", "ostrel_race",
                       "ostrel_results_and_name"]
    else:
        race_stages = ["vennix_sign_in", "vennix_choices", "vennix_race", "vennix_results"]
    pid = run.session.process.pid
    print("race  rss_mib  frame_ms_median  frame_ms_p99  main_cpu_ms_per_frame", flush=True)
    for race in range(1, races + 1):
        rows_before = len(overlay_rows(frames_file))
        cpu_before = main_thread_cpu_seconds(pid)
        for stage in race_stages:
            getattr(run, "stage_" + stage)()
        rows = overlay_rows(frames_file)[rows_before:]
        frames = sum(n for n, _ in rows)
        # Each interval's mean frame time, weighted by its frames.
        times = sorted(t for n, t in rows for _ in range(n))
        median = statistics.median(times) if times else float("nan")
        p99 = times[min(len(times) - 1, int(0.99 * len(times)))] if times else float("nan")
        cpu_ms = (main_thread_cpu_seconds(pid) - cpu_before) * 1000 / max(frames, 1)
        print(f"{race:4d}  {resident_kib(pid) / 1024:7.1f}  {median:15.2f}  {p99:12.2f}  {cpu_ms:21.2f}",
              flush=True)
        # Back to the attract before the next race.
        time.sleep(5)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
