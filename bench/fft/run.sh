#!/bin/bash
# The FFT layer against plain FFTW on 1024-point real transforms, forward and inverse: both in one
# process (fft_bench), the same plan and input, 10^5 transforms per side and round, 11 interleaved
# rounds (ROUNDS, no fewer), CPU time of the thread. The layer only adds copies between split and
# interleaved spectra.
#   run.sh BUILD_DIR [ROUNDS]
# Target: median per-round ratio layer/FFTW at most 1.25 each way (the copies cost at most a
# quarter); exit status 1 when missed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common/bench_tool.sh"
common=$(cd "$(dirname "${BASH_SOURCE[0]}")/../common" && pwd)
build=${1:?usage: run.sh BUILD_DIR [ROUNDS]}
source "$common/rounds.sh"
rounds=$(race_rounds "${2:-}")
bench=$(bench_tool "$build" fft_bench)
status=0
for direction in forward inverse; do
  "$bench" $direction "$rounds" | python3 "$common/race.py" --times fft-1024-$direction --max 1.25 ||
    status=1
done
exit $status
