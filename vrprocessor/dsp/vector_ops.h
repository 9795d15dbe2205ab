#pragma once
// Float vector primitives of the processing library. Single precision; `out` may alias either
// input; nothing happens for n <= 0.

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

}  // namespace vrprocessor
