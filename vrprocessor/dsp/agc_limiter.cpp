#include "vrprocessor/dsp/agc_limiter.h"

#include <cmath>
#include <new>

#include "vrprocessor/framework/trace_manager.h"

namespace vrprocessor {
namespace {

// Recovery per 256-frame step once the peaks fall: about -4.6 dB of gain reduction undone per
// 5.3 ms at 48 kHz, so a single click costs a few tens of milliseconds of level.
constexpr float kRelease = 0.5906f;

// Largest |sample| of n samples. NaN samples never win, so one cannot poison the gain.
float largest_magnitude(const float* x, int n) {
    float m = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float a = std::fabs(x[i]);
        if (a > m) m = a;
    }
    return m;
}

void declare_limiter_traces(TraceRecord& r) {
    auto* l = static_cast<AgcLimiter*>(r.context());
    const int n = kTraceBlocksPerSecond;
    r.AddFloatTrace('b', ".maxAmp.wav", l->peaks, l->channels, n * l->channels, kTraceWrite);
    r.AddFloatTrace('b', ".out.gain.wav", &l->gain, 1, n, kTraceWrite);
}

float clip(float v) {
    return v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
}

}  // namespace

int agc_limiter_create(AgcLimiter** out, int channels) {
    *out = nullptr;
    if (channels < 1) return 1;
    auto* l = new (std::nothrow) AgcLimiter{};
    if (!l) return 1;
    l->channels = channels;
    l->peaks = new (std::nothrow) float[channels];
    if (!l->peaks) {
        delete l;
        return 1;
    }
    agc_limiter_reset(l);
    *out = l;
    return 0;
}

void agc_limiter_reset(AgcLimiter* l) {
    for (int c = 0; c < l->channels; ++c) l->peaks[c] = 0.0f;
    l->gain = 1.0f;
    l->target = 1.0f;
    l->previous = 1.0f;
}

void agc_limiter_step(AgcLimiter* l, float* const* planes, float scale, int n, int offset) {
    float block = 0.0f;
    for (int c = 0; c < l->channels; ++c) {
        const float m = largest_magnitude(planes[c] + offset, n) * scale;
        if (m > l->peaks[c]) l->peaks[c] = m;
        if (m > block) block = m;
    }
    const float aim = block > 1.0f ? 1.0f / block : 1.0f;
    // Instant attack; release towards the aim by kRelease per step.
    const float next = aim + (l->gain - aim) * (aim > l->gain ? kRelease : 0.0f);
    l->previous = l->target;
    // On release the old gain is applied once more: the applied factor lags a step behind.
    l->target = (l->gain < next ? l->gain : next) * scale;
    l->gain = next;

    const float from = l->previous;
    const float step = (l->target - from) / kLimiterRamp;
    const int ramp = n < kLimiterRamp ? n : kLimiterRamp;
    for (int c = 0; c < l->channels; ++c) {
        float* x = planes[c] + offset;
        for (int k = 0; k < ramp; ++k)
            x[k] = clip(x[k] * (from + static_cast<float>(k + 1) * step));
        for (int k = ramp; k < n; ++k) x[k] = clip(x[k] * l->target);
    }
}

void agc_limiter_free(AgcLimiter* l) {
    if (!l) return;
    delete[] l->peaks;
    delete l;
}

int agc_create_simple(AgcLimiter** out, int rate, int channels) {
    return agc_limiter_create(out, channels);
}

void agc_apply_simple(AgcLimiter* l, float** planes, float gain, int frames) {
    for (int c = 0; c < l->channels; ++c) l->peaks[c] = 0.0f;
    for (int s = 0; s < frames / kLimiterStep; ++s)
        agc_limiter_step(l, planes, gain, kLimiterStep, s * kLimiterStep);
}

void agc_free_simple(AgcLimiter* l) {
    agc_limiter_free(l);
}

void register_agc_limiter_traces(AgcLimiter* l, TraceManager& traces) {
    traces.AddTrace(".agc", 'G', &declare_limiter_traces, {l}, 0);
}

}  // namespace vrprocessor
