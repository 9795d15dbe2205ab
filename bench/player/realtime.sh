#!/usr/bin/env bash
# Real time on a given number of cores: a W x H, 30 fps H.264 clip with stereo AAC sound (20 s,
# 600 pictures) plays through `vek-play --av-log`, sound to SDL's dummy driver, which takes it at
# the real rate. The run gets CORES cores taken from the caller's own affinity (the first CORES
# of them, so `taskset -c 2-7 realtime.sh ...` runs on 2-5 for four): a caller that pinned the
# benchmark away from other work keeps it there. From the "av <pts_ms> <audio_ms>" lines: the
# pictures not shown (the clip's count less the distinct times shown) and, for every picture
# shown while sound plays (from the second one on), how far it stands from its sound; the peak
# resident memory of the run.
# Target: at most MAX_MISSING % of the pictures not shown (2 unless given; 0: every picture), and
# every picture within 20 ms of its sound. Exit status 1 when missed, 2 when the caller's
# affinity holds fewer than CORES cores. Real time: run it on a quiet machine.
#   realtime.sh VEK_PLAY WORK_DIR WxH CORES [MAX_MISSING]
set -euo pipefail
play=$1
work=$2
size=$3
cores=$4
max_missing=${5:-2}
mkdir -p "$work"
allowed=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
chosen=$(python3 -c "
import sys
cores = '$allowed'.split(',')
if len(cores) < $cores:
    sys.exit(f'realtime.sh: {len(cores)} cores allowed ({\"$allowed\"}), the run wants $cores')
print(','.join(cores[:$cores]))") || exit 2
clip=$work/realtime_${size}_aac.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 2 -t 20 -c:v libx264 \
        -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 192k "$clip.part.mp4"
    mv "$clip.part.mp4" "$clip"
fi
pictures=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$clip")
log=$work/realtime_${size}_${cores}core.log
peak=$work/realtime_${size}_${cores}core.rss
echo "realtime-$size on cores $chosen (of $allowed)" >&2
SDL_AUDIODRIVER=dummy timeout -s KILL 120 taskset -c "$chosen" /usr/bin/time -f "%M" -o "$peak" \
    "$play" "$clip" --av-log > "$log"
python3 - "$log" "$pictures" "$size" "$cores" "$max_missing" "$(cat "$peak")" <<'PY'
import os, sys
log = open(sys.argv[1]).read().splitlines()
pictures, size, cores = int(sys.argv[2]), sys.argv[3], sys.argv[4]
max_missing, peak_mib = float(sys.argv[5]), int(sys.argv[6]) / 1024.0
av = [tuple(map(int, l.split()[1:3])) for l in log if l.startswith('av ')]
shown = len({p for p, _ in av})
missing = pictures - shown
with_sound = [(p, q) for p, q in av if q >= 0][1:]
gaps = sorted(abs(p - q) for p, q in with_sound)
def pct(f):
    return gaps[min(len(gaps) - 1, int(f * len(gaps)))] if gaps else -1
share = 100.0 * missing / pictures
print(f"realtime-{cores}core-{size}: {missing} of {pictures} pictures not shown ({share:.1f} %), "
      f"|pts - audio| ms median {pct(0.5)} p90 {pct(0.9)} p99 {pct(0.99)} worst {pct(1.0)}, "
      f"peak resident {peak_mib:.0f} MiB, load {os.getloadavg()[0]:.2f}")
fail = False
if share > max_missing:
    print(f"  target missed: more than {max_missing:g} % of the pictures not shown", file=sys.stderr)
    fail = True
if not gaps or gaps[-1] > 20:
    print("  target missed: a picture more than 20 ms from its sound", file=sys.stderr)
    fail = True
if any(l.startswith('error ') for l in log):
    print("  the run reported an error", file=sys.stderr)
    fail = True
sys.exit(1 if fail else 0)
PY
