#!/bin/bash
# Opening and indexing an MP4 file with a one-hour, 30 fps video track (108,000 samples), written
# by vek-mp4write from a one-second clip repeated 3600 times: our reader (trellan_open_bench:
# open, full sample table, timestamp list) against `ffprobe -show_streams`, which reads the same
# sample tables into its index. Whole processes on both sides, so each side's start-up is counted
# (ffprobe loads FFmpeg's libraries; ours is a small program); one thread each. Compared on CPU
# time (user + system), 5 interleaved rounds (ROUNDS) after a warm-up of each.
#   run.sh BUILD_DIR [ROUNDS]
# Target: median per-round ratio ours/ffprobe at most 1.0; exit status 1 when missed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
common=$(cd "$(dirname "${BASH_SOURCE[0]}")/../common" && pwd)
build=${1:?usage: run.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
work=$build/bench/trellan/data
mkdir -p "$work"
writer=$(bench_tool "$build" vek-mp4write)
bench=$(bench_tool "$build" trellan_open_bench)
file=$work/one_hour_30fps.mp4
if [[ ! -f $file ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x32:rate=30 -t 1 -c:v libx264 \
    -g 30 -bf 0 -pix_fmt yuv420p "$work/one_second.mp4"
  printf '{"tracks": [{"source": "%s", "repeat": 3600}]}\n' "$work/one_second.mp4" > "$work/one_hour.json"
  "$writer" "$work/one_hour.json" "$file"
fi
echo "open and index a one-hour 30 fps track (108,000 samples)"
python3 "$common/race.py" --what mp4-open-index-1h "$rounds" ffprobe \
  "ours=$bench $file" \
  "ffprobe=ffprobe -v error -threads 1 -show_streams $file"
