// The sample-format converters, sample by sample against their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audiodecoder/pcm_converter.h"

namespace vekaudiodecoder {
namespace {

// Format codes follow the sizes in SampleSizes: 1 is 2-byte int16, 2 is 3-byte int24, 3 is 4-byte
// float. Nothing is checked here, so an unsupported pair shows up only when pcm_convert returns
// false.
PcmConverter pair(int from, int to) {
    PcmConverter c;
    pcm_converter_set(&c, from, to);
    return c;
}

TEST(PcmConverter, SampleSizes) {
    EXPECT_EQ(pcm_sample_bytes(0), 0);
    EXPECT_EQ(pcm_sample_bytes(1), 2);
    EXPECT_EQ(pcm_sample_bytes(2), 3);
    EXPECT_EQ(pcm_sample_bytes(3), 4);
    EXPECT_EQ(pcm_sample_bytes(4), 0);
}

TEST(PcmConverter, Int16ToFloat) {
    // Five samples: four through the unrolled loop, one after it.
    const int16_t in[] = {-32768, 32767, 1, -1, 16384};
    float out[5];
    ASSERT_TRUE(pcm_convert(pair(1, 3), in, out, 5));
    // Exact equality is fair: an int16 fits a float's 24-bit significand, and dividing by a power
    // of two changes only the exponent.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], in[i] / 32768.0f) << i;
    EXPECT_EQ(out[0], -1.0f);
}

struct FloatToInt16Case {
    float in;
    int16_t out;
};
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The scale is 32768, so 1.0 lands one past the int16 maximum and clips to 32767, while -1.0 fits
// exactly. 0.5f / 32768 scales back to exactly 0.5 and must give 1; rounding half to even would
// give 0.
const FloatToInt16Case kFloatToInt16[] = {
    {1.0f, 32767},       {-1.0f, -32768},   {0.4f / 32768, 0},   {1.5f / 32768, 2},
    {-1.5f / 32768, -2}, {0.5f / 32768, 1}, {-0.5f / 32768, -1}, {0.0f, 0},
    {kNan, 0},           {kInf, 32767},     {-kInf, -32768},     {3.0f, 32767},
};

TEST(PcmConverter, FloatToInt16RoundsHalfAwayFromZeroAndClips) {
    for (const auto& c : kFloatToInt16) {
        // No row expects 123, so a conversion that reports success without writing still fails.
        int16_t out = 123;
        ASSERT_TRUE(pcm_convert(pair(3, 1), &c.in, &out, 1));
        EXPECT_EQ(out, c.out) << c.in;
    }
}

struct FloatToInt24Case {
    float in;
    uint8_t out[3];
};
// Bytes run most significant first: 0.5 x 8388608 = 4194304 = 0x400000.
const FloatToInt24Case kFloatToInt24[] = {
    {1.0f, {0x7F, 0xFF, 0xFF}}, {-1.0f, {0x80, 0x00, 0x00}},  // -1.0 is in range, not clipped
    {0.0f, {0, 0, 0}},          {1.0f / 8388608, {0, 0, 1}}, {-1.0f / 8388608, {0xFF, 0xFF, 0xFF}},
    {kNan, {0, 0, 0}},          {kInf, {0x7F, 0xFF, 0xFF}},  {-kInf, {0x80, 0x00, 0x00}},
    {0.5f, {0x40, 0x00, 0x00}},
};

TEST(PcmConverter, FloatToInt24) {
    for (const auto& c : kFloatToInt24) {
        uint8_t out[3] = {9, 9, 9};
        ASSERT_TRUE(pcm_convert(pair(3, 2), &c.in, out, 1));
        EXPECT_EQ(std::memcmp(out, c.out, 3), 0)
            << c.in << ": " << int(out[0]) << " " << int(out[1]) << " " << int(out[2]);
    }
}

TEST(PcmConverter, Int24ToInt16AndFloat) {
    const uint8_t in[] = {0x12, 0x34, 0x56, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    int16_t s[3];
    ASSERT_TRUE(pcm_convert(pair(2, 1), in, s, 3));
    EXPECT_EQ(s[0], 0x1234);
    EXPECT_EQ(s[1], -32768);
    // 0xFFFFFF is -1/256 of a 16-bit step. Keeping the top two bytes gives 0xFFFF, or -1; rounding
    // to nearest would give 0.
    EXPECT_EQ(s[2], -1);
    float f[3];
    ASSERT_TRUE(pcm_convert(pair(2, 3), in, f, 3));
    EXPECT_EQ(f[0], 0x123456 / 8388608.0f);
    EXPECT_EQ(f[1], -1.0f);
    EXPECT_EQ(f[2], -1.0f / 8388608);
}

TEST(PcmConverter, SameFormatCopiesEvenOverlapping) {
    std::vector<int16_t> v = {1, 2, 3, 4, 5};
    // The output starts one sample into the input, so a plain forward copy would smear the first
    // value into {1, 1, 1, 1, 1}.
    ASSERT_TRUE(pcm_convert(pair(1, 1), v.data(), v.data() + 1, 4));
    EXPECT_EQ(v, (std::vector<int16_t>{1, 1, 2, 3, 4}));
}

TEST(PcmConverter, UnsupportedPairsWriteNothingAndEmptyRunsSucceed) {
    const int16_t in[1] = {100};
    // Formats 1 and 2 are both valid, yet widening int16 to int24 is refused; the other pairs use
    // 0 or 4, which have no sample size.
    for (auto p : {pair(1, 2), pair(0, 3), pair(3, 0), pair(4, 1), pair(1, 4)}) {
        uint8_t out[4] = {7, 7, 7, 7};
        EXPECT_FALSE(pcm_convert(p, in, out, 1)) << p.fromFormat << "->" << p.toFormat;
        EXPECT_EQ(out[0], 7);
    }
    uint8_t untouched = 7;
    // The output is a single byte, too small for one sample in these formats, so a count of 0 must
    // write nothing.
    for (auto p : {pair(1, 3), pair(3, 1), pair(3, 2), pair(2, 1), pair(2, 3), pair(3, 3)}) {
        EXPECT_TRUE(pcm_convert(p, in, &untouched, 0));
        EXPECT_EQ(untouched, 7);
    }
}

}  // namespace
}  // namespace vekaudiodecoder
