// The metadata bitstream writer: quantisers, bit layout and the configuration's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tools/spatial/spac_metadata_writer.h"

namespace vekspatial {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The function pointer lets one table cover all three quantisers; the text in what identifies the
// row that failed.
struct CodeCase {
    const char* what;
    int (*quantise)(float);
    float value;
    int code;
};
// Azimuth has 256 steps per pi and the range -256 to 255, so pi itself would be 256 and is limited
// to 255. Elevation has 63 steps per quarter turn: 10 degrees give 10 * 63 / 90 = 7, and the range
// is -64 to 63. Ratios scale by 255 and round halves up, 0.5 giving 127.5 and then 128. An
// infinite ratio becomes 0, not 255, unlike a finite one above 1.
const CodeCase kCodeCases[] = {
    {"azimuth 0", spac_azimuth_code, 0.0f, 0},
    {"azimuth pi/2", spac_azimuth_code, kPi / 2, 128},
    {"azimuth -pi", spac_azimuth_code, -kPi, -256},
    {"azimuth pi is limited", spac_azimuth_code, kPi, 255},
    {"azimuth beyond -pi is limited", spac_azimuth_code, -4.0f, -256},
    {"azimuth 255/256 pi, as dequantised", spac_azimuth_code, 255 * kPi * 0.00390625f, 255},
    {"azimuth NaN", spac_azimuth_code, kNaN, 0},
    {"elevation pi/2", spac_elevation_code, kPi / 2, 63},
    {"elevation -pi/2", spac_elevation_code, -kPi / 2, -63},
    {"elevation below -pi/2 is limited", spac_elevation_code, -2.0f, -64},
    {"elevation 10 degrees", spac_elevation_code, 10 * kPi / 180, 7},  // 7.0 exactly
    {"ratio 1", spac_ratio_code, 1.0f, 255},
    {"ratio 0.5 rounds up", spac_ratio_code, 0.5f, 128},
    {"ratio 0.1", spac_ratio_code, 0.1f, 26},
    {"ratio above 1 is limited", spac_ratio_code, 1.5f, 255},
    {"ratio below 0 is limited", spac_ratio_code, -0.2f, 0},
    {"ratio infinite", spac_ratio_code, std::numeric_limits<float>::infinity(), 0},
};

TEST(SpacMetadataWriter, QuantisesAnglesAndRatios) {
    for (const CodeCase& c : kCodeCases) EXPECT_EQ(c.quantise(c.value), c.code) << c.what;
}

TEST(SpacMetadataWriter, BlockEntriesAreTwentyFourBitsMostSignificantFirst) {
    // The arguments are bands, then time slots; the rows below are indexed by slot first and hold
    // one value per band.
    vrprocessor::SpacBlockMetadata m(2, 2);
    m.azimuth[0] = {-kPi, kPi / 2};
    m.elevation[0] = {kPi / 2, -kPi / 2};
    m.ratio[0] = {1.0f, 0.0f};
    m.azimuth[1] = {0.0f, 0.0f};
    m.elevation[1] = {0.0f, 0.0f};
    m.ratio[1] = {0.5f, 0.0f};
    std::vector<uint8_t> bytes = {0xAA};  // appended after what is there
    std::string error;
    ASSERT_TRUE(write_spac_block(m, &bytes, &error)) << error;
    // An entry is 9 bits of azimuth, 7 of elevation and 8 of ratio, the angles in two's
    // complement. The lowest azimuth bit is therefore the top bit of the second byte: in the
    // second entry, 0 1000 0000 and 100 0001 join to 0x40, 0x41.
    const std::vector<uint8_t> expected = {0xAA,
                                           // -256 = 1 0000 0000, 63 = 011 1111, 255
                                           0x80, 0x3F, 0xFF,
                                           // 128 = 0 1000 0000, -63 = 100 0001, 0
                                           0x40, 0x41, 0x00,
                                           // slot 1: zeros and ratio 128, then all zeros
                                           0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);

    vrprocessor::SpacBlockMetadata shortRows(3, 1);
    // Two ratios for three bands: the writer must notice the short row before it appends anything,
    // which the empty vector below confirms.
    shortRows.ratio[0].resize(2);
    bytes.clear();
    EXPECT_FALSE(write_spac_block(shortRows, &bytes, &error));
    EXPECT_TRUE(bytes.empty());
}

// Needs at + 3 to lie inside the vector, which the size assertion before its first use ensures.
// Widening each byte before the shift keeps values from 0x80 up out of an int's sign bit.
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The fields start at offsets such as 7 that are not multiples of four, so the bits are copied
// rather than read through a float pointer.
float float_at(const std::vector<uint8_t>& b, std::size_t at) {
    const uint32_t bits = be32(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(SpacMetadataWriter, ConfigurationHoldsOneGroupOfEveryChannel) {
    vrprocessor::SpacMetadataConfig c(32, 1, 4);
    // Values differ by field, and the frequency and channel azimuth also by index, so a field or
    // record written in the wrong place is seen.
    for (int b = 0; b < 32; ++b) {
        c.bandFrequency[b] = 100.0f * b;
        c.diffuseGain[b] = 0.5f;
        c.directGain[b] = -1.25f;
    }
    for (int ch = 0; ch < 4; ++ch) {
        c.channelAzimuth[ch] = 0.25f * ch;
        c.channelElevation[ch] = -0.5f;
        c.channelDistance[ch] = 1.7320508f;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_spac_config(c, 512, &bytes, &error)) << error;
    // The sum is 441 bytes: seven of header, 384 of bands from offset 7, the group count at 391,
    // its channel count at 392 and the channel records from 393.
    ASSERT_EQ(bytes.size(), 8u + 384 + 1 + 48);  // 8 + 12 B + groups + 12 C
    EXPECT_EQ(bytes[0], 0x02);                   // block length 512
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x00);  // unused
    EXPECT_EQ(bytes[3], 0x00);  // one time slot
    EXPECT_EQ(bytes[4], 0x01);
    EXPECT_EQ(bytes[5], 0x00);  // 32 bands
    EXPECT_EQ(bytes[6], 0x20);
    // Each band record is three floats, so band 3 starts at 7 + 36 = 43. Exact comparison is right
    // because the bits are stored unchanged.
    EXPECT_EQ(float_at(bytes, 7 + 12 * 3), 300.0f);  // band 3: frequency, diffuse, direct
    EXPECT_EQ(float_at(bytes, 7 + 12 * 3 + 4), 0.5f);
    EXPECT_EQ(float_at(bytes, 7 + 12 * 3 + 8), -1.25f);
    EXPECT_EQ(bytes[7 + 384], 1);                    // groups
    EXPECT_EQ(bytes[7 + 384 + 1], 4);                // channels in the group
    EXPECT_EQ(float_at(bytes, 393 + 12 * 2), 0.5f);  // channel 2: azimuth, elevation, distance
    EXPECT_EQ(float_at(bytes, 393 + 12 * 2 + 4), -0.5f);
    EXPECT_EQ(float_at(bytes, 393 + 12 * 2 + 8), 1.7320508f);
}

TEST(SpacMetadataWriter, RefusesCountsItsFieldsCannotHold) {
    std::vector<uint8_t> bytes;
    std::string error;
    vrprocessor::SpacMetadataConfig ok(32, 1, 2);
    // The block length has two bytes, so 65535 is the largest it can hold; zero is refused as
    // well.
    EXPECT_FALSE(write_spac_config(ok, 0, &bytes, &error));
    EXPECT_FALSE(write_spac_config(ok, 65536, &bytes, &error));
    // The group's channel count is a single byte, so 256 would wrap to 0.
    vrprocessor::SpacMetadataConfig manyChannels(32, 1, 256);
    EXPECT_FALSE(write_spac_config(manyChannels, 512, &bytes, &error));
    vrprocessor::SpacMetadataConfig noBands(0, 1, 2);
    EXPECT_FALSE(write_spac_config(noBands, 512, &bytes, &error));
    vrprocessor::SpacMetadataConfig shortVectors(32, 1, 2);
    shortVectors.channelDistance.pop_back();
    EXPECT_FALSE(write_spac_config(shortVectors, 512, &bytes, &error));
    // All the calls above share this vector, so one check shows that no refusal left part of a
    // configuration behind.
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace vekspatial
