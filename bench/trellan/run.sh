#!/bin/bash
# Opening and indexing an MP4 file with a five-hour, 30 fps video track (540,000 samples), written
# by vek-mp4write from a one-second clip repeated 18000 times: our reader (trellan_open_bench:
# open, full sample table, timestamp list) against `ffprobe -show_streams`, which reads the same
# sample tables into its index. Whole processes on both sides, one thread each, compared on CPU
# time (user + system), 11 interleaved rounds (ROUNDS, no fewer) after a warm-up of each. Start-up differs
# a lot (ffprobe loads FFmpeg's libraries, about a third of a second; ours is a small program),
# so the verdict counts it on neither side: in every round each side also opens a one-second file
# written the same way, and that run's time is taken from its time on the five-hour file (race.py
# --net). The whole-process times, start-up included on both sides, follow for the record.
#   run.sh BUILD_DIR [ROUNDS]
# Target: median per-round ratio ours/ffprobe at most 1.0 with start-up on neither side; exit
# status 1 when missed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
common=$(cd "$(dirname "${BASH_SOURCE[0]}")/../common" && pwd)
build=${1:?usage: run.sh BUILD_DIR [ROUNDS]}
source "$common/rounds.sh"
rounds=$(race_rounds "${2:-}")
work=$build/bench/trellan/data
mkdir -p "$work"
writer=$(bench_tool "$build" vek-mp4write)
bench=$(bench_tool "$build" trellan_open_bench)
file=$work/five_hours_30fps.mp4
short=$work/one_second_30fps.mp4
if [[ ! -f $file || ! -f $short ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x32:rate=30 -t 1 -c:v libx264 \
    -g 30 -bf 0 -pix_fmt yuv420p "$work/one_second.mp4"
  for repeat in 18000 1; do
    printf '{"tracks": [{"source": "%s", "repeat": %d}]}\n' "$work/one_second.mp4" $repeat \
      > "$work/repeat.json"
    out=$file
    [ $repeat = 1 ] && out=$short
    "$writer" "$work/repeat.json" "$out"
  done
fi
ffprobe="ffprobe -v error -threads 1 -show_streams"
echo "open and index a five-hour 30 fps track (540,000 samples), less a one-second one"
status=0
python3 "$common/race.py" --what mp4-open-index-5h "$rounds" ffprobe "ours=$bench $file" \
  "ffprobe=$ffprobe $file" --net "ours=$bench $short" --net "ffprobe=$ffprobe $short" || status=1
echo "for the record: whole processes, start-up included on both sides"
python3 "$common/race.py" --what mp4-open-index-5h-whole --max ours:none "$rounds" ffprobe \
  "ours=$bench $file" "ffprobe=$ffprobe $file" || status=1
exit $status
