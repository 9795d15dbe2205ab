#pragma once
// Synthesis filter bank of the AAC decoder: inverse MDCT (2048-point long, 256-point short),
// windowing with block and window-shape switching, overlap-add, and the PCM conversion.
// Tables are built once per process on first use and only read afterwards (thread-safe).

#include <cstdint>

namespace dulaudiodecoder {

// Inverse MDCT of n = 2048 or 256 points: n/2 spectral lines in `spectrum` (destroyed, used as
// scratch) to n time samples in `out`, x[i] = 2/n * sum X[k] cos(2pi/n (i + n0)(k + 1/2)).
void inverseMdct(int n, float* spectrum, float* out);

// Last step of an inverse MDCT computed through an n/4-point complex FFT: post-twiddles the FFT
// output (zr, zi: n/4 values each) and unfolds it into the n output samples with the scale 2/n.
// twiddles: cos and sin of 2pi(k + 1/8)/n for k < n/4, interleaved.
void unfoldInverseMdct(int n, const float* zr, const float* zi, const float* twiddles, float* out);

// Which inverse transform the synthesis runs: the general one (the default) or the fixed-size
// kernels of aac_fixed_mdct.h, which agree with it within float precision. Process-wide: set it
// before decoding starts (tools and tests); every decoder of the process follows it.
enum class AacSynthesisTransform { kGeneral, kFixedKernels };
void setAacSynthesisTransform(AacSynthesisTransform transform);
AacSynthesisTransform aacSynthesisTransform();

// Synthesises one channel's block. `spectrum`: 1024 lines (window order for eight short
// windows; destroyed). `overlap`: 1024 samples carried between blocks (read and replaced).
// `out`: 1024 output samples. Shapes: 0 sine, 1 KBD.
void synthesizeBlock(int windowSequence, int windowShape, int previousShape, float* spectrum,
                     float* overlap, float* out);

// Interleaves `channels` blocks of `length` samples into `dest` (sample j of channel c at
// dest[j * channels + c]) rounded to nearest (ties to even) and saturated to 16 bits.
void interleaveToPcm16(const float* const* blocks, int channels, int length, int16_t* dest);

// Rising window halves, for tests: shape 0 sine / 1 KBD; long 1024 or short 128 values.
const float* windowRise(int shape, bool longWindow);

}  // namespace dulaudiodecoder
