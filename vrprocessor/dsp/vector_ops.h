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

}  // namespace vrprocessor
