#!/usr/bin/env python3
"""Picture against sound, from the "av <pts_ms> <audio_ms>" lines of vek-play --av-log: the
judgement the vek-play test scripts share.

Each line is written as a picture is uploaded: pts_ms is the picture's time, audio_ms the file's
time of the sound the output plays at that moment (-1 before any sound went out). The player's
clock follows the output's play position, so a picture is uploaded while its sound plays. On a
loaded machine the position keeps to the wall clock (through SDL's disk driver it never ran more
than one 5 ms callback ahead of it between two frames), but the picture side falls behind:
llvmpipe's drawing needs far more processor time than the sound, and the decoder's threads wait
as well. When the picture side runs again, its first upload can be a picture whose time passed
while it waited (on a loaded machine up to 400 ms behind its sound, 90 ms in the median, with
the next upload a few milliseconds later back on time). Such a picture says how long the drawing
did not run, not how the player matches picture to sound; on a busy machine it is every other
picture, and a plain median of picture minus sound moved with the load (-28 to -249 ms on one
clip, while at every upload past the sound's first the clock stood within 5 ms of its sound).

So the frames drawn after the picture side stalled are left out: a frame whose sound moved on by
more than STALL_MS since the frame before (a frame and a half at 25 fps), or moved back (a seek),
and the frames after it until one is back within late_ms of its sound. The first frame drawn with
sound in a stretch (after the start or a seek) follows no sound: it is left out the same way,
since it may have waited as long before the sound started. A player that keeps its pictures off
their sound is still seen: pictures ahead of it are judged where they stand, and pictures behind
it do not come back while the uploads keep pace with the sound, where a loaded machine's pictures
catch up within a frame or two.

As a module: stretches(), classify() and leave_out_stalls(). As a program:
    av_judge.py LOG NAME --bound MS [--min-span-ms MS] [--from-ms MS] [--first-from MS]
prints "ok" or "FAIL" lines, as check.sh does, and exits 1 when a check fails. Frames are those
shown with sound, of pictures from --from-ms on; late_ms is the bound, or a frame (FRAME_MS)
when the bound is wider (a picture a frame behind its sound is one whose time has passed).
  - Their pictures span at least --min-span-ms of the timeline. (Counted, they fell short on a
    loaded machine, which draws fewer of them: 35 of the 87 in a stretch of 3.5 s.)
  - Some of them are judged, and of the frames drawn at the pace of the sound no more than
    BEHIND_AT_PACE are left out, still behind it by more than late_ms.
  - The median of picture minus sound over the frames judged, while the sound goes on (a frame
    drawn once the sound stood at its last reading has none to match), lies within --bound
    either way.
  - With --first-from, the first picture judged with sound is at that time or later.
"""
import argparse
import sys

# The sound moved on by more than this since the frame before: the picture side did not run.
STALL_MS = 60
# One frame of the test clips (25 fps).
FRAME_MS = 40
# The share of the frames drawn at the pace of the sound that may stand behind it after a stall,
# not yet back within late_ms. Seen: at most 59 % on two cores shared with four busy loops (a
# bound of 20 ms, most of them the right picture uploaded late in its 40 ms), a few per cent on
# this machine's ordinary load; 95 to 100 % for pictures kept 30 ms or more behind their sound.
BEHIND_AT_PACE = 0.75


def stretches(lines):
    """The frames shown with sound, (pts_ms, audio_ms) in the order shown, one list per stretch
    of the log: to the first "seek" line, between two of them, and after the last."""
    out = [[]]
    for line in lines:
        if line.startswith('seek '):
            out.append([])
        elif line.startswith('av '):
            p, q = map(int, line.split()[1:3])
            if q >= 0:
                out[-1].append((p, q))
    return out


def classify(frames, late_ms, stall_ms=STALL_MS):
    """The frames of one stretch as (pts_ms, audio_ms, at_pace, kept): at_pace when the sound
    moved on by no more than stall_ms since the frame before, kept when the frame is judged, not
    left out after a stall (see above)."""
    out = []
    previous, catching_up = None, True
    for p, q in frames:
        step = None if previous is None else q - previous
        previous = q
        at_pace = step is not None and 0 <= step <= stall_ms
        if not at_pace:
            catching_up = True
        elif q - p <= late_ms:
            catching_up = False
        out.append((p, q, at_pace, not catching_up))
    return out


def leave_out_stalls(frames, late_ms, stall_ms=STALL_MS):
    """The frames of one stretch that are judged, and how many were left out after a stall."""
    marked = classify(frames, late_ms, stall_ms)
    kept = [(p, q) for p, q, at_pace, judged in marked if judged]
    return kept, len(marked) - len(kept)


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('log')
    parser.add_argument('name')
    parser.add_argument('--bound', type=int, required=True)
    parser.add_argument('--min-span-ms', type=int, default=0)
    parser.add_argument('--from-ms', type=int, default=None)
    parser.add_argument('--first-from', type=int, default=None)
    args = parser.parse_args()
    name = args.name
    late_ms = min(args.bound, FRAME_MS)
    with open(args.log) as log:
        lines = log.read().splitlines()

    shown, judged = [], []
    at_pace = behind_at_pace = 0
    for frames in stretches(lines):
        last = max((q for p, q in frames), default=-1)
        for p, q, paced, kept in classify(frames, late_ms):
            if args.from_ms is not None and p < args.from_ms:
                continue
            shown.append((p, q))
            at_pace += paced
            behind_at_pace += paced and not kept
            # A frame drawn once the sound stood at its last reading has no sound to match.
            if kept and q < last:
                judged.append((p, q))
    everything = median([p - q for p, q in shown]) if shown else 'none'
    first_shown = shown[0][0] if shown else 'none'
    fail = False
    span = shown[-1][0] - shown[0][0] if shown else -1
    if span < args.min_span_ms:
        print('FAIL %s: the pictures shown with sound span %d ms (at least %d)' %
              (name, span, args.min_span_ms))
        fail = True
    if not judged:
        print('FAIL %s: none of %d pictures shown with sound came back within %d ms of it after '
              'a stall (picture minus sound over all of them: median %s ms; the first at %s ms)' %
              (name, len(shown), late_ms, everything, first_shown))
        return 1
    # After a stall the picture side catches up within a frame or two; pictures that stay behind
    # while the uploads keep pace with the sound are the player's doing.
    if behind_at_pace > BEHIND_AT_PACE * at_pace:
        print('FAIL %s: %d of %d pictures drawn at the pace of the sound stood more than %d ms '
              'behind it (picture minus sound over all frames shown with sound: median %s ms)' %
              (name, behind_at_pace, at_pace, late_ms, everything))
        fail = True
    gap = median([p - q for p, q in judged])
    text = 'picture minus sound, median %d ms over %d frames (%d of %d left out)' % (
        gap, len(judged), len(shown) - len(judged), len(shown))
    if abs(gap) > args.bound:
        print('FAIL %s: %s; bound %d ms' % (name, text, args.bound))
        fail = True
    else:
        print('ok   %s: %s' % (name, text))
    if args.first_from is not None:
        first = judged[0][0]
        if first < args.first_from:
            print('FAIL %s: sound under the picture at %d ms, before %d ms' %
                  (name, first, args.first_from))
            fail = True
        else:
            print('ok   %s: silent until the picture at %d ms' % (name, first))
    return 1 if fail else 0


if __name__ == '__main__':
    sys.exit(main())
