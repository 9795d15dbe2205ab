#!/bin/bash
# vek-render on the clips of make_render_fixtures.sh, one case per run:
#   vek_render_test.sh VEK_RENDER FIXTURES CASE
# grid:   the view centre shows the frame's cell at the head's direction (yaw turns left)
# psnr-*: views of each projection against FFmpeg's v360 flat view of the same frame, yaw,
#         pitch and field of view; at least 25 dB each
# stereo: each eye sees its own picture, for top-bottom frames and for one track per eye
# colours: a (200, 60, 60) picture coded in each range and matrix a stream signals shows as
#         (200, 60, 60)
# stereo-sync: with one track per eye, the right decoder behind the left and the CPU busy, both
#         eyes show the frame of the requested time (the frame number is the grey level)
# wait:   while the tool waits for a picture that does not come, its memory stays put (draws
#         once queued up in the driver, 20 MB a second); SIGTERM then ends it with 143
set -euo pipefail
tool=$1
fix=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
# R G B of pixel (x, y), y from the top.
pixel() { ff -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs; }
near() {  # near "r g b" "r g b" tolerance what
  local -a a=($1) b=($2)
  for i in 0 1 2; do
    local d=$(( a[i] - b[i] )); d=${d#-}
    if [ "$d" -gt "$3" ]; then echo "FAIL $4: got ($1) want ($2)"; return 1; fi
  done
}
fail=0

case "$case_name" in
grid)
  # 65 x 49 target: pixel (32, 24) is the exact centre of the view. Cells: 7 across (144 px),
  # 3 down (168 px) of the 1008 x 504 frame; the reference colour is read from the frame's cell
  # centre (its waves are gentle), with a tolerance for the coding.
  while read -r yaw pitch col row what; do
    "$tool" "$fix/grid.mp4" --at 200 --yaw "$yaw" --pitch "$pitch" --size 65x49 --out "$work/v.png"
    got=$(pixel "$work/v.png" 32 24)
    # The view's centre direction falls at u = 0.5 - yaw / 360, v = 0.5 - pitch / 180.
    x=$(python3 -c "print(int((0.5 - $yaw / 360.0) * 1008))")
    y=$(python3 -c "print(int((0.5 - $pitch / 180.0) * 504))")
    want=$(pixel "$fix/grid.png" "$x" "$y")
    near "$got" "$want" 12 "$what" || fail=1
    # And the cell is the one named.
    cell=$(pixel "$fix/grid.png" $(( col * 144 + 72 )) $(( row * 168 + 84 )))
    near "$got" "$cell" 40 "$what (cell $col,$row)" || fail=1
  done <<'CASES'
0 0 3 1 ahead-shows-the-centre
90 0 1 1 yaw+90-shows-u=0.25
-90 0 5 1 yaw-90-shows-u=0.75
0 45 3 0 pitch-up-shows-upper-rows
0 -45 3 2 pitch-down-shows-lower-rows
45 40 2 0 left-and-up
CASES
  ;;
psnr-*)
  clip=${case_name#psnr-}
  case "$clip" in
    equirectangular) file=grid.mp4; views="0 0|60 20|-120 -30|170 70|0 -80" ;;
    cube) file=cube_MC.mp4; views="0 0|60 20|-120 -30|170 70|0 -80|-90 45" ;;
    lambert) file=lambert_ML.mp4; views="0 0|60 20|-120 -30|170 70|0 -80|90 0" ;;
    # The lens sees the front half only.
    fisheye) file=fisheye.mp4; views="0 0|30 20|-20 -25|0 30" ;;
  esac
  # The horizontal field of view that goes with 75 degrees vertical on a 4:3 target.
  hfov=$(python3 -c "import math; print(2 * math.degrees(math.atan(math.tan(math.radians(37.5)) * 4 / 3)))")
  IFS='|' read -ra list <<< "$views"
  for v in "${list[@]}"; do
    read -r yaw pitch <<< "$v"
    "$tool" "$fix/$file" --at 200 --yaw "$yaw" --pitch "$pitch" --size 320x240 --out "$work/v.png"
    # v360 turns right for a positive yaw; vek-render turns left.
    ff -i "$fix/grid.png" -vf "v360=e:flat:yaw=$(( -yaw )):pitch=$pitch:h_fov=$hfov:v_fov=75:w=320:h=240" "$work/r.png"
    psnr=$(ffmpeg -nostdin -i "$work/v.png" -i "$work/r.png" -lavfi "[0]format=rgb24[a];[1]format=rgb24[b];[a][b]psnr" -f null - 2>&1 \
           | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
    echo "$clip yaw $yaw pitch $pitch: $psnr dB"
    if ! python3 -c "import sys; sys.exit(0 if float('$psnr') >= 25 else 1)"; then
      echo "FAIL $clip yaw $yaw pitch $pitch below 25 dB"; fail=1
    fi
  done
  ;;
stereo)
  for file in stereo_TB.mp4 stereo_2LR.mp4; do
    for yaw in 0 120; do
      for eye in 0 1; do
        "$tool" "$fix/$file" --at 200 --yaw $yaw --pitch 10 --eye $eye --size 64x48 --out "$work/v.png"
        want="255 0 0"; [ $eye = 1 ] && want="0 0 255"
        near "$(pixel "$work/v.png" 32 24)" "$want" 8 "$file eye $eye yaw $yaw" || fail=1
      done
    done
  done
  ;;
colours)
  # The coding itself (swscale's conversion, 8-bit samples) leaves each clip within 3 levels
  # of the colour; a conversion with the wrong range or matrix is 10 to 30 levels off.
  for name in full709 limited709 limited2020 full601 unsignalled; do
    "$tool" "$fix/colour_$name.mp4" --at 200 --yaw 0 --pitch 0 --size 65x49 --out "$work/v.png"
    got=$(pixel "$work/v.png" 32 24)
    echo "$name: ($got)"
    near "$got" "200 60 60" 5 "$name" || fail=1
  done
  ;;
stereo-sync)
  # Two busy loops besides the decoders' own threads.
  load=()
  for _ in 1 2; do (while :; do :; done) & load+=($!); done
  trap 'kill "${load[@]}" 2>/dev/null; rm -rf "$work"' EXIT
  for at in 200 520 1000 1480; do
    # Frame at that time, from FFmpeg's decoding of the left track (both tracks hold the same
    # levels); looking 30 degrees up reads the upper half, away from the right track's noise.
    n=$(( at / 40 ))
    ff -i "$fix/frames_2LR.mp4" -map 0:v:0 -vf "trim=start_frame=$n,format=rgb24,crop=1:1:256:32" -frames:v 1 \
       -f rawvideo -pix_fmt rgb24 "$work/ref.rgb"
    want=$(od -An -tu1 "$work/ref.rgb" | xargs)
    for eye in 0 1; do
      "$tool" "$fix/frames_2LR.mp4" --at $at --yaw 0 --pitch 30 --eye $eye --size 64x48 \
        --out "$work/v.png"
      # A frame apart is 4 luma steps, about 5 in RGB: a tolerance of 2 tells frames apart.
      near "$(pixel "$work/v.png" 32 24)" "$want" 2 "eye $eye at $at ms" || fail=1
    done
  done
  ;;
wait)
  "$tool" "$fix/short_2LR.mp4" --at 2000 --yaw 0 --pitch 0 --eye 1 --size 320x240 \
    --out "$work/v.png" 2> "$work/err" &
  pid=$!
  cpu_ticks() {  # user and system time of the tool so far, in clock ticks
    local fields
    read -r -a fields < <(sed 's/^.*) //' "/proc/$pid/stat" 2> /dev/null || echo)
    echo $(( ${fields[11]:-0} + ${fields[12]:-0} ))
  }
  rss() {  # in KB; 0 when it cannot be read (the tool gone, or a torn read)
    # In one read: bash's read builtin takes the file a line at a time, seeking back after
    # each, and the kernel makes the text anew for every read; the State line before VmRSS
    # changes length between "S (sleeping)" and "R (running)", so a busy tool's VmRSS line was
    # now and then read from its second letter and lost (4 reads in 3000 here).
    local value
    value=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status" 2> /dev/null)
    echo "${value:-0}"
  }
  # Loaded, the target picture shown, the right eye waiting: the tool's memory settles within
  # a few seconds, and then must stay put (a leak of 20 MB a second never settles). Times go by
  # the clock, not by a count of samples: on a loaded machine samples come slowly, and the tool
  # stops holding for the right eye 10 s after the left one's picture. Loading alone can take
  # several seconds on a busy machine or under a sanitizer (the picture comes only then): the
  # settling gets 30 s, which a leak never meets.
  sleep 1.5
  first=$(rss)
  start=$first
  settled=0
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    now=$(rss)
    if [ "$now" = 0 ]; then
      kill -0 "$pid" 2> /dev/null || break
      continue  # a sample that could not be read says nothing about settling
    fi
    if [ $((now - first)) -lt 2048 ] && [ $((first - now)) -lt 2048 ]; then settled=1; break; fi
    first=$now
  done
  most=$first
  cpu_before=$(cpu_ticks)
  end=$((SECONDS + 2))
  while [ "$settled" = 1 ] && [ "$SECONDS" -lt "$end" ]; do
    sleep 0.25
    now=$(rss)
    [ "$now" -gt "$most" ] && most=$now
  done
  cpu_used=$(( $(cpu_ticks) - cpu_before ))
  set +e
  kill -TERM "$pid" || echo "FAIL the tool ended before SIGTERM"
  wait "$pid"
  rc=$?
  set -e
  grown=$(( (most - first) / 1024 ))
  echo "waiting: ${first} KB once settled, then grew ${grown} MB in 2 s; SIGTERM: exit $rc"
  if [ "$settled" != 1 ]; then
    echo "FAIL memory never settled: $start KB after 1.5 s, $first KB at the last look"; fail=1
  fi
  if [ "$grown" -gt 20 ]; then echo "FAIL memory grew ${grown} MB while waiting"; fail=1; fi
  # Waiting draws nothing new: a quarter of a core over those 2 s at most (drawing at every
  # turn of the wait took nearly two).
  ticks=$(getconf CLK_TCK)
  echo "waiting: $((cpu_used * 1000 / ticks)) ms of processor time in 2 s"
  if [ "$cpu_used" -gt $((ticks / 2)) ]; then
    echo "FAIL the wait took $((cpu_used * 1000 / ticks)) ms of processor time in 2 s"; fail=1
  fi
  if [ "$rc" != 143 ]; then echo "FAIL SIGTERM gave exit $rc, not 143"; cat "$work/err"; fail=1; fi
  ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac
exit $fail
