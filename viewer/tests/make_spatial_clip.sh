#!/usr/bin/env bash
# A clip with spatial audio for the viewer's tests, written into the folder given as $1 with the
# tools of the build folder $2 (tools/spatial):
#   spatial_left.mp4  4 s of pink noise from a simulated eight-microphone array, the source at
#                     70 degrees to the left, made by make-spac-clip (8 transport channels) over
#                     a small test picture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tools/tests/make_spatial_test_clip.sh" "$1/spatial_left.mp4" "$2"
