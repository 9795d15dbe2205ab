// The general inverse MDCT of the synthesis filter bank against the fixed-size kernels, on the
// same random spectra. Both sides copy the spectrum first: the general transform destroys its
// input, the fixed one does not, so the copy keeps the work alike.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "player/aac/aac_filter_bank.h"
#include "player/aac/aac_fixed_mdct.h"

namespace {

std::vector<float> spectrum(int n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1000, 1000);
    std::vector<float> x(static_cast<size_t>(n / 2));
    for (auto& v : x) v = d(rng);
    return x;
}

void BM_GeneralInverseMdct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = spectrum(n);
    std::vector<float> work(in.size()), out(static_cast<size_t>(n));
    for (auto _ : state) {
        work = in;
        dulaudiodecoder::inverseMdct(n, work.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_FixedInverseMdct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = spectrum(n);
    std::vector<float> work(in.size()), out(static_cast<size_t>(n));
    for (auto _ : state) {
        work = in;
        dulaudiodecoder::fixedInverseMdct(n, work.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_GeneralInverseMdct)->Arg(2048)->Arg(256);
BENCHMARK(BM_FixedInverseMdct)->Arg(2048)->Arg(256);
BENCHMARK_MAIN();
