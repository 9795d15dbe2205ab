#!/bin/bash
# Builds every fuzz target in build/fuzz (clang, libFuzzer, ASan + UBSan) and runs one.
#   fuzz/run.sh TARGET [SECONDS] [extra libFuzzer flags...]
# The corpus lives in build/fuzz/corpus/TARGET. The module whose fuzz/<module>/CMakeLists.txt
# names TARGET may seed it: its seeds.sh runs first with the corpus folder as its argument.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:?usage: fuzz/run.sh TARGET [SECONDS] [libFuzzer flags...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
build=$root/build/fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEK_FUZZ=ON -DVEK_SANITIZE=address,undefined -DVEK_BUILD_VIEWER=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "$target"
corpus=$build/corpus/$target
mkdir -p "$corpus"
for dir in "$root"/fuzz/*/; do
  if [[ -f "$dir/seeds.sh" ]] && grep -qw "$target" "$dir/CMakeLists.txt" 2>/dev/null; then
    bash "$dir/seeds.sh" "$corpus"
  fi
done
exe=$(find "$build" -type f -name "$target" -perm -u+x | head -n1)
exec "$exe" "$corpus" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 "$@"
