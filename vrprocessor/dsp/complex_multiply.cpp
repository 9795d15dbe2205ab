#include "vrprocessor/dsp/complex_multiply.h"

namespace vrprocessor {

void complex_multiply_split(const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                            float* outRe, float* outIm, int n) {
    for (int k = 0; k < n; ++k) {
        const float re = aRe[k] * bRe[k] - aIm[k] * bIm[k];
        const float im = aRe[k] * bIm[k] + aIm[k] * bRe[k];
        outRe[k] = re;
        outIm[k] = im;
    }
}

void complex_multiply_accumulate_split(const float* aRe, const float* aIm, const float* bRe,
                                       const float* bIm, float* outRe, float* outIm, int n) {
    for (int k = 0; k < n; ++k) {
        outRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
        outIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
    }
}

}  // namespace vrprocessor
