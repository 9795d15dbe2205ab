#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vrprocessor/dsp/loudspeaker_panner.h"

namespace vrprocessor {
namespace {

struct Layout {
    std::vector<float> az, el;
    int count() const { return static_cast<int>(az.size()); }
};

LoudspeakerPanner* build(const Layout& l, int useVirtual = 1) {
    LoudspeakerPanner* p = nullptr;
    loudspeaker_panner_create(&p, l.az.data(), l.el.data(), l.count(), useVirtual);
    return p;
}

std::vector<float> gains(const LoudspeakerPanner* p, int count, float az, float el) {
    std::vector<float> g(count, -1.0f);
    loudspeaker_panner_gains(p, az, el, g.data());
    return g;
}

const Layout kRingOfFive = {{30, -30, 0, 110, -110}, {0, 0, 0, 0, 0}};
const Layout kRaisedTop = {{30, -30, 0, 110, -110, 45, -45, 135, -135},
                           {0, 0, 0, 0, 0, 30, 30, 30, 30}};
const Layout kSevenPlusFour = {{30, 0, -30, 90, -90, 150, -150, 45, -45, 135, -135},
                               {0, 0, 0, 0, 0, 0, 0, 45, 45, 45, 45}};
const Layout kFourteen = {{30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135},
                          {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25}};

TEST(LoudspeakerPanner, TableGainsArePositiveWithUnitEnergy) {
    for (const Layout* l : {&kRingOfFive, &kRaisedTop, &kSevenPlusFour, &kFourteen}) {
        LoudspeakerPanner* p = build(*l);
        ASSERT_NE(p, nullptr) << l->count();
        for (int r = 0; r < 180; ++r)
            for (int c = 0; c < 37; ++c) {
                float g[3];
                int idx[3];
                ASSERT_TRUE(loudspeaker_panner_cell(p, r, c, g, idx));
                for (float v : g) ASSERT_GE(v, 0.0001f) << r << "/" << c;
                // Normalised triangle gains; the 1e-4 floor moves the energy by at most 3e-8.
                EXPECT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0, 1e-5)
                    << l->count() << " at " << r << "/" << c;
            }
        // Look-ups never give a negative gain, whatever the pole handling.
        for (float az = -180; az <= 180; az += 7.5f)
            for (float el = -90; el <= 90; el += 7.5f)
                for (float v : gains(p, l->count(), az, el)) ASSERT_GE(v, 0.0f) << az << "/" << el;
        loudspeaker_panner_free(p);
    }
}

TEST(LoudspeakerPanner, HorizontalRingUsesVirtualPolesAndDropsThem) {
    LoudspeakerPanner* p = build(kRingOfFive);
    ASSERT_NE(p, nullptr);
    const LoudspeakerPannerInfo info = loudspeaker_panner_info(p);
    EXPECT_EQ(info.dimensionality, 0);
    EXPECT_EQ(info.topMode, kPoleDropped);
    EXPECT_EQ(info.bottomMode, kPoleDropped);
    EXPECT_EQ(info.maxElevation, 0.0f);
    EXPECT_EQ(info.minElevation, 0.0f);
    // Every triangle has a pole: loudspeaker 5 or 6.
    for (int r = 0; r < 180; ++r)
        for (int c = 0; c < 37; ++c) {
            float g[3];
            int idx[3];
            ASSERT_TRUE(loudspeaker_panner_cell(p, r, c, g, idx));
            EXPECT_TRUE(idx[0] >= 5 || idx[1] >= 5 || idx[2] >= 5) << r << "/" << c;
            for (float v : g) EXPECT_GE(v, 0.0001f);
        }
    // Elevation 60 is looked up at the highest real loudspeaker's elevation, 0.
    EXPECT_EQ(gains(p, 5, 10, 60), gains(p, 5, 10, 0));
    // Exactly between the two rear loudspeakers (110 and -110).
    const auto g = gains(p, 5, 180, 0);
    EXPECT_NEAR(g[3], 0.7071f, 1e-3);
    EXPECT_NEAR(g[4], 0.7071f, 1e-3);
    EXPECT_EQ(g[0] + g[1] + g[2], 0.0f);
    loudspeaker_panner_free(p);
}

TEST(LoudspeakerPanner, RaisedLayoutSpreadsTheVirtualTopOverItsNeighbours) {
    LoudspeakerPanner* p = build(kRaisedTop);
    ASSERT_NE(p, nullptr);
    const LoudspeakerPannerInfo info = loudspeaker_panner_info(p);
    EXPECT_EQ(info.topMode, kPoleSpread);
    EXPECT_EQ(info.maxElevation, 90.0f);
    EXPECT_EQ(info.bottomMode, kPoleDropped);
    const auto g = gains(p, kRaisedTop.count(), 0, 90);
    // Straight up: the four raised loudspeakers share the pole equally (two of them also carry
    // the 1e-4 floor of the cell's other gains), the ring gets nothing.
    for (int i = 5; i < 9; ++i) EXPECT_NEAR(g[i], 0.25f, 2e-4) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g[i], 0.0f) << i;
    loudspeaker_panner_free(p);
}

TEST(LoudspeakerPanner, AzimuthMapsToNearestRowWithNonNegativeWrap) {
    LoudspeakerPanner* p = build(kRingOfFive);
    struct RowCase {
        float azimuth, sameAs;
    };
    const RowCase cases[] = {
        {-1, 0},      // row 0
        {-3, 358},    // row 179
        {180, -180},  // both row 90
        {-725, -5},   // far below -360: still inside the table
        {1080, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gains(p, 5, c.azimuth, 0), gains(p, 5, c.sameAs, 0)) << c.azimuth;
    // A non-finite direction yields silence rather than a wild table index.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(gains(p, 5, nan, 0), std::vector<float>(5, 0.0f));
    EXPECT_EQ(gains(p, 5, 0, std::numeric_limits<float>::infinity()), std::vector<float>(5, 0.0f));
    loudspeaker_panner_free(p);
}

TEST(LoudspeakerPanner, PairPannerCases) {
    const Layout pair = {{30, -30}, {0, 0}};
    LoudspeakerPanner* p = build(pair);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(loudspeaker_panner_info(p).dimensionality, 1);
    struct PairCase {
        float azimuth;
        float left, right;
    };
    const PairCase cases[] = {
        {0, 0.7071f, 0.7071f},
        {90, 1, 0},  // beyond the pair: clamped onto the left loudspeaker
        {-90, 0, 1},
        {180, 0.7071f, 0.7071f},  // mirrored to the front
        {30, 1, 0},
    };
    for (const auto& c : cases) {
        const auto g = gains(p, 2, c.azimuth, 45);
        EXPECT_NEAR(g[0], c.left, 1e-3) << c.azimuth;
        EXPECT_NEAR(g[1], c.right, 1e-3) << c.azimuth;
    }
    loudspeaker_panner_free(p);
}

TEST(LoudspeakerPanner, UnusableLayoutsGiveNoPanner) {
    std::vector<float> az(27), el(27, 0.0f);
    for (int i = 0; i < 27; ++i) az[i] = -180.0f + 13.0f * i;
    const Layout cases[] = {
        {std::vector<float>(az), std::vector<float>(el)},  // 27 loudspeakers
        {{0}, {0}},                                        // one
        {{}, {}},                                          // none
        {{-30, 30}, {0, 0}},                               // pair in the wrong order
        {{30, -30}, {5, 0}},                               // pair off the horizontal
    };
    for (const auto& l : cases) {
        LoudspeakerPanner* p = reinterpret_cast<LoudspeakerPanner*>(0x1);
        loudspeaker_panner_create(&p, l.az.data(), l.el.data(), l.count(), 1);
        EXPECT_EQ(p, nullptr) << l.count();
    }
    LoudspeakerPanner* p = nullptr;
    loudspeaker_panner_create(&p, az.data(), el.data(), -4, 1);
    EXPECT_EQ(p, nullptr);
    // A horizontal ring without virtual loudspeakers has no triangle at all.
    loudspeaker_panner_create_b(&p, kRingOfFive.az.data(), kRingOfFive.el.data(), 5);
    EXPECT_EQ(p, nullptr);
    loudspeaker_panner_free(nullptr);
}

TEST(LoudspeakerPanner, LayoutWithoutVirtualPolesPansOnRealLoudspeakersOnly) {
    // Without virtual poles the sphere is covered by the real loudspeakers' triangles.
    const Layout cube = {{45, -45, 135, -135, 45, -45, 135, -135},
                         {35, 35, 35, 35, -35, -35, -35, -35}};
    LoudspeakerPanner* p = nullptr;
    loudspeaker_panner_create_b(&p, cube.az.data(), cube.el.data(), 8);
    ASSERT_NE(p, nullptr);
    // The grid's nearest cell to (45, 35) is (46, 35): almost all on loudspeaker 0.
    const auto g = gains(p, 8, 45, 35);
    EXPECT_NEAR(g[0], 1.0f, 0.01);
    // All real loudspeakers: every look-up has unit energy.
    for (float az = -180; az <= 180; az += 7.5f)
        for (float el = -90; el <= 90; el += 7.5f) {
            double energy = 0;
            for (float v : gains(p, 8, az, el)) energy += v * v;
            EXPECT_NEAR(energy, 1.0, 1e-5) << az << "/" << el;
        }
    float idxGains[3];
    int idx[3];
    ASSERT_TRUE(loudspeaker_panner_cell(p, 0, 36, idxGains, idx));
    for (int i : idx) EXPECT_LT(i, 8);
    loudspeaker_panner_free(p);
}

}  // namespace
}  // namespace vrprocessor

namespace vrprocessor {
namespace {

TEST(LoudspeakerPanner, LargestLayoutWithBothVirtualPolesBuilds) {
    // 26 real loudspeakers plus two virtual poles: more than a fixed 26-entry connection table
    // would hold.
    Layout l;
    for (int i = 0; i < 13; ++i) {
        l.az.push_back(-180.0f + 27.5f * i);
        l.el.push_back(0.0f);
        l.az.push_back(-166.0f + 27.5f * i);
        l.el.push_back(i % 2 ? 25.0f : -25.0f);
    }
    LoudspeakerPanner* p = build(l);
    ASSERT_NE(p, nullptr);
    const LoudspeakerPannerInfo info = loudspeaker_panner_info(p);
    EXPECT_EQ(info.count, 26);
    EXPECT_EQ(info.topMode, kPoleSpread);
    EXPECT_EQ(info.bottomMode, kPoleSpread);
    for (float el : {-90.0f, -40.0f, 0.0f, 40.0f, 90.0f})
        for (float v : gains(p, 26, 17.0f, el)) EXPECT_GE(v, 0.0f);
    loudspeaker_panner_free(p);
}

}  // namespace
}  // namespace vrprocessor
