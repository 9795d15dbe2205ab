#!/bin/bash
# The low-complexity binaural renderer (kind 2) and its late reverberator:
# - kind 2 against kind 1 (gain control in mode 1, as the player sets it) on 60 s of a 7.1 bed,
#   in one process and from the same planes in memory (binaural_lc_bench kinds); kind 2 must take
#   at most half the time. (Kind 2 against FFmpeg's sofalizer races in bench/binaural.)
# - the late reverberator against FFmpeg's afir with the stored tail as its two-channel response,
#   on the same mono noise (five times the bed's length, so the cheap filters stand clear of the
#   processes' start-up), as whole processes reading and writing the same files (race.py). afir
#   runs in uniform partitions of 512 frames, as ours; its default of 8192-frame partitions
#   (170 ms of latency, which a renderer cannot have) is raced for the record.
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Exit status 1 when kind 2 is less than twice as fast as kind 1 or the reverberator slower than
# afir in 512-frame partitions (medians of the per-round ratio).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
bench=$(find "$build" -type f -name binaural_lc_bench -perm -u+x | head -n1)
status=0
echo "kind 2 against kind 1, 7.1 bed"
"$bench" kinds "$seconds" "$rounds" || status=1

long=$((seconds * 5))
bash "$common/make_noise_wav.sh" "$work/mono.wav" 1 "$long" 0.5 mono
"$bench" tail "$work/tail.wav"
afir() {
  echo "ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 -i $work/mono.wav -i $work/tail.wav -filter_complex [0:a]pan=stereo|c0=c0|c1=c0[s];[s][1:a]afir=gtype=none:precision=float$1[o] -map [o] -c:a pcm_f32le $work/theirs.wav"
}
echo "late reverberator against afir, $long s of mono noise"
python3 "$common/race.py" "$long" "$rounds" afir-512 \
  "ours=$bench reverb $work/mono.wav $work/ours.wav" \
  "afir-512=$(afir :minp=512:maxp=512)" || status=1
echo "for the record: afir in its default 8192-frame partitions"
python3 "$common/race.py" "$long" "$rounds" afir-8192 \
  "ours=$bench reverb $work/mono.wav $work/ours.wav" \
  "afir-8192=$(afir '')" || true
exit $status
