#!/bin/bash
# Open-and-index benchmark of the MP4 reader against `ffprobe -show_streams` on a file with a
# one-hour, 30 fps video track (108,000 samples), written by vek-mp4write from a one-second
# clip repeated 3600 times. Usage: run.sh BUILD_DIR (a build with -DVEK_BENCH=ON).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
build=${1:?usage: run.sh BUILD_DIR}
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

TRELLAN_BENCH_FILE=$file "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json > "$work/bench.json"
ours_ms=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(next(b['real_time'] for b in d['benchmarks'] if b['name'].endswith('_median')))" "$work/bench.json")

# ffprobe: median wall time of 5 runs.
times=()
for i in 1 2 3 4 5; do
  start=$(date +%s%N)
  ffprobe -v error -show_streams "$file" >/dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
done
ffprobe_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | awk '{printf "%.3f", $1/1000}')
python3 - "$ours_ms" "$ffprobe_ms" <<'PY'
import sys
ours, ff = float(sys.argv[1]), float(sys.argv[2])
print(f"trellan open+index: {ours:.3f} ms   ffprobe -show_streams: {ff:.3f} ms   "
      f"ratio ffprobe/ours: {ff/ours:.1f}x")
sys.exit(0 if ours < ff else 1)
PY
