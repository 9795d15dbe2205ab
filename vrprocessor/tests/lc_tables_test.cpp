// The generated tables of the low-complexity renderers hold what the renderers rely on: a delay
// plane that is negative on the left and antisymmetric, magnitudes that favour the near ear,
// prototypes that peak where the filterbank expects, and a reverberation tail with its level
// profile and two different rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vrprocessor/dsp/hrtf_grid.h"
#include "vrprocessor/tables/critical_bands.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor {
namespace {

using namespace stored;

float table(int plane, int a, int e) {
    return kLcDirectionTable[plane * kLcGridPlanePoints + a * kLcGridElevations + e];
}

constexpr int kHorizon = 18;  // elevation index of 0 degrees

TEST(LcTables, DelayIsNegativeOnTheLeftAndAntisymmetric) {
    // 88 degrees (left) and 268 degrees (right) on the horizon, ms.
    EXPECT_GE(table(kLcGridDelayPlane, 22, kHorizon), -0.75f);
    EXPECT_LE(table(kLcGridDelayPlane, 22, kHorizon), -0.5f);
    EXPECT_GE(table(kLcGridDelayPlane, 67, kHorizon), 0.5f);
    EXPECT_LE(table(kLcGridDelayPlane, 67, kHorizon), 0.75f);
    for (int a = 0; a < kLcGridAzimuths; ++a)
        for (int e = 0; e < kLcGridElevations; ++e) {
            const int mirror = (kLcGridAzimuths - a) % kLcGridAzimuths;
            EXPECT_NEAR(table(kLcGridDelayPlane, a, e), -table(kLcGridDelayPlane, mirror, e), 0.05f)
                << a << ", " << e;
        }
    // Ahead, behind and at the poles both ears hear at once.
    EXPECT_EQ(table(kLcGridDelayPlane, 0, kHorizon), 0.0f);
    EXPECT_EQ(table(kLcGridDelayPlane, 45, kHorizon), 0.0f);
    EXPECT_NEAR(table(kLcGridDelayPlane, 22, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(table(kLcGridDelayPlane, 22, 36), 0.0f, 1e-6f);
}

TEST(LcTables, NearEarIsLouderBetweenFourAndEightKilohertzAtNinetyDegrees) {
    // The grid holds the left ear; the right ear of a source at 90 degrees is the left ear at 270.
    float frequencies[] = {4000.0f, 5000.0f, 6000.0f, 7000.0f, 8000.0f};
    HrtfGrid* grid = nullptr;
    ASSERT_EQ(hrtf_grid_create(&grid, 5, frequencies), 0);
    const float left90 = 90.0f / 180.0f * 3.14159274f;
    for (int bin = 0; bin < 5; ++bin) {
        float powers[2], crossRe, crossIm;
        hrtf_grid_cues(grid, bin, left90, 0.0f, powers, &crossRe, &crossIm);
        EXPECT_GE(10.0 * std::log10(powers[0] / powers[1]), 6.0) << frequencies[bin] << " Hz";
    }
    hrtf_grid_free(grid);
}

TEST(LcTables, EveryMagnitudePlaneAveragesOneOverTheSphere) {
    for (int p = 0; p < kLcGridMagnitudePlanes; ++p) {
        double weighted = 0.0, area = 0.0;
        for (int a = 0; a < kLcGridAzimuths; ++a)
            for (int e = 0; e < kLcGridElevations; ++e) {
                const double w = std::cos((e * 5.0 - 90.0) * M_PI / 180.0);
                weighted += w * table(p, a, e);
                area += w;
                ASSERT_GT(table(p, a, e), 0.0f);
            }
        EXPECT_NEAR(weighted / area, 1.0, 1e-4) << "plane " << p;
    }
}

TEST(LcTables, PrototypesPeakAtOneWhereTheFilterbankExpects) {
    const int peaks[kLcPrototypeCount] = {5120, 2784};
    for (int v = 0; v < kLcPrototypeCount; ++v) {
        const float* p = kLcPrototypes + v * kLcPrototypeLength;
        const float* top = std::max_element(p, p + kLcPrototypeLength);
        EXPECT_EQ(top - p, peaks[v]) << "variant " << v;
        EXPECT_EQ(*top, 1.0f) << "variant " << v;
        EXPECT_NEAR(p[0], 0.0f, 1e-6f) << "variant " << v;
    }
    const float* symmetric = kLcPrototypes;
    for (int t = 1; t < 5120; ++t)
        EXPECT_NEAR(symmetric[5120 + t], symmetric[5120 - t], 1e-6f) << t;
}

double tail_rms(int row, int from, int frames) {
    double sum = 0.0;
    for (int t = from; t < from + frames; ++t) {
        const double v = kLcReverbTail[row * kLcTailLength + t];
        sum += v * v;
    }
    return std::sqrt(sum / frames);
}

TEST(LcTables, TailKeepsItsLevelProfileAndItsRowsDiffer) {
    struct Span {
        int from;
        double rms;
    };
    const Span profile[] = {{0, 0.32}, {2048, 0.08}, {kLcTailLength - 2048, 0.0017}};
    for (int row = 0; row < kLcTailRows; ++row)
        for (const Span& s : profile) {
            const double db = 20.0 * std::log10(tail_rms(row, s.from, 2048) / s.rms);
            EXPECT_LT(std::fabs(db), 3.0) << "row " << row << " from " << s.from;
        }
    double cross = 0.0, l = 0.0, r = 0.0;
    for (int t = 0; t < kLcTailLength; ++t) {
        const double a = kLcReverbTail[t], b = kLcReverbTail[kLcTailLength + t];
        cross += a * b;
        l += a * a;
        r += b * b;
    }
    EXPECT_LT(std::fabs(cross / std::sqrt(l * r)), 0.2);
}

}  // namespace
}  // namespace vrprocessor
