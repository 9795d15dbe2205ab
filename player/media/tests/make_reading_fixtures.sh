#!/usr/bin/env bash
# Source clips for the reading-side tests, made with ffmpeg into the folder given as $1:
#   plain_g15.mp4  H.264 320x160 30 fps, 3 s, keyframe every 15 frames, with B-frames, plus AAC
#                  stereo 48 kHz; plain_g15.packets lists ffprobe's packets of it
#   wide.mp4       H.264 320x160, 10 frames (a 2:1 frame)
#   square.mp4     H.264 160x160, 10 frames
#   pcm.mov        16-bit little-endian PCM stereo 48 kHz, 0.2 s (a camera raw file's audio)
#   late_g15.mp4   plain_g15's video 500 ms after its sound (an empty edit, ffmpeg -itsoffset)
#   nolength_g15.mp4  plain_g15 whose video has every sample at one time and no media length
#   sound_<damage>_g15.mp4  plain_g15 whose sound track is damaged (mp4_damage.py no_samples,
#                  timescale0, stts_past_box)
#   video_timescale0_g15.mp4  plain_g15 whose video's media header has timescale 0
#   trim_g15.mp4   plain_g15 with one edit of 1950 ms from media time 0 on each track (a trim
#                  without re-encoding); trim_g15.v.framecrc and trim_g15.a.framecrc list what
#                  ffmpeg decodes of it, one line a picture or sound frame
# Existing outputs are kept.
set -euo pipefail
out="$1"
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

if [ ! -s "$out/plain_g15.mp4" ]; then
  ff -f lavfi -i testsrc2=size=320x160:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
     -t 3 -c:v libx264 -preset ultrafast -g 15 -keyint_min 15 -sc_threshold 0 -bf 2 \
     -pix_fmt yuv420p -c:a aac -ac 2 -b:a 64k "$out/plain_g15.tmp.mp4"
  mv "$out/plain_g15.tmp.mp4" "$out/plain_g15.mp4"
fi
if [ ! -s "$out/plain_g15.packets" ]; then
  # One line per packet: stream index, time base, pts (time base units), size, key flag.
  ffprobe -v error -show_entries stream=index,time_base -of csv=p=0 "$out/plain_g15.mp4" \
     > "$out/plain_g15.timebases"
  ffprobe -v error -show_entries packet=stream_index,pts,size,flags -of csv=p=0 \
     "$out/plain_g15.mp4" > "$out/plain_g15.packets.tmp"
  mv "$out/plain_g15.packets.tmp" "$out/plain_g15.packets"
fi
for shape in wide:320x160 square:160x160; do
  name="${shape%%:*}"
  size="${shape#*:}"
  if [ ! -s "$out/$name.mp4" ]; then
    ff -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 10 -c:v libx264 -preset ultrafast \
       -g 5 -bf 0 -pix_fmt yuv420p "$out/$name.tmp.mp4"
    mv "$out/$name.tmp.mp4" "$out/$name.mp4"
  fi
done
if [ ! -s "$out/pcm.mov" ]; then
  ff -f lavfi -i sine=frequency=300:sample_rate=48000 -t 0.2 -ac 2 -c:a pcm_s16le "$out/pcm.tmp.mov"
  mv "$out/pcm.tmp.mov" "$out/pcm.mov"
fi
if [ ! -s "$out/late_g15.mp4" ]; then
  ff -i "$out/plain_g15.mp4" -itsoffset 0.5 -i "$out/plain_g15.mp4" -map 1:v -map 0:a -c copy \
     "$out/late_g15.tmp.mp4"
  mv "$out/late_g15.tmp.mp4" "$out/late_g15.mp4"
fi
if [ ! -s "$out/nolength_g15.mp4" ]; then
  python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py" "$out/plain_g15.mp4" \
     "$out/nolength_g15.mp4" zero_delta_nolength
fi
for damage in no_samples timescale0 stts_past_box; do
  if [ ! -s "$out/sound_${damage}_g15.mp4" ]; then
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py" \
       "$out/plain_g15.mp4" "$out/sound_${damage}_g15.mp4" "$damage"
  fi
done
if [ ! -s "$out/video_timescale0_g15.mp4" ]; then
  python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py" "$out/plain_g15.mp4" \
     "$out/video_timescale0_g15.mp4" timescale0 vide
fi
if [ ! -s "$out/trim_g15.a.framecrc" ]; then
  damage="$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py"
  python3 "$damage" "$out/plain_g15.mp4" "$out/trim_g15.tmp1.mp4" edit=1950
  python3 "$damage" "$out/trim_g15.tmp1.mp4" "$out/trim_g15.mp4" edit=1950 soun
  rm -f "$out/trim_g15.tmp1.mp4"
  for s in v a; do
    ff -i "$out/trim_g15.mp4" -map "0:$s" -f framecrc - | grep -v '^#' > "$out/trim_g15.$s.tmp"
    mv "$out/trim_g15.$s.tmp" "$out/trim_g15.$s.framecrc"
  done
fi
