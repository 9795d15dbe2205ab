#!/bin/bash
# The low-complexity binaural renderer's late reverberator against FFmpeg's afir with the stored
# tail as its two-channel response, on the same mono noise (five times the given length, so the
# cheap filters stand clear of the processes' start-up). Whole processes on both sides, one thread
# each, same work: read the float WAV, filter it into two ears, write a stereo float WAV. afir runs
# in uniform partitions of 512 frames, as ours; its default of 8192-frame partitions (170 ms of
# latency, which a renderer cannot have) is raced for the record. (Kind 2 as a whole races
# sofalizer and kind 1 in bench/binaural.)
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Exit status 1 when the reverberator is slower than afir in 512-frame partitions (median
# per-round CPU-time ratio ours/afir above 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
bench=$(bench_tool "$build" late_reverb_bench)
long=$((seconds * 5))
bash "$common/make_noise_wav.sh" "$work/mono.wav" 1 "$long" 0.5 mono
"$bench" tail "$work/tail.wav"
afir() {
  echo "ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 -i $work/mono.wav -i $work/tail.wav -filter_complex [0:a]pan=stereo|c0=c0|c1=c0[s];[s][1:a]afir=gtype=none:precision=float$1[o] -map [o] -c:a pcm_f32le $work/theirs.wav"
}
echo "late reverberator against afir, $long s of mono noise"
python3 "$common/race.py" --what late-reverb-afir512 --seconds "$long" "$rounds" afir-512 \
  "ours=$bench reverb $work/mono.wav $work/ours.wav" \
  "afir-512=$(afir :minp=512:maxp=512)"
echo "for the record: afir in its default 8192-frame partitions"
python3 "$common/race.py" --what late-reverb-afir8192 --max ours:none --seconds "$long" "$rounds" afir-8192 \
  "ours=$bench reverb $work/mono.wav $work/ours.wav" \
  "afir-8192=$(afir '')" || true
