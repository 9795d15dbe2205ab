#pragma once
// Split-format complex product of the frequency-domain convolvers: real and imaginary parts in
// separate arrays, single precision. Nothing happens for n < 1; the output may alias an input.
namespace vrprocessor {

// out[k] = a[k] * b[k] (complex), k < n.
void complex_multiply_split(const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                            float* outRe, float* outIm, int n);

// out[k] += a[k] * b[k] (complex), k < n: the product and the sum of the accumulating
// convolvers in one pass. The output must not overlap the inputs.
void complex_multiply_accumulate_split(const float* aRe, const float* aIm, const float* bRe,
                                       const float* bIm, float* outRe, float* outIm, int n);

// outA[k] += x[k] * a[k] and outB[k] += x[k] * b[k] (complex), k < n: one signal through two
// filters (the two ears) reading the signal once. The outputs must not overlap the inputs or
// each other.
void complex_multiply_accumulate_pair_split(const float* xRe, const float* xIm, const float* aRe,
                                            const float* aIm, const float* bRe, const float* bIm,
                                            float* outARe, float* outAIm, float* outBRe,
                                            float* outBIm, int n);

}  // namespace vrprocessor
