// The FFT layer against plain FFTW with the same plan: the layer adds only the copies between
// the caller's split spectra and FFTW's interleaved buffers. 10^5 transforms of 1024 points each.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/fft_plan.h"

namespace {

constexpr int kSize = 1024;
constexpr int kTransforms = 100000;

std::vector<float> noise() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> x(kSize);
    for (auto& v : x) v = d(rng);
    return x;
}

void BM_FftLayerForward(benchmark::State& state) {
    vrprocessor::FftPlan* plan = nullptr;
    vrprocessor::fft_plan_create(&plan, kSize, true);
    const std::vector<float> in = noise();
    std::vector<float> re(kSize / 2 + 1), im(kSize / 2 + 1);
    for (auto _ : state) {
        vrprocessor::fft_forward(plan, in.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
    vrprocessor::fft_plan_free(plan);
}

void BM_FftwForward(benchmark::State& state) {
    float* in = vrprocessor::aligned_floats(2 * kSize);
    float* out = vrprocessor::aligned_floats(2 * kSize);
    // The same length and flags the layer plans with.
    fftwf_plan plan =
        fftwf_plan_dft_r2c_1d(kSize, in, reinterpret_cast<fftwf_complex*>(out), FFTW_ESTIMATE);
    const std::vector<float> x = noise();
    std::memcpy(in, x.data(), sizeof(float) * kSize);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    vrprocessor::aligned_free(in);
    vrprocessor::aligned_free(out);
}

void BM_FftLayerInverse(benchmark::State& state) {
    vrprocessor::FftPlan* plan = nullptr;
    vrprocessor::fft_plan_create(&plan, kSize, true);
    const std::vector<float> re = noise(), im = noise();
    std::vector<float> out(kSize);
    for (auto _ : state) {
        vrprocessor::fft_inverse(plan, re.data(), im.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    vrprocessor::fft_plan_free(plan);
}

void BM_FftwInverse(benchmark::State& state) {
    float* in = vrprocessor::aligned_floats(2 * kSize);
    float* out = vrprocessor::aligned_floats(2 * kSize);
    fftwf_plan plan =
        fftwf_plan_dft_c2r_1d(kSize, reinterpret_cast<fftwf_complex*>(in), out, FFTW_ESTIMATE);
    const std::vector<float> x = noise();
    for (auto _ : state) {
        // c2r destroys its input: refill it as the layer does, or the timing is of garbage.
        std::memcpy(in, x.data(), sizeof(float) * (kSize + 2));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    vrprocessor::aligned_free(in);
    vrprocessor::aligned_free(out);
}

}  // namespace

BENCHMARK(BM_FftLayerForward)->Iterations(kTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwForward)->Iterations(kTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftLayerInverse)->Iterations(kTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftwInverse)->Iterations(kTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
