#!/usr/bin/env bash
# bench/run-all.sh's entry: the player against ffmpeg (decode to textures, start-up, peak memory)
# and the real-time run on 4 cores, with the vek-play of BUILD_DIR.
#   run.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
play=$1/tools/play/vek-play
work=$1/bench/player/work
status=0
bash "$here/run_bench.sh" "$play" "$work" || status=1
bash "$here/realtime_4core.sh" "$play" "$work" || status=1
exit $status
