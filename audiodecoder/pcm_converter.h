#pragma once
// Converts runs of interleaved samples between the decoder's boundary formats
// (SpatialPcmFormat: 1 int16 native, 2 int24 big-endian, 3 float32). The decoders render in
// float, so every input block goes through 1|2|3 -> 3 and every output block through 3 -> 1|2|3.
// No allocation.
#include <cstdint>

namespace vekaudiodecoder {

struct PcmConverter {
    int fromFormat = 0;
    int toFormat = 0;
};

void pcm_converter_set(PcmConverter* converter, int fromFormat, int toFormat);

// 2, 3 or 4 bytes for formats 1, 2, 3; 0 for any other.
int pcm_sample_bytes(int format);

// Converts `count` samples (all channels together) from src to dst. False, nothing written, for
// an unsupported pair: 1 -> 2, or a format outside 1..3. Same-format pairs copy bytes (src and
// dst may overlap).
//   1 -> 3  s / 32768
//   2 -> 1  the upper 16 bits of the 24-bit sample
//   2 -> 3  sample / 2^23
//   3 -> 1  round half away from zero of f x 32768, clipped to the int16 range
//   3 -> 2  round half away from zero of f x 2^31 in steps of 256, clipped to the int24 range
// NaN converts to 0; infinities clip.
bool pcm_convert(const PcmConverter& converter, const void* src, void* dst, uint64_t count);

// Holds float transport to what the integer formats can carry: a NaN becomes 0 and every other
// sample is clipped to -1..1, so that no value from a damaged stream overflows the renderers'
// power sums into infinities.
void pcm_limit_float(float* samples, uint64_t count);

}  // namespace vekaudiodecoder
