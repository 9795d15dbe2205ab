#!/bin/bash
# Clips for the vek-render tests, written into $1 (made once; existing files are kept).
#   grid.mp4       1008 x 504 equirectangular picture: 7 x 3 coloured cells with gentle waves
#                  inside them (so that geometry errors show), 25 frames per second, 1 s
#   grid.png       its frame at 200 ms, the reference every projection is compared against
#   cube_MC.mp4    the same as a 3 x 2 cube map (faces left, front, right / up, down, back),
#                  made by FFmpeg's v360; "_MC." names it a mono cube map
#   lambert_ML.mp4 the same with the seam a quarter turn round (the Lambert layout); "_ML."
#   fisheye.mp4    a 180-degree equidistant fisheye view of it (v360), with a camera-metadata
#                  track whose lens record describes that lens (vek-mp4write, argument $2)
#   stereo_TB.mp4  top-bottom stereo: red top half, blue bottom half
#   stereo_2LR.mp4 one track per eye: a red track for the left eye, a blue one for the right
#   frames_2LR.mp4 one track per eye, 25 fps, 2 s, grey pictures whose level tells the frame
#                  number (16 + 4 x N in the luma); the right track carries noise in its lower
#                  half and three B-frames (the left none), so its decoder runs behind
#   colour_*.mp4   a uniform (200, 60, 60) picture coded in the ranges and matrices cameras
#                  and HD files use, each signalled in the stream: full709 (a camera's
#                  yuvj420p, full range BT.709), limited709, limited2020 (BT.2020 non-constant
#                  luminance), full601 (yuvj420p with no matrix), and unsignalled (video-range
#                  BT.601, nothing said)
set -euo pipefail
out=$1
mp4write=$2
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
x264() { echo -c:v libx264 -pix_fmt yuv420p -g 25 -preset veryfast -crf 16; }

if [ ! -f grid.mp4 ]; then
  ff -f lavfi -i "color=black:s=1008x504:r=25:d=1,format=rgb24,geq=r='30+32*floor(7*X/W)+15*sin(X/37)':g='40+80*floor(3*Y/H)+15*cos(Y/23)':b='220-25*floor(7*X/W)'" \
     $(x264) grid.tmp.mp4
  mv grid.tmp.mp4 grid.mp4
fi
[ -f grid.png ] || ff -ss 0.2 -i grid.mp4 -frames:v 1 grid.png
[ -f cube_MC.mp4 ] || ff -i grid.mp4 -vf "v360=e:c3x2:out_forder=lfrudb:w=768:h=512" $(x264) cube_MC.mp4
[ -f lambert_ML.mp4 ] || ff -i grid.mp4 -vf "v360=e:e:yaw=90" $(x264) lambert_ML.mp4

if [ ! -f fisheye.mp4 ]; then
  ff -i grid.mp4 -vf "v360=e:fisheye:h_fov=180:v_fov=180:w=512:h=512" $(x264) fisheye_src.mp4
  # Lens record (92 bytes, little-endian): lens 0, polynomial lens, left eye, looking ahead,
  # region the whole 512 x 512 frame, centre in its middle, focal length 512 / pi with a
  # negligible k1 (an equidistant lens reaching the frame's edge at 90 degrees), 180 degrees.
  python3 - <<'PY'
import json, math, struct
w = 512
record = struct.pack('<BBBB3f3f4f2ff f4f ii f B3x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0, 0, w, w, w / 2, w / 2, w / math.pi, 0, 1e-7, 0, 0, 0, w, w, 180.0, 0)
assert len(record) == 92
json.dump({"ftyp": {"major": "isom", "compatible": ["isom", "mp41", "vekp"]},
           "tracks": [{"source": "fisheye_src.mp4", "id": 1},
                      {"kind": "camera", "id": 2, "references": {"cdsc": [1]},
                       "samples": [{"hex": record.hex(), "duration": 1000}]}]},
          open("fisheye.json", "w"))
PY
  "$mp4write" fisheye.json fisheye.tmp.mp4
  mv fisheye.tmp.mp4 fisheye.mp4
fi

if [ ! -f stereo_TB.mp4 ]; then
  ff -f lavfi -i "color=red:s=256x128:r=25:d=1[a];color=blue:s=256x128:r=25:d=1[b];[a][b]vstack" \
     $(x264) stereo_TB.mp4
fi
if [ ! -f stereo_2LR.mp4 ]; then
  ff -f lavfi -i color=red:s=256x128:r=25:d=1 $(x264) left.mp4
  ff -f lavfi -i color=blue:s=256x128:r=25:d=1 $(x264) right.mp4
  ff -i left.mp4 -i right.mp4 -map 0 -map 1 -c copy stereo_2LR.mp4
fi
if [ ! -f frames_2LR.mp4 ]; then
  enc="-c:v libx264 -pix_fmt yuv420p -preset veryfast -crf 8"
  ff -f lavfi -i "color=black:s=512x256:r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128" \
     $enc -x264-params bframes=0:keyint=25 frames_left.mp4
  ff -f lavfi -i "color=black:s=512x256:r=25:d=2,format=yuv420p,geq=lum='if(lt(Y,H/2),16+4*N,random(1)*255)':cb=128:cr=128" \
     $enc -x264-params bframes=3:b-pyramid=normal:keyint=25 frames_right.mp4
  ff -i frames_left.mp4 -i frames_right.mp4 -map 0 -map 1 -c copy frames.tmp.mp4
  mv frames.tmp.mp4 frames_2LR.mp4
  rm -f frames_left.mp4 frames_right.mp4
fi
# One track per eye, the right one ending 2 s before the left: at 2 s the right eye keeps its
# last picture, of 1 s, and the tool holds its clock for a picture of that eye at 2 s that does
# not come (the "wait" case).
if [ ! -f short_2LR.mp4 ]; then
  [ -f left.mp4 ] || ff -f lavfi -i color=red:s=256x128:r=25:d=1 $(x264) left.mp4
  ff -f lavfi -i color=red:s=256x128:r=25:d=3 $(x264) long.tmp.mp4
  ff -i long.tmp.mp4 -i left.mp4 -map 0 -map 1 -c copy short_2LR.mp4
  rm -f long.tmp.mp4
fi
# The x264 flags write the range and matrix into the stream's VUI, where the decoder reads them.
colour() {  # name range matrix pixel-format [x264 colour flags...]
  local name=$1 range=$2 matrix=$3 format=$4
  shift 4
  [ -f "colour_$name.mp4" ] && return
  ff -f lavfi -i color=c=0xC83C3C:size=512x256:rate=25 -t 0.5 \
     -vf "scale=out_range=$range:out_color_matrix=$matrix,format=$format" \
     -c:v libx264 -preset veryfast -crf 1 "$@" "colour_$name.tmp.mp4"
  mv "colour_$name.tmp.mp4" "colour_$name.mp4"
}
colour full709 full bt709 yuvj420p -color_range pc -colorspace bt709
colour limited709 tv bt709 yuv420p -color_range tv -colorspace bt709
colour limited2020 tv bt2020 yuv420p -color_range tv -colorspace bt2020nc
colour full601 full bt601 yuvj420p
colour unsignalled tv bt601 yuv420p
