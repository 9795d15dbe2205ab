#!/usr/bin/env python3
"""Races the player's whole process against peer processes in interleaved rounds.

    race_player.py [options] ROUNDS OURS NAME=PEER [NAME=PEER ...]

OURS and each PEER are command lines, split like a shell word list and run without a shell. One
untimed warm-up run of each comes first (files in the page cache, every command checked to
work), then ROUNDS rounds (at least 11); every round runs every command once, starting one
further along each round, so that a busy machine and the order slow all alike. Each run is
measured in wall time (the work is spread over threads on all sides: the wall time is what the
user waits for), in CPU time (user + system, printed for the record: on a shared machine it
leaves out waiting for a core) and in peak resident memory (ru_maxrss from wait4).

Prints on standard output, for the times and, with --memory-what, for the memory, against each
peer,

    result: WHAT OURS PEER RATIO [MIN-MAX] medians M load L

WHAT being the name given, followed by "-NAME" when there are several peers; OURS and PEER the
medians (seconds; MiB for the memory), RATIO the median of the per-round ratio ours / peer (below
1: ours faster or smaller) with its range, M the ratio of the two medians, L the 1-minute load
average.

Options:
  --what NAME          the time result's name (required)
  --max RATIO          target: the median time ratio at most RATIO, against every peer
  --memory-what NAME   also print the peak-memory result under NAME
  --memory-max RATIO   target for the memory ratio
  --frames N           OURS must end with "fps <x> frames N" (every picture uploaded)

Exit status 1 when a command fails, a target is missed or the frame count differs, 2 on a usage
error.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

MIN_ROUNDS = 11


class Failed(Exception):
    pass


def run(command):
    """Runs command to its end: (wall seconds, cpu seconds, peak resident MiB, standard output)."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=err)
        out = child.stdout.read()
        child.stdout.close()
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            err.seek(0)
            raise Failed(f"{command[0]} failed ({status}): {err.read().decode(errors='replace')}")
    cpu = usage.ru_utime + usage.ru_stime
    return wall, cpu, usage.ru_maxrss / 1024.0, out.decode(errors="replace")


def check_frames(out, frames):
    last = out.strip().splitlines()[-1] if out.strip() else ""
    parts = last.split()
    if len(parts) != 4 or parts[0] != "fps" or parts[2] != "frames" or parts[3] != str(frames):
        raise Failed(f"expected a last line 'fps <x> frames {frames}', got '{last}'")


def result(what, ours, peer, limit):
    """Prints the result line; False when the median ratio is above limit."""
    ratios = [o / p for o, p in zip(ours, peer)]
    median = statistics.median(ratios)
    ours_median, peer_median = statistics.median(ours), statistics.median(peer)
    print(f"result: {what} {ours_median:.4f} {peer_median:.4f} {median:.2f} "
          f"[{min(ratios):.2f}-{max(ratios):.2f}] medians {ours_median / peer_median:.2f} "
          f"load {os.getloadavg()[0]:.2f}")
    sys.stdout.flush()
    if limit is not None and median > limit:
        print(f"  {what}: target missed, median ratio {median:.2f} above {limit:g}",
              file=sys.stderr)
        return False
    return True


def main():
    parser = argparse.ArgumentParser(add_help=True, usage=__doc__)
    parser.add_argument("--what", required=True)
    parser.add_argument("--max", type=float)
    parser.add_argument("--memory-what")
    parser.add_argument("--memory-max", type=float)
    parser.add_argument("--frames", type=int)
    parser.add_argument("rounds", type=int)
    parser.add_argument("ours")
    parser.add_argument("peers", nargs="+", metavar="NAME=PEER")
    args = parser.parse_args()
    if args.rounds < MIN_ROUNDS:
        parser.error(f"at least {MIN_ROUNDS} rounds: fewer let one slow round decide")
    commands = {"ours": shlex.split(args.ours)}
    for spec in args.peers:
        name, _, command = spec.partition("=")
        if not name or not command or name in commands:
            parser.error(f"want NAME=PEER with a new NAME, not {spec}")
        commands[name] = shlex.split(command)
    names = list(commands)
    peers = names[1:]
    wall = {n: [] for n in names}
    cpu = {n: [] for n in names}
    memory = {n: [] for n in names}
    try:
        for name in names:
            _, _, _, out = run(commands[name])
            if name == "ours" and args.frames is not None:
                check_frames(out, args.frames)
        for r in range(args.rounds):
            for i in range(len(names)):
                name = names[(r + i) % len(names)]
                seconds, cpu_seconds, mib, out = run(commands[name])
                if name == "ours" and args.frames is not None:
                    check_frames(out, args.frames)
                wall[name].append(seconds)
                cpu[name].append(cpu_seconds)
                memory[name].append(mib)
            print(f"  round {r + 1}: " + ", ".join(
                f"{n} {wall[n][-1]:.3f} s (cpu {cpu[n][-1]:.2f} s) {memory[n][-1]:.0f} MiB"
                for n in names), file=sys.stderr)
    except Failed as e:
        print(f"race_player.py: {e}", file=sys.stderr)
        return 1
    print("  cpu medians: " + ", ".join(f"{n} {statistics.median(cpu[n]):.2f} s" for n in names),
          file=sys.stderr)
    met = True
    for peer in peers:
        suffix = f"-{peer}" if len(peers) > 1 else ""
        met = result(args.what + suffix, wall["ours"], wall[peer], args.max) and met
        if args.memory_what:
            met = result(args.memory_what + suffix, memory["ours"], memory[peer],
                         args.memory_max) and met
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
