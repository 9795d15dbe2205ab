// The mobile spatial-capture encoder and kind 11: device table and band layout, and the
// direction analysis on delayed-noise microphone pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/processors/spac/mobile_analysis_processor.h"
#include "vrprocessor/spac/mobile_spac_encoder.h"
#include "vrprocessor/tables/mobile_spac_devices.h"
#include "vrprocessor/tests/spac_lc_test_support.h"

namespace vrprocessor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 1024;
constexpr int kBlocks = 8;
// Every test signal is eight whole blocks, 8192 samples, so the block loops can offset a pointer
// by b * kBlock without running past the end.
constexpr int kFrames = kBlock * kBlocks;

// unique_ptr skips the deleter when it holds null, so a failed creation frees nothing.
struct EncoderDeleter {
    void operator()(MobileSpacEncoder* e) const { mobile_spac_encoder_free(e); }
};
using EncoderPtr = std::unique_ptr<MobileSpacEncoder, EncoderDeleter>;

// Creation reports success with 1 and an unknown name with 0, while the query functions below use
// 0 for success and -1 for refusal. EXPECT does not stop the test, so after a failure the caller
// gets a null pointer.
EncoderPtr make_encoder(const char* name) {
    MobileSpacEncoder* e = nullptr;
    EXPECT_EQ(mobile_spac_encoder_create(&e, name), 1) << name;
    return EncoderPtr(e);
}

std::vector<float> noise(uint32_t seed) {
    return testing::seeded_noise(kFrames, seed);
}

// A positive count makes the copy later and a negative one makes it earlier; fractions of a sample
// are allowed.
std::vector<float> delayed(const std::vector<float>& x, double samples) {
    return testing::fractionally_delayed(x, samples);
}

// Runs the encoder over the processors' inputs 0 .. n-1 (handed over as 2, 1, 0, 3) and keeps
// the last block's band results.
struct Analysis {
    // The encoder is kept beside its results because the tests also read its per-band edges, lags
    // and front flags.
    EncoderPtr encoder;
    SourceDirections* bands = source_directions_create(32);
    // bands is a raw owning pointer. The unique_ptr member rules out copying and this destructor
    // suppresses the implicit move, so analyse() hands the struct out through a unique_ptr.
    ~Analysis() { source_directions_free(bands); }
};
std::unique_ptr<Analysis> analyse(const char* device, const std::vector<std::vector<float>>& in) {
    auto a = std::make_unique<Analysis>();
    a->encoder = make_encoder(device);
    for (int b = 0; b < kBlocks; ++b) {
        // Needs at least three inputs of kFrames samples, since in[2] is read unconditionally. The
        // fourth plane is null for three-microphone devices, and the count passed below tells the
        // encoder so.
        const float* planes[4] = {in[2].data() + b * kBlock, in[1].data() + b * kBlock,
                                  in[0].data() + b * kBlock,
                                  in.size() > 3 ? in[3].data() + b * kBlock : nullptr};
        mobile_spac_encoder_analyse(a->encoder.get(), a->bands, planes,
                                    static_cast<int>(in.size()));
    }
    return a;
}

// Folds front and rear together: 150 degrees has sine 0.5 and comes back as 30. Tests that check
// only the angle to the side thus do not depend on the front-or-rear decision.
double lateral_deg(double azimuthRad) {
    return std::asin(std::sin(azimuthRad)) * 180.0 / kPi;
}

ProcessorConfig mobile_config(const char* device, int inputs) {
    return testing::stream_config(device, inputs, 2, 1024);
}

// --- Device table and bands ----------------------------------------------------------------

TEST(MobileSpacEncoder, BandsFollowTheDeviceRow) {
    EncoderPtr e = make_encoder("marlo10");
    float f[32], centres[32];
    ASSERT_EQ(mobile_spac_encoder_band_frequencies(e.get(), f, 32), 0);
    ASSERT_EQ(mobile_spac_encoder_band_centres(e.get(), centres, 32), 0);
    // A bin is 48000 / 2048 = 23.4375 Hz wide, so this is bin 1023.5, half a bin below the last
    // edge. The centre of the same band, checked below, is bin 887, about 20789 Hz. In band 0 both
    // functions give bin 1.5.
    EXPECT_NEAR(f[31], 23988.28f, 0.01f);
    EXPECT_NEAR(f[0], 1.5f / 2048 * 48000, 1e-3);
    // Row 4 changes entry 18 to 29: band 17 (edges 29, 29) is empty.
    EXPECT_EQ(e->edges[17], 29);
    // Equal neighbouring edges mark a band without bins; the direction tests compare edges[b] with
    // edges[b + 1] to skip such bands.
    EXPECT_EQ(e->edges[18], 29);
    EXPECT_NEAR(centres[0], 1.5f / 2048 * 48000, 1e-3);
    EXPECT_NEAR(centres[31], (750 + 1024) / 2.0f / 2048 * 48000, 1e-2);
    // A count other than the 32 bands, or a null encoder, is refused.
    EXPECT_EQ(mobile_spac_encoder_band_frequencies(e.get(), f, 16), -1);
    EXPECT_EQ(mobile_spac_encoder_band_centres(nullptr, f, 32), -1);
}

TEST(MobileSpacEncoder, EqualiserHoldsItsEndGainsAndInterpolatesBetween) {
    EncoderPtr e = make_encoder("marlo10");  // the falling ramp
    const float freq[32] = {10, 60, 105, 13500, 20000};
    float gains[32];
    ASSERT_EQ(mobile_spac_encoder_band_equaliser(e.get(), gains, freq, 32), 0);
    EXPECT_FLOAT_EQ(gains[0], 1.8417f);
    EXPECT_FLOAT_EQ(gains[1], 1.8417f);
    // 105 Hz lies midway between two points of the curve, so the gain is the mean of theirs:
    // (1.8417 + 1.7833) / 2 = 1.8125.
    EXPECT_NEAR(gains[2], (1.8417f + 1.7833f) / 2, 1e-5);
    EXPECT_FLOAT_EQ(gains[3], 0.5f);
    EXPECT_FLOAT_EQ(gains[4], 0.5f);
    EXPECT_EQ(mobile_spac_encoder_band_equaliser(e.get(), gains, freq, 31), -1);
}

TEST(MobileSpacEncoder, GeometryCopiesOnlyMicrophonesTheDeviceHas) {
    EncoderPtr e = make_encoder("marlo10");
    // The nines are markers: a refused call must leave all three arrays untouched, and an accepted
    // one must not write past the requested count.
    float az[4] = {9, 9, 9, 9}, el[4] = {9, 9, 9, 9}, dist[4] = {9, 9, 9, 9};
    EXPECT_EQ(mobile_spac_encoder_channel_geometry(e.get(), az, el, dist, 4), -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(az[i] + el[i] + dist[i], 27.0f);
    EXPECT_EQ(mobile_spac_encoder_channel_geometry(e.get(), az, el, dist, 2), 0);
    EXPECT_FLOAT_EQ(az[0], 1.51f);
    EXPECT_FLOAT_EQ(az[1], -1.57f);
    EXPECT_FLOAT_EQ(dist[1], 0.066f);
    EXPECT_EQ(az[2], 9.0f);
}

TEST(MobileSpacEncoder, NamesMatchExactlyAndUnknownDevicesMakeNoEncoder) {
    EXPECT_EQ(mobile_spac_device_index("marlo10"), 11);
    EXPECT_EQ(mobile_spac_device_index("vanta6"), 1);
    // Index 0 means unknown, so a case difference or a trailing space is enough to miss. Both
    // microphone counts are tried below, so the refusal cannot be put down to a wrong count.
    for (const char* name : {"Marlo10", "marlo10 ", "MARLO", "", "tz1"}) {
        EXPECT_EQ(mobile_spac_device_index(name), 0) << name;
        MobileSpacEncoder* e = nullptr;
        EXPECT_EQ(mobile_spac_encoder_create(&e, name), 0) << name;
        EXPECT_EQ(e, nullptr);
        EXPECT_NE(processor_check_config(kMobileAnalysisProcessor, mobile_config(name, 3)), 0)
            << name;
        EXPECT_NE(processor_check_config(kMobileAnalysisProcessor, mobile_config(name, 4)), 0)
            << name;
    }
    EXPECT_EQ(mobile_spac_device_index(nullptr), 0);
    // A known name is not enough: the input count must suit the device too. marlo10 is accepted
    // with three inputs and refused with four.
    EXPECT_EQ(processor_check_config(kMobileAnalysisProcessor, mobile_config("marlo10", 3)), 0);
    EXPECT_EQ(processor_check_config(kMobileAnalysisProcessor, mobile_config("marlo", 4)), 0);
    EXPECT_EQ(processor_check_config(kMobileAnalysisProcessor, mobile_config("tovin4mic", 4)), 0);
    EXPECT_NE(processor_check_config(kMobileAnalysisProcessor, mobile_config("marlo10", 4)), 0);
}

// --- Direction analysis --------------------------------------------------------------------

TEST(MobileSpacAnalysis, ADelayedPairGivesTheLagAndTheLateralAngle) {
    // The fixed seed keeps the angles repeatable. They stop at 70 degrees because the arcsine
    // grows steep towards the side, where one lag step means a large change of angle.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> angle(-70.0, 70.0);
    for (int i = 0; i < 10; ++i) {
        const double az = angle(rng);
        // Delay across a 0.145 m spacing at 343 m/s, at most about 20.3 samples. At 30 degrees it
        // is 10.1, so the expected lag is 10, which reads back as about 29.5 degrees. The 8 degree
        // tolerance below covers this rounding.
        const double d = 0.145 * std::sin(az * kPi / 180) * 48000 / 343;
        const std::vector<float> a = noise(100 + i);
        const auto result = analyse("marlo10", {a, delayed(a, d), a});
        const MobileSpacEncoder* e = result->encoder.get();
        for (int b = 0; b < 32; ++b) {
            if (b >= 9 && b <= 29 && e->edges[b] < e->edges[b + 1]) {
                // Bands 9 .. 12 hold two to four bins around 250 Hz, where neighbouring lags
                // score within a thousandth of each other: one step either way.
                if (b >= 13) {
                    EXPECT_EQ(e->horizontalLag[b], std::lround(d)) << az << " band " << b;
                } else {
                    EXPECT_LE(std::abs(e->horizontalLag[b] - std::lround(d)), 1) << az << " " << b;
                }
                EXPECT_NEAR(lateral_deg(result->bands->azimuth[b]), az, 8.0) << az << " " << b;
                EXPECT_GT(result->bands->value[b], 0.5f) << az << " " << b;
            }
            // The lowest nine bands carry no direction: azimuth and value are both exactly zero.
            if (b < 9) {
                EXPECT_EQ(result->bands->azimuth[b], 0.0f);
                EXPECT_EQ(result->bands->value[b], 0.0f);
            }
            EXPECT_EQ(result->bands->elevation[b], 0.0f);
        }
    }
}

TEST(MobileSpacAnalysis, StraightAheadIsZeroOrBehindWhenTheThirdMicHearsFirst) {
    // Identical signals at the pair give lag 0, which fits straight ahead and straight behind
    // alike. Only the third microphone separates the two, through the front flag.
    const std::vector<float> a = noise(7);
    // Third microphone level with the pair: in front.
    auto front = analyse("marlo10", {a, a, a});
    // Third microphone reached two samples before the pair: the source is behind.
    auto back = analyse("marlo10", {a, a, delayed(a, -2.0)});
    for (int b = 9; b <= 29; ++b) {
        if (front->encoder->edges[b] == front->encoder->edges[b + 1]) continue;
        EXPECT_EQ(front->encoder->horizontalLag[b], 0) << b;
        EXPECT_EQ(front->bands->azimuth[b], 0.0f) << b;
        EXPECT_EQ(back->encoder->front[b], 0) << b;
        EXPECT_FLOAT_EQ(back->bands->azimuth[b], static_cast<float>(kPi)) << b;
    }
}

TEST(MobileSpacAnalysis, IncoherentInputCarriesNoDirectionInWideBands) {
    // Independent noise at every microphone. Wide bands never find a peak; a band of only a few
    // bins correlates above its threshold by chance in many blocks (the estimate of a handful
    // of bins is that noisy), but the diffuse-field correction leaves it little ratio.
    EncoderPtr e = make_encoder("marlo10");
    SourceDirections* bands = source_directions_create(32);
    int chance[32] = {};
    double ratioSum = 0.0;
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        // Each round takes three seeds of its own, so no noise is shared between microphones or
        // rounds. The one encoder runs on through all the rounds.
        const std::vector<float> n0 = noise(10 * round + 1), n1 = noise(10 * round + 2),
                                 n2 = noise(10 * round + 3);
        for (int b = 0; b < kBlocks; ++b) {
            const float* planes[3] = {n2.data() + b * kBlock, n1.data() + b * kBlock,
                                      n0.data() + b * kBlock};
            mobile_spac_encoder_analyse(e.get(), bands, planes, 3);
            for (int band = 0; band < 32; ++band) {
                // kMobileNoLag marks a band where no peak was found, so this counts the blocks in
                // which a band claimed a direction.
                chance[band] += e->horizontalLag[band] != kMobileNoLag;
                ratioSum += bands->value[band];
            }
        }
    }
    for (int band = 0; band < 32; ++band) {
        if (e->edges[band + 1] - e->edges[band] >= 60) {
            EXPECT_EQ(chance[band], 0) << band;
        }
    }
    // The mean runs over 32 * 6 * 8 = 1536 values, including the low bands that stay at zero.
    EXPECT_LT(ratioSum / (32 * kRounds * kBlocks), 0.06);
    source_directions_free(bands);
}

TEST(MobileSpacAnalysis, WithoutAVerticalSpacingTheElevationStaysLevel) {
    const std::vector<float> a = noise(9);
    const double d = 0.143 * std::sin(0.5) * 48000 / 343;
    // The fourth input is three samples late, yet the elevation must stay exactly zero on this
    // device.
    auto r = analyse("oskel", {a, delayed(a, d), a, delayed(a, 3.0)});
    int directed = 0;
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(r->bands->elevation[b], 0.0f) << b;
        directed += r->encoder->horizontalLag[b] != kMobileNoLag;
    }
    // Guards against an empty pass: the level elevations count only if enough bands did find a
    // horizontal direction.
    EXPECT_GT(directed, 10);
    // "marlo" has a vertical pair: the same vertical delay lifts the direction.
    auto lifted = analyse("marlo", {a, delayed(a, d), a, delayed(a, 2.0)});
    // The vertical lag equals the fourth input's delay of two samples, and a positive lag raises
    // the elevation.
    EXPECT_EQ(lifted->encoder->verticalLag[20], 2);
    EXPECT_GT(lifted->bands->elevation[20], 0.5f);
}

TEST(MobileSpacAnalysis, HalfSampleDevicesCountLagsInHalfSamples) {
    const std::vector<float> a = noise(11);
    const double d = 0.06 * std::sin(40 * kPi / 180) * 48000 / 343;  // 5.4 samples
    auto r = analyse("veyra360", {a, delayed(a, d), a});
    for (int b = 9; b <= 29; ++b) {
        if (r->encoder->edges[b] == r->encoder->edges[b + 1]) continue;
        // 2 * 5.4 = 10.8 rounds to 11. Rounding to whole samples first would give 5, or 10 half
        // samples, so the odd value shows the finer step.
        EXPECT_EQ(r->encoder->horizontalLag[b], std::lround(2 * d)) << b;
    }
}

// --- Kind 11 -------------------------------------------------------------------------------

TEST(MobileAnalysisProcessor, PublishesTheDeviceAndPassesTheFirstTwoMicrophones) {
    MobileAnalysisProcessor p;
    ASSERT_EQ(p.Configure(mobile_config("marlo10", 3)), 0);
    // The device's configuration can be read straight after Configure, before any block is
    // processed.
    const SpacMetadataConfig* config = p.GetAnalysisMetadataControl()->GetConfiguration();
    ASSERT_NE(config, nullptr);
    EXPECT_NEAR(config->bandFrequency[31], 23988.28f, 0.01f);
    EXPECT_FLOAT_EQ(config->channelAzimuth[0], 1.51f);
    EXPECT_FLOAT_EQ(config->channelAzimuth[1], -1.57f);
    EXPECT_EQ(config->directGain[5], 1.0f);
    // A gain other than one shows that the passed-through microphones are scaled by the master
    // gain.
    p.GetOutputControl()->SetMasterGain(0.5);

    // Input 1 hears the source 8 samples after input 0: the source is to the left.
    const std::vector<float> a = noise(5);
    const std::vector<float> late = delayed(a, 8.0);
    const std::vector<float> third = noise(6);
    std::vector<float> out(2 * kBlock);
    float* outPointer = out.data();
    p.SetOutput(&outPointer);
    for (int b = 0; b < kBlocks; ++b) {
        // The processor takes its planes in natural order 0, 1, 2, whereas the encoder tests above
        // pass them as 2, 1, 0.
        float* planes[3] = {const_cast<float*>(a.data()) + b * kBlock,
                            const_cast<float*>(late.data()) + b * kBlock,
                            const_cast<float*>(third.data()) + b * kBlock};
        p.SetInput(planes);
        ASSERT_EQ(p.Process(), 0);
        // The output is interleaved and overwritten by the next block, so it is checked inside the
        // loop. The step of 97 samples eleven frames per block, both even and odd.
        for (int i = 0; i < kBlock; i += 97) {
            ASSERT_FLOAT_EQ(out[2 * i], 0.5f * a[b * kBlock + i]);
            ASSERT_FLOAT_EQ(out[2 * i + 1], 0.5f * late[b * kBlock + i]);
        }
    }
    const SpacBlockMetadata* m = p.GetAnalysisMetadataControl()->GetBlockMetadata();
    int left = 0;
    // Eight samples of about 20.3 is a sine of 0.39, or 23 degrees, and even a lag of seven stays
    // just above 20. The third input is unrelated noise, so front or rear is arbitrary and the
    // fold is needed. Band 17 is empty, which leaves at most 20 of these 21 bands to pass the
    // limit.
    for (int b = 9; b <= 29; ++b) left += lateral_deg(m->azimuth[0][b]) > 20.0;
    EXPECT_GT(left, 15);
}

}  // namespace
}  // namespace vrprocessor
