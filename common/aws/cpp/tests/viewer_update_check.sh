#!/usr/bin/env bash
# End-to-end run of the real viewer's update check against a loopback CDN that verifies every
# signature (loopback_https_server.py), in an X server of its own:
#   newer:  the manifest names 9.9.9: one signed GET of it about 3 s after start, a notification
#           window opens (screenshot kept), and the kept log (VEK_VIEWER_LOG) says so without a
#           Policy, Signature or AccessKey value in it;
#   same:   the manifest names 1.3.0_BETA: no notification opens;
#   keyless: the configuration names the server but no key: the server sees no request.
#   viewer_update_check.sh VIEWER OUTDIR PKI_DIR SERVER_SCRIPT PYTHON3
set -euo pipefail
viewer=$1 out=$2 pki=$(cd "$3" && pwd) server_script=$4 python=$5
if [[ -z "${VEK_UPDATE_CHECK_OWN_DISPLAY:-}" ]]; then
  export VEK_UPDATE_CHECK_OWN_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
for name in http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY; do unset "$name"; done
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Caches (Qt's compiled QML, Mesa's shaders) stay where they were while HOME changes per run.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}
key_pair_id=APKATESTKEYPAIR00001
access_key=wJalrTESTaccessKEYvalue0E2E0000000000000
rm -rf "$out"; mkdir -p "$out"

server_pid="" viewer_pid=""
cleanup() {
  if [[ -n $viewer_pid ]]; then kill "$viewer_pid" 2>/dev/null || true; wait "$viewer_pid" 2>/dev/null || true; fi
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  viewer_pid="" server_pid=""
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Top-level windows that are viewable now.
viewable_windows() {
  local n=0 id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && n=$((n + 1))
  done
  echo "$n"
}

# run_case NAME VERSION WITH_KEY: the viewer against a server whose manifest names VERSION.
run_case() {
  local name=$1 version=$2 with_key=$3 dir=$out/$1
  mkdir -p "$dir/root/dist" "$dir/home"
  printf '{"version":"0.1","Vek_Viewer":{"versionString":"%s"}}' "$version" \
    >"$dir/root/dist/application_release_01.json"
  "$python" "$server_script" --cert "$pki/server.pem" --key "$pki/server.key" \
    --log "$dir/server.log" --root "$dir/root" --verify-pubkey "$pki/signing-pub.pem" \
    --key-pair-id "$key_pair_id" --resource "https://127.0.0.1:{port}/dist/" >"$dir/server.out" &
  server_pid=$!
  local waited=0
  until grep -q '^port ' "$dir/server.out" 2>/dev/null; do
    sleep 0.1; waited=$((waited + 1)); ((waited < 200)) || fail "server did not start ($name)"
  done
  local port; port=$(awk '/^port / {print $2}' "$dir/server.out")
  {
    [[ $with_key == yes ]] && echo "PrivateKeyFile=$pki/signing-pkcs8.pem"
    echo "AccessId=AKIDE2ETEST"
    echo "AccessKey=$access_key"
    echo "KeyPairId=$key_pair_id"
    echo "CaCertificates=$pki/ca.pem"
    echo "[app_update]"
    echo "BASE_URL=https://127.0.0.1:$port/dist/"
  } >"$dir/home/.vekawsconfig.ini"

  local before; before=$(viewable_windows)
  HOME=$dir/home XDG_CONFIG_HOME=$dir/home/config XDG_DATA_HOME=$dir/home/data \
    VEK_VIEWER_LOG=$dir/viewer.log "$viewer" >"$dir/viewer.out" 2>&1 &
  viewer_pid=$!
  waited=0
  until xwininfo -root -tree 2>/dev/null | grep -q '"VekViewer"'; do
    sleep 0.1; waited=$((waited + 1))
    ((waited < 300)) && kill -0 "$viewer_pid" 2>/dev/null || fail "no viewer window ($name)"
  done
  local started; started=$(date +%s.%N)
  sleep 1
  local with_window; with_window=$(viewable_windows)
  # The check runs 3 s after the window and logs how it ended; the notification opens with that
  # line. Waited for rather than given a fixed time, which a busy machine overran.
  local end_line
  case $name in
    newer) end_line="Newer application available online." ;;
    same) end_line="Running latest application version." ;;
    keyless) end_line="no CDN signing key or key-pair id configured" ;;
  esac
  waited=0
  until grep -qF "$end_line" "$dir/viewer.log" 2>/dev/null; do
    sleep 0.1; waited=$((waited + 1))
    ((waited < 900)) && kill -0 "$viewer_pid" 2>/dev/null ||
      fail "$name: the check did not end with \"$end_line\"; log: $(cat "$dir/viewer.log" 2>/dev/null)"
  done
  local after; after=$(viewable_windows)
  if [[ $name == newer ]]; then
    waited=0
    while ((after <= with_window && waited < 300)); do
      sleep 0.1; waited=$((waited + 1)); after=$(viewable_windows)
    done
  else
    sleep 1  # a notification that should not open would be mapped by now
    after=$(viewable_windows)
  fi
  ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 \
    "$dir/screen.png" || true
  kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended early ($name)"
  cleanup
  echo "$name: windows before $before, with the viewer $with_window, after the check $after"
  local gets; gets=$(cat "$dir/server.log" 2>/dev/null | grep -c '"method": "GET"' || true)
  case $name in
    newer)
      [[ $gets == 1 ]] || fail "newer: $gets GETs, not one"
      grep -q '"path": "/dist/application_release_01.json"' "$dir/server.log" || fail "newer: path"
      grep -q '"signature": "ok"' "$dir/server.log" || fail "newer: not a valid signed request"
      local asked; asked=$("$python" -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["time"])' "$dir/server.log")
      # The timer starts with the root window, a little before it shows; a busy machine adds
      # its delay to the request.
      local delay; delay=$("$python" -c 'import sys; print(round(float(sys.argv[1]) - float(sys.argv[2]), 2))' "$asked" "$started")
      echo "newer: manifest asked ${delay} s after the window showed"
      "$python" -c 'import sys; sys.exit(0 if 1.5 <= float(sys.argv[1]) <= 30.0 else 1)' "$delay" \
        || fail "newer: the manifest was not asked about 3 s after start"
      ((after > with_window)) || fail "newer: no notification window opened"
      grep -q "Newer application available online." "$dir/viewer.log" || fail "newer: log"
      grep -q "Manifest names version 9.9.9" "$dir/viewer.log" || fail "newer: version in log"
      local policy signature
      policy=$("$python" -c 'import json,sys; q=dict(json.loads(open(sys.argv[1]).readline())["query"]); print(q["Policy"])' "$dir/server.log")
      signature=$("$python" -c 'import json,sys; q=dict(json.loads(open(sys.argv[1]).readline())["query"]); print(q["Signature"])' "$dir/server.log")
      for secret in "$policy" "$signature" "$access_key"; do
        ! grep -qF -- "$secret" "$dir/viewer.log" || fail "newer: a secret in the kept log"
      done
      ;;
    same)
      [[ $gets == 1 ]] || fail "same: $gets GETs, not one"
      ((after == with_window)) || fail "same: a notification opened"
      grep -q "Running latest application version." "$dir/viewer.log" || fail "same: log"
      ;;
    keyless)
      [[ $gets == 0 ]] || fail "keyless: the server was asked"
      ((after == with_window)) || fail "keyless: a notification opened"
      ;;
  esac
}

run_case newer 9.9.9 yes
run_case same 1.3.0_BETA yes
run_case keyless 9.9.9 no
echo "update check end to end: ok"
