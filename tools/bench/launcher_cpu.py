#!/usr/bin/env python3
"""Share of the machine's cores the running launcher takes, from the kernel's
accounting of the process (all its threads), over a stretch of wall time.

    scripts/dev scripts/with-display python3 tools/bench/launcher_cpu.py PROGRAM [options]

Options:
  --seconds S        the measured stretch (default 10)
  --settle S         time after the window appears before measuring (default 3)
  --runs N           measured runs, each a fresh start (default 3)
  --activity KIND    what happens during the stretch:
                       idle   nothing (the default)
                       pointer  the pointer sweeps across the window without a pause,
                                so every frame differs from the last (the cost of a
                                launcher that redraws at the display's rate, as a
                                moving progress bar makes it)
  --size WxH         the window size written into the fresh settings (default 1280x800)

Each run starts the program with fresh settings in a temporary home, waits for
its window, settles, then reads the process's user and system time before and
after the stretch. Prints one line per run and the median, with the load average.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

from launcher_run import launcher_home, parse_size

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_for_window(process, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise SystemExit("the program ended before its window opened")
        found = subprocess.run(["xdotool", "search", "--pid", str(process.pid), "--name", "^Tarvolt"],
                               capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.1)
    raise SystemExit("the window did not open")


def sweep_pointer(window, width, height, stop):
    x = 0
    step = 7
    while not stop.is_set():
        subprocess.run(["xdotool", "mousemove", "--window", window, str(40 + x), str(height // 2)],
                       capture_output=True)
        x = (x + step) % max(1, width - 80)
        time.sleep(0.01)


def one_run(program, args, seconds, settle):
    with launcher_home(args.size) as home:
        width, height = args.size
        process = subprocess.Popen([program], cwd=home.path, env=home.environment(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            window = wait_for_window(process)
            time.sleep(settle)
            stop = threading.Event()
            mover = None
            if args.activity == "pointer":
                mover = threading.Thread(target=sweep_pointer, args=(window, width, height, stop))
                mover.start()
                time.sleep(0.5)
            cpu0, wall0 = cpu_seconds(process.pid), time.monotonic()
            time.sleep(seconds)
            cpu1, wall1 = cpu_seconds(process.pid), time.monotonic()
            stop.set()
            if mover:
                mover.join()
            return (cpu1 - cpu0) / (wall1 - wall0)
        finally:
            process.send_signal(signal.SIGINT)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--activity", choices=("idle", "pointer"), default="idle")
    parser.add_argument("--size", type=parse_size, default=(1280, 800))
    args = parser.parse_args()
    cores = []
    for run in range(args.runs):
        load = os.getloadavg()[0]
        value = one_run(os.path.abspath(args.program), args, args.seconds, args.settle)
        cores.append(value)
        print("run %d: %.3f cores over %.0f s (%s; load average %.1f)" % (run + 1, value, args.seconds,
                                                                         args.activity, load))
        sys.stdout.flush()
    print("median: %.3f cores (load average now %.1f)" % (statistics.median(cores), os.getloadavg()[0]))


if __name__ == "__main__":
    main()
