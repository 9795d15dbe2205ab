#!/bin/bash
# Builds every fuzz target (clang, libFuzzer, ASan + UBSan) and runs one.
#   fuzz/run.sh [--build DIR] TARGET [SECONDS] [extra libFuzzer flags...]
# The build goes to DIR (default build/fuzz in the source tree); the corpus lives in
# DIR/corpus/TARGET. The module whose fuzz/<module>/CMakeLists.txt names TARGET may seed it:
# its seeds.sh runs first with the corpus folder as its argument.
#
# Every input must cost what an intact clip costs, near enough: a file's bytes decide how much
# the reader, the parser and the decoder allocate and how long they work, and an input that
# makes them take far more has found a road past a bound (docs/ARCHITECTURE.md, "What a file
# can cost"). Under ASan a 6.5 s clip with sound takes 19 ms and 45 MB in the reader's target,
# 22 ms and 93 MB in the parser's and 119 ms and 103 MB in the decoder's; the limits, which end
# the run with a reproducer, leave a few times that:
#   FUZZ_RSS_MB     (512) the process's resident memory (-rss_limit_mb); ASan's quarantine of
#                   freed blocks is kept to 64 MB so that what is resident is what inputs hold
#   FUZZ_MALLOC_MB  (128) one allocation (-malloc_limit_mb): no bound of an input of a few
#                   hundred kilobytes comes near it
#   FUZZ_TIMEOUT_S  (2) one input (-timeout): a loaded machine may take several times the clip's
# A caller overrides them through those variables, or with the flags themselves after SECONDS
# (the last of a flag given twice counts).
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
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
exec "$exe" "$corpus" -max_total_time="$seconds" -rss_limit_mb="${FUZZ_RSS_MB:-512}" \
  -malloc_limit_mb="${FUZZ_MALLOC_MB:-128}" -timeout="${FUZZ_TIMEOUT_S:-2}" -print_final_stats=1 "$@"
