#!/usr/bin/env bash
# Real time on a small machine: a 3840 x 1920, 30 fps H.264 clip with stereo AAC sound (20 s, 600
# pictures) plays through `vek-play --av-log` on 4 cores (taskset -c 0-3), sound to SDL's dummy
# driver, which takes it at the real rate. From the "av <pts_ms> <audio_ms>" lines: the pictures
# not shown (the clip's count less the distinct times shown) and, for every picture shown while
# sound plays (from the second one on), how far it stands from its sound.
# Target: at most 2 % of the pictures not shown, and every picture within 20 ms of its sound.
# Exit status 1 when missed. Real time: run it on a quiet machine.
#   realtime_4core.sh VEK_PLAY [WORK_DIR]
set -euo pipefail
play=$1
work=${2:-${TMPDIR:-/tmp}/vek-player-bench}
mkdir -p "$work"
clip=$work/realtime_3840x1920_aac.mp4
if [[ ! -s $clip ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=3840x1920:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -ac 2 -t 20 -c:v libx264 \
        -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 192k "$clip.part.mp4"
    mv "$clip.part.mp4" "$clip"
fi
pictures=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$clip")
log=$work/realtime_4core.log
SDL_AUDIODRIVER=dummy timeout -s KILL 120 taskset -c 0-3 "$play" "$clip" --av-log > "$log"
python3 - "$log" "$pictures" <<'PY'
import os, sys
log = open(sys.argv[1]).read().splitlines()
pictures = int(sys.argv[2])
av = [tuple(map(int, l.split()[1:3])) for l in log if l.startswith('av ')]
shown = len({p for p, _ in av})
missing = pictures - shown
with_sound = [(p, q) for p, q in av if q >= 0][1:]
gaps = sorted(abs(p - q) for p, q in with_sound)
def pct(f):
    return gaps[min(len(gaps) - 1, int(f * len(gaps)))] if gaps else -1
share = 100.0 * missing / pictures
print(f"realtime-4core-3840x1920: {missing} of {pictures} pictures not shown ({share:.1f} %), "
      f"|pts - audio| ms median {pct(0.5)} p90 {pct(0.9)} p99 {pct(0.99)} worst {pct(1.0)}, "
      f"load {os.getloadavg()[0]:.2f}")
fail = False
if share > 2.0:
    print("  target missed: more than 2 % of the pictures not shown", file=sys.stderr)
    fail = True
if not gaps or gaps[-1] > 20:
    print("  target missed: a picture more than 20 ms from its sound", file=sys.stderr)
    fail = True
if any(l.startswith('error ') for l in log):
    print("  the run reported an error", file=sys.stderr)
    fail = True
sys.exit(1 if fail else 0)
PY
