"""Times commands in interleaved rounds: every round runs each command once,
in turn, so that a change in the shared machine's load falls on all of them
alike. The order turns by one command each round, so that each command runs
as often after each other one: a run right after a program that has just
given back tens of megabytes may pay for the kernel's work on them, and a
fixed order would charge that to whichever command always comes after it.
Records each run's wall, user and system time, and its peak resident memory
in KiB.

Usage: interleave.py OUT.json ROUNDS WARMUP NAME=COMMAND...

COMMAND is split like a shell word list; a word holding "*" is expanded as a
glob (sorted, as the C locale would), and a final "> PATH" sends standard
output there. No shell is started, so none is timed.
"""
import glob
import json
import os
import shlex
import subprocess
import sys
import time


def parse(command):
    out = os.devnull
    if " > " in command:
        command, out = command.rsplit(" > ", 1)
    words = []
    for word in shlex.split(command):
        words += sorted(glob.glob(word)) if "*" in word else [word]
    return words, out.strip()


def run(words, out):
    with open(out, "wb") as sink:
        start = time.perf_counter()
        proc = subprocess.Popen(words, stdout=sink)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(words)[:200]}")
    return wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss


def main():
    out_json, rounds, warmup = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    commands = [arg.split("=", 1) for arg in sys.argv[4:]]
    parsed = [(name, *parse(cmd)) for name, cmd in commands]
    results = {name: {"command": name, "times": [], "user": [], "system": [], "rss": []}
               for name, _, _ in parsed}
    for r in range(warmup + rounds):
        turn = r % len(parsed)
        for name, words, out in parsed[turn:] + parsed[:turn]:
            wall, user, system, rss = run(words, out)
            if r >= warmup:
                results[name]["times"].append(wall)
                results[name]["user"].append(user)
                results[name]["system"].append(system)
                results[name]["rss"].append(rss)
    with open(out_json, "w") as f:
        json.dump({"results": list(results.values())}, f)


main()
