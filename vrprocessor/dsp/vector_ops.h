#pragma once
// Float vector primitives of the processing library. Single precision; `out` may alias either
// input; nothing happens for n <= 0.
#include <cstdint>
#include <cstring>

namespace vrprocessor {

// out[i] = a[i] + b[i], i < n.
void vector_add(const float* a, const float* b, float* out, int n);
// out[i] = a[i] * b[i], i < n.
void vector_multiply(const float* a, const float* b, float* out, int n);
// out[i] = gain * in[i], i < n.
void vector_scale(const float* in, float* out, float gain, int n);
// out[i] += gain * in[i], i < n.
void vector_add_scaled(const float* in, float* out, float gain, int n);
// true when every x[i], i < n, is +0 or -0 (a NaN is not zero); true for n <= 0. Renderers call
// it on every plane or spectrum of a block to skip silent ones, so it reads in runs that
// vectorise and stops after the first run holding anything else.
bool vector_is_zero(const float* x, int n);

// Magnitude from which a sample counts as damaged, as do NaN and the infinities: 96 dB above full
// scale (1.0), beyond any sound, while the squares and block sums of anything below it stay far
// inside single precision in every renderer's state.
constexpr float kDamagedSampleLevel = 65536.0f;
// x, or 0 when x is damaged (see kDamagedSampleLevel). Reads the bits, so loops using it
// vectorise.
inline float sound_or_zero(float x) {
    constexpr uint32_t kDamagedBits = 0x47800000u;  // |kDamagedSampleLevel|; NaN, inf above
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return (u & 0x7fffffffu) >= kDamagedBits ? 0.0f : x;
}
// out[i] = sound_or_zero(in[i]), i < n. Renderers pass their input through it before it reaches
// any state, so one damaged sample costs only itself.
void vector_copy_sound(const float* in, float* out, int n);
// out[i] += gain * sound_or_zero(in[i]), i < n.
void vector_add_scaled_sound(const float* in, float* out, float gain, int n);

}  // namespace vrprocessor
