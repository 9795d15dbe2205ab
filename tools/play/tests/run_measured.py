#!/usr/bin/env python3
"""Runs a command (vek-play) and prints what it cost, on one line: its peak resident memory in
MiB, the memory it said it still held as it ended (vek-play --memory's "memory <MiB>" line; -1
without one) and its CPU time in milliseconds. Its output goes to --out. The address space is
capped at 4 GiB so that a runaway ends here rather than taking the machine's memory (the software
OpenGL of a test machine reserves about 2 GiB of address space on its own); with --timeout, a
run that has not ended by then is killed and says so in its output.

With --user-time the CPU time is the user time alone: the program's own code, without the
system's reading and page faults, which vary the most on a loaded machine.

  run_measured.py --out FILE [--timeout S] [--user-time] -- COMMAND...
"""
import argparse
import resource
import subprocess
import sys

ADDRESS_SPACE_CAP = 4 << 30


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_CAP, ADDRESS_SPACE_CAP))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    parser.add_argument('--timeout', type=float, default=None)
    parser.add_argument('--user-time', action='store_true')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    with open(args.out, 'wb') as out:
        try:
            subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, preexec_fn=limit,
                           timeout=args.timeout)
        except subprocess.TimeoutExpired:
            out.write(b'vek-play killed after %d s\n' % args.timeout)
    held = -1
    with open(args.out, 'rb') as out:
        for line in out:
            fields = line.split()
            if len(fields) == 2 and fields[0] == b'memory':
                held = int(fields[1])
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = use.ru_utime if args.user_time else use.ru_utime + use.ru_stime
    print(use.ru_maxrss // 1024, held, round(cpu * 1000))


if __name__ == '__main__':
    sys.exit(main())
