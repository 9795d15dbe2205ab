#pragma once
// Shared by the low-complexity capture tests: configurations, seeded noise and exact fractional
// delays.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/framework/processor_config.h"

namespace vrprocessor::testing {

// A configuration every check but the processor's own accepts: 48 kHz, sample format 1, reserved
// flag 0.
inline ProcessorConfig stream_config(const std::string& device, int inputs, int outputs,
                                     int block) {
    ProcessorConfig c;
    c.inputChannels = inputs;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = block;
    c.sampleRate = 48000;
    c.deviceName = device;
    return c;
}

inline std::vector<float> seeded_noise(std::size_t frames, uint32_t seed, float rms = 0.1f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, rms);
    std::vector<float> x(frames);
    for (float& v : x) v = g(rng);
    return x;
}

// `x` delayed by `samples` (fractional, may be negative) as a periodic signal: an exact
// band-limited delay. x.size() must suit the transform (a power of two here).
inline std::vector<float> fractionally_delayed(const std::vector<float>& x, double samples) {
    const int n = static_cast<int>(x.size());
    FftPlan* plan = nullptr;
    std::vector<float> out(n, 0.0f);
    if (fft_plan_create(&plan, n, true) != 0) return out;
    const int bins = n / 2 + 1;
    std::vector<float> re(bins), im(bins);
    fft_forward(plan, x.data(), re.data(), im.data());
    for (int k = 0; k < bins; ++k) {
        const double a = -2.0 * M_PI * k * samples / n;
        const double r = re[k] * std::cos(a) - im[k] * std::sin(a);
        im[k] = static_cast<float>(re[k] * std::sin(a) + im[k] * std::cos(a));
        re[k] = static_cast<float>(r);
    }
    fft_inverse(plan, re.data(), im.data(), out.data());
    fft_plan_free(plan);
    for (float& v : out) v /= n;
    return out;
}

}  // namespace vrprocessor::testing
