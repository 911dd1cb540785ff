#!/usr/bin/env python3
"""Share of a core each thread of a running game session takes, from the
kernel's accounting of every thread of the program, over a stretch of wall
time: the simulation thread (named tvl-simulation), the main thread and the
whole process; and the frames presented a second (counted by Mesa's overlay
layer, which draws nothing), which the frame pacing keeps at or below the
display's refresh rate (60 a second on the test display).

    scripts/dev scripts/with-display python3 tools/bench/session_cpu.py \\
        build/release/src/app/tarvolt build/release/synthetic/drives GAME [options]

GAME is ostrel or vennix. The game is set up through the setup wizard from the
synthetic drives and started from the main menu, as the end-to-end scenario
does (tests/end_to_end), with the overlay layer in place of the validation
layer.

Options:
  --seconds S   each measured stretch (default 10)
  --front-end   after the attract, go to the first page of a game (the first
                game's track select, the second game's sign-in keypad) and
                measure there: a session with no race at all
  --race        then start a race and measure during it too

Prints one line per stretch (attract: the attract's demo races; front end: a
page without a race; race: the player's race, full throttle) with the load
average.
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "end_to_end"))
import game_scenarios  # noqa: E402
import rig  # noqa: E402
from soak import FRAME_LOG_CONFIG, frame_rows  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
# A steady turn at full throttle: the measure needs a race running, not a
# good lap (the end-to-end races steer by the screen instead).
RACE_STEERING = -0.25


def thread_times(pid):
    """{thread id: (name, processor seconds)} of every thread of the process."""
    found = {}
    folder = "/proc/%d/task" % pid
    for tid in os.listdir(folder):
        try:
            with open(os.path.join(folder, tid, "stat")) as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        found[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / TICKS)
    return found


def thread_switches(pid, name):
    """Voluntary and involuntary context switches of the process's threads
    called `name`, summed: each voluntary one is a sleep (or a wait for a
    lock) the thread woke from."""
    voluntary = involuntary = 0
    folder = "/proc/%d/task" % pid
    for tid in os.listdir(folder):
        try:
            with open(os.path.join(folder, tid, "comm")) as f:
                if f.read().strip() != name:
                    continue
            with open(os.path.join(folder, tid, "status")) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        involuntary += int(line.split()[1])
        except OSError:
            continue
    return voluntary, involuntary


def measure(pid, seconds, label, frames_file):
    frames_before = len(frame_rows(frames_file))
    switches0 = thread_switches(pid, "tvl-simulation")
    before, wall0 = thread_times(pid), time.monotonic()
    load = os.getloadavg()[0]
    time.sleep(seconds)
    after, wall1 = thread_times(pid), time.monotonic()
    switches1 = thread_switches(pid, "tvl-simulation")
    wall = wall1 - wall0
    frames = len(frame_rows(frames_file)) - frames_before
    shares = []
    for tid, (name, used) in after.items():
        start = before.get(tid, (name, 0.0))[1]
        shares.append((100.0 * (used - start) / wall, tid, name))
    shares.sort(reverse=True)
    simulation = sum(s for s, _, name in shares if name == "tvl-simulation")
    main = sum(s for s, tid, _ in shares if tid == pid)
    whole = sum(s for s, _, _ in shares)
    busiest = ", ".join("%s %.1f %%" % (name, share) for share, _, name in shares[:6])
    wakes = (switches1[0] - switches0[0]) / wall
    preempted = (switches1[1] - switches0[1]) / wall
    print("%s: simulation thread %.2f %% of a core (%.0f wake-ups and %.0f preemptions a second), main thread %.1f %%, whole process %.1f %% over %.0f s, "
          "%.1f frames a second (load average %.1f before, %.1f after); busiest threads: %s"
          % (label, simulation, wakes, preempted, main, whole, wall, frames / wall, load, os.getloadavg()[0], busiest), flush=True)


def enter_front_end(run, game):
    """From the attract to the game's first page, where no race runs."""
    if game == "ostrel":
        run.stage_ostrel_coin_start()
    else:
        run.leave_vennix_attract()
    # The attract's demo race is gone by the time the page shows.
    time.sleep(2)


def start_race(run, game, from_front_end):
    s = run.session
    if game == "ostrel":
        stages = ("ostrel_track_select", "ostrel_car_select")
        if not from_front_end:
            stages = ("ostrel_coin_start",) + stages
        for stage in stages:
            getattr(run, "stage_" + stage)()
        run.ostrel_mode(12, 14, seconds=60)
        run.ostrel_mode(14, 13, seconds=30)
        run.ostrel_mode(13, 8, seconds=10)
    else:
        if from_front_end:
            s.key(*game_scenarios.SECOND_GAME_PLAYER, "Return")
            time.sleep(1.0)
        else:
            run.stage_vennix_sign_in()
        run.stage_vennix_choices()
        run.vennix_state(16, 12, seconds=60)
        run.vennix_state(13, 8, seconds=120)
    s.pedals(1.0)
    s.steer(RACE_STEERING)
    time.sleep(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("drives")
    parser.add_argument("game", choices=("ostrel", "vennix"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--front-end", action="store_true")
    parser.add_argument("--race", action="store_true")
    args = parser.parse_args()
    with rig.home_folder() as home:
        frames_file = os.path.join(home, "frames.csv")
        overlay = {"VK_INSTANCE_LAYERS": "VK_LAYER_MESA_overlay",
                   "VK_LAYER_MESA_OVERLAY_CONFIG": FRAME_LOG_CONFIG.format(frames_file)}
        run = game_scenarios.scenario(os.path.abspath(args.program), os.path.abspath(args.drives),
                                      os.path.join(home, "shots"), args.game, "all", overlay)
        run.home = home
        try:
            for stage in ("launcher", "setup", "game_start"):
                getattr(run, "stage_" + stage)()
            time.sleep(3)
            pid = run.session.process.pid
            measure(pid, args.seconds, args.game + " attract", frames_file)
            if args.front_end:
                enter_front_end(run, args.game)
                measure(pid, args.seconds, args.game + " front end", frames_file)
            if args.race:
                start_race(run, args.game, args.front_end)
                measure(pid, args.seconds, args.game + " race", frames_file)
        finally:
            if run.session is not None:
                run.session.stop()
                # The simulation thread's and the first game's sound feeder's
                # own accounts of their pacing.
                stopped = [line for line in run.session.log().splitlines()
                           if "Simulation: thread stopped" in line or "stream feeder stopped" in line]
                for line in stopped:
                    print(line)


if __name__ == "__main__":
    main()
