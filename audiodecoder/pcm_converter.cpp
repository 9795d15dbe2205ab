/*
 * Converts runs of samples between int16, big-endian int24 and float32. pcm_convert checks the
 * format pair, copies when both are the same and otherwise hands the run to one of the static
 * loops. Conversions from float clip before they cast, because casting an out-of-range float to an
 * integer is undefined. Nothing is kept between calls.
 */
#include "audiodecoder/pcm_converter.h"

#include <cmath>
#include <cstring>

namespace vekaudiodecoder {
namespace {

// These repeat the values of SpatialPcmFormat, whose header is not included here, so a change
// there has to be made here too.
constexpr int kInt16 = 1;
constexpr int kInt24 = 2;
constexpr int kFloat = 3;

// f x scale, clipped to [low, high] and rounded half away from zero; NaN gives 0 (a cast of
// NaN to an integer is undefined), infinities clip like any value out of range.
inline int32_t round_clipped(float f, float scale, int32_t low, int32_t high) {
    const float x = f * scale;
    if (std::isnan(x)) return 0;
    if (x > static_cast<float>(high)) return high;
    if (x < static_cast<float>(low)) return low;
    // The cast truncates toward zero, so half a step is added away from zero first: 2.5 gives 3
    // and -2.5 gives -3.
    return static_cast<int32_t>(x > 0.0f ? x + 0.5f : x - 0.5f);
}

void int16_to_float(const int16_t* s, float* d, uint64_t count) {
    constexpr float kScale = 1.0f / 32768.0f;
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        d[i] = s[i] * kScale;
        d[i + 1] = s[i + 1] * kScale;
        d[i + 2] = s[i + 2] * kScale;
        d[i + 3] = s[i + 3] * kScale;
    }
    // Takes the last count % 4 samples: of 6, the loop above converts 4 and this one 2.
    for (; i < count; ++i) d[i] = s[i] * kScale;
}

void int24_to_int16(const uint8_t* s, int16_t* d, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i, s += 3)
        d[i] = static_cast<int16_t>(static_cast<uint16_t>(s[0] << 8 | s[1]));
}

void int24_to_float(const uint8_t* s, float* d, uint64_t count) {
    constexpr float kScale = 1.0f / 2147483648.0f;
    for (uint64_t i = 0; i < count; ++i, s += 3) {
        // The sample goes into the top three bytes so that its sign bit becomes bit 31. Bytes 40
        // 00 00 give 0x40000000, and divided by 2^31 that is 0.5.
        const uint32_t bits = static_cast<uint32_t>(s[0]) << 24 |
                              static_cast<uint32_t>(s[1]) << 16 | static_cast<uint32_t>(s[2]) << 8;
        d[i] = static_cast<float>(static_cast<int32_t>(bits)) * kScale;
    }
}

// 1.0 scales to 32768 and is clipped to 32767, while -1.0 gives -32768 exactly.
void float_to_int16(const float* s, int16_t* d, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i)
        d[i] = static_cast<int16_t>(round_clipped(s[i], 32768.0f, -32768, 32767));
}

void float_to_int24(const float* s, uint8_t* d, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i, d += 3) {
        // Clipped in 24-bit units first, then rounded in steps of 1/256 of a unit: the low byte
        // of the 32-bit value is dropped, as a truncating 24-bit writer does.
        const float x = s[i] * 8388608.0f;
        uint32_t y;
        // Clipping here keeps the product below at or under 8388607 x 256 = 2147483392, which fits
        // int32. round_clipped alone would let 2^31 through, since INT32_MAX becomes 2^31 as a
        // float.
        if (std::isnan(x))
            y = 0;
        else if (x > 8388607.0f)
            y = 0x7FFFFF00u;
        else if (x < -8388608.0f)
            y = 0x80000000u;
        else
            y = static_cast<uint32_t>(round_clipped(x, 256.0f, INT32_MIN, INT32_MAX));
        d[0] = static_cast<uint8_t>(y >> 24);
        d[1] = static_cast<uint8_t>(y >> 16);
        d[2] = static_cast<uint8_t>(y >> 8);
    }
}

}  // namespace

void pcm_converter_set(PcmConverter* converter, int fromFormat, int toFormat) {
    converter->fromFormat = fromFormat;
    converter->toFormat = toFormat;
}

int pcm_sample_bytes(int format) {
    switch (format) {
        case kInt16:
            return 2;
        case kInt24:
            return 3;
        case kFloat:
            return 4;
        default:
            return 0;
    }
}

bool pcm_convert(const PcmConverter& converter, const void* src, void* dst, uint64_t count) {
    const int from = converter.fromFormat;
    const int to = converter.toFormat;
    // Tested before the same-format branch; otherwise a pair such as 0 and 0 would report success
    // without copying anything.
    if (pcm_sample_bytes(from) == 0 || pcm_sample_bytes(to) == 0) return false;
    if (from == to) {
        if (count) std::memmove(dst, src, count * pcm_sample_bytes(from));
        return true;
    }
    const auto* s8 = static_cast<const uint8_t*>(src);
    auto* d8 = static_cast<uint8_t*>(dst);
    if (from == kInt16 && to == kFloat)
        int16_to_float(static_cast<const int16_t*>(src), static_cast<float*>(dst), count);
    else if (from == kInt24 && to == kInt16)
        int24_to_int16(s8, static_cast<int16_t*>(dst), count);
    else if (from == kInt24 && to == kFloat)
        int24_to_float(s8, static_cast<float*>(dst), count);
    else if (from == kFloat && to == kInt16)
        float_to_int16(static_cast<const float*>(src), static_cast<int16_t*>(dst), count);
    else if (from == kFloat && to == kInt24)
        float_to_int24(static_cast<const float*>(src), d8, count);
    else
        return false;  // 1 -> 2: never needed, every conversion goes through float
    return true;
}

void pcm_limit_float(float* samples, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const float f = samples[i];
        // NaN has to be tested first: both comparisons are false for it, so it would pass through
        // unchanged.
        samples[i] = std::isnan(f) ? 0.0f : f > 1.0f ? 1.0f : f < -1.0f ? -1.0f : f;
    }
}

}  // namespace vekaudiodecoder
