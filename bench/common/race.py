#!/usr/bin/env python3
"""Races whole processes against a peer in interleaved rounds and prints one result line each.

    race.py [options] ROUNDS PEER NAME=COMMAND [NAME=COMMAND ...]   (options may come anywhere)
    race.py --times WHAT [--measure cpu|wall] [--max RATIO] < PAIRS

Each COMMAND is split like a shell word list and run without a shell, its standard output going
to /dev/null. One untimed warm-up run of every command comes first (the same for every side:
files in the page cache, the command checked to work), then ROUNDS timed rounds; every round runs
each command once, starting one further along each round, so a busy machine and the order slow
all sides alike. PEER names the command the others are compared with.

For each other command the script prints, on standard output,

    result: WHAT OURS PEER RATIO [MIN-MAX] medians M load L

OURS and PEER are the median times in seconds, RATIO the median of the per-round ratio
ours / peer (below 1: ours faster) with its lowest and highest value, M the ratio of the two
medians OURS / PEER (the two agree when the rounds are steady; apart, they say the machine's
load wandered), L the 1-minute load average at the end. Details (both measures, real-time
factors) go to the lines above it.

Options:
  --what NAME        the result's name; with several contenders each result is NAME-CONTENDER,
                     less a leading "ours-" (default: the contender's name)
  --measure cpu|wall what is compared: cpu (user + system time of the process, default) for
                     single-threaded work, where it leaves out waiting for a core on a shared
                     machine; wall where threads are the point
  --seconds S        length of the media every command processes, for real-time factors
  --max NAME:RATIO   target for NAME: the median ratio NAME / PEER must be at most RATIO
                     (default 1 for every contender); RATIO "none" reports without a target
  --versus A:B:RATIO also compare contender A with command B from the same rounds (result
                     WHAT-A-vs-B, each less a leading "ours-"), the median ratio A / B at most
                     RATIO

  --net NAME=COMMAND the same work as NAME's command on a short input: in every round its time is
                     taken from NAME's, so that set-up (loading libraries and tables, planning)
                     counts on no side and the result is the processing alone. Given for one
                     command, it must be given for all; --seconds is then the difference in
                     length between the two inputs

--times reads per-round pairs "OURS PEER" (seconds, one round a line) from standard input, for
work timed inside one process, and prints the same result line for them; --max then takes the
bare RATIO (default 1).

Exit status 1 when a command fails or a target is missed, 2 on a usage error.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def result_line(what, ours, peer):
    """The common result line for per-round times ours[i] and peer[i] (seconds); returns the line
    and the median ratio ours / peer."""
    ratios = [o / p if p > 0 else float("inf") for o, p in zip(ours, peer)]
    median = statistics.median(ratios)
    ours_median, peer_median = statistics.median(ours), statistics.median(peer)
    of_medians = ours_median / peer_median if peer_median > 0 else float("inf")
    load = os.getloadavg()[0]
    line = (f"result: {what} {ours_median:.4f} {peer_median:.4f} {median:.2f} "
            f"[{min(ratios):.2f}-{max(ratios):.2f}] medians {of_medians:.2f} load {load:.2f}")
    return line, median


def judge(what, ours, peer, limit):
    """Prints the result line and whether it meets limit (None: no target); False when missed."""
    line, median = result_line(what, ours, peer)
    print(line, flush=True)
    if limit is None:
        return True
    met = median <= limit
    print(f"  {what}: median ratio {median:.2f}, target at most {limit:g}: "
          f"{'met' if met else 'MISSED'}", flush=True)
    return met


def parse_limit(text):
    return None if text == "none" else float(text)


def run_once(command):
    """Runs command to the end; returns (wall seconds, cpu seconds, error text or None)."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.stderr.close()
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return wall, 0.0, f"exit status {status}: {err.decode(errors='replace').strip()}"
    return wall, usage.ru_utime + usage.ru_stime, None


def usage_error(message):
    print(f"race.py: {message}", file=sys.stderr)
    return 2


def from_times(what, measure_limit):
    ours, peer = [], []
    for number, text in enumerate(sys.stdin, 1):
        fields = text.split()
        if not fields:
            continue
        try:
            o, p = float(fields[0]), float(fields[1])
        except (ValueError, IndexError):
            return usage_error(f"line {number} of the times is not 'OURS PEER': {text.strip()}")
        ours.append(o)
        peer.append(p)
    if not ours:
        return usage_error("no times on standard input")
    return 0 if judge(what, ours, peer, measure_limit) else 1


def main(argv):
    args = argv[1:]
    what, measure, seconds, times_what = None, "cpu", None, None
    limits, versus, bare_limit, nets = {}, [], 1.0, {}
    positional = []
    while args:
        if not args[0].startswith("--"):
            positional.append(args.pop(0))
            continue
        option = args.pop(0)
        if not args:
            return usage_error(f"{option} wants a value")
        value = args.pop(0)
        try:
            if option == "--what":
                what = value
            elif option == "--times":
                times_what = value
            elif option == "--measure":
                if value not in ("cpu", "wall"):
                    return usage_error("--measure is cpu or wall")
                measure = value
            elif option == "--seconds":
                seconds = float(value)
            elif option == "--max":
                if ":" in value:
                    name, limit = value.rsplit(":", 1)
                    limits[name] = parse_limit(limit)
                else:
                    bare_limit = parse_limit(value)
            elif option == "--net":
                name, _, command = value.partition("=")
                if not name or not command:
                    return usage_error(f"--net wants NAME=COMMAND, not {value}")
                nets[name] = shlex.split(command)
            elif option == "--versus":
                a, b, limit = value.split(":")
                versus.append((a, b, parse_limit(limit)))
            else:
                return usage_error(f"unknown option {option}")
        except ValueError:
            return usage_error(f"bad value for {option}: {value}")
    if times_what is not None:
        return from_times(times_what, bare_limit)
    args = positional
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        rounds = int(args[0])
    except ValueError:
        return usage_error(f"ROUNDS is a number, not {args[0]}")
    if rounds < 5:
        return usage_error("at least 5 rounds, or the median and range say little")
    peer = args[1]
    commands = []
    for spec in args[2:]:
        name, _, command = spec.partition("=")
        if not name or not command:
            return usage_error(f"want NAME=COMMAND, not {spec}")
        commands.append((name, shlex.split(command)))
    names = [n for n, _ in commands]
    asked = [peer] + list(limits) + list(nets) + [n for a, b, _ in versus for n in (a, b)]
    for name in asked:
        if name not in names:
            return usage_error(f"no command named {name}")
    if nets and set(nets) != set(names):
        return usage_error("--net for one command needs --net for every command")
    # Each timed run: (name, command, sign); a short run's time is taken from its command's.
    runs = [(n, c, 1) for n, c in commands] + [(n, nets[n], -1) for n, _ in commands if n in nets]

    for name, command, _ in runs:
        _, _, error = run_once(command)
        if error:
            print(f"race.py: {name} failed: {error}", file=sys.stderr)
            return 1
    wall = {n: [] for n in names}
    cpu = {n: [] for n in names}
    for r in range(rounds):
        for n in names:
            wall[n].append(0.0)
            cpu[n].append(0.0)
        for i in range(len(runs)):
            name, command, sign = runs[(r + i) % len(runs)]
            w, c, error = run_once(command)
            if error:
                print(f"race.py: {name} failed: {error}", file=sys.stderr)
                return 1
            wall[name][-1] += sign * w
            cpu[name][-1] += sign * c

    for name in names:
        for r, t in enumerate(wall[name] if measure == "wall" else cpu[name]):
            if t <= 0:
                print(f"race.py: {name} took no longer on the long input than on the short one "
                      f"in round {r + 1}: lengthen the long input", file=sys.stderr)
                return 1
    media = f", {seconds:g} s of media" if seconds else ""
    net = ", less a short run of each (set-up counted on no side)" if nets else ""
    print(f"  {rounds} interleaved rounds after one warm-up, whole processes{net}{media}; "
          f"compared on {measure} time")
    for name in names:
        w, c = statistics.median(wall[name]), statistics.median(cpu[name])
        rate = (f"  (real-time factor {seconds / w:.1f} wall, {seconds / c:.1f} cpu)"
                if seconds else "")
        print(f"  {name:<18} wall {w:8.3f} s  cpu {c:8.3f} s{rate}")
    chosen = cpu if measure == "cpu" else wall
    contenders = [n for n in names if n != peer]

    def short(name):
        return name[len("ours-"):] if name.startswith("ours-") else name

    def title(name):
        if what is None:
            return name
        return what if len(contenders) == 1 else f"{what}-{short(name)}"

    status = 0
    for name in contenders:
        if not judge(title(name), chosen[name], chosen[peer], limits.get(name, 1.0)):
            status = 1
    for a, b, limit in versus:
        if not judge(f"{title(a)}-vs-{short(b)}", chosen[a], chosen[b], limit):
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
