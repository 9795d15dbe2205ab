// The binaural renderer's own stages: distance model, grid look-up, direction and
// virtual-loudspeaker panning, air absorption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/processors/binaural/air_absorption.h"
#include "vrprocessor/processors/binaural/direction_panner.h"
#include "vrprocessor/processors/binaural/distance_model.h"
#include "vrprocessor/processors/binaural/virtual_speaker_panner.h"
#include "vrprocessor/tables/measured_directions.h"
#include "vrprocessor/tables/stored_tables.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor {
namespace {

// Drives the stage functions directly with constant or seeded spectra and compares their gains
// with closed-form values or with a plain reference loop. Each stage object goes through create,
// table or direction set-up, process and free, in that order. The direction tests share a fixture
// whose output spectra persist between calls, so one call can be checked against what the previous
// one left behind. Spectra are pairs of raw pointers into vectors that the tests own.
constexpr int kFrame = 1024;
// A real transform of 1024 samples has 513 distinct bins, 0 to 512. Bin 512 is half the sample
// rate, so loops over kBins include it.
constexpr int kBins = kFrame / 2 + 1;
constexpr int kDirections = 36;
// 180 azimuth steps of 2 degrees times 37 elevation steps of 5 degrees, from -90 to 90 with both
// ends included.
constexpr int kGrid = 6660;

float rad(double deg) {
    return static_cast<float>(deg / 180.0 * kPiFD);
}

// One channel's inputs and the two gains expected for them. `effective` multiplies both gains, so
// 0.5 halves the bed channel's 0.9110 and 0.2062 to 0.4555 and 0.1031.
struct DistanceCase {
    const char* what;
    int speakers;
    uint8_t objectMode;
    float distance, ratio, effective;
    double direct, diffuse;
};
// A bed channel gets sqrt(ratio) direct and sqrt(3 / speakers) * sqrt(1 - ratio) diffuse: with 12
// loudspeakers sqrt(0.83) = 0.9110 and 0.5 * sqrt(0.17) = 0.2062. An object's direct gain follows
// distance^-0.74, so 0.25 gives 0.8952 * 4^0.74 = 2.497, while its diffuse gain is the same at
// 0.25 as at 1. The diffuse slope is steeper at the far end: 0.2574 * 10^-0.1667 and 0.5545 *
// 10^-0.5 both give 0.1753 at distance 10.
const DistanceCase kDistanceCases[] = {
    {"object at 0.1 is treated as 0.25", 12, 1, 0.1f, 0.83f, 1.0f, 2.4970, 0.1287},
    {"object at 1", 12, 1, 1.0f, 0.83f, 1.0f, 0.8952, 0.1287},
    {"object at 10", 12, 1, 10.0f, 0.83f, 1.0f, 0.8952 * std::pow(0.1, 0.74),
     0.5 * 0.2574 * std::pow(0.1, 0.1667)},
    {"object at 400 is treated as 100", 12, 1, 400.0f, 0.83f, 1.0f, 0.8952 * std::pow(0.01, 0.74),
     0.5 * 0.5545 * 0.1},
    {"bed channel, default ratio", 12, 0, 1.0f, 0.83f, 1.0f, 0.9110, 0.2062},
    {"bed channel, 8 loudspeakers", 8, 0, 1.0f, 0.83f, 1.0f, 0.9110,
     std::sqrt(3.0 / 8.0) * std::sqrt(0.17)},
    {"effective gain scales both", 12, 0, 1.0f, 0.83f, 0.5f, 0.4555, 0.1031},
    {"muted channel", 12, 1, 1.0f, 0.83f, 0.0f, 0.0, 0.0},
};

TEST(DistanceModel, SplitsDirectAndDiffuse) {
    for (const auto& c : kDistanceCases) {
        // Starting from -1 makes an output that was not written fail in every row, including the
        // muted one, which expects 0.
        float direct = -1, diffuse = -1;
        // The scalars stand in for arrays of one channel, which is why the channel count passed is
        // 1.
        distance_gains(&c.ratio, &c.distance, &c.objectMode, &direct, &diffuse, c.speakers, 1,
                       &c.effective);
        EXPECT_NEAR(direct, c.direct, 5e-4) << c.what;
        EXPECT_NEAR(diffuse, c.diffuse, 5e-4) << c.what;
    }
}

// Holds a panner with its grid loaded, one input spectrum and one output spectrum per direction.
// Since the input is constant over the bins, what a test reads from an output is the panner's gain
// itself.
class DirectionPannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(direction_panner_create(&panner_, kDirections, kFrame, 32, 15, kGrid), 0);
        // The grid goes into the panner's own table, so this has to follow the create call and
        // precede the first look-up.
        load_direction_grid(panner_->table, kDirections, kGrid);
        // Direction d owns planes 2d and 2d + 1, and the input takes the last two, 72 and 73. The
        // spectra keep raw pointers into these vectors, so they get their full size before the
        // pointers are taken and must not be resized later.
        store_.assign(2 * kDirections + 2, std::vector<float>(kBins));
        for (int d = 0; d < kDirections; ++d)
            out_.push_back({store_[2 * d].data(), store_[2 * d + 1].data()});
        // The input: every bin 1 + 0.5i.
        in_ = {store_[2 * kDirections].data(), store_[2 * kDirections + 1].data()};
        std::fill(store_[2 * kDirections].begin(), store_[2 * kDirections].end(), 1.0f);
        std::fill(store_[2 * kDirections + 1].begin(), store_[2 * kDirections + 1].end(), 0.5f);
        // The gains rise from 0.5 to 0.81 and differ in every band, so a bin scaled with its
        // neighbour band's gain misses the expected value by far more than the tolerance.
        for (int j = 0; j < 32; ++j) bandGains_[j] = 0.5f + 0.01f * j;
    }
    void TearDown() override { direction_panner_free(panner_); }

    // Pans the input as a single source into out_. The buffers are not cleared here, so whatever
    // an earlier call wrote is still there when the panner starts.
    void pan(double azimuthDeg, double elevationDeg, float direct) {
        const float az = rad(azimuthDeg), el = rad(elevationDeg);
        direction_panner_process(panner_, &in_, 1, out_.data(), &az, &el, &direct, bandGains_);
    }
    // Gain of direction d at bin m (the input's real part is 1).
    float gain(int d, int m) const { return out_[d].re[m]; }
    // An edge is the last bin of its band, so the band is the first whose edge is not below m. The
    // search has no bound of its own and relies on the last edge reaching the highest bin asked
    // for.
    int band_of(int m) const {
        int j = 0;
        while (kBinauralBandEdges[j] < m) ++j;
        return j;
    }

    DirectionPanner* panner_ = nullptr;
    // Backing memory of out_ and in_, which hold pointers into it and own nothing.
    std::vector<std::vector<float>> store_;
    std::vector<Spectrum> out_;
    Spectrum in_{};
    float bandGains_[32];
};

// The expected index is azimuth step + 180 * elevation step, with elevation counted up from -90
// degrees. Left at the horizon is 90 / 2 = 45 and (0 + 90) / 5 = 18, hence 45 + 180 * 18 = 3285.
struct GridPointCase {
    const char* what;
    double azimuthDeg, elevationDeg;
    int expected;
};
// 359.5 degrees is 179.75 steps and has to wrap to 0, because step 180 would land in the next
// elevation's row. NaN has to give a valid index too, here 0, the same as the nadir.
const GridPointCase kGridPointCases[] = {
    {"straight ahead", 0, 0, 0 + 180 * 18},
    {"azimuth -1 is step 179", -1, 0, 179 + 180 * 18},
    {"azimuth 359.5 wraps to step 0", 359.5, 0, 0 + 180 * 18},
    {"zenith", 0, 90, 180 * 36},
    {"nadir", 0, -90, 0},
    {"left", 90, 0, 45 + 180 * 18},
    {"NaN", NAN, 0, 0},
};

TEST_F(DirectionPannerTest, LooksUpTheGridPoint) {
    for (const auto& c : kGridPointCases)
        EXPECT_EQ(direction_panner_grid_point(panner_, rad(c.azimuthDeg), rad(c.elevationDeg)),
                  c.expected)
            << c.what;
}

TEST_F(DirectionPannerTest, SourceOnAMeasuredDirectionFeedsOnlyIt) {
    pan(-30.0, 0.0, 0.8f);  // direction 13
    for (int d = 0; d < kDirections; ++d)
        for (int m = 0; m < kBins; ++m) {
            // The input's real part is 1, so the output is the direct gain times the band gain:
            // 0.8 * 0.5 = 0.4 in bin 0.
            const float expected = d == 13 ? 0.8f * bandGains_[band_of(m)] : 0.0f;
            ASSERT_NEAR(gain(d, m), expected, 1e-5) << d << " bin " << m;
            // The imaginary part keeps its input ratio of one half, which shows that the panner
            // scales a bin without turning its phase.
            ASSERT_NEAR(out_[d].im[m], 0.5f * expected, 1e-5) << d << " bin " << m;
        }
}

// Between directions the low bands add the gains (coherent sum normalised to 1 with p near 1)
// and the high bands keep unit energy.
TEST_F(DirectionPannerTest, LowBandsSumCoherentlyHighBandsByEnergy) {
    pan(0.0, 90.0, 1.0f);  // zenith: directions 33, 34, 35
    double low = 0, high = 0;
    int fed = 0;
    for (int d = 0; d < kDirections; ++d) {
        fed += gain(d, 300) != 0.0f;
        // Dividing by the band gain leaves the bare panning weight. For three equal shares the
        // weights would be 1/3 each in a low band and 1/sqrt(3) = 0.577 each in a high one, where
        // their squares add up to 1.
        low += gain(d, 0) / bandGains_[0];
        high += std::pow(gain(d, 300) / bandGains_[band_of(300)], 2.0);
    }
    EXPECT_EQ(fed, 3);
    EXPECT_GT(gain(33, 300), 0.0f);
    EXPECT_GT(gain(34, 300), 0.0f);
    EXPECT_GT(gain(35, 300), 0.0f);
    // The looser tolerance allows for an exponent that is near 1 but not exactly 1; the energy sum
    // below has no such slack.
    EXPECT_NEAR(low, 1.0, 0.02);
    EXPECT_NEAR(high, 1.0, 1e-4);
}

// Each block starts from silence, though the panner only zeroes again what the last block on the
// same spectra wrote: a source that moves or falls silent leaves nothing behind.
struct PanStep {
    const char* what;
    double azimuthDeg, elevationDeg;
    float direct;
    std::vector<int> fed;  // the directions with any part, in order
};
// Row order matters, since each row starts from the spectra the row before it left: three
// directions give way to one, that one falls silent, and then the three return after a silent
// block.
const PanStep kPanSteps[] = {
    {"zenith", 0.0, 90.0, 1.0f, {33, 34, 35}},
    {"moved onto direction 13", -30.0, 0.0, 0.8f, {13}},
    {"silent", -30.0, 0.0, 0.0f, {}},
    {"back at the zenith", 0.0, 90.0, 0.5f, {33, 34, 35}},
};

TEST_F(DirectionPannerTest, EveryBlockStartsFromSilence) {
    for (const auto& step : kPanSteps) {
        pan(step.azimuthDeg, step.elevationDeg, step.direct);
        for (int d = 0; d < kDirections; ++d) {
            const bool fed = std::find(step.fed.begin(), step.fed.end(), d) != step.fed.end();
            // The panner's record of written directions must agree with the audio, because it
            // decides what is zeroed in the next block. Bin 300 stands for the whole spectrum of a
            // fed direction; an unfed one is checked in every bin.
            EXPECT_EQ(panner_->written[d] != 0, fed) << step.what << ", direction " << d;
            EXPECT_EQ(gain(d, 300) != 0.0f, fed) << step.what << ", direction " << d;
            if (fed) continue;
            for (int m = 0; m < kBins; ++m)
                ASSERT_TRUE(out_[d].re[m] == 0.0f && out_[d].im[m] == 0.0f)
                    << step.what << ", direction " << d << " bin " << m;
        }
    }
    // Other spectra, as the caller left them: every direction without a part is zeroed.
    std::vector<std::vector<float>> store(2 * kDirections, std::vector<float>(kBins, 7.0f));
    std::vector<Spectrum> other;
    for (int d = 0; d < kDirections; ++d)
        other.push_back({store[2 * d].data(), store[2 * d + 1].data()});
    const float az = rad(-30.0), el = 0.0f, direct = 1.0f;
    // The panner's last block went to out_ and fed directions 33 to 35. Zeroing just those here
    // would leave 7.0 in the other planes, so a change of output spectra calls for a full clear.
    direction_panner_process(panner_, &in_, 1, other.data(), &az, &el, &direct, bandGains_);
    for (int d = 0; d < kDirections; ++d)
        for (int m = 0; m < kBins; ++m)
            ASSERT_EQ(other[d].re[m] == 0.0f, d != 13) << "direction " << d << " bin " << m;
}

// The weight is 0.5 + 0.5 * cos(angle between source and loudspeaker): 1 for the front loudspeaker
// and 0 for the rear one.
TEST(VirtualSpeakerPanner, CardioidWeightsPerLoudspeaker) {
    VirtualSpeakerPanner* p = nullptr;
    ASSERT_EQ(virtual_speaker_panner_create(&p, kFrame, 2), 0);
    const float az[] = {0.0f, kPiF};
    const float el[] = {0.0f, 0.0f};
    const int map[] = {0, 1};  // one loudspeaker in front, one behind
    virtual_speaker_panner_set_directions(p, map, 2, az, el);
    std::vector<std::vector<float>> store(6, std::vector<float>(kBins, 0.0f));
    std::fill(store[0].begin(), store[0].end(), 1.0f);
    Spectrum in{store[0].data(), store[1].data()};
    Spectrum out[2] = {{store[2].data(), store[3].data()}, {store[4].data(), store[5].data()}};
    float bandGains[32];
    for (int j = 0; j < 32; ++j) bandGains[j] = 1.0f + j;
    const float x = 1.0f, y = 0.0f, z = 0.0f, diffuse = 0.4f;  // a source in front
    virtual_speaker_panner_process(p, &in, 1, out, &x, &y, &z, &diffuse, bandGains,
                                   kBinauralBandEdges, 32);
    EXPECT_FLOAT_EQ(out[0].re[0], 0.4f * 1.0f);
    // Bin 512 lies in the last of the 32 bands, whose gain is 1 + 31 = 32, so 12.8 is expected.
    EXPECT_FLOAT_EQ(out[0].re[512], 0.4f * 32.0f);
    for (int m = 0; m < kBins; ++m) ASSERT_NEAR(out[1].re[m], 0.0f, 1e-6) << m;  // opposite
    virtual_speaker_panner_free(p);
}

// The loudspeakers' sums are rounded exactly as adding the channels one after the other: more
// channels than the panner takes together, one without a diffuse part, one opposite loudspeaker
// 0 (weight exactly 0), bands ending before the last bin.
TEST(VirtualSpeakerPanner, SumsChannelsInOrder) {
    constexpr int kInputs = 11, kSpeakers = 12, kBands = 20;
    VirtualSpeakerPanner* p = nullptr;
    ASSERT_EQ(virtual_speaker_panner_create(&p, kFrame, kSpeakers), 0);
    float az[kSpeakers], el[kSpeakers];
    int map[kSpeakers];
    for (int j = 0; j < kSpeakers; ++j) {
        az[j] = rad(30.0 * j);
        // Elevations repeat as 0, -10 and 10 degrees. Loudspeaker 0 sits at exactly azimuth 0 and
        // elevation 0, which the opposite channel set up below depends on.
        el[j] = rad(j % 3 == 0 ? 0.0 : 20.0 * (j % 3) - 30.0);
        map[j] = j;
    }
    virtual_speaker_panner_set_directions(p, map, kSpeakers, az, el);
    testing::Noise noise(3);
    // Planes 0 to 21 are the inputs' real and imaginary parts, and the 24 after them belong to the
    // loudspeakers.
    std::vector<std::vector<float>> store(2 * (kInputs + kSpeakers), std::vector<float>(kBins));
    for (int i = 0; i < 2 * kInputs; ++i)
        for (float& v : store[i]) v = noise.next(1.0f);
    std::vector<Spectrum> in, out;
    for (int i = 0; i < kInputs; ++i) in.push_back({store[2 * i].data(), store[2 * i + 1].data()});
    for (int j = kInputs; j < kInputs + kSpeakers; ++j)
        out.push_back({store[2 * j].data(), store[2 * j + 1].data()});
    float x[kInputs], y[kInputs], z[kInputs], diffuse[kInputs], bandGains[kBands];
    for (int i = 0; i < kInputs; ++i) {
        const float a = noise.next(3.0f), e = noise.next(1.0f);
        x[i] = std::cos(a) * std::cos(e);
        y[i] = std::sin(a) * std::cos(e);
        z[i] = std::sin(e);
        // Stays between 0.1 and 0.3, so the one channel without a diffuse part is the one set to
        // zero below.
        diffuse[i] = 0.2f + noise.next(0.1f);
    }
    // Against loudspeaker 0 at (1, 0, 0) the weight is -1 * 0.5 + 0.5, which is exactly 0 in
    // float.
    x[4] = -1.0f, y[4] = 0.0f, z[4] = 0.0f;  // opposite loudspeaker 0
    diffuse[6] = 0.0f;
    for (float& g : bandGains) g = 0.5f + noise.next(0.4f);

    for (int round = 0; round < 2; ++round) {
        for (int j = 0; j < kSpeakers; ++j) {
            // The panner must overwrite these values everywhere, also in the bins above its last
            // band, where the expected sum is 0.
            std::fill_n(out[j].re, kBins, 9.0f);  // left over from elsewhere
            std::fill_n(out[j].im, kBins, 9.0f);
        }
        virtual_speaker_panner_process(p, in.data(), kInputs, out.data(), x, y, z, diffuse,
                                       bandGains, kBinauralBandEdges, kBands);
        // Edges are inclusive, so the bin count is the last edge plus one. Bins from here on
        // belong to no band.
        const int covered = kBinauralBandEdges[kBands - 1] + 1;
        for (int j = 0; j < kSpeakers; ++j)
            for (int m = 0; m < kBins; ++m) {
                int band = 0;
                while (m < covered && kBinauralBandEdges[band] < m) ++band;
                // Float accumulators and the same grouping of products as the panner's are
                // essential: a double sum or a reordered product rounds differently, and the
                // comparisons below are exact.
                float re = 0.0f, im = 0.0f;
                for (int i = 0; m < covered && i < kInputs; ++i) {
                    if (diffuse[i] == 0.0f) continue;
                    const float w =
                        ((x[i] * p->x[j] + y[i] * p->y[j] + z[i] * p->z[j]) * 0.5f + 0.5f) *
                        diffuse[i];
                    if (w == 0.0f) continue;
                    re += w * (in[i].re[m] * bandGains[band]);
                    im += w * (in[i].im[m] * bandGains[band]);
                }
                ASSERT_EQ(out[j].re[m], re)
                    << "round " << round << " speaker " << j << " bin " << m;
                ASSERT_EQ(out[j].im[m], im)
                    << "round " << round << " speaker " << j << " bin " << m;
            }
        // The second round without any diffuse part: every loudspeaker silent.
        std::fill_n(diffuse, kInputs, 0.0f);
    }
    virtual_speaker_panner_free(p);
}

struct AirCase {
    const char* what;
    uint8_t objectMode;
    float distance;
    // The index follows the distance and stops at 99. Filter n attenuates for a path of n - 10, so
    // filter 10 is flat.
    int filter;  // -1: unfiltered
};
const AirCase kAirCases[] = {
    {"closer than 10.5", 1, 10.4f, -1},
    {"at 10, not beyond", 1, 10.0f, -1},
    {"at 50", 1, 50.0f, 50},
    {"at 200 takes the last filter", 1, 200.0f, 99},
    {"bed channel far away", 0, 200.0f, -1},
};

TEST(AirAbsorption, FiltersDistantObjectsOnly) {
    AirAbsorption* air = nullptr;
    ASSERT_EQ(air_absorption_create(&air, kFrame, 48000), 0);
    for (int m = 0; m < kBins; ++m) ASSERT_FLOAT_EQ(air->filters[10][m], 1.0f);  // flat
    for (const auto& c : kAirCases) {
        // The filter works in place, so each case needs fresh spectra. Different real and
        // imaginary values show that both are scaled by the same gain.
        std::vector<float> re(kBins, 1.0f), im(kBins, 2.0f);
        Spectrum s{re.data(), im.data()};
        air_absorption_apply(air, &s, &c.distance, &c.objectMode, 1);
        for (int m : {0, 100, 512}) {
            double expected = 1.0;
            if (c.filter >= 0) {
                const double f = m / 1024.0 * 48000;
                // Decibels per 1000 units of distance, quadratic in frequency, times the path
                // beyond 10. Bin 100 is 4687.5 Hz, which gives 39.48 * 40 / 1000 = 1.58 dB for
                // filter 50, a gain of 0.834.
                const double db = (1.397739e-6 * f * f + 0.0017093407 * f + 0.75293523) *
                                  (c.filter - 10) / 1000.0;
                expected = std::pow(10.0, -db / 20.0);
            }
            EXPECT_NEAR(re[m], expected, 1e-5) << c.what << " bin " << m;
            EXPECT_NEAR(im[m], 2 * expected, 2e-5) << c.what << " bin " << m;
        }
    }
    air_absorption_free(air);
}

}  // namespace
}  // namespace vrprocessor
