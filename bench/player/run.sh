#!/usr/bin/env bash
# bench/run-all.sh's entry: the player against ffmpeg (decode to textures, start-up, peak memory,
# an 8K key frame larger than one read)
# and the real-time runs (3840 x 1920 on 4 cores, 7680 x 3840 on 6 with every picture shown),
# with the vek-play of BUILD_DIR, on the cores the caller allows.
#   run.sh BUILD_DIR [ROUNDS]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
play=$1/tools/play/vek-play
work=$1/bench/player/work
status=0
bash "$here/run_bench.sh" "$play" "$work" ${2:+"$2"} || status=1
bash "$here/realtime.sh" "$play" "$work" 3840x1920 4 || status=1
bash "$here/realtime.sh" "$play" "$work" 7680x3840 6 0 || status=1
exit $status
