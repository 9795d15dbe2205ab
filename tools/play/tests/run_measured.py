#!/usr/bin/env python3
"""Runs a command (vek-play) and prints what it cost: its peak resident memory in MiB, the memory
it held as it printed its first "frame" line at or after --near-end-ms (MiB, -1 when none came),
and its CPU time in milliseconds, on one line. Its output goes to --out. The address space is
capped at 4 GiB so that a runaway ends here rather than taking the machine's memory (the software
OpenGL of a test machine reserves about 2 GiB of address space on its own); with --timeout, a
run that has not ended by then is killed and says so in its output.

  run_measured.py --out FILE [--near-end-ms MS] [--timeout S] -- COMMAND...
"""
import argparse
import resource
import subprocess
import sys
import threading

ADDRESS_SPACE_CAP = 4 << 30


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_CAP, ADDRESS_SPACE_CAP))


def resident_mib(pid):
    with open('/proc/%d/status' % pid) as status:
        rss = [line for line in status if line.startswith('VmRSS:')]
    return int(rss[0].split()[1]) // 1024 if rss else -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    parser.add_argument('--near-end-ms', type=int, default=None)
    parser.add_argument('--timeout', type=float, default=None)
    parser.add_argument('command', nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    held = -1
    with open(args.out, 'wb') as out:
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 preexec_fn=limit)
        timer = None
        if args.timeout is not None:
            timer = threading.Timer(args.timeout, child.kill)
            timer.start()
        for line in child.stdout:
            out.write(line)
            fields = line.split()
            # vek-play flushes every line: the child is still showing this picture.
            if (held < 0 and args.near_end_ms is not None and len(fields) > 1 and
                    fields[0] == b'frame' and int(fields[1]) >= args.near_end_ms):
                held = resident_mib(child.pid)
        child.wait()
        if timer is not None:
            timer.cancel()
            if child.returncode == -9:
                out.write(b'vek-play killed after %d s\n' % args.timeout)
    use = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(use.ru_maxrss // 1024, held, round((use.ru_utime + use.ru_stime) * 1000))


if __name__ == '__main__':
    sys.exit(main())
