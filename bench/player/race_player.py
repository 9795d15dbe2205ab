#!/usr/bin/env python3
"""Races the player's whole process against a peer process in interleaved rounds.

    race_player.py [options] ROUNDS OURS PEER

OURS and PEER are command lines, split like a shell word list and run without a shell. One
untimed warm-up run of each comes first (files in the page cache, both commands checked to
work), then ROUNDS rounds; every round runs both, the first of them alternating from round to
round, so that a busy machine and the order slow both alike. Each run is measured in wall time
(the work is spread over threads on both sides: the wall time is what the user waits for) and in
peak resident memory (ru_maxrss from wait4).

Prints on standard output, for the times and, with --memory-what, for the memory,

    result: WHAT OURS PEER RATIO [MIN-MAX] load L

OURS and PEER being the medians (seconds; MiB for the memory), RATIO the median of the per-round
ratio ours / peer (below 1: ours faster or smaller) with its range, L the 1-minute load average.

Options:
  --what NAME          the time result's name (required)
  --max RATIO          target: the median time ratio at most RATIO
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


class Failed(Exception):
    pass


def run(command):
    """Runs command to its end: (wall seconds, peak resident MiB, standard output)."""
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
    return wall, usage.ru_maxrss / 1024.0, out.decode(errors="replace")


def check_frames(out, frames):
    last = out.strip().splitlines()[-1] if out.strip() else ""
    parts = last.split()
    if len(parts) != 4 or parts[0] != "fps" or parts[2] != "frames" or parts[3] != str(frames):
        raise Failed(f"expected a last line 'fps <x> frames {frames}', got '{last}'")


def result(what, ours, peer, limit):
    """Prints the result line; False when the median ratio is above limit."""
    ratios = [o / p for o, p in zip(ours, peer)]
    median = statistics.median(ratios)
    print(f"result: {what} {statistics.median(ours):.4f} {statistics.median(peer):.4f} "
          f"{median:.2f} [{min(ratios):.2f}-{max(ratios):.2f}] load {os.getloadavg()[0]:.2f}")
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
    parser.add_argument("peer")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("ROUNDS must be at least 1")
    commands = {"ours": shlex.split(args.ours), "peer": shlex.split(args.peer)}
    wall = {"ours": [], "peer": []}
    memory = {"ours": [], "peer": []}
    try:
        for name in ("ours", "peer"):
            _, _, out = run(commands[name])
            if name == "ours" and args.frames is not None:
                check_frames(out, args.frames)
        for r in range(args.rounds):
            order = ("ours", "peer") if r % 2 == 0 else ("peer", "ours")
            for name in order:
                seconds, mib, out = run(commands[name])
                if name == "ours" and args.frames is not None:
                    check_frames(out, args.frames)
                wall[name].append(seconds)
                memory[name].append(mib)
            print(f"  round {r + 1}: ours {wall['ours'][-1]:.3f} s {memory['ours'][-1]:.0f} MiB, "
                  f"peer {wall['peer'][-1]:.3f} s {memory['peer'][-1]:.0f} MiB", file=sys.stderr)
    except Failed as e:
        print(f"race_player.py: {e}", file=sys.stderr)
        return 1
    met = result(args.what, wall["ours"], wall["peer"], args.max)
    if args.memory_what:
        met = result(args.memory_what, memory["ours"], memory["peer"], args.memory_max) and met
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
