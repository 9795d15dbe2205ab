// fft_bench forward|inverse ROUNDS
// The FFT layer against plain FFTW with the same plan (same length and planning flags), both in
// this one process: the layer adds only the copies between the caller's split spectra and FFTW's
// interleaved buffers. Each round times 10^5 transforms of 1024 points on each side, in turn
// (the side that goes first alternates), as CPU time of this thread; one line "OURS PEER" in
// seconds per round on stdout, for race.py --times.
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/fft_plan.h"

namespace {

constexpr int kSize = 1024;
constexpr int kTransforms = 100000;

std::vector<float> noise(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> x(kSize + 2);
    for (auto& v : x) v = d(rng);
    return x;
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double time_transforms(const std::function<void()>& transform) {
    const double start = thread_seconds();
    for (int i = 0; i < kTransforms; ++i) transform();
    return thread_seconds() - start;
}

// Buffers FFTW works in, aligned as the layer's own.
struct FftwBuffers {
    float* in = vrprocessor::aligned_floats(2 * kSize);
    float* out = vrprocessor::aligned_floats(2 * kSize);
    ~FftwBuffers() {
        vrprocessor::aligned_free(in);
        vrprocessor::aligned_free(out);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string direction = argc == 3 ? argv[1] : "";
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 0;
    if ((direction != "forward" && direction != "inverse") || rounds < 1) {
        std::fprintf(stderr, "usage: fft_bench forward|inverse ROUNDS\n");
        return 2;
    }
    const bool forward = direction == "forward";
    vrprocessor::FftPlan* layer = nullptr;
    if (vrprocessor::fft_plan_create(&layer, kSize, true) != 0) {
        std::fprintf(stderr, "fft_bench: no plan\n");
        return 1;
    }
    FftwBuffers fftw;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(forward ? fftw.out : fftw.in);
    fftwf_plan plan = forward ? fftwf_plan_dft_r2c_1d(kSize, fftw.in, spectrum, FFTW_ESTIMATE)
                              : fftwf_plan_dft_c2r_1d(kSize, spectrum, fftw.out, FFTW_ESTIMATE);
    const std::vector<float> x = noise(1), y = noise(2);
    std::vector<float> re(x.begin(), x.begin() + kSize / 2 + 1);
    std::vector<float> im(y.begin(), y.begin() + kSize / 2 + 1);
    std::vector<float> samples(kSize);
    std::memcpy(fftw.in, x.data(), sizeof(float) * (kSize + 2));

    const auto ours = [&] {
        if (forward)
            vrprocessor::fft_forward(layer, x.data(), re.data(), im.data());
        else
            vrprocessor::fft_inverse(layer, re.data(), im.data(), samples.data());
    };
    const auto peer = [&] {
        // c2r destroys its input: refill it as the layer does, or the timing is of garbage.
        if (!forward) std::memcpy(fftw.in, x.data(), sizeof(float) * (kSize + 2));
        fftwf_execute(plan);
    };
    for (int r = 0; r < rounds; ++r) {
        double o = 0.0, p = 0.0;
        if (r % 2 == 0) {
            o = time_transforms(ours);
            p = time_transforms(peer);
        } else {
            p = time_transforms(peer);
            o = time_transforms(ours);
        }
        std::printf("%.6f %.6f\n", o, p);
    }
    fftwf_destroy_plan(plan);
    vrprocessor::fft_plan_free(layer);
    return 0;
}
