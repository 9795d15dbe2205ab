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

}  // namespace vrprocessor
