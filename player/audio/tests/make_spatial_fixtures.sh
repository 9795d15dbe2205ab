#!/usr/bin/env bash
# A clip with spatial audio for the audio pipeline's tests that play it through the file
# provider, written into the folder given as $1 with the tools of the build folder $2
# (tools/spatial):
#   spatial.mp4  4 s: pink noise heard by a simulated eight-microphone array from 70 degrees to
#                the left, made by make-spac-clip with 2 transport channels (small to decode)
#                over a 160x96 test picture at 25 fps with a key frame every second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../tools/tests/make_spatial_test_clip.sh" "$1/spatial.mp4" "$2" --seed 5 \
  --picture 160x96 --transport 2 --x264 bframes=0:keyint=25
