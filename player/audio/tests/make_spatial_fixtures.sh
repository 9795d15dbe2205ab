#!/usr/bin/env bash
# Clips with spatial audio for the audio pipeline's tests that play them through the file
# provider, written into the folder given as $1 with the tools of the build folder $2
# (tools/spatial), each made by make-spac-clip with 2 transport channels (small to decode) over a
# 160x96 test picture at 25 fps with a key frame every second:
#   spatial.mp4          4 s: pink noise heard by a simulated eight-microphone array from 70
#                        degrees to the left.
#   spatial_seconds.mp4  8 s: the "seconds" tone (400 Hz + 200 Hz a second) heard from straight
#                        ahead, so that the second a slice of its sound comes from can be told.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
make_clip="$here/../../../tools/tests/make_spatial_test_clip.sh"
common=(--picture 160x96 --transport 2 --x264 bframes=0:keyint=25)
"$make_clip" "$1/spatial.mp4" "$2" --seed 5 "${common[@]}"
"$make_clip" "$1/spatial_seconds.mp4" "$2" --seconds-tone 8 "${common[@]}"
