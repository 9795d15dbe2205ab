#include "vrprocessor/dsp/vector_ops.h"

#include <cstdint>
#include <cstring>

#include "vrprocessor/base/vector_clones.h"

namespace vrprocessor {

VEK_VECTOR_CLONES void vector_add(const float* a, const float* b, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

VEK_VECTOR_CLONES void vector_multiply(const float* a, const float* b, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

VEK_VECTOR_CLONES void vector_scale(const float* in, float* out, float gain, int n) {
    for (int i = 0; i < n; ++i) out[i] = gain * in[i];
}

VEK_VECTOR_CLONES void vector_add_scaled(const float* in, float* out, float gain, int n) {
    for (int i = 0; i < n; ++i) out[i] += gain * in[i];
}

VEK_VECTOR_CLONES void vector_copy_sound(const float* in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = sound_or_zero(in[i]);
}

VEK_VECTOR_CLONES void vector_add_scaled_sound(const float* in, float* out, float gain, int n) {
    for (int i = 0; i < n; ++i) out[i] += gain * sound_or_zero(in[i]);
}

namespace {

// The bits of x[0..n) but the signs, ORed: zero exactly when every element is +0 or -0.
VEK_VECTOR_CLONES uint32_t magnitude_bits(const float* x, int n) {
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, x + i, sizeof u);
        bits |= u & 0x7fffffffu;
    }
    return bits;
}

}  // namespace

bool vector_is_zero(const float* x, int n) {
    // Runs of 64: long enough for the vector loop, short enough to stop early on a busy signal.
    constexpr int kRun = 64;
    for (int i = 0; i < n; i += kRun)
        if (magnitude_bits(x + i, n - i < kRun ? n - i : kRun) != 0) return false;
    return true;
}

}  // namespace vrprocessor
