#!/usr/bin/env bash
# End-to-end run of the real viewer: starts VekViewer without a file and with a short generated
# clip, takes a screenshot of each (kept as artefacts) and checks what they show: the start
# screen (dark, with the white descriptor and button) and the playing clip (a colourful picture
# with the darker control bar along the bottom).
#   viewer_screenshots.sh VIEWER OUTDIR
# Needs xvfb-run, ffmpeg and python3.
set -euo pipefail
viewer=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# A display of its own: the run moves the real pointer and grabs the whole screen, so the
# windows of tests running beside it on a shared display must not get in the way.
if [[ -z "${VEK_SCREENSHOTS_OWN_DISPLAY:-}" ]]; then
  export VEK_SCREENSHOTS_OWN_DISPLAY=1
  # -noreset: the viewer connects twice (a probe of the screen, then the application); a server
  # that resets as the probe leaves can refuse the second connection.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

# A short, small equirectangular test picture with a tone, as the player expects (H.264, AAC
# at 48000 Hz); long enough to be still playing when the screenshot is taken.
clip=$out/clip.mp4
if [[ ! -s $clip ]]; then
  ffmpeg -v error -y \
    -f lavfi -i "testsrc2=size=1024x512:rate=30:duration=20" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
    -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p \
    -c:a aac -b:a 96k -ac 2 -shortest "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi

# A first start: empty settings store, so the window stands at 0,0 with 800 x 480 pixels. A home
# folder without cloud configuration: the update check asks nobody.
export XDG_CONFIG_HOME=$out/config
# Caches (Qt's compiled QML, Mesa's shaders) stay where they were: a cold start is slower.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}
export HOME=$out/home XDG_DATA_HOME=$out/home/data
mkdir -p "$HOME"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
screen_size=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}' | head -n 1 || true)
screen_size=${screen_size:-1280x1024}

viewer_pid=""
stop_viewer() {
  if [[ -n $viewer_pid ]] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill "$viewer_pid" 2>/dev/null || true
    wait "$viewer_pid" 2>/dev/null || true
  fi
  viewer_pid=""
}
trap stop_viewer EXIT

# grab NAME: the whole screen as NAME.png, and as NAME.ppm for the check.
grab() {
  ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size "$screen_size" -i "$DISPLAY" \
    -frames:v 1 "$out/$1.png"
  ffmpeg -v error -y -i "$out/$1.png" -f image2 -c:v ppm "$out/$1.ppm"
}

# wait_drawn NAME: waits until the viewer's window shows what it drew rather than the plain
# ground it maps with. A loaded machine can take seconds between the two, so a grab at a fixed
# time after the window appears may catch it blank.
wait_drawn() {
  local name=$1 deadline=$((SECONDS + 90)) probes=1
  until grab "$name-probe" && python3 "$here/screen_drawn.py" "$out/$name-probe.ppm"; do
    probes=$((probes + 1))
    if ((SECONDS > deadline)) || ! kill -0 "$viewer_pid" 2>/dev/null; then
      echo "FAIL: the viewer window drew nothing ($name); log:" >&2
      cat "$out/$name.log" >&2 || true
      return 1
    fi
    sleep 0.3
  done
  rm -f "$out/$name-probe.png" "$out/$name-probe.ppm"
  echo "$name: the window had drawn at grab $probes"
}

# shot NAME SETTLE_SECONDS CLICK [ARGS...]: runs the viewer with ARGS, waits for its window to
# appear and draw and SETTLE_SECONDS more, clicks at CLICK ("X Y" on the screen, or "-" for none)
# and waits as long again, then grabs the screen as NAME and, 1.5 s later, as NAME-later.
shot() {
  local name=$1 settle=$2 click=$3
  shift 3
  rm -rf "$XDG_CONFIG_HOME"
  "$viewer" "$@" >"$out/$name.log" 2>&1 &
  viewer_pid=$!
  local waited=0
  until xwininfo -root -tree 2>/dev/null | grep -q '"VekViewer"'; do
    sleep 0.2
    waited=$((waited + 1))
    if ((waited > 100)) || ! kill -0 "$viewer_pid" 2>/dev/null; then
      echo "FAIL: the viewer window did not appear ($name); log:" >&2
      cat "$out/$name.log" >&2 || true
      return 1
    fi
  done
  wait_drawn "$name"
  sleep "$settle"
  if [[ $click != - ]]; then
    # shellcheck disable=SC2086
    python3 "$here/x_click.py" $click
    sleep "$settle"
  fi
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    echo "FAIL: the viewer ended early ($name)" >&2
    return 1
  fi
  grab "$name"
  # A second look 1.5 s later shows whether the position moves on.
  sleep 1.5
  grab "$name-later"
  stop_viewer
}

# The window stands at 0,0 with 800 x 480 pixels; the play button's centre lies 12 + 50 + 12 + 25
# px from its left and half the 72 px control bar above its bottom. A clip opens paused; the
# click starts it.
shot start_screen 2 -
shot playing 3 "99 444" "$clip"

python3 "$here/check_screenshots.py" "$out/start_screen.ppm" "$out/start_screen-later.ppm" \
  "$out/playing.ppm" "$out/playing-later.ppm"
