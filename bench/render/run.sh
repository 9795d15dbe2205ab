#!/bin/bash
# Flat views of one 3840 x 1920 equirectangular frame: our rendering manager on the headless
# OpenGL context (Mesa's llvmpipe without a GPU) against FFmpeg's v360 filter, at 2048 x 1024
# (the viewer's own target) and 1024 x 512, whole processes raced by bench/common/race.py
# (interleaved rounds after a warm-up, at least 11), compared on wall time: both sides run on
# several threads, and the threads are the point.
#   run.sh BUILD_DIR [ROUNDS] [THREADS] [FIXED_FRAMES] [TURNING_FRAMES]
#
# The same work on both sides: the same raw yuv420p frame read from a file (ours interleaves its
# chroma into NV12 once, as the decoder hands frames over; v360 takes yuv420p as it stands), the
# same output size, field of view (75 degrees vertical, the target's aspect) and bilinear
# filtering, THREADS threads on both sides (LP_NUM_THREADS for llvmpipe, -filter_threads for
# v360; default: every core), start-up counted on both sides. FFmpeg's loop filter repeats the
# one frame from memory, so v360 works on every frame and nothing else is redone per frame.
#   view-turning-*: the view turns 0.573 degrees from each frame to the next on both sides
#     (v360: one relative yaw command per frame through sendcmd; it rebuilds its remap table
#     for every new orientation, as a turning view needs).
#   view-fixed-*: the view stands still on both sides (v360 builds its table once).
# Target: every median ratio ours/peer at most 1.0. Before the races, one view of each size is
# compared with v360's (PSNR, printed; the render tests hold the quality).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../common/bench_tool.sh"
build=${1:?usage: run.sh BUILD_DIR [ROUNDS] [THREADS] [FIXED_FRAMES] [TURNING_FRAMES]}
source "$here/../common/rounds.sh"
rounds=$(race_rounds "${2:-}")
threads=${3:-$(nproc)}
fixed_frames=${4:-600}
turning_frames=${5:-30}
ours=$(bench_tool "$build" vek-render-bench)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
# A picture with detail everywhere, so that neither side reads from a few cache lines only.
ff -f lavfi -i "testsrc2=s=3840x1920,noise=alls=40:allf=t" -frames:v 1 -pix_fmt yuv420p \
  -f rawvideo "$work/frame.yuv"
# The pitch of our view (0.2 rad) and v360's yaw step per frame (our 0.01 rad).
pitch=11.4591559
step=0.5729578
export LP_NUM_THREADS=$threads
echo "threads: $threads on both sides; rounds: $rounds" >&2

peer_command() {  # peer_command W H FRAMES TURNING
  local w=$1 h=$2 frames=$3 turning=$4 hfov turn=""
  hfov=$(python3 -c "import math; print(2 * math.degrees(math.atan(math.tan(math.radians(37.5)) * $w / $h)))")
  if [ "$turning" = 1 ]; then
    # rawvideo frames come 1/25 s apart; one relative yaw command at each frame after the first.
    python3 -c "
for i in range(1, $frames):
    print('%.4f v360 yaw $step;' % (i / 25))" > "$work/turn-$w.txt"
    turn="sendcmd=f=$work/turn-$w.txt,"
  fi
  echo "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt yuv420p -s 3840x1920" \
    "-i $work/frame.yuv -filter_threads $threads -frames:v $frames" \
    "-vf loop=loop=$((frames - 1)):size=1:start=0,${turn}v360=e:flat:yaw=0:pitch=$pitch:h_fov=$hfov:v_fov=75:w=$w:h=$h:interp=line" \
    "-f null -"
}

status=0
for size in 2048x1024 1024x512; do
  w=${size%x*}
  h=${size#*x}
  # The picture both sides make, looking ahead and up.
  "$ours" "$work/frame.yuv" "$size" 1 --fixed --out "$work/ours.rgba"
  $(peer_command "$w" "$h" 1 0 | sed 's/-f null -$//') -pix_fmt rgba -f rawvideo "$work/peer.rgba"
  psnr=$(ffmpeg -nostdin -f rawvideo -pix_fmt rgba -s "$size" -i "$work/ours.rgba" \
    -f rawvideo -pix_fmt rgba -s "$size" -i "$work/peer.rgba" \
    -lavfi "[0]format=rgb24[a];[1]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
  echo "  view-$size: PSNR against v360 $psnr dB" >&2
  python3 "$here/../common/race.py" --what "view-fixed-$size" --measure wall "$rounds" peer \
    "ours=$ours $work/frame.yuv $size $fixed_frames --fixed" \
    "peer=$(peer_command "$w" "$h" "$fixed_frames" 0)" || status=1
  python3 "$here/../common/race.py" --what "view-turning-$size" --measure wall "$rounds" peer \
    "ours=$ours $work/frame.yuv $size $turning_frames" \
    "peer=$(peer_command "$w" "$h" "$turning_frames" 1)" || status=1
done
exit $status
