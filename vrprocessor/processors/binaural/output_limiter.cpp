#include "vrprocessor/processors/binaural/output_limiter.h"

#include <algorithm>
#include <cmath>

namespace vrprocessor {
namespace {

// Peaks are held just below full scale so the clip rarely has work to do.
constexpr float kCeiling = 0.98f;
// Recovery per step towards unity once the peaks fall (about 60 ms to recover most of the way
// at 48 kHz).
constexpr float kRelease = 0.2f;

}  // namespace

void output_limiter_reset(OutputLimiter* l) {
    l->gain = 1.0f;
}

void output_limiter_apply(OutputLimiter* l, float* left, float* right, int frames) {
    for (int start = 0; start < frames; start += kLimiterStep) {
        const int n = std::min(kLimiterStep, frames - start);
        float peak = 0.0f;
        for (int i = start; i < start + n; ++i)
            peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
        const float wanted = peak * l->gain > kCeiling ? kCeiling / peak : 1.0f;
        // Attack at once (ramped over the step); release slowly.
        const float target = wanted < l->gain ? wanted : l->gain + (wanted - l->gain) * kRelease;
        const float from = l->gain;
        for (int i = 0; i < n; ++i) {
            const float g = from + (target - from) * static_cast<float>(i + 1) / n;
            left[start + i] = std::clamp(left[start + i] * g, -1.0f, 1.0f);
            right[start + i] = std::clamp(right[start + i] * g, -1.0f, 1.0f);
        }
        // A NaN block must not poison the gain of every later block.
        l->gain = std::isfinite(target) ? target : 1.0f;
    }
}

}  // namespace vrprocessor
