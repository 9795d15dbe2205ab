#!/usr/bin/env bash
# Decoding speed of our AAC-LC decoder against FFmpeg's, one thread each, on the same
# 10-minute stereo ADTS file made by FFmpeg's encoder; then the general inverse MDCT against the
# fixed-size kernels (aac_mdct_bench, 9 interleaved repetitions, median).
#   bench/aac/run.sh [BUILD_DIR [RUNS]]
# Prints the best wall-clock time of each over RUNS alternating runs (default 5) and the ratio
# ffmpeg / ours (above 1: ours is faster). The file is made once in BUILD_DIR/aac.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-5}
work=$build/aac
mkdir -p "$work"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BENCH=ON -DVEK_BUILD_VIEWER=OFF \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target vek-aacdec aac_mdct_bench >/dev/null
decoder=$(bench_tool "$build" vek-aacdec)

clip=$work/stereo_10min.aac
if [[ ! -f $clip ]]; then
  # Chords, a slow sweep and a little noise: every long-window tool and some short windows.
  ffmpeg -nostdin -v error -y -f lavfi -i \
    "aevalsrc=0.2*sin(2*PI*262*t)+0.15*sin(2*PI*330*t)+0.1*sin(2*PI*(500+20*t)*t)+0.05*(random(0)-0.5)|0.2*sin(2*PI*282*t)+0.1*sin(2*PI*(700+10*t)*t)+0.05*(random(1)-0.5):s=48000:d=600:c=stereo" \
    -c:a aac -b:a 192k "$clip"
fi

seconds() {  # wall-clock seconds of one run of "$@"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

best_ours=999
best_ffmpeg=999
for ((i = 0; i < runs; i++)); do
  t=$(seconds "$decoder" "$clip" /dev/null)
  best_ours=$(awk -v a="$best_ours" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  t=$(seconds ffmpeg -nostdin -v error -threads 1 -i "$clip" -f null -)
  best_ffmpeg=$(awk -v a="$best_ffmpeg" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
done
echo "aac decode, 10 min stereo 48 kHz 192 kb/s, best of $runs"
echo "  vek-aacdec        ${best_ours} s"
echo "  ffmpeg -f null    ${best_ffmpeg} s"
awk -v o="$best_ours" -v f="$best_ffmpeg" 'BEGIN { printf "  ratio ffmpeg/ours %.2f\n", f / o }'

mdct=$(bench_tool "$build" aac_mdct_bench)
"$mdct" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true
