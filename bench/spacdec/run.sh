#!/bin/bash
# Decoding a spatial-audio clip to headphones: vek-spacdec file (our AAC decoder, the metadata
# reader and the synthesis renderer for eight transport channels) against FFmpeg decoding an AAC
# track of the same eight channels and rendering them (as an octagonal bed) with sofalizer and the
# same SOFA file, in the same run (the decoded 7.1-labelled track is relabelled octagonal, not
# remixed). Whole processes, one thread each, the same work on both sides:
# read the MP4, decode the AAC, render, write a 16-bit stereo WAV. sofalizer runs only at the SOFA
# file's rate, so its track is the same transport coded at that rate (else FFmpeg would resample
# all eight channels inside the timed run). Set-up (our tables and FFT plans, sofalizer's SOFA
# loading) counts on neither side: every round also runs both on a one-second clip and takes that
# time off (race.py --net). CPU times; target: ours at most the peer's time (ratio <= 1).
# The clip: white noise from 70 degrees recorded by a simulated "tz1" array, analysed into eight
# transport channels and their metadata, coded by FFmpeg's AAC encoder (the vek-spacdec tests'
# fixture script).
#   run.sh BUILD_DIR [SECONDS] [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../common/race_args.sh"
root=$(cd "$common/../.." && pwd)
spacdec=$(realpath "$(bench_tool "$build" vek-spacdec)")
spatial=$(realpath "$(bench_tool "$build" vek-spatial)")
mp4write=$(realpath "$(bench_tool "$build" vek-mp4write)")
sofa=$(grep -m1 '^VEK_HRTF_SOFA:' "$build/CMakeCache.txt" | cut -d= -f2-)
sofa=${sofa:-/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa}
sofa_rate=44100
# clip DIR SECONDS: our clip and the peer's track at the SOFA file's rate.
clip() {
  bash "$root/tools/spacdec/tests/make_spac_clip_fixture.sh" "$1" "$spatial" "$mp4write" "$2" 70
  ffmpeg -nostdin -v error -y -i "$1/transport.wav" -ar $sofa_rate -c:a aac -b:a 768k \
    "$1/transport_sofa.m4a"
}
clip "$work/long" "$seconds"
clip "$work/short" 1
echo "spatial-audio clip (8 AAC transport channels + metadata) to headphones, $seconds s less 1 s"
peer() {
  echo "ffmpeg -nostdin -v error -y -threads 1 -filter_threads 1 -i $1/transport_sofa.m4a" \
    "-af channelmap=channel_layout=octagonal,sofalizer=sofa=$sofa:type=freq -c:a pcm_s16le" \
    "$work/theirs.wav"
}
python3 "$common/race.py" --what spacdec-8ch --seconds $((seconds - 1)) "$rounds" sofalizer \
  "ours=$spacdec file $work/long/clip.mp4 $work/ours.wav" \
  --net "ours=$spacdec file $work/short/clip.mp4 $work/ours.wav" \
  "sofalizer=$(peer "$work/long")" --net "sofalizer=$(peer "$work/short")"
