// The metadata bitstreams: the bit reader, the configuration and block readers against the tools'
// writer, and the dequantisers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "audiodecoder/tests/spac_stream_fixture.h"
#include "audiodecoder/vraudio/spac_metadata_reader.h"

namespace vraudio {
namespace {

using spacdec_testing::analyse_plane_wave;

// A configuration of `bands` bands and one group per entry of `groups`, made by the writer.
std::vector<uint8_t> config_bytes(int bands, int channels, int blockLength = 512) {
    // The second constructor argument is the number of time slots per block, so configurations
    // made here have 4.
    vrprocessor::SpacMetadataConfig c(bands, 4, channels);
    for (int b = 0; b < bands; ++b) c.bandFrequency[b] = 100.0f * (b + 1);
    for (int i = 0; i < channels; ++i) c.channelAzimuth[i] = 0.1f * i;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(vekspatial::write_spac_config(c, blockLength, &out, &error)) << error;
    return out;
}

TEST(SpacBitReader, ReadsFieldsAcrossBytesAndWrapsInsideTheBuffer) {
    // The buffer sits at the end of its own allocation: a read past it would be caught by the
    // sanitizers; the reader wraps to its start instead.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[3]{0xA5, 0x3C, 0xF0});
    // Three bytes hold 24 bits, 1010 0101 0011 1100 1111 0000. The expected values below are
    // consecutive cuts of that sequence, so each check depends on the reads before it.
    SpacBitReader r;
    r.reset(bytes.get(), 3);
    EXPECT_EQ(r.read(4), 0xAu);
    EXPECT_EQ(r.read(9), 0x0A7u);  // 0101 from A5, 00111 from 3C
    // 4 + 9 = 13 bits are used, so aligning skips the 3 left in the second byte and returns that
    // number; bitsRead counts the skipped bits too.
    EXPECT_EQ(r.byteAlign(), 3);
    EXPECT_EQ(r.bitsRead(), 16u);
    EXPECT_EQ(r.read(12), 0xF0Au);  // F0, then wrapped: A from A5
    // Starts at the low half of A5 and wraps once more: 5, 3C, F0, A5, then the 3 of 3C.
    EXPECT_EQ(r.read(32), 0x53CF0A53u);
    r.skip(20);
    // bitsRead does not wrap with the position: 16 + 12 + 32 + 20 = 80, although the buffer has 24
    // bits.
    EXPECT_EQ(r.bitsRead(), 80u);
    // After 80 bits the position is 80 mod 24 = 8, so without the rewind this read would begin at
    // 3C.
    r.rewind();
    EXPECT_EQ(r.read(24), 0xA53CF0u);
    EXPECT_EQ(r.read(0), 0u);
    // A width above 32 bits yields 0, as a width of 0 does.
    EXPECT_EQ(r.read(33), 0u);
    r.reset(nullptr, 5);  // nothing to read: zeros, no access
    EXPECT_EQ(r.read(16), 0u);
}

TEST(SpacConfigReader, LengthMustMatchTheCountsExactly) {
    // 32 bands, one group of 4 channels: 8 + 384 + 1 + 48 = 441 bytes.
    std::vector<uint8_t> bytes = config_bytes(32, 4);
    // The 8 fixed bytes include the group count, which is stored after the bands. Each band and
    // each channel takes 12 bytes (32 x 12 = 384, 4 x 12 = 48), and the remaining byte is the
    // group's own channel count.
    ASSERT_EQ(bytes.size(), 441u);
    SpacBitReader r;
    SpacCodedConfig c;
    ASSERT_EQ(read_spac_config(r, bytes.data(), bytes.size(), &c), kSpacReadOk);
    EXPECT_EQ(c.blockLength, 512);
    EXPECT_EQ(c.timeSlots, 4);
    EXPECT_EQ(c.bandCount, 32);
    EXPECT_EQ(c.channelTotal, 4);
    EXPECT_EQ(c.expectedLength, 441u);
    const vrprocessor::SpacMetadataConfig m = spac_metadata_config(c);
    EXPECT_EQ(m.bandFrequency[31], 3200.0f);
    // Exact comparison holds because 0.1f * 3 rounds to the same float as 0.3f.
    EXPECT_EQ(m.channelAzimuth[3], 0.3f);

    for (std::size_t length : {440u, 442u}) {
        std::vector<uint8_t> other = bytes;
        other.resize(length);
        // A vector shrunk to 440 bytes keeps its larger capacity, so a read one byte too far would
        // go unnoticed there. An allocation of exactly the tested length lets the sanitizers see
        // it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[length]);
        std::copy(other.begin(), other.end(), exact.get());
        EXPECT_EQ(read_spac_config(r, exact.get(), length, &c), kSpacConfigUnreadable) << length;
    }
    EXPECT_EQ(read_spac_config(r, bytes.data(), 0, &c), kSpacConfigUnreadable);
    // A null pointer is refused even when the length is the one the counts would require.
    EXPECT_EQ(read_spac_config(r, nullptr, 441, &c), kSpacConfigUnreadable);
}

TEST(SpacConfigReader, CountsOutOfRangeOrUnbackedAreRefusedWithoutSizing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // blockLength, unused, timeSlots, bandCount, ...: 10 bytes claiming 32767 bands and
        // 255 groups; sized from the counts this would ask for megabytes.
        {"10 bytes, huge counts", {0x02, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"band count 0", {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"band count 32768", {0x02, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00}},
        {"time slots 0", {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
        {"one byte", {0x02}},
    };
    for (const Case& c : cases) {
        SpacBitReader r;
        SpacCodedConfig out;
        EXPECT_EQ(read_spac_config(r, c.bytes.data(), c.bytes.size(), &out), kSpacConfigUnreadable)
            << c.what;
        // The band table must still be empty after a refusal: counts are checked against the
        // available bytes before anything is sized from them.
        EXPECT_TRUE(out.bandFrequency.empty()) << c.what;
    }
}

TEST(SpacDequantisation, CodesToAngles) {
    // Azimuth code 0x100 (bits 1 0000 0000) is -256: -pi.
    SpacCodedEntry e{static_cast<uint16_t>(0x3F << 9 | 0x100), 255};
    EXPECT_EQ(spac_entry_azimuth_code(e), -256);
    EXPECT_EQ(spac_entry_elevation_code(e), 63);
    EXPECT_FLOAT_EQ(spac_azimuth_rad(-256), -static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(spac_elevation_rad(63), static_cast<float>(M_PI / 2));
    EXPECT_EQ(spac_ratio(255), 1.0f);
    // An azimuth step is pi/256, so the largest code stops one step short of +pi, the same
    // direction as code -256.
    EXPECT_FLOAT_EQ(spac_azimuth_rad(255), static_cast<float>(255.0 / 256 * M_PI));
    // An elevation step is (pi/2)/63, which puts code 63 exactly on the zenith and code -64 one
    // step beyond the nadir, at about -91.4 degrees.
    EXPECT_FLOAT_EQ(spac_elevation_rad(-64), static_cast<float>(-64.0 / 63 * M_PI / 2));
    EXPECT_EQ(spac_entry_elevation_code(SpacCodedEntry{static_cast<uint16_t>(0x40 << 9), 0}), -64);
}

TEST(SpacBlockReader, RandomCodesComeBackExactly) {
    const std::vector<uint8_t> configBytes = config_bytes(32, 8);
    SpacBitReader r;
    SpacCodedConfig config;
    ASSERT_EQ(read_spac_config(r, configBytes.data(), configBytes.size(), &config), kSpacReadOk);
    std::mt19937 rng(5);
    // The bounds are inclusive and cover the full signed 9-bit, signed 7-bit and unsigned 8-bit
    // ranges.
    std::uniform_int_distribution<int> az(-256, 255), el(-64, 63), ratio(0, 255);
    vrprocessor::SpacBlockMetadata block(32, 4);
    std::vector<int> codes;
    for (int t = 0; t < 4; ++t)
        for (int b = 0; b < 32; ++b) {
            // Three codes are appended per entry, slot by slot and band by band; the check below
            // walks the list in the same order, three at a time.
            codes.insert(codes.end(), {az(rng), el(rng), ratio(rng)});
            // The angles come from the reader's own dequantiser, so they lie on quantiser points
            // and the writer has to recover the very same code.
            block.azimuth[t][b] = spac_azimuth_rad(codes[codes.size() - 3]);
            block.elevation[t][b] = spac_elevation_rad(codes[codes.size() - 2]);
            block.ratio[t][b] = spac_ratio(codes.back());
        }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(vekspatial::write_spac_block(block, &bytes, &error));
    // Two bytes of direction and one of ratio for each of 4 x 32 entries: 384 bytes.
    ASSERT_EQ(bytes.size(), 3u * 4 * 32);
    SpacCodedBlock coded;
    ASSERT_EQ(read_spac_block(r, config, bytes.data(), bytes.size(), &coded), kSpacReadOk);
    std::size_t i = 0;
    for (int t = 0; t < 4; ++t)
        for (int b = 0; b < 32; ++b, i += 3) {
            EXPECT_EQ(spac_entry_azimuth_code(coded.slots[t][b]), codes[i]);
            EXPECT_EQ(spac_entry_elevation_code(coded.slots[t][b]), codes[i + 1]);
            EXPECT_EQ(coded.slots[t][b].ratio, codes[i + 2]);
        }
    // The block length must equal the one implied by the configuration; a byte less or more is
    // refused.
    for (std::size_t length : {bytes.size() - 1, bytes.size() + 1}) {
        std::vector<uint8_t> other = bytes;
        other.resize(length);
        EXPECT_EQ(read_spac_block(r, config, other.data(), length, &coded), kSpacBlockUnreadable);
    }
}

// The analysis's own directions, written and read back, land within half a quantiser step.
TEST(SpacBlockReader, AnalysedDirectionsWithinHalfAStep) {
    const auto s = analyse_plane_wave(-120, 25, 8, 6);
    // The fixture reports failure through an empty configuration, so this must precede any use of
    // the stream.
    ASSERT_FALSE(s.config.empty());
    SpacBitReader r;
    SpacCodedConfig config;
    ASSERT_EQ(read_spac_config(r, s.config.data(), s.config.size(), &config), kSpacReadOk);
    EXPECT_EQ(config.channelTotal, 8);
    // The same steps as in the dequantisers, about 0.70 degrees for azimuth and 1.43 for
    // elevation.
    const float azimuthStep = static_cast<float>(M_PI / 256), elevationStep = M_PI / 2 / 63;
    for (std::size_t b = 0; b < s.blocks.size(); ++b) {
        SpacCodedBlock coded;
        ASSERT_EQ(read_spac_block(r, config, s.blocks[b].data(), s.blocks[b].size(), &coded),
                  kSpacReadOk);
        vrprocessor::SpacBlockMetadata m;
        spac_block_metadata(config, coded, &m);
        const auto& original = s.blockMetadata[b];
        for (int t = 0; t < m.timeSlots; ++t)
            for (int k = 0; k < m.bandCount; ++k) {
                // Azimuths are compared around the circle: +pi is written as -pi.
                const double da =
                    std::remainder(m.azimuth[t][k] - original.azimuth[t][k], 2 * M_PI);
                // Rounding to the nearest code errs by at most half a step; the added 1e-6 covers
                // float rounding.
                EXPECT_LE(std::fabs(da), azimuthStep / 2 + 1e-6) << b << " " << t << " " << k;
                EXPECT_LE(std::fabs(m.elevation[t][k] - original.elevation[t][k]),
                          elevationStep / 2 + 1e-6);
                EXPECT_LE(std::fabs(m.ratio[t][k] - original.ratio[t][k]), 0.5f / 255 + 1e-6f);
            }
    }
}

}  // namespace
}  // namespace vraudio
