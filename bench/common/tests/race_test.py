#!/usr/bin/env python3
"""Tests of race.py, the racing helper every benchmark prints its result line with: the line's
fields (median of the per-round ratio ours/peer, and beside it the ratio of the medians), targets
and exit status, names, and --net taking each side's set-up away.

    race_test.py

The raced commands burn CPU in shell loops of known lengths, compared on CPU time, or sleep for
known lengths, compared on wall time, so the expected ratios stand well clear of a busy machine's
noise.
"""
import os
import re
import subprocess
import sys
import unittest

RACE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "race.py")
LINE = re.compile(r"^result: (\S+) ([\d.]+) ([\d.]+) ([\d.]+) \[([\d.]+)-([\d.]+)\] "
                  r"medians ([\d.]+) load [\d.]+$")


def race(*args, stdin=None):
    result = subprocess.run([sys.executable, RACE, *args], input=stdin, capture_output=True,
                            text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def results(stdout):
    """{what: (ours, peer, ratio, min, max, ratio of the medians)} from the result lines."""
    found = {}
    for line in stdout.splitlines():
        match = LINE.match(line)
        if match:
            found[match.group(1)] = tuple(float(v) for v in match.groups()[1:])
    return found


def burn(loops):
    """A command that spends CPU time in proportion to loops (about a microsecond each), with
    next to no start-up of its own."""
    return f"sh -c 'i=0; while [ $i -lt {loops} ]; do i=$((i + 1)); done'"


class TimesTest(unittest.TestCase):
    # Per-round ratios 0.5, 1.5, 0.5, 2, 0.5: their median is 0.5, while the medians of the two
    # sides are equal (2 and 2), so the ratio of the medians says 1.
    PAIRS = "1 2\n3 2\n2 4\n2 1\n5 10\n"

    def test_line_holds_the_median_of_the_per_round_ratio_its_range_and_the_medians_ratio(self):
        code, out, _ = race("--times", "pairs", stdin=self.PAIRS)
        self.assertEqual(code, 0, out)
        self.assertEqual(results(out), {"pairs": (2.0, 2.0, 0.5, 0.5, 2.0, 1.0)})

    def test_exit_status_follows_the_target(self):
        for limit, expected in (("0.5", 0), ("0.4", 1)):
            with self.subTest(limit=limit):
                code, _, _ = race("--times", "pairs", "--max", limit, stdin=self.PAIRS)
                self.assertEqual(code, expected)

    def test_bad_input_is_a_usage_error(self):
        for stdin in ("", "1\n", "a b\n"):
            with self.subTest(stdin=stdin):
                code, _, err = race("--times", "pairs", stdin=stdin)
                self.assertEqual(code, 2)
                self.assertIn("race.py:", err)


class RaceTest(unittest.TestCase):
    def test_faster_contender_meets_target_and_slower_misses_it(self):
        code, out, _ = race("--what", "burn", "5", "peer", f"ours-fast={burn(10000)}",
                            f"ours-slow={burn(200000)}", f"peer={burn(40000)}")
        self.assertEqual(code, 1, out)  # the slow one misses
        found = results(out)
        self.assertEqual(set(found), {"burn-fast", "burn-slow"})
        self.assertLess(found["burn-fast"][2], 0.8)
        self.assertGreater(found["burn-slow"][2], 1.5)
        self.assertIn("burn-slow: median ratio", out)
        self.assertRegex(out, r"burn-slow: .*MISSED")

    def test_net_takes_set_up_away_on_both_sides(self):
        # Each side's long run is its short run plus 0.4 s of work, so the work alone compares as
        # 1, while whole processes say 2 (1.2 s against 0.6 s), ours' set-up taken away alone
        # 0.67 and the peer's alone 3. Sleeps compared on wall time: their length holds on a
        # busy machine, where a shell loop's CPU time wanders by half from one run to the next
        # on shared cores, and the processes' start-up goes with the short runs.
        code, out, err = race(
            "--what", "net", "--measure", "wall", "--max", "ours:none", "9", "peer",
            "ours=sleep 1.2", "--net", "ours=sleep 0.8",
            "peer=sleep 0.6", "--net", "peer=sleep 0.2")
        self.assertEqual(code, 0, out + err)
        ratio = results(out)["net"][2]
        self.assertGreater(ratio, 0.8, out)
        self.assertLess(ratio, 1.25, out)

    def test_errors_stop_the_race(self):
        cases = (
            # a failing command, named
            (["5", "peer", "ours=false", "peer=true"], 1, "ours failed"),
            # too few rounds for a median and range
            (["3", "peer", "ours=true", "peer=true"], 2, "at least 5 rounds"),
            # --net for one side only would count set-up on the other
            (["--net", "ours=true", "5", "peer", "ours=true", "peer=true"], 2, "every command"),
            # a long run no longer than its short one has nothing left to compare
            (["--net", "ours=true", "--net", f"peer={burn(50000)}", "5", "peer", "ours=true",
              "peer=true"], 1, "lengthen"),
        )
        for args, expected, message in cases:
            with self.subTest(message=message):
                code, _, err = race(*args)
                self.assertEqual(code, expected, err)
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
