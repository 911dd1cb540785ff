#!/usr/bin/env python3
"""Start-up time of the launcher: from starting the program to its first
presented frame, warm (a run beforehand filled the same home's settings and
the driver's caches), side by side with another Vulkan program in the same
run as the anchor for this machine's speed at the time.

    scripts/dev scripts/with-display python3 tools/bench/first_frame.py PROGRAM [options]

Options:
  --runs N        counted runs of each program, in turn (default 7)
  --anchor CMD    the anchor, one string split as a shell splits words
                  (default "vkcube --c 1": one frame, then it ends)
  --size WxH      the window size written into the settings (default 1280x800)
  --compare PROG  a second build of the program (say, before a change), run
                  in turn with the first and the anchor, each in a home of
                  its own, so both see the same machine

The program ends itself after its first frame (TARVOLT_QUIT_AFTER_FRAMES=1)
and logs the steady time that frame was presented; the start is the steady
time just before it was started. Whole-process figures (wall time, processor
time of all threads) are printed for both, the anchor's start to first frame
being close to its whole run. Prints the medians with the load average.
"""
import argparse
import os
import re
import shlex
import statistics
import subprocess
import time

from launcher_run import launcher_home, parse_size

FIRST_FRAME = re.compile(rb"First frame presented .* \(steady clock (\d+) ns\)")


def timed_run(command, env, cwd):
    """Runs the command to its end: (start ns, wall s, processor s, output)."""
    start = time.monotonic_ns()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.monotonic_ns() - start) / 1e9
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit("%s ended with %d:\n%s" % (command[0], process.returncode, output.decode(errors="replace")[-2000:]))
    return start, wall, usage.ru_utime + usage.ru_stime, output


def first_frame_run(program, env, cwd):
    """One counted run of the program: (first frame ms, whole run ms, processor ms)."""
    start, wall, used, output = timed_run([program], env, cwd)
    found = FIRST_FRAME.search(output)
    if not found:
        raise SystemExit("%s logged no first frame" % program)
    return (int(found.group(1)) - start) / 1e6, wall * 1e3, used * 1e3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--anchor", default="vkcube --c 1")
    parser.add_argument("--size", type=parse_size, default=(1280, 800))
    parser.add_argument("--compare")
    args = parser.parse_args()
    programs = [os.path.abspath(args.program)]
    if args.compare:
        programs.append(os.path.abspath(args.compare))
    anchor = shlex.split(args.anchor)

    results = [([], [], []) for _ in programs]
    anchor_wall, anchor_cpu = [], []
    homes = [launcher_home(args.size) for _ in programs]
    for home in homes:
        home.__enter__()
    try:
        envs = [home.environment(TARVOLT_QUIT_AFTER_FRAMES="1") for home in homes]
        # The warm-up: settings written, caches filled.
        for program, env, home in zip(programs, envs, homes):
            timed_run([program], env, home.path)
        timed_run(anchor, envs[0], homes[0].path)
        load = os.getloadavg()[0]
        for run in range(args.runs):
            parts = []
            for program, env, home, figures in zip(programs, envs, homes, results):
                first, whole, cpu = first_frame_run(program, env, home.path)
                for values, value in zip(figures, (first, whole, cpu)):
                    values.append(value)
                parts.append("%s: first frame %.0f ms, whole run %.0f ms wall %.0f ms cpu"
                             % (os.path.basename(program), first, whole, cpu))
            _, wall, used, _ = timed_run(anchor, envs[0], homes[0].path)
            anchor_wall.append(wall * 1e3)
            anchor_cpu.append(used * 1e3)
            print("run %d: %s; %s %.0f ms wall %.0f ms cpu"
                  % (run + 1, "; ".join(parts), anchor[0], anchor_wall[-1], anchor_cpu[-1]), flush=True)
    finally:
        for home in homes:
            home.__exit__(None, None, None)

    median = statistics.median
    for program, (first, whole, cpu) in zip(programs, results):
        print("median %s: first frame %.0f ms (min %.0f, max %.0f), whole run %.0f ms wall %.0f ms cpu"
              % (os.path.basename(program), median(first), min(first), max(first), median(whole), median(cpu)))
    print("median %s: %.0f ms wall %.0f ms cpu (load average %.1f before, %.1f after)"
          % (anchor[0], median(anchor_wall), median(anchor_cpu), load, os.getloadavg()[0]))


if __name__ == "__main__":
    main()
