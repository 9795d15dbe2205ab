#!/bin/bash
# Frames per second of 1000 flat 2048 x 1024 views of one 3840 x 1920 equirectangular frame:
# our rendering manager on the headless OpenGL context (Mesa; llvmpipe without a GPU), then
# FFmpeg's v360 filter on the CPU making the same views, in the same run.
#   run.sh BUILD_DIR [FRAMES]
set -euo pipefail
build=$1
frames=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/render/vek-render-bench" "$frames"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=s=3840x1920 -frames:v 1 "$work/frame.png"
hfov=$(python3 -c "import math; print(2 * math.degrees(math.atan(math.tan(math.radians(37.5)) * 2)))")
start=$(date +%s.%N)
# The loop filter repeats the one decoded frame from memory, so only v360 is timed.
ffmpeg -nostdin -loglevel error -i "$work/frame.png" -frames:v "$frames" \
  -vf "loop=loop=$frames:size=1:start=0,format=yuv420p,v360=e:flat:yaw=10:pitch=10:h_fov=$hfov:v_fov=75:w=2048:h=1024" \
  -f null -
end=$(date +%s.%N)
python3 -c "s = $end - $start; print('v360 %d frames %.3f s %.1f fps' % ($frames, s, $frames / s))"
