#pragma once
// Binaural decoder of a first-order spherical-harmonic stream: each of the W, Y, Z, X channels
// is filtered with its generated ear responses (vrprocessor/tables/sh_ear_filters.h) and the
// results are summed per ear, by overlap-add in a transform of twice the block. The ear
// responses are at most the block long, so the convolution never wraps. One thread at a time;
// nothing is allocated per block.
namespace vrprocessor {

struct FftPlan;

struct ShBinauralDecoder {
    int shCount;                  // 1 for order 0 (W only), 4 for order 1
    int blockLength;              // 512: the ear filters are spectra of a 1024-point transform
    int bins;                     // blockLength + 1
    const float* filterRe[2][4];  // per ear and channel, bins floats (the stored table)
    const float* filterIm[2][4];
    FftPlan* plan;         // real transform of 2 x blockLength points
    float* frame;          // 2 x blockLength: the zero-padded block, then the inverse transform
    float* spectrumRe[4];  // per channel, bins floats
    float* spectrumIm[4];
    float* sumRe;  // bins: one ear's accumulated spectrum
    float* sumIm;
    float* overlap[2];  // per ear, blockLength: the tail carried into the next block
    float scale;        // 1 / (2 x blockLength)
};

// Returns 0, or 1 with *out null for an order above 1, a block other than 512, or when memory
// runs out (nothing is left allocated).
int sh_binaural_create(ShBinauralDecoder** out, int order, int blockLength);

// inputs: shCount planes W, Y, Z, X of blockLength samples; outputs: 2 planes (left, right).
void sh_binaural_process(ShBinauralDecoder* decoder, const float* const* inputs,
                         float* const* outputs);

// Null is ignored.
void sh_binaural_free(ShBinauralDecoder* decoder);

}  // namespace vrprocessor
