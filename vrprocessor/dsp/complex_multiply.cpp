#include "vrprocessor/dsp/complex_multiply.h"

#include "vrprocessor/base/vector_clones.h"

namespace vrprocessor {

VEK_VECTOR_CLONES void complex_multiply_split(const float* aRe, const float* aIm, const float* bRe,
                                              const float* bIm, float* outRe, float* outIm, int n) {
    for (int k = 0; k < n; ++k) {
        const float re = aRe[k] * bRe[k] - aIm[k] * bIm[k];
        const float im = aRe[k] * bIm[k] + aIm[k] * bRe[k];
        outRe[k] = re;
        outIm[k] = im;
    }
}

VEK_VECTOR_CLONES void complex_multiply_accumulate_split(const float* aRe, const float* aIm,
                                                         const float* bRe, const float* bIm,
                                                         float* outRe, float* outIm, int n) {
    // The accumulator never aliases the factors (header contract): say so, so the loop is
    // vectorised without run-time overlap checks.
    const float* __restrict ar = aRe;
    const float* __restrict ai = aIm;
    const float* __restrict br = bRe;
    const float* __restrict bi = bIm;
    float* __restrict orr = outRe;
    float* __restrict oi = outIm;
    for (int k = 0; k < n; ++k) {
        orr[k] += ar[k] * br[k] - ai[k] * bi[k];
        oi[k] += ar[k] * bi[k] + ai[k] * br[k];
    }
}

// The outputs never alias the inputs or each other (header contract); restrict on the parameters
// lets the loop be vectorised without run-time overlap checks (ten of them are too many for the
// vectoriser to version the loop).
VEK_VECTOR_CLONES void complex_multiply_accumulate_pair_split(
    const float* __restrict xRe, const float* __restrict xIm, const float* __restrict aRe,
    const float* __restrict aIm, const float* __restrict bRe, const float* __restrict bIm,
    float* __restrict outARe, float* __restrict outAIm, float* __restrict outBRe,
    float* __restrict outBIm, int n) {
    for (int k = 0; k < n; ++k) {
        const float r = xRe[k];
        const float i = xIm[k];
        outARe[k] += r * aRe[k] - i * aIm[k];
        outAIm[k] += r * aIm[k] + i * aRe[k];
        outBRe[k] += r * bRe[k] - i * bIm[k];
        outBIm[k] += r * bIm[k] + i * bRe[k];
    }
}

}  // namespace vrprocessor
