#!/bin/bash
# Builds build/bench with -DVEK_BENCH=ON and runs bench/<module>/run.sh with that build folder as
# its argument, for every module or for the MODULEs named:
#   [taskset -c CORES] bench/run-all.sh [-j JOBS] [MODULE ...]
# Everything runs on the cores the caller allows, the build included: the build takes JOBS jobs
# (default: one per allowed core), and every benchmark counts its threads from that affinity, so
# on a shared machine `taskset -c 2-7 bench/run-all.sh -j 2` keeps the whole run off cores 0-1.
# Standard output holds exactly one line per comparison, as the scripts print it without its
# "result: " prefix:
#   what ours peer ratio [min-max] medians M load L
# ours and peer are median times in seconds, ratio the median of the per-round ratio ours/peer
# (below 1: ours faster) with its range, M the ratio of the medians ours/peer, L the 1-minute
# load average when it was measured. Each module's full output goes to build/bench/logs/MODULE.log;
# a module that fails or misses its target is named on standard error. Exit status is non-zero when any module did.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/bench
logs=$build/logs
jobs=$(nproc)
if [ "${1:-}" = -j ]; then
  jobs=${2:-}
  shift 2 || true
fi
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "run-all.sh: -j wants a number of jobs" >&2
  exit 2
fi
echo "run-all.sh: cores $(taskset -pc $$ | sed 's/.*: //'), build jobs $jobs, load" \
  "$(cut -d' ' -f1 /proc/loadavg)" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BENCH=ON \
  -DVEK_BUILD_VIEWER=OFF -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build "$build" -j "$jobs" >/dev/null || exit 1
mkdir -p "$logs"
if [ $# -gt 0 ]; then
  runs=()
  for module in "$@"; do
    if [ ! -f "$root/bench/$module/run.sh" ]; then
      echo "run-all.sh: no bench/$module/run.sh" >&2
      exit 2
    fi
    runs+=("$root/bench/$module/run.sh")
  done
else
  runs=("$root"/bench/*/run.sh)
fi
status=0
for run in "${runs[@]}"; do
  module=$(basename "$(dirname "$run")")
  log=$logs/$module.log
  bash "$run" "$build" >"$log" 2>&1
  code=$?
  sed -n 's/^result: //p' "$log"
  if [ $code -ne 0 ]; then
    echo "run-all.sh: bench/$module failed or missed its target (exit $code); see $log" >&2
    status=1
  fi
done
exit $status
