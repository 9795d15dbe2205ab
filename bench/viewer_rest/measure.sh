#!/bin/bash
# The viewer's CPU at rest: VekViewer on its start screen, then with a clip open and paused (a
# clip opens paused), each for SECONDS seconds with no input, on a virtual X display (Xvfb, so
# Mesa's llvmpipe draws). The item redraws at the display rate and renders its 2048 x 1024 view
# on every frame while a clip is open, so the figures follow the cost of a frame.
#   measure.sh BUILD_DIR [SECONDS] [SETTLE_SECONDS] [CLIP]
# BUILD_DIR is a build with the viewer (bin/VekViewer), e.g. build/dev; bench/run-all.sh builds
# none, so this report is run by hand (before and after a change, on the same machine). llvmpipe
# takes LP_NUM_THREADS from the environment (default: every core). The clip is CLIP, or the demo
# clip (2048 x 1024 H.264, 30 fps) without one. The item paces its frames to the screen's refresh
# rate (60 under Xvfb), so at rest neither state should draw much faster than that. Prints, per state, the process's CPU time (user + system) over
# the measured seconds as a percentage of one core, the frames Qt Quick rendered meanwhile (from
# its render-loop timing log) and the CPU time per frame, after SETTLE_SECONDS (5) of start-up:
#   viewer-rest start-screen <percent> % of a core, <fps> frames/s, <ms> ms per frame
#   viewer-rest clip-paused <percent> % of a core, <fps> frames/s, <ms> ms per frame
# A machine too busy to keep the display rate draws fewer frames: compare the time per frame.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:?usage: measure.sh BUILD_DIR [SECONDS] [SETTLE_SECONDS] [CLIP]}
seconds=${2:-10}
settle=${3:-5}
clip=${4:-}
viewer=$build/bin/VekViewer
if [ ! -x "$viewer" ]; then
  echo "no $viewer: configure the build with the viewer (VEK_BUILD_VIEWER, on by default)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$clip" ]; then
  cp "$clip" "$work/clip.mp4"
else
  bash "$here/../../viewer/make-demo-clip.sh" "$work/clip.mp4"
fi

# Runs inside the virtual display: one line per state.
cat > "$work/rest.sh" <<'EOF'
set -euo pipefail
viewer=$1 clip=$2 seconds=$3 settle=$4 work=$5
ticks() {  # user + system clock ticks of process $1 (fields 14 and 15 of its stat)
  local stat
  stat=$(< "/proc/$1/stat")
  stat=${stat##*) }  # the fields after the command name
  set -- $stat
  echo $(( ${12} + ${13} ))
}
frames() {  # frames rendered so far, by the render loop's timing log $1
  grep -c "^Frame rendered" "$1" || true
}
measure() {  # measure NAME [ARGUMENT]
  local name=$1 pid before after first last log
  log=$work/$name.log
  shift
  XDG_CONFIG_HOME=$work/config-$name VEK_VIEWER_LOG=$log \
    QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" "$viewer" "$@" \
    > "$work/$name.out" 2>&1 &
  pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2> /dev/null; then
    echo "the viewer ended during start-up ($name):" >&2
    cat "$work/$name.out" >&2
    exit 1
  fi
  before=$(ticks "$pid")
  first=$(frames "$log")
  sleep "$seconds"
  after=$(ticks "$pid")
  last=$(frames "$log")
  kill "$pid"
  wait "$pid" 2> /dev/null || true
  python3 -c "
cpu = ($after - $before) / $(getconf CLK_TCK)
frames = $last - $first
per_frame = '%.1f' % (cpu * 1000 / frames) if frames else 'no frames, so no'
print('viewer-rest $name %.0f %% of a core, %.1f frames/s, %s ms per frame'
      % (cpu * 100 / $seconds, frames / $seconds, per_frame))"
}
measure start-screen
measure clip-paused "$clip"
EOF
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
echo "LP_NUM_THREADS=${LP_NUM_THREADS:-every core}; ${seconds} s each after ${settle} s;" \
  "load $(cut -d' ' -f1 /proc/loadavg)" >&2
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  bash "$work/rest.sh" "$viewer" "$work/clip.mp4" "$seconds" "$settle" "$work"
