#!/usr/bin/env python3
"""Times whole processes against a peer, in interleaved rounds.

    race.py [--faster NAME:THAN:FACTOR ...] SECONDS ROUNDS PEER NAME=COMMAND [NAME=COMMAND ...]

SECONDS is the length of the audio every command processes (for the real-time factors). Each
COMMAND is split like a shell word list but run without a shell. Every round runs each command
once, in the order given, so a busy machine slows all of them alike. Each run is measured as wall
time and as CPU time (user + system of the process): the commands are single-threaded, so on an
idle machine the two agree, and on a shared one the CPU time leaves out the waiting for a core
that makes wall times wander. PEER names the command the others are compared with: for each of
the others the report gives the median of the per-round ratio peer time / its time, with the
lowest and highest ratio, for both measures. Each --faster asks the same of two of the commands
from the same rounds: the median ratio THAN time / NAME time, which must reach FACTOR. Exit status
1 when a command fails, when a median CPU-time ratio against the peer is below 1 (ours slower than
the peer) or when one asked for by --faster is below its FACTOR.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def report(name, than, factor, wall, cpu):
    """Prints the median and range of the per-round ratio than / name for both measures; False
    when the CPU-time median is below factor."""
    met = True
    for label, times in (("cpu", cpu), ("wall", wall)):
        ratios = [t / o for t, o in zip(times[than], times[name])]
        median = statistics.median(ratios)
        need = f", needs {factor:g}" if label == "cpu" and factor != 1.0 else ""
        print(f"  {than} / {name}, {label}: median ratio {median:.2f} "
              f"(range {min(ratios):.2f} to {max(ratios):.2f}){need}")
        if label == "cpu" and median < factor:
            met = False
    return met


def main(argv):
    faster = []
    while len(argv) > 2 and argv[1] == "--faster":
        try:
            name, than, factor = argv[2].split(":")
            faster.append((name, than, float(factor)))
        except ValueError:
            print(f"race.py: --faster wants NAME:THAN:FACTOR, not {argv[2]}", file=sys.stderr)
            return 2
        argv = argv[:1] + argv[3:]
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    seconds, rounds, peer = float(argv[1]), int(argv[2]), argv[3]
    commands = []
    for spec in argv[4:]:
        name, _, command = spec.partition("=")
        commands.append((name, shlex.split(command)))
    names = [n for n, _ in commands]
    for name in [peer] + [n for pair in faster for n in pair[:2]]:
        if name not in names:
            print(f"race.py: no command named {name}", file=sys.stderr)
            return 2
    wall = {n: [] for n in names}
    cpu = {n: [] for n in names}
    for r in range(rounds):
        for name, command in commands:
            start = time.perf_counter()
            child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            err = child.stderr.read()
            _, status, usage = os.wait4(child.pid, 0)
            wall[name].append(time.perf_counter() - start)
            cpu[name].append(usage.ru_utime + usage.ru_stime)
            if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
                print(f"race.py: {name} failed ({status}): {err.decode()}", file=sys.stderr)
                return 1
    print(f"  {rounds} interleaved rounds, {seconds:.0f} s of audio, whole processes")
    for name in names:
        w, c = statistics.median(wall[name]), statistics.median(cpu[name])
        print(f"  {name:<14} wall {w:7.3f} s (real-time factor {seconds / w:6.1f})"
              f"  cpu {c:7.3f} s (real-time factor {seconds / c:6.1f})")
    result = 0
    for name in names:
        if name != peer and not report(name, peer, 1.0, wall, cpu):
            result = 1
    for name, than, factor in faster:
        if not report(name, than, factor, wall, cpu):
            result = 1
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv))
