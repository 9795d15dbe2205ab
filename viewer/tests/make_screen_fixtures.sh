#!/usr/bin/env bash
# Clips for the player-screen tests, written into the folder given as $1 (each remade only when
# missing). All carry a stereo AAC tone, as camera files carry sound.
#   long_gop.mp4  20 s, 1920 x 960 at 30 fps, three B-frames and one key frame in 600 pictures:
#                 a seek far into it decodes hundreds of pictures first, so it stays under way
#                 long enough to act on while it is.
#   fps60.mp4     2 s, 256 x 128 at 60 fps: 120 pictures, the last at 1983.33 ms.
set -euo pipefail
out=$1
mkdir -p "$out"

make_clip() {  # name size rate seconds x264-options...
  local name=$1 size=$2 rate=$3 seconds=$4
  shift 4
  [ -s "$out/$name" ] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$size:r=$rate:d=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -map 0:v -map 1:a -c:v libx264 -preset veryfast -pix_fmt yuv420p "$@" \
    -c:a aac -ac 2 "$out/$name.tmp.mp4"
  mv "$out/$name.tmp.mp4" "$out/$name"
}

make_clip long_gop.mp4 1920x960 30 20 -g 600 -keyint_min 600 -sc_threshold 0 -bf 3
make_clip fps60.mp4 256x128 60 2
make_clip half_second.mp4 1920x960 30 0.5
