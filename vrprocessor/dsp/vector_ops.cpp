#include "vrprocessor/dsp/vector_ops.h"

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

}  // namespace vrprocessor
