#!/bin/bash
# Builds build/bench with -DVEK_BENCH=ON and runs every bench/<module>/run.sh with that build
# folder as its argument. Exit status is non-zero when any module's run fails.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_BENCH=ON \
  -DVEK_BUILD_VIEWER=OFF -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build "$build" || exit 1
status=0
for run in "$root"/bench/*/run.sh; do
  echo "== ${run#$root/}"
  bash "$run" "$build" || status=1
done
exit $status
