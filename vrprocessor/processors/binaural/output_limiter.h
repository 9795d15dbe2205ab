#pragma once
// Output safety stage of the binaural renderer while its gain control is on: a peak limiter in
// 256-frame steps followed by a hard clip at +-1, so that a loud scene never wraps around in the
// host's 16-bit conversion. The loudness tracking of the full gain control is not part of it:
// with it, the band gains are the master gain times the output scale in every mode.
namespace vrprocessor {

struct OutputLimiter {
    float gain = 1.0f;  // gain reached at the end of the last step
};

// Frames per limiter step.
constexpr int kLimiterStep = 256;

void output_limiter_reset(OutputLimiter* l);
// left, right: frames floats each, limited in place.
void output_limiter_apply(OutputLimiter* l, float* left, float* right, int frames);

}  // namespace vrprocessor
