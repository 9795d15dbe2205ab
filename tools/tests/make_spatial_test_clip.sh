#!/usr/bin/env bash
# A 4 s test clip with spatial audio: pink noise heard by a simulated eight-microphone array
# ("tz1") from 70 degrees to the left, made into a spatial-audio track by make-spac-clip over a
# libx264 test picture. Written to OUT (kept when it is there already), with the tools of the
# build folder TOOLS (tools/spatial).
#   make_spatial_test_clip.sh OUT TOOLS [--seed N] [--picture WxH] [--transport 2|8]
#                             [--x264 PARAMS] [--seconds-tone S]
# Defaults: seed 3, a 256x128 picture at 25 fps, 8 transport channels, libx264's own GOP.
# --seconds-tone S: S seconds of a tone whose pitch steps up every second (400 Hz + 200 Hz a
# second, as the audio tests' "seconds" clip) heard from straight ahead, in place of the noise.
set -euo pipefail
out=$1
tools=$2
shift 2
seed=3 picture=256x128 transport=8 x264= tone=
while [[ $# -gt 0 ]]; do
  case $1 in
    --seed) seed=$2 ;;
    --seconds-tone) tone=$2 ;;
    --picture) picture=$2 ;;
    --transport) transport=$2 ;;
    --x264) x264=$2 ;;
    *) echo "make_spatial_test_clip.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -s "$out" ] && exit 0
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=4 source="anoisesrc=color=pink:sample_rate=48000:amplitude=0.3:duration=4:seed=$seed"
direction=70,0
if [ -n "$tone" ]; then
  seconds=$tone direction=0,0
  source="aevalsrc='0.3*sin(2*PI*t*(400+200*floor(t)))':s=48000:d=$tone"
fi
ffmpeg -nostdin -v error -y -f lavfi -i "$source" -c:a pcm_s16le "$work/source.wav"
"$tools/vek-spatial" simulate-array --device tz1 --source "$direction" "$work/source.wav" \
  "$work/array.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$picture:rate=25" -t "$seconds" -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p ${x264:+-x264-params "$x264"} "$work/picture.mp4"
"$tools/make-spac-clip" "$work/array.wav" "$work/clip.mp4" --transport "$transport" \
  --video "$work/picture.mp4"
mv "$work/clip.mp4" "$out"
