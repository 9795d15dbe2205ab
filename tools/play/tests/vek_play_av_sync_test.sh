#!/usr/bin/env bash
# Sound against picture on a clip with a white flash and a 1 kHz beep at every whole second,
# over a low hum that never rests at zero, played in real time through SDL's disk driver with 20
# random seeks. Checks that the written sound has no gap or repeat: inside the stretch between
# two seeks the beeps stand 1000 ms of sound apart (give or take 2 ms for where a beep's first
# loud sample falls). What the device played while it waited for data (an audio thread starved
# on a busy machine; the silence after a seek) is exact zeros, which the hum tells apart from
# the clip's own sound: it is left out of the sound before the beeps are measured, and its
# total printed. Checks that the --av-log lines keep each picture with its sound (see the bounds
# below) and prints their |pts_ms - audio_ms| statistics, and that the sound never stands still
# under a moving picture.
# "quick" is the suite's version: 6 seeks, and picture against sound judged by the median (a
# systematic offset fails it: 12 ms) and the 90th percentile (40 ms, a frame: on a machine loaded
# several times over, seen at 23 to 28 ms whether or not the player changed, the drawing runs a
# frame late often, not now and then), and by a wider bound for every frame: none more than
# 60 ms from its sound. It leaves out the
# frames drawn after the picture side stalled (the sound moved on by more than one and a half
# frames since the frame before) until the picture has caught up, as av_judge.py says. The sound
# position keeps to the wall clock on a busy machine (between two frames it never ran more than a
# 5 ms callback ahead of it), so such a step means the drawing did not run, which says nothing of
# how the player matches picture to sound.
#   vek_play_av_sync_test.sh VEK_PLAY WORK_DIR [quick]
set -euo pipefail
play=$1
dir=$2
mode=${3:-full}
seeks=20
[[ $mode == quick ]] && seeks=6
mkdir -p "$dir"
clip=$dir/avsync10hum.mp4
if [[ ! -s $clip ]]; then
    # A key frame every 5 pictures so that seeks land close to their targets. The hum: 100 Hz
    # at -40 dBFS, which steps by about 4 a sample where it crosses zero.
    tone="if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)+0.01*sin(2*PI*100*t)"
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "color=black:size=160x96:rate=25,geq=lum='if(lt(mod(N,25),1),235,16)':cb=128:cr=128" \
        -f lavfi -i "aevalsrc='$tone|$tone':s=48000" \
        -t 10 -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=2:keyint=5 \
        -c:a aac "$clip.tmp.mp4"
    mv "$clip.tmp.mp4" "$clip"
fi
raw=$dir/avsync-$mode.s16
log=$dir/avsync-$mode.log
rm -f "$raw"
set +e
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$raw timeout -s KILL 120 "$play" "$clip" --av-log \
    --random-seeks $seeks --seed 4 --dwell-ms 2600 2800 > "$log"
rc=$?
set -e
if [[ $rc -ne 0 ]]; then
    echo "FAIL vek-play ended with $rc"
    exit 1
fi
python3 - "$raw" "$log" "$seeks" "$mode" "$(dirname "${BASH_SOURCE[0]}")" <<'PY'
import array, sys
sys.path.insert(0, sys.argv[5])
import av_judge
RATE = 48000
SEEKS, QUICK = int(sys.argv[3]), sys.argv[4] == 'quick'
pcm = array.array('h', open(sys.argv[1], 'rb').read())
log = open(sys.argv[2]).read().splitlines()
# Each seek line carries the disk file's size (4 bytes a frame) when the seek was asked.
marks = [int(l.split()[2]) // 4 for l in log if l.startswith('seek ')]
# The device's waits: runs of at least DEVICE_RUN frames of exact zeros on both sides (the hum
# holds one zero frame at most where it crosses). They go; the marks move with the sound.
DEVICE_RUN = 8
silent = [pcm[k] == 0 and pcm[k + 1] == 0 for k in range(0, len(pcm) - 1, 2)]
keep, waited, k = [], 0, 0
while k < len(silent):
    j = k
    while j < len(silent) and silent[j]:
        j += 1
    if j - k >= DEVICE_RUN:
        waited += j - k
    else:
        keep.extend(range(k, j))
    if j < len(silent):
        keep.append(j)
    k = j + 1
kept_before = [0] * (len(silent) + 1)
for i in keep:
    kept_before[i + 1] = 1
for i in range(len(silent)):
    kept_before[i + 1] += kept_before[i]
marks = [kept_before[min(m, len(silent))] for m in marks]
left = [pcm[2 * i] for i in keep]
print('device silence left out: %.1f ms' % (waited * 1000.0 / RATE))
fail = 0
if len(marks) != SEEKS:
    print('FAIL', len(marks), 'seeks instead of', SEEKS); fail = 1
if any(l.startswith('error ') or l.startswith('state 6') for l in log):
    print('FAIL errors or a stop reported'); fail = 1
# The written sound in loud runs: a run ends at 5 ms of quiet (a beep's zero crossings are far
# shorter). A beep starts where a run follows at least 50 ms of quiet (the beeps last 100 ms, the
# quiet between them 900 ms).
runs, quiet = [], RATE
for i, v in enumerate(left):
    if abs(v) > 3000:
        if quiet >= RATE // 200:
            runs.append([i, i, quiet])
        runs[-1][1] = i
        quiet = 0
    else:
        quiet += 1
# After a seek is asked, what the output held still plays out (its 100 ms buffer and SDL's own
# period, within 150 ms), then silence until the seek lands, and the sound resumes at the new
# place, maybe inside a beep. A busy machine lands the seek later than 150 ms, so each stretch
# is judged from where the sound resumes: the first run that begins 150 ms or more after the
# seek. That run is a beep start only if it lasts a whole beep; a beep cut by the resumption is
# short by as much as its first loud sample is late. (When the sound resumes in the quiet, the
# silence runs on into the quiet and the first run is a whole beep.)
WHOLE_BEEP = RATE * 99 // 1000
bounds = [0] + marks + [len(left)]
checked = 0
for start, end in zip(bounds, bounds[1:]):
    after = [r for r in runs if start + RATE * 150 // 1000 <= r[0] < end]
    if after and after[0][1] - after[0][0] < WHOLE_BEEP:
        after = after[1:]
    inside = [r[0] for r in after if r[2] > RATE // 20]
    for a, b in zip(inside, inside[1:]):
        ms = (b - a) * 1000.0 / RATE
        checked += 1
        if abs(ms - 1000.0) > 2.0:
            print('FAIL beeps %.1f ms apart at %.1f ms of the written sound' % (ms, a * 1000.0 / RATE))
            fail = 1
# Each stretch plays over two seconds of sound, so nearly every one holds a whole interval.
if checked < SEEKS // 2:
    print('FAIL only', checked, 'beep intervals fell between seeks'); fail = 1
# Picture against sound, from the second frame shown after the start and after each seek (the
# first is shown at once, as the seek lands, before the sound starts), for every frame shown
# while sound plays: each within 20 ms of its sound, either way.
EARLY_MS, LATE_MS = 20, 20
# A frame is judged ahead only while the sound goes on after it: the output stops when a seek
# is asked and at the end of the sound, and a frame drawn in that moment has no sound to match.
# In the quick run the frames drawn after the picture side stalled are left out (av_judge.py):
# after the sound moved on by more than a frame and a half since the frame before, or moved back
# (the frame before was drawn after the seek was asked but before it landed), and after the
# first frame with sound of a stretch, until a frame is back within LATE_MS of its sound.
stretches, stalled = [], 0
for frames in av_judge.stretches(log):
    if QUICK:
        kept, left_out = av_judge.leave_out_stalls(frames, LATE_MS)
        stalled += left_out
    else:
        kept = frames[1:]
    stretches.append(kept)
gaps, ahead = [], []
for frames in stretches:
    last = max((q for p, q in frames), default=-1)
    gaps += [p - q for p, q in frames]
    ahead += [p - q for p, q in frames if q < last]
av = sorted(abs(g) for g in gaps)
def pct(f):
    return av[min(len(av) - 1, int(f * len(av)))] if av else -1
print('beep intervals checked', checked, 'frames', len(gaps), '|pts - audio| ms: median', pct(0.5),
      'p90', pct(0.9), 'p99', pct(0.99), 'worst', av[-1] if av else -1,
      '; most ahead while sound plays', max(ahead, default=0), 'most behind', -min(gaps, default=0),
      '; left out after a stall', stalled)
if len(gaps) < 5 * SEEKS:
    print('FAIL only', len(gaps), 'frames shown with sound'); fail = 1
# The sound standing still while pictures go on (an output that stopped in mid-file): six frames
# in a row over the same sound position.
for frames in stretches:
    run = 1
    for (p0, q0), (p1, q1) in zip(frames, frames[1:]):
        run = run + 1 if q1 == q0 and p1 > p0 else 1
        if run == 6:
            print('FAIL the sound stood still at', q0, 'ms while the picture went on to', p1, 'ms')
            fail = 1
def judge_every_frame(early_ms, late_ms):
    failed = 0
    early = [g for g in ahead if g > early_ms]
    if early:
        print('FAIL', len(early), 'frames ahead of their sound by more than', early_ms, 'ms:',
              early[:5])
        failed = 1
    late = [g for g in gaps if -g > late_ms]
    if late:
        print('FAIL', len(late), 'frames behind their sound by more than', late_ms, 'ms:',
              late[:5])
        failed = 1
    return failed
if QUICK:
    if pct(0.5) > 12 or pct(0.9) > 40:
        print('FAIL picture and sound apart: median', pct(0.5), 'ms, p90', pct(0.9), 'ms')
        fail = 1
    # A frame a loaded machine draws late may miss its 20 ms, not a frame and a half.
    fail |= judge_every_frame(60, 60)
    sys.exit(fail)
fail |= judge_every_frame(EARLY_MS, LATE_MS)
sys.exit(fail)
PY
