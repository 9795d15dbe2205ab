// Direction lookup and matching, the array model and block buffers of the spatial-capture
// engine, and its stored tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/spac/direction_matching.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/triangle_lookup.h"
#include "vrprocessor/tables/spac_axis_weights.h"
#include "vrprocessor/tables/spac_tuning_tables.h"

namespace vrprocessor {
namespace {

constexpr float kCubeElevation = 35.26439f;  // atan(1 / sqrt(2)) in degrees
const float kCubeAzimuths[8] = {45, 135, -135, -45, 45, 135, -135, -45};
const float kCubeElevations[8] = {-kCubeElevation, -kCubeElevation, -kCubeElevation,
                                  -kCubeElevation, kCubeElevation,  kCubeElevation,
                                  kCubeElevation,  kCubeElevation};

struct LookupDeleter {
    void operator()(TriangleLookup* l) const { triangle_lookup_free(l); }
};
using LookupPtr = std::unique_ptr<TriangleLookup, LookupDeleter>;

LookupPtr cube_lookup() {
    TriangleLookup* l = nullptr;
    triangle_lookup_build(&l, kCubeAzimuths, kCubeElevations, 8);
    return LookupPtr(l);
}

// --- Triangle lookup ------------------------------------------------------------------------

TEST(TriangleLookup, DirectionOnAMemberReturnsThatMemberFirst) {
    LookupPtr lookup = cube_lookup();
    ASSERT_NE(lookup, nullptr);
    for (int m = 0; m < 8; ++m) {
        float gains[3];
        int members[3];
        triangle_lookup_query(lookup.get(), kCubeAzimuths[m], kCubeElevations[m], gains, members);
        EXPECT_EQ(members[0], m);
        EXPECT_NE(members[1], members[2]);
        EXPECT_GT(gains[0], gains[1]) << m;  // the member itself carries the most
    }
}

TEST(TriangleLookup, EverywhereThreeDistinctNeighboursOfTheSurroundingFace) {
    LookupPtr lookup = cube_lookup();
    ASSERT_NE(lookup, nullptr);
    for (int az = -180; az < 180; az += 7)
        for (int el = -85; el <= 85; el += 10) {
            float gains[3];
            int m[3];
            triangle_lookup_query(lookup.get(), static_cast<float>(az), static_cast<float>(el),
                                  gains, m);
            EXPECT_TRUE(m[0] != m[1] && m[1] != m[2] && m[0] != m[2]) << az << "," << el;
            // The first member is the nearest microphone (where one is clearly nearest).
            double best = -2, second = -2;
            int nearest = -1;
            for (int k = 0; k < 8; ++k) {
                const double a = kCubeAzimuths[k] * M_PI / 180, e = kCubeElevations[k] * M_PI / 180;
                const double ta = az * M_PI / 180, te = el * M_PI / 180;
                const double d =
                    std::cos(e) * std::cos(te) * std::cos(a - ta) + std::sin(e) * std::sin(te);
                if (d > best) {
                    second = best;
                    best = d;
                    nearest = k;
                } else if (d > second) {
                    second = d;
                }
            }
            if (best - second > 0.01) {
                EXPECT_EQ(m[0], nearest) << az << "," << el;
            }
        }
}

struct CellCase {
    float azimuth, elevation;
    int cellAzimuth, cellElevation;  // whole degrees: 0..359, -90..90
};
const CellCase kCellCases[] = {
    {359.6f, 0.0f, 0, 0},    // rounds up to 360, which is 0
    {359.4f, 0.0f, 359, 0},  // rounds down
    {-0.4f, 10.0f, 0, 10},   // just below 0 rounds to 0
    {-90.0f, -20.4f, 270, -20},
    {720.2f, 0.0f, 0, 0},    // whole turns are wrapped
    {-1e6f, 0.0f, 80, 0},    // far below -360: wrapped, never negative (-1e6 mod 360 = -280)
    {10.0f, 95.0f, 10, 90},  // beyond the pole: the edge row
    {10.0f, -140.0f, 10, -90},
    {std::numeric_limits<float>::quiet_NaN(), 30.0f, 0, 30},  // non-finite counts as 0
    {45.0f, std::numeric_limits<float>::infinity(), 45, 0},
    {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0, 0},
};

TEST(TriangleLookup, CellsRoundToWholeDegreesAndNeverLeaveTheTable) {
    for (const CellCase& c : kCellCases) {
        const int cell = triangle_lookup_cell(c.azimuth, c.elevation);
        const int expected = c.cellAzimuth * 181 + c.cellElevation + 90;
        EXPECT_EQ(cell, expected) << c.azimuth << "," << c.elevation;
    }
    // 3e38 mod 360 is some whole degree; it must at least be a valid cell.
    const int cell = triangle_lookup_cell(3.0e38f, 0.0f);
    EXPECT_GE(cell, 0);
    EXPECT_LT(cell, 360 * 181);
}

TEST(TriangleLookup, NonFiniteQueriesAnswerForTheFront) {
    LookupPtr lookup = cube_lookup();
    ASSERT_NE(lookup, nullptr);
    float gains[3], front[3];
    int members[3], frontMembers[3];
    triangle_lookup_query(lookup.get(), 0.0f, 0.0f, front, frontMembers);
    triangle_lookup_query(lookup.get(), std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity(), gains, members);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(members[k], frontMembers[k]);
        EXPECT_EQ(gains[k], front[k]);
    }
}

TEST(TriangleLookup, NoTriangulationLeavesTheLookupNull) {
    const float same[3] = {10, 10, 10};
    const float flat[3] = {0, 0, 0};
    TriangleLookup* l = reinterpret_cast<TriangleLookup*>(1);
    triangle_lookup_build(&l, same, flat, 3);  // three members in one direction: no triangle
    EXPECT_EQ(l, nullptr);
    triangle_lookup_build(&l, same, flat, 1);
    EXPECT_EQ(l, nullptr);
    triangle_lookup_free(nullptr);
}

// --- Matching -------------------------------------------------------------------------------

TEST(DirectionMatching, EightMicrophonesToARingPreferTheUpperOnes) {
    std::vector<float> sa(kCubeAzimuths, kCubeAzimuths + 8);
    // The ring lies between the microphone rings: every ring direction is as close to a lower
    // as to an upper microphone.
    std::vector<float> ta = {45, 135, -135, -45};
    const float te[4] = {0, 0, 0, 0};
    int src[4] = {-1, -1, -1, -1}, tgt[4] = {-1, -1, -1, -1};
    match_direction_sets(sa.data(), kCubeElevations, 8, ta.data(), te, 4, src, tgt, 4);
    for (int p = 0; p < 4; ++p) {
        EXPECT_GE(src[p], 4) << p;           // an upper microphone
        EXPECT_EQ(src[p] - 4, tgt[p]) << p;  // at the target's azimuth
    }
}

TEST(DirectionMatching, TwoToEightPreferEqualElevationsOnTies) {
    std::vector<float> sa = {0, 180};
    const float se[2] = {0, 0};
    // For each source two targets are exactly as close (cos 30): one above it, one beside it.
    std::vector<float> ta = {0, 30, 180, -150, 90, -90, 90, -90};
    const float te[8] = {30, 0, 30, 0, 0, 0, 60, -60};
    int src[2], tgt[2];
    match_direction_sets(sa.data(), se, 2, ta.data(), te, 8, src, tgt, 2);
    EXPECT_EQ(src[0], 0);
    EXPECT_EQ(tgt[0], 1);  // (30, 0), not (0, 30)
    EXPECT_EQ(src[1], 1);
    EXPECT_EQ(tgt[1], 3);            // (-150, 0), not (180, 30)
    EXPECT_FLOAT_EQ(ta[2], 180.0f);  // (-180, 180] keeps 180
}

TEST(DirectionMatching, MirroredTargetsGetMirroredSources) {
    // Greedy pairing takes the source at -28 for the target at -30 first, then 35 for 30; the
    // repair swaps in the unpaired -35 so that the pair stays a mirror image.
    std::vector<float> sa = {35, -28, -35};
    const float se[3] = {0, 0, 0};
    std::vector<float> ta = {30, -30};
    const float te[2] = {0, 0};
    int src[2], tgt[2];
    match_direction_sets(sa.data(), se, 3, ta.data(), te, 2, src, tgt, 2);
    EXPECT_EQ(tgt[0], 1);
    EXPECT_EQ(src[0], 2);  // -35 for -30
    EXPECT_EQ(tgt[1], 0);
    EXPECT_EQ(src[1], 0);  // 35 for 30
}

TEST(DirectionMatching, AzimuthsAreWrappedInPlace) {
    std::vector<float> sa = {540, -190, 190};
    const float se[3] = {0, 0, 0};
    std::vector<float> ta = {-180, 360};
    const float te[2] = {0, 0};
    int src[2], tgt[2];
    match_direction_sets(sa.data(), se, 3, ta.data(), te, 2, src, tgt, 2);
    EXPECT_FLOAT_EQ(sa[0], 180);
    EXPECT_FLOAT_EQ(sa[1], 170);
    EXPECT_FLOAT_EQ(sa[2], -170);
    EXPECT_FLOAT_EQ(ta[0], 180);
    EXPECT_FLOAT_EQ(ta[1], 0);
}

TEST(DirectionMatching, SortsKeepEqualKeysInTheirOrder) {
    const float az[5] = {10, -5, 10, -5, 0};
    const float el[5] = {1, 2, 3, 4, 5};
    float sa[5], se[5];
    int order[5];
    sort_directions_by_azimuth(az, el, sa, se, order, 5);
    const int expected[5] = {1, 3, 4, 0, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(order[i], expected[i]);
        EXPECT_EQ(se[i], el[expected[i]]);
    }
    const float values[4] = {0.5f, 0.25f, 0.5f, 0.25f};
    int byValue[4];
    order_by_value(values, byValue, 4);
    const int expectedByValue[4] = {1, 3, 0, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(byValue[i], expectedByValue[i]);
}

// --- Array model ----------------------------------------------------------------------------

struct ModelDeleter {
    void operator()(SpacArrayModel* m) const {
        spac_array_model_release_mic_panner(m);
        spac_array_model_free(m);
    }
};
using ModelPtr = std::unique_ptr<SpacArrayModel, ModelDeleter>;

ModelPtr make_model(int tuning, int mics = 8) {
    SpacArrayModel* m = nullptr;
    spac_array_model_create(&m, 32, mics, 36, 20, 1024, tuning);
    return ModelPtr(m);
}

TEST(SpacArrayModel, BandTableMatchesItsBinsAndFrequencies) {
    ModelPtr m = make_model(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bandEdge[0], 1);
    EXPECT_EQ(m->bandEdge[31], 512);
    EXPECT_EQ(m->bandFrequency[0], 47.0f);
    EXPECT_EQ(m->bandFrequency[31], 23953.0f);  // bin 511, not the last bin
    for (int b = 0; b < 31; ++b) {
        EXPECT_LT(m->bandEdge[b], m->bandEdge[b + 1]) << b;
        EXPECT_EQ(m->bandFrequency[b], std::round(m->bandEdge[b] * 46.875)) << b;
    }
}

TEST(SpacArrayModel, TuningsChooseArrangementOrderAndOffset) {
    ModelPtr square = make_model(0);
    ASSERT_NE(square, nullptr);
    const int order[8] = {5, 1, 4, 0, 7, 3, 6, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(square->inputOrder[i], order[i]);
    // Input plane 3 feeds slot 0, the microphone at azimuth 0 on the lower ring.
    EXPECT_EQ(square->inputOrder[3], 0);
    EXPECT_EQ(square->micX[0], 1.0f);
    EXPECT_EQ(square->micY[0], 0.0f);
    EXPECT_EQ(square->micZ[0], -0.7071f);
    EXPECT_FLOAT_EQ(square->azimuthOffset, -0.78539819f);
    for (int tuning : {1, 2, 3}) {
        ModelPtr cube = make_model(tuning);
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->azimuthOffset, 0.0f);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(cube->inputOrder[i], i);
            EXPECT_EQ(cube->transportMic[i], i);
            EXPECT_EQ(std::fabs(cube->micX[i]), 1.0f);
        }
        EXPECT_EQ(cube->micY[2], -1.0f);
        EXPECT_EQ(cube->micZ[7], 1.0f);
    }
}

TEST(SpacArrayModel, DelayTablesShiftBySamples) {
    ModelPtr m = make_model(1);
    ASSERT_NE(m, nullptr);
    for (int k = 0; k <= 512; ++k) {
        EXPECT_EQ(m->delayCos[4][k], 1.0f);
        EXPECT_EQ(m->delaySin[4][k], 0.0f);
    }
    // An impulse at sample 100 turned by index d comes back at 100 - (d - 4).
    FftPlan* plan = nullptr;
    ASSERT_EQ(fft_plan_create(&plan, 1024, true), 0);
    std::vector<float> x(1024, 0.0f), re(513), im(513), tre(513), tim(513), y(1024);
    x[100] = 1.0f;
    fft_forward(plan, x.data(), re.data(), im.data());
    for (int d : {0, 19}) {
        for (int k = 0; k <= 512; ++k) {
            tre[k] = re[k] * m->delayCos[d][k] - im[k] * m->delaySin[d][k];
            tim[k] = re[k] * m->delaySin[d][k] + im[k] * m->delayCos[d][k];
        }
        fft_inverse(plan, tre.data(), tim.data(), y.data());
        const int at = d == 0 ? 104 : 85;  // four later, fifteen earlier
        for (int n = 0; n < 1024; ++n)
            EXPECT_NEAR(y[n] / 1024.0f, n == at ? 1.0f : 0.0f, 1e-5) << d << " " << n;
    }
    fft_plan_free(plan);
}

TEST(SpacArrayModel, RefusesCountsBeyondTheStoredTables) {
    struct Case {
        int bands, mics, directions, delays, fft;
    };
    const Case cases[] = {{33, 8, 36, 20, 1024}, {32, 9, 36, 20, 1024}, {0, 8, 36, 20, 1024},
                          {32, 0, 36, 20, 1024}, {32, 8, -1, 20, 1024}, {32, 8, 36, 0, 1024},
                          {32, 8, 36, 20, 0},    {32, 8, 36, 65, 1024}};
    for (const Case& c : cases) {
        SpacArrayModel* m = reinterpret_cast<SpacArrayModel*>(1);
        EXPECT_EQ(spac_array_model_create(&m, c.bands, c.mics, c.directions, c.delays, c.fft, 1),
                  -1);
        EXPECT_EQ(m, nullptr);
    }
}

TEST(SpacArrayModel, MicrophoneTriangulationFollowsThePositions) {
    ModelPtr m = make_model(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->micPanner, nullptr);
    // Every microphone in one direction: nothing to triangulate.
    for (int i = 0; i < 8; ++i) m->micX[i] = 1, m->micY[i] = 0, m->micZ[i] = 0;
    EXPECT_EQ(spac_array_model_build_mic_panner(m.get()), -1);
    EXPECT_EQ(m->micPanner, nullptr);
    // New positions: a later build succeeds.
    for (int i = 0; i < 8; ++i)
        spherical_to_cartesian(&m->micX[i], &m->micY[i], &m->micZ[i],
                               kCubeAzimuths[i] * 3.1415927f / 180,
                               kCubeElevations[i] * 3.1415927f / 180, 1.7320508f);
    EXPECT_EQ(spac_array_model_build_mic_panner(m.get()), 0);
    ASSERT_NE(m->micPanner, nullptr);
    EXPECT_EQ(spac_array_model_build_mic_panner(nullptr), -1);
    // The same positions keep the triangulation; a microphone moved from the back to the front
    // is the one a query from the front then names first.
    const TriangleLookup* built = m->micPanner;
    EXPECT_EQ(spac_array_model_build_mic_panner(m.get()), 0);
    EXPECT_EQ(m->micPanner, built);
    float gains[3];
    int members[3];
    triangle_lookup_query(m->micPanner, 0.0f, 0.0f, gains, members);
    for (int member : members) EXPECT_NE(member, 5);  // at the back, above
    spherical_to_cartesian(&m->micX[5], &m->micY[5], &m->micZ[5], 0.0f, 0.0f, 1.7320508f);
    EXPECT_EQ(spac_array_model_build_mic_panner(m.get()), 0);
    triangle_lookup_query(m->micPanner, 0.0f, 0.0f, gains, members);
    EXPECT_EQ(members[0], 5);
    // Positions with nothing to triangulate leave no triangulation, whatever was built before.
    for (int i = 0; i < 8; ++i) m->micX[i] = 1, m->micY[i] = 0, m->micZ[i] = 0;
    EXPECT_EQ(spac_array_model_build_mic_panner(m.get()), -1);
    EXPECT_EQ(m->micPanner, nullptr);
}

TEST(SpacArrayModel, SphericalToCartesian) {
    float x = 9, y = 9, z = 9;
    spherical_to_cartesian(&x, &y, &z, 2.0f, -1.0f, 0.0f);
    EXPECT_EQ(std::fabs(x) + std::fabs(y) + std::fabs(z), 0.0f);
    spherical_to_cartesian(&x, &y, &z, 0.78539819f, 0.61547971f, 1.7320508f);  // cube corner
    EXPECT_NEAR(x, 1.0f, 1e-6);
    EXPECT_NEAR(y, 1.0f, 1e-6);
    EXPECT_NEAR(z, 1.0f, 1e-6);
}

TEST(SpacArrayModel, OutputDirectionsAreStoredInRadians) {
    ModelPtr m = make_model(1);
    ASSERT_NE(m, nullptr);
    spac_array_model_set_direction(m.get(), 35, -90.0f, 45.0f);
    spac_array_model_set_direction(m.get(), 36, 10.0f, 10.0f);  // ignored
    spac_array_model_set_direction(m.get(), -1, 10.0f, 10.0f);  // ignored
    EXPECT_FLOAT_EQ(m->directionAzimuth[35], -3.1415927f / 2);
    EXPECT_FLOAT_EQ(m->directionElevation[35], 3.1415927f / 4);
}

TEST(SpacBlockBuffers, StartWithHalfWeightsAndSilence) {
    SpacBlockBuffers* b = nullptr;
    ASSERT_EQ(spac_buffers_create(&b, 8, 36, 1024, 512, 8, 32), 0);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(b->newWeight[i], 0.5f);
        EXPECT_EQ(b->oldWeight[i], 0.5f);
    }
    for (int i = 0; i < 512; ++i) EXPECT_EQ(b->left[i] + b->right[i], 0.0f);
    EXPECT_EQ(b->micSpectra[7].re[512], 0.0f);
    EXPECT_EQ(b->diffusePlanes[7][511], 0.0f);
    spac_buffers_free(b);
    EXPECT_NE(spac_buffers_create(&b, -1, 36, 1024, 512, 8, 32), 0);
    EXPECT_EQ(b, nullptr);
}

// --- Stored tables --------------------------------------------------------------------------

TEST(SpacTables, TuningTablesEndWhereTheyShould) {
    // The last entries catch a short row (a missing value would leave a trailing zero).
    EXPECT_EQ(spac_tuning::kDirectGain[0], 0.7013f);
    EXPECT_EQ(spac_tuning::kDirectGain[31], 0.3723f);
    EXPECT_EQ(spac_tuning::kDiffuseGain[31], 0.8785f);
    EXPECT_EQ(spac_tuning::kEqualiserTz0[28], 0.1908f);
    EXPECT_EQ(spac_tuning::kEqualiserTz0[31], 0.7895f);
    EXPECT_EQ(spac_tuning::kEqualiserTz1[12], 0.988f);
    EXPECT_EQ(spac_tuning::kEqualiserTz1[31], 0.3831f);
}

TEST(SpacTables, AxisWeightsHaveTheGeneratedForm) {
    using spac_tables::kAxisWeights;
    const float cubeX0[15] = {3.4532f, 6.9721f, 7.0540f, 7.1257f, 6.2736f,
                              1.5931f, 0.7902f, 0.4560f, 0.2968f, 0.1326f,
                              0.0960f, 0.0791f, 0.0526f, 0.0380f, 0.0339f};
    for (int b = 0; b < 15; ++b) {
        EXPECT_FLOAT_EQ(kAxisWeights[1][1][0][b], cubeX0[b]);
        EXPECT_FLOAT_EQ(kAxisWeights[1][1][1][b], -cubeX0[b]);  // microphone 1 lies at -x
    }
    EXPECT_FLOAT_EQ(kAxisWeights[1][1][0][30], 0.0019f);
    EXPECT_FLOAT_EQ(kAxisWeights[1][1][0][31], 0.0004f);
    // Bands 15 to 29: one constant ratio per band between band 14 and band 30.
    const double step = std::pow(0.0019 / 0.0339, 1.0 / 16.0);
    for (int b = 15; b <= 30; ++b)
        EXPECT_NEAR(kAxisWeights[1][1][0][b] / kAxisWeights[1][1][0][b - 1], step, 1e-5) << b;
    // The same band weight on every plane; signs (cube) or unit components (square) in front.
    for (int b = 0; b < 32; ++b) {
        const float w = kAxisWeights[1][0][0][b];
        EXPECT_FLOAT_EQ(kAxisWeights[1][2][2][b], -w);  // microphone 2 at -y
        EXPECT_FLOAT_EQ(kAxisWeights[1][3][6][b], w);   // microphone 6 at +z
        // Square: microphone 0 at (1, 0, -0.7071), unit vector (0.8165, 0, -0.5773).
        EXPECT_NEAR(kAxisWeights[0][1][0][b], 0.81650f * w, 1e-4 * w);
        EXPECT_EQ(kAxisWeights[0][2][0][b], 0.0f);
        EXPECT_NEAR(kAxisWeights[0][3][0][b], -0.57734f * w, 1e-4 * w);
    }
}

}  // namespace
}  // namespace vrprocessor
