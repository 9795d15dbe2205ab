// Kind 4, microphone arrays to headphones through the low-complexity engine: its set-up per
// device and block size, and the side a lateral source is heard from.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/processors/spac/spac_lc_processor.h"
#include "vrprocessor/spac/mobile_spac_encoder.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_lc_engine.h"
#include "vrprocessor/spac/spac_lc_selector.h"
#include "vrprocessor/tables/mobile_spac_devices.h"
#include "vrprocessor/tables/spac_tuning_tables.h"
#include "vrprocessor/tests/binaural_test_support.h"
#include "vrprocessor/tests/spac_lc_test_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::band_level_db;
using testing::measure;

// The third argument is fixed at 2, and render_ild below reads what comes out as interleaved
// stereo pairs.
ProcessorConfig array_config(const std::string& device, int inputs, int block) {
    return testing::stream_config(device, inputs, 2, block);
}

// Initialize runs before Create so that the kinds are registered. Create hands back an owning
// pointer, and the cast shows that the concrete class is the low-complexity one. The controls are
// checked both ways: three must be present, the other four absent.
TEST(SpacProcessorLC, RegistryMakesKindFourWithItsControls) {
    ProcessorRegistry::Initialize();
    std::unique_ptr<IProcessor> p(ProcessorRegistry::Create(kSpacProcessorLC));
    auto* lc = dynamic_cast<SpacProcessorLC*>(p.get());
    ASSERT_NE(lc, nullptr);
    EXPECT_TRUE(lc->HasInputControl() && lc->HasOutputControl() && lc->HasListenerControl());
    EXPECT_FALSE(lc->HasAgcControl() || lc->HasSynthesisMetadataControl() ||
                 lc->HasAnalysisMetadataControl() || lc->HasInputSpatialControl());
}

// The frame is twice the block and the hop is the block itself, so the bins number frame / 2 + 1:
// 2048 gives 1025 and 1024 gives 513. Doubling the frame at one sample rate halves the spacing of
// the bins, and the 32 band frequencies must shrink by the same factor.
TEST(SpacProcessorLC, TheLongBlockHalvesTheBandFrequencies) {
    SpacProcessorLC shortBlock, longBlock;
    ASSERT_EQ(shortBlock.Configure(array_config("tz1", 8, 512)), 0);
    ASSERT_EQ(longBlock.Configure(array_config("tz1", 8, 1024)), 0);
    EXPECT_EQ(longBlock.stft()->frameLength, 2048);
    EXPECT_EQ(longBlock.stft()->hop, 1024);
    EXPECT_EQ(longBlock.buffers()->bins, 1025);
    EXPECT_EQ(shortBlock.buffers()->bins, 513);
    for (int b = 0; b < 32; ++b)
        EXPECT_FLOAT_EQ(longBlock.bandFrequencies()[b], shortBlock.bandFrequencies()[b] / 2) << b;
}

TEST(SpacProcessorLC, ArraysTakeTheirOrderAndEqualiser) {
    for (const char* device : {"tz0", "tz1"}) {
        SpacProcessorLC p;
        ASSERT_EQ(p.Configure(array_config(device, 8, 512)), 0);
        const float* eq =
            std::string(device) == "tz0" ? spac_tuning::kEqualiserTz0 : spac_tuning::kEqualiserTz1;
        // Each band's diffuse gain is the product of a table shared by both arrays and the
        // device's own equaliser, so swapping the two equalisers would show here.
        for (int b = 0; b < 32; ++b)
            EXPECT_FLOAT_EQ(p.diffuseGains()[b], spac_tuning::kDiffuseGain[b] * eq[b]) << b;
        // Eight planes of 512 samples lie end to end, giving every input its own address to be
        // recognised by.
        std::vector<float> planes(8 * 512);
        float* ptrs[8];
        for (int i = 0; i < 8; ++i) ptrs[i] = planes.data() + i * 512;
        p.SetInput(ptrs);
        // Indexed by input, the value is the slot that input lands in: input 0 goes to slot 5 and
        // input 3 to slot 0. For tz1 input and slot are the same.
        const int tz0Order[8] = {5, 1, 4, 0, 7, 3, 6, 2};
        for (int i = 0; i < 8; ++i) {
            const int slot = std::string(device) == "tz0" ? tz0Order[i] : i;
            // Pointers are compared, not samples: SetInput must pass on the caller's planes
            // themselves, so these have to stay alive while the processor uses them.
            EXPECT_EQ(p.slotInput(slot), ptrs[i]) << device << " " << i;
        }
        EXPECT_EQ(p.encoder(), nullptr);
        EXPECT_EQ(p.engine()->selector->channels, 8);
    }
    // Their analysis needs all eight microphones.
    SpacProcessorLC few;
    EXPECT_NE(few.Configure(array_config("tz1", 4, 512)), 0);
    EXPECT_NE(few.Configure(array_config("tz0", 3, 1024)), 0);
}

TEST(SpacProcessorLC, MobileDevicesUseTheEncoderAndTheirFirstTwoMicrophones) {
    struct Case {
        const char* device;
        int inputs;
    } cases[] = {{"marlo10", 3}, {"marlo", 4}, {"tovin4mic", 4}};
    for (const Case& k : cases) {
        SpacProcessorLC p;
        ASSERT_EQ(p.Configure(array_config(k.device, k.inputs, 1024)), 0) << k.device;
        ASSERT_NE(p.encoder(), nullptr) << k.device;
        EXPECT_EQ(p.engine()->selector->channels, 2);
        // The expected values come from the encoder itself. The centres are filled before the
        // equaliser call, which takes them as input. Exact equality is asked for because the
        // processor should hold these very numbers, with no further scaling such as the arrays'
        // diffuse gain product.
        float f[32], centres[32], eq[32];
        mobile_spac_encoder_band_frequencies(p.encoder(), f, 32);
        mobile_spac_encoder_band_centres(p.encoder(), centres, 32);
        mobile_spac_encoder_band_equaliser(p.encoder(), eq, centres, 32);
        for (int b = 0; b < 32; ++b) {
            EXPECT_EQ(p.bandFrequencies()[b], f[b]);
            EXPECT_EQ(p.diffuseGains()[b], eq[b]);
        }
        const MobileSpacDevice* d = mobile_spac_device(mobile_spac_device_index(k.device));
        // Index 1 is the second of the selector's two channels, so this ties the pair to the first
        // rows of the device table.
        EXPECT_FLOAT_EQ(p.engine()->selector->directions->azimuth[1], d->channelAzimuth[1]);
        EXPECT_EQ(p.BandDirections(), p.directions());
    }
    // A name without a device row: no encoder, the directions stay as they started.
    SpacProcessorLC unknown;
    // An unknown name is no error: Configure still returns 0, and the blocks below must process
    // without an encoder.
    ASSERT_EQ(unknown.Configure(array_config("zoom", 4, 512)), 0);
    EXPECT_EQ(unknown.encoder(), nullptr);
    std::vector<float> in(4 * 512, 0.1f), out(1024);
    float* ptrs[4] = {in.data(), in.data() + 512, in.data() + 1024, in.data() + 1536};
    float* outPtr = out.data();
    unknown.SetInput(ptrs);
    unknown.SetOutput(&outPtr);
    // A copy by value, since a reference would follow any change made by Process and the
    // comparison could not fail.
    std::vector<float> before = unknown.directions()->azimuth;
    for (int b = 0; b < 4; ++b) ASSERT_EQ(unknown.Process(), 0);
    EXPECT_EQ(unknown.directions()->azimuth, before);
}

// Interaural level difference, 2 to 8 kHz, of kind 4 rendering `mics` (input planes).
double render_ild(const std::string& device, int block, const std::vector<std::vector<float>>& mics,
                  int skipBlocks) {
    const int inputs = static_cast<int>(mics.size());
    SpacProcessorLC p;
    EXPECT_EQ(p.Configure(array_config(device, inputs, block)), 0);
    // Holds one block of interleaved stereo and is overwritten by every Process call, so the loop
    // splits it into left and right before the next block.
    std::vector<float> out(2 * block), left, right;
    float* outPtr = out.data();
    p.SetOutput(&outPtr);
    // Whole blocks only; samples left over at the end of the planes are not rendered.
    const int blocks = static_cast<int>(mics[0].size()) / block;
    for (int b = 0; b < blocks; ++b) {
        // The plane pointers move on by one block each round and must be set before Process. The
        // const_cast is there because SetInput takes pointers to non-const samples.
        std::vector<float*> planes;
        for (const auto& m : mics) planes.push_back(const_cast<float*>(m.data()) + b * block);
        p.SetInput(planes.data());
        EXPECT_EQ(p.Process(), 0);
        for (int f = 0; f < block; ++f) {
            left.push_back(out[2 * f]);
            right.push_back(out[2 * f + 1]);
        }
    }
    // The first skipBlocks blocks are left out of the measurement, so the start of the render does
    // not colour the level.
    const auto s = measure(left, right, skipBlocks * block);
    // Left minus right in dB, so a positive result means that the left ear is louder.
    return band_level_db(s.leftPower, 2000, 8000) - band_level_db(s.rightPower, 2000, 8000);
}

// Omnidirectional microphones at the device table's directions and distances, a plane wave of
// noise from the azimuth (degrees, in the horizontal plane).
std::vector<std::vector<float>> mobile_plane_wave(const char* device, double azimuthDeg) {
    const MobileSpacDevice* d = mobile_spac_device(mobile_spac_device_index(device));
    const std::vector<float> source = testing::seeded_noise(32768, 77);
    const double az = azimuthDeg * M_PI / 180;
    std::vector<std::vector<float>> mics;
    for (int i = 0; i < d->micCount; ++i) {
        // Spherical to Cartesian, with x to the front and y to the left. The table's angles are in
        // radians, unlike the function's argument. Height is not needed, because a horizontal wave
        // arrives at the same time at any height.
        const double x = d->channelDistance[i] * std::cos(d->channelAzimuth[i]) *
                         std::cos(d->channelElevation[i]);
        const double y = d->channelDistance[i] * std::sin(d->channelAzimuth[i]) *
                         std::cos(d->channelElevation[i]);
        // A microphone further towards the source hears it earlier.
        const double lead = (x * std::cos(az) + y * std::sin(az)) / 343.0 * 48000;
        // The lead is in samples at 48 kHz: a microphone 0.1 m towards the source gives 0.1 / 343
        // * 48000, about 14 samples. It is negated because the helper takes a delay.
        mics.push_back(testing::fractionally_delayed(source, -lead));
    }
    return mics;
}

TEST(SpacProcessorLC, ALateralSourceIsHeardFromItsSide) {
    for (double az : {90.0, -90.0, 60.0, -60.0}) {
        for (int block : {512, 1024}) {
            // Dividing 8192 by the block skips the same stretch of time at both sizes: 16 blocks
            // of 512 or 8 of 1024.
            const double ild =
                render_ild("marlo10", block, mobile_plane_wave("marlo10", az), 8192 / block);
            // Positive azimuths are to the left, so the sign is flipped for sources on the right
            // and one threshold of 3 dB serves both sides.
            EXPECT_GT(az > 0 ? ild : -ild, 3.0) << "marlo10 " << az << " block " << block;
        }
        // 24576 samples make 48 short or 24 long blocks, which leaves 32 or 16 to measure after
        // the skip.
        const std::vector<float> source = simulation::white_noise(512 * 48, 0.1f, 5);
        const auto tz1 = simulation::simulate_plane_wave(source, 1, az, 0.0);
        for (int block : {512, 1024}) {
            const double ild = render_ild("tz1", block, tz1, 8192 / block);
            EXPECT_GT(az > 0 ? ild : -ild, 3.0) << "tz1 " << az << " block " << block;
        }
    }
}

}  // namespace
}  // namespace vrprocessor
