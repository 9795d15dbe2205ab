#!/bin/bash
# Decoding a spatial-audio clip to headphones: vek-spacdec file (our AAC decoder, the metadata
# reader and the synthesis renderer for eight transport channels) against FFmpeg decoding the
# same clip's AAC track and rendering its eight channels (as an octagonal bed) with sofalizer and
# the same SOFA file, in the same run. Whole processes on both sides, one thread each, same work:
# read the MP4, decode the AAC, set up (our tables and FFT plans, sofalizer's SOFA loading),
# render, write a 16-bit stereo WAV.
# The clip: white noise from 70 degrees recorded by a simulated "tz1" array, analysed into eight
# transport channels and their metadata, coded by FFmpeg's AAC encoder (the vek-spacdec tests'
# fixture script).
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
# Exit status 1 when ours is slower (median CPU-time ratio below 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
root=$(cd "$common/../.." && pwd)
spacdec=$(realpath "$(bench_tool "$build" vek-spacdec)")
spatial=$(realpath "$(bench_tool "$build" vek-spatial)")
mp4write=$(realpath "$(bench_tool "$build" vek-mp4write)")
sofa=$(grep -m1 '^VEK_HRTF_SOFA:' "$build/CMakeCache.txt" | cut -d= -f2-)
sofa=${sofa:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}
bash "$root/tools/spacdec/tests/make_spac_clip_fixture.sh" "$work" "$spatial" "$mp4write" \
  "$seconds" 70
echo "spatial-audio clip (8 AAC transport channels + metadata) to headphones, $seconds s at 48 kHz"
python3 "$common/race.py" "$seconds" "$rounds" sofalizer \
  "vek-spacdec=$spacdec file $work/clip.mp4 $work/ours.wav" \
  "sofalizer=ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i $work/clip.mp4 -af aformat=channel_layouts=octagonal,sofalizer=sofa=$sofa:type=freq -c:a pcm_s16le $work/theirs.wav"
