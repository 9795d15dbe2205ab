#!/bin/bash
# Builds every fuzz target (clang, libFuzzer, ASan + UBSan) and runs one.
#   fuzz/run.sh [--build DIR] TARGET [SECONDS] [extra libFuzzer flags...]
# The build goes to DIR (default build/fuzz in the source tree); the corpus lives in
# DIR/corpus/TARGET. The module whose fuzz/<module>/CMakeLists.txt names TARGET may seed it:
# its seeds.sh runs first with the corpus folder as its argument.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/fuzz
if [[ ${1:-} == --build ]]; then
  build=${2:?usage: fuzz/run.sh [--build DIR] TARGET [SECONDS] [libFuzzer flags...]}
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  shift 2
fi
target=${1:?usage: fuzz/run.sh [--build DIR] TARGET [SECONDS] [libFuzzer flags...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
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
