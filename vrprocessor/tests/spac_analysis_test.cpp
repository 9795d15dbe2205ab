// The direction analysis against simulated arrays (vrprocessor/testsupport): plane waves of
// white noise, a diffuse field and silence, on both array arrangements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "vrprocessor/spac/triangle_lookup.h"
#include "vrprocessor/tests/spac_test_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::AnalysisEngine;
using testing::azimuth_error_deg;

// The smoothing needs about ten blocks per decade; results are read from block 30 on.
constexpr int kSettleBlocks = 30;
constexpr int kBlocks = 46;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Direction {
    double azimuth, elevation;
};

// Three fixed directions and 20 drawn uniformly over the sphere with a fixed seed.
std::vector<Direction> test_directions() {
    std::vector<Direction> d = {{45, 0}, {-120, 20}, {0, -35}};
    std::mt19937 rng(20);
    std::uniform_real_distribution<double> azimuth(-180, 180), height(-1, 1);
    for (int i = 0; i < 20; ++i) d.push_back({azimuth(rng), std::asin(height(rng)) * 180 / M_PI});
    return d;
}

// Per band, the values of blocks kSettleBlocks .. kBlocks - 1.
struct BandSeries {
    std::vector<std::vector<double>> azimuthError, elevationError, ratio;
};

BandSeries analyse_plane_wave(int tuning, const Direction& dir, uint32_t seed) {
    const std::vector<float> source =
        simulation::white_noise(kBlocks * testing::kSpacBlock, 0.1f, seed);
    const auto channels =
        simulation::simulate_plane_wave(source, tuning, dir.azimuth, dir.elevation);
    AnalysisEngine engine(tuning);
    EXPECT_TRUE(engine.ok());
    BandSeries s;
    s.azimuthError.resize(32);
    s.elevationError.resize(32);
    s.ratio.resize(32);
    for (int block = 0; block < kBlocks; ++block) {
        engine.analyse(channels, block);
        if (block < kSettleBlocks) continue;
        const SourceDirections* d = engine.directions();
        for (int b = 0; b < 32; ++b) {
            s.azimuthError[b].push_back(azimuth_error_deg(rad_to_deg(d->azimuth[b]), dir.azimuth));
            s.elevationError[b].push_back(std::fabs(rad_to_deg(d->elevation[b]) - dir.elevation));
            s.ratio[b].push_back(d->value[b]);
        }
        EXPECT_EQ(d->value[31], d->value[30]);
        EXPECT_EQ(d->delayA[31], d->delayA[30]);
        EXPECT_EQ(d->delayB[31], d->delayB[30]);
    }
    return s;
}

TEST(SpacDirectionAnalysis, FindsPlaneWavesOnBothArrangements) {
    uint32_t seed = 1;
    for (int tuning : {1, 0})
        for (const Direction& dir : test_directions()) {
            SCOPED_TRACE("tuning " + std::to_string(tuning) + " direction " +
                         std::to_string(dir.azimuth) + ", " + std::to_string(dir.elevation));
            const BandSeries s = analyse_plane_wave(tuning, dir, seed++);
            std::vector<double> highRatios;
            for (int b = 3; b <= 28; ++b) {
                // Near the poles the azimuth says little; the elevation carries the direction.
                if (std::fabs(dir.elevation) < 80) {
                    EXPECT_LE(median(s.azimuthError[b]), b <= 12 ? 10.0 : 20.0) << "band " << b;
                }
                EXPECT_LE(median(s.elevationError[b]), 15.0) << "band " << b;
            }
            // A plane wave is fully direct. Up to band 20 (4 kHz) the coherence of the band
            // triangle reads near 1. Above, the whole-sample delay search leaves up to half a
            // sample of misalignment, which costs coherence as cos^2(pi f / 48000) at half a
            // sample: the ratio dips towards 0.7 in band 28 for some directions. Over bands 5 to
            // 28 the median stays high.
            for (int b = 5; b <= 28; ++b) {
                if (b <= 20) {
                    EXPECT_GE(median(s.ratio[b]), 0.9) << "band " << b;
                }
                highRatios.insert(highRatios.end(), s.ratio[b].begin(), s.ratio[b].end());
            }
            EXPECT_GE(median(highRatios), 0.9);
        }
}

// Independent noise per microphone. Per block the estimate wanders (its smoothing averages
// about 19 blocks, and the delay search's best of 20 candidates on noise correlates by chance),
// so single blocks reach about 0.35 in the bands with a positive ratio offset (13-17); the
// median over 170 blocks stays at or below 0.2 in every band.
TEST(SpacDirectionAnalysis, DiffuseFieldGivesLowRatios) {
    constexpr int kDiffuseBlocks = 200;
    for (int tuning : {1, 0}) {
        const auto channels =
            simulation::simulate_diffuse_field(kDiffuseBlocks * testing::kSpacBlock, 0.1f, 7);
        AnalysisEngine engine(tuning);
        ASSERT_TRUE(engine.ok());
        std::vector<std::vector<double>> ratios(32);
        for (int block = 0; block < kDiffuseBlocks; ++block) {
            engine.analyse(channels, block);
            if (block < kSettleBlocks) continue;
            for (int b = 0; b < 32; ++b) {
                ratios[b].push_back(engine.directions()->value[b]);
                EXPECT_LE(engine.directions()->value[b], 0.4f)
                    << "tuning " << tuning << " block " << block << " band " << b;
            }
        }
        for (int b = 0; b < 32; ++b)
            EXPECT_LE(median(ratios[b]), 0.2) << "tuning " << tuning << " band " << b;
    }
}

TEST(SpacDirectionAnalysis, SilenceGivesTheFloorRatioAndTheFront) {
    const std::vector<std::vector<float>> silence(8, std::vector<float>(4 * testing::kSpacBlock));
    AnalysisEngine engine(1);
    ASSERT_TRUE(engine.ok());
    for (int block = 0; block < 4; ++block) engine.analyse(silence, block);
    const SourceDirections* d = engine.directions();
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(d->value[b], 0.1f) << b;
        EXPECT_EQ(d->azimuth[b], 0.0f) << b;
        EXPECT_EQ(d->elevation[b], 0.0f) << b;
        EXPECT_EQ(d->energy[b], 0.0f) << b;
        if (b >= 5) {
            // Every candidate correlates 0: equal maxima keep the smallest index.
            EXPECT_EQ(d->delayA[b], 0) << b;
            EXPECT_EQ(d->delayB[b], 0) << b;
        }
    }
}

TEST(SpacDirectionAnalysis, SquareArrayLowBandsAreTurnedBack) {
    const std::vector<float> source =
        simulation::white_noise(kBlocks * testing::kSpacBlock, 0.1f, 3);
    const auto channels = simulation::simulate_plane_wave(source, 0, 0.0, 0.0);
    for (bool offset : {true, false}) {
        AnalysisEngine engine(0);
        ASSERT_TRUE(engine.ok());
        if (!offset) engine.model()->azimuthOffset = 0.0f;
        for (int block = 0; block < kBlocks; ++block) engine.analyse(channels, block);
        // The low-band sums of the square array look along axes turned by 45 degrees; the
        // offset turns them back. The high bands never need it.
        for (int b = 0; b <= 12; ++b)
            EXPECT_NEAR(rad_to_deg(engine.directions()->azimuth[b]), offset ? 0.0 : 45.0, 2.0)
                << "band " << b;
        for (int b = 13; b < 32; ++b)
            EXPECT_NEAR(rad_to_deg(engine.directions()->azimuth[b]), 0.0, 2.0) << "band " << b;
    }
}

// The delays the simulator applied between the band triangle's microphones, rounded, against
// the search's answer. Bands up to 19 (3.5 kHz): above, a period of the band's sound gets as
// short as the longest path inside a triangle and the search may lock on to the next period.
TEST(SpacDirectionAnalysis, DelaySearchFindsTheSimulatedDelays) {
    const Direction dirs[] = {{-120, 20}, {30, -50}, {100, 10}, {-10, 70}};
    for (int tuning : {1, 0})
        for (const Direction& dir : dirs) {
            SCOPED_TRACE("tuning " + std::to_string(tuning) + " direction " +
                         std::to_string(dir.azimuth) + ", " + std::to_string(dir.elevation));
            const std::vector<float> source =
                simulation::white_noise(4 * testing::kSpacBlock, 0.1f, 11);
            const auto channels =
                simulation::simulate_plane_wave(source, tuning, dir.azimuth, dir.elevation);
            AnalysisEngine engine(tuning);
            ASSERT_TRUE(engine.ok());
            SourceDirections* meta = engine.directions();
            for (int b = 0; b < 32; ++b) {
                meta->azimuth[b] = deg_to_rad(static_cast<float>(dir.azimuth));
                meta->elevation[b] = deg_to_rad(static_cast<float>(dir.elevation));
                meta->value[b] = 0.5f;
            }
            engine.transform(channels, 0);
            engine.transform(channels, 1);
            ASSERT_EQ(spac_estimate_delays(engine.state(), meta, engine.model(), engine.spectra()),
                      0);

            float gains[3];
            int mics[3];
            triangle_lookup_query(engine.model()->micPanner, static_cast<float>(dir.azimuth),
                                  static_cast<float>(dir.elevation), gains, mics);
            auto lag = [&](int mic) {
                return simulation::mic_arrival(tuning, mic, dir.azimuth, dir.elevation)
                           .delaySamples -
                       simulation::mic_arrival(tuning, mics[0], dir.azimuth, dir.elevation)
                           .delaySamples;
            };
            for (int b = 5; b <= 19; ++b) {
                EXPECT_NEAR(meta->delayA[b] - 4, lag(mics[1]), 1.0) << "band " << b;
                EXPECT_NEAR(meta->delayB[b] - 4, lag(mics[2]), 1.0) << "band " << b;
                EXPECT_GT(meta->energy[b], 0.0f);
                EXPECT_EQ(meta->value[b], 0.5f);  // ratios and directions stay as received
                EXPECT_FLOAT_EQ(rad_to_deg(meta->azimuth[b]), static_cast<float>(dir.azimuth));
            }
            EXPECT_EQ(meta->delayA[31], meta->delayA[30]);
        }
}

TEST(SpacDirectionAnalysis, RefusesShapesItCannotAnalyse) {
    struct Case {
        const char* what;
        int mics, bands, bins, lowBands, lowBins, planes;
    };
    const Case cases[] = {
        {"seven microphones", 7, 32, 513, 13, 28, 4},
        {"six microphones", 6, 32, 513, 13, 28, 4},
        {"nine microphones", 9, 32, 513, 13, 28, 4},
        {"more bands than weights", 8, 33, 513, 13, 28, 4},
        {"low bands beyond the bands", 8, 32, 513, 33, 28, 4},
        {"low bins beyond the bins", 8, 32, 513, 13, 514, 4},
        {"three planes", 8, 32, 513, 13, 28, 3},
    };
    for (const Case& c : cases) {
        SpacAnalysisState* s = reinterpret_cast<SpacAnalysisState*>(1);
        EXPECT_EQ(
            spac_analysis_create(&s, c.mics, c.bands, c.bins, c.lowBands, c.lowBins, 1, c.planes),
            -1)
            << c.what;
        EXPECT_EQ(s, nullptr) << c.what;
    }
    // Band edges past the spectra are refused per block rather than read.
    AnalysisEngine engine(1);
    ASSERT_TRUE(engine.ok());
    SpacAnalysisState* narrow = nullptr;
    ASSERT_EQ(spac_analysis_create(&narrow, 8, 32, 257, 13, 28, 1, 4), 0);
    EXPECT_EQ(spac_analysis_process(narrow, engine.directions(), engine.model(), engine.spectra()),
              -1);
    SourceDirections* few = source_directions_create(31);
    EXPECT_EQ(spac_analysis_process(engine.state(), few, engine.model(), engine.spectra()), -1);
    source_directions_free(few);
    spac_analysis_free(narrow);
}

}  // namespace
}  // namespace vrprocessor
