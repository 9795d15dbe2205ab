// The low-complexity direction grid and band gains: where a direction falls on the grid, what a
// lookup returns, the band gain curve, and how bin frequencies pick the stored planes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/hrtf_grid.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor {
namespace {

// Checks a grid of 90 azimuths by 37 elevations, 4 and 5 degrees apart, from the cell search up to
// the complex response of each ear. Several tests compare two routes to one answer: left ear
// against right, cues against a lookup, the whole spectrum against single bins. The Grid129
// fixture builds a fresh grid for each of its tests and frees it afterwards, while the plane test
// builds its own from chosen frequencies and compares it with the stored table. The band gain
// curve is tested apart, since it keeps the fraction of a frequency that the grid drops.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float rad(float deg) {
    return deg_to_rad(deg);
}

struct LocateCase {
    const char* what;
    // Azimuth grows to the left, so 90 degrees right is -90, which wraps to 270.
    float azimuthRad, elevationRad;
    // a0 and a1 are the columns on either side of the direction, e0 and e1 the rows; fa and fe are
    // the weights of a1 and e1. Rows count from -90 degrees, so 90 degrees left and 7 up gives 90
    // / 4 = 22.5 and 97 / 5 = 19.4: column 22 with weight 0.5, row 19 with weight 0.4.
    int a0, a1, e0, e1;
    float fa, fe;
};
const LocateCase kLocateCases[] = {
    {"straight ahead", 0.0f, 0.0f, 0, 1, 18, 19, 0.0f, 0.0f},
    {"just right of ahead: the last cell, 89 to 0", -0.0001f, 0.0f, 89, 0, 18, 19, 0.9986f, 0.0f},
    {"left, up 7 degrees", rad(90.0f), rad(7.0f), 22, 23, 19, 20, 0.5f, 0.4f},
    {"right is 270", rad(-90.0f), 0.0f, 67, 68, 18, 19, 0.5f, 0.0f},
    {"zenith", 0.0f, rad(90.0f), 0, 1, 36, 36, 0.0f, 0.0f},
    {"above the zenith is clamped", 0.0f, rad(120.0f), 0, 1, 36, 36, 0.0f, 0.0f},
    {"below the nadir is clamped", 0.0f, rad(-100.0f), 0, 1, 0, 1, 0.0f, 0.0f},
    {"several turns", rad(720.0f + 10.0f), 0.0f, 2, 3, 18, 19, 0.5f, 0.0f},
    {"NaN azimuth counts as 0", kNaN, 0.0f, 0, 1, 18, 19, 0.0f, 0.0f},
    {"infinite azimuth counts as 0", -kInf, 0.0f, 0, 1, 18, 19, 0.0f, 0.0f},
    {"NaN elevation counts as 0", 0.0f, kNaN, 0, 1, 18, 19, 0.0f, 0.0f},
    {"infinite elevation counts as 0", 0.0f, kInf, 0, 1, 18, 19, 0.0f, 0.0f},
};

TEST(HrtfGrid, LocatesDirectionsInsideTheGrid) {
    for (const auto& c : kLocateCases) {
        const HrtfGridPosition p = hrtf_grid_locate(c.azimuthRad, c.elevationRad);
        EXPECT_EQ(p.a0, c.a0) << c.what;
        EXPECT_EQ(p.a1, c.a1) << c.what;
        EXPECT_EQ(p.e0, c.e0) << c.what;
        EXPECT_EQ(p.e1, c.e1) << c.what;
        // Indices must match exactly, but the weights carry single-precision rounding from the
        // trip between degrees and radians.
        EXPECT_NEAR(p.fa, c.fa, 2e-3) << c.what;
        EXPECT_NEAR(p.fe, c.fe, 2e-3) << c.what;
    }
}

TEST(HrtfGrid, NoDirectionLeavesTheGrid) {
    // Angles whose degrees round onto a cell edge in single precision, and absurd ones.
    const float twoPi = 2.0f * kPiF;
    // Adding a full turn to a tiny negative angle can round to the whole turn: in single precision
    // -1e-30 + 360 is 360, and 360 / 4 would be column 90, one past the last.
    const float azimuths[] = {std::nextafter(twoPi, 0.0f),
                              std::nextafter(-twoPi, 0.0f),
                              std::nextafter(kPiF, 4.0f),
                              -1e-30f,
                              1e30f,
                              -1e30f,
                              6.2831850f};
    for (float az : azimuths)
        for (float el : {-1e30f, std::nextafter(kPiF / 2, 4.0f), 0.5f}) {
            const HrtfGridPosition p = hrtf_grid_locate(az, el);
            EXPECT_TRUE(p.a0 >= 0 && p.a0 < kHrtfGridAzimuths && p.a1 >= 0 &&
                        p.a1 < kHrtfGridAzimuths)
                << az;
            EXPECT_TRUE(p.e0 >= 0 && p.e0 < kHrtfGridElevations && p.e1 >= 0 &&
                        p.e1 < kHrtfGridElevations)
                << el;
            // A weight of exactly 1 is allowed, because rounding may reach it just below a cell
            // edge; it then selects the upper neighbour alone.
            EXPECT_TRUE(p.fa >= 0.0f && p.fa <= 1.0f && p.fe >= 0.0f && p.fe <= 1.0f) << az;
        }
}

// The grid made for the 129 bins of the renderers (k x 48000 / 256 Hz).
class Grid129 : public ::testing::Test {
protected:
    void SetUp() override {
        // Bins are 187.5 Hz apart, so bin 64 is 12000 Hz and bin 128 is 24000 Hz.
        for (int k = 0; k < kBins; ++k) frequencies_[k] = k * 48000.0f / 256.0f;
        ASSERT_EQ(hrtf_grid_create(&grid_, kBins, frequencies_), 0);
    }
    // GoogleTest runs this even when the assertion in SetUp fails, which is why grid_ starts as
    // null.
    void TearDown() override { hrtf_grid_free(grid_); }

    struct Response {
        float lRe, lIm, rRe, rIm;
    };
    Response lookup(int bin, float az, float el) const {
        // Left uninitialised, so whatever a test reads must have been written by the lookup,
        // including the zeros for bins outside the grid.
        Response r;
        hrtf_grid_lookup(grid_, bin, az, el, &r.lRe, &r.lIm, &r.rRe, &r.rIm);
        return r;
    }

    static constexpr int kBins = 129;
    float frequencies_[kBins];
    HrtfGrid* grid_ = nullptr;
};

// Exact equality is possible because this direction is a grid point, column 0 and row 18 with both
// weights 0, and a phase of 0 leaves no imaginary part to round.
TEST_F(Grid129, StraightAheadBothEarsAreEqualAndInPhase) {
    for (int bin : {0, 1, 20, 64, 128}) {
        const Response r = lookup(bin, 0.0f, 0.0f);
        EXPECT_EQ(r.lRe, r.rRe) << bin;
        EXPECT_EQ(r.lIm, 0.0f) << bin;
        EXPECT_EQ(r.rIm, 0.0f) << bin;
        EXPECT_GT(r.lRe, 0.0f) << bin;
    }
}

TEST_F(Grid129, RightEarIsTheLeftEarOfTheMirroredDirection) {
    // 88 degrees lies on column 22 and its mirror, 272, on column 68; 30 degrees falls halfway
    // between columns, at 7.5 and 82.5. Both stored and interpolated directions are thus covered.
    for (float az : {30.0f, 88.0f, 135.0f, -60.0f})
        for (int bin : {3, 40, 100}) {
            const Response a = lookup(bin, rad(az), rad(10.0f));
            const Response b = lookup(bin, rad(-az), rad(10.0f));
            // Gain and delay are checked separately: magnitudes here, then the imaginary part over
            // the magnitude, which is the sine of the phase whatever the gain.
            EXPECT_NEAR(std::hypot(a.rRe, a.rIm), std::hypot(b.lRe, b.lIm), 1e-5) << az;
            // Opposite delays: the phases swap ears.
            EXPECT_NEAR(a.lIm / std::hypot(a.lRe, a.lIm), b.rIm / std::hypot(b.rRe, b.rIm), 1e-3)
                << az;
        }
}

TEST_F(Grid129, NegativeAzimuthInterpolatesTheLastAndFirstColumns) {
    // At -0.0001 rad the weight of column 0 is about 0.9986: the response is all but that of 0.
    const Response justRight = lookup(64, -0.0001f, 0.0f);
    const Response ahead = lookup(64, 0.0f, 0.0f);
    EXPECT_NEAR(std::hypot(justRight.lRe, justRight.lIm), std::hypot(ahead.lRe, ahead.lIm), 1e-3);
}

TEST_F(Grid129, CuesAgreeWithTheLookup) {
    for (float az : {0.0f, 45.0f, 90.0f, -120.0f, 200.0f})
        for (float el : {-80.0f, -20.0f, 0.0f, 35.0f})
            for (int bin : {0, 5, 17, 77, 128}) {
                const Response r = lookup(bin, rad(az), rad(el));
                // The cues are the power of each ear and the left response times the conjugate of
                // the right. With left = i and right = 1, crossRe is 0 and crossIm is 1.
                float powers[2], crossRe, crossIm;
                hrtf_grid_cues(grid_, bin, rad(az), rad(el), powers, &crossRe, &crossIm);
                EXPECT_FLOAT_EQ(powers[0], r.lRe * r.lRe + r.lIm * r.lIm);
                EXPECT_FLOAT_EQ(powers[1], r.rRe * r.rRe + r.rIm * r.rIm);
                EXPECT_FLOAT_EQ(crossRe, r.lRe * r.rRe + r.lIm * r.rIm);
                EXPECT_FLOAT_EQ(crossIm, r.lIm * r.rRe - r.lRe * r.rIm);
            }
}

TEST_F(Grid129, LookupOfAllBinsAgreesWithTheLookupOfEachBin) {
    std::vector<float> lRe(kBins), lIm(kBins), rRe(kBins), rIm(kBins);
    for (float az : {0.0f, 33.0f, 90.0f, -150.0f, 271.0f})
        for (float el : {-70.0f, 0.0f, 12.5f, 88.0f}) {
            hrtf_grid_lookup_all(grid_, rad(az), rad(el), lRe.data(), lIm.data(), rRe.data(),
                                 rIm.data());
            for (int bin = 0; bin < kBins; ++bin) {
                const Response r = lookup(bin, rad(az), rad(el));
                // The single-bin lookup works out the phase (up to 75 radians at 24 kHz) in single
                // precision, the whole-spectrum one in double: they agree to that rounding.
                const float tol =
                    1e-5f * (1.0f + std::hypot(r.lRe, r.lIm) + std::hypot(r.rRe, r.rIm));
                // Between 64 and 128 neighbouring floats are about 7.6e-6 apart, so the error of a
                // phase near 75 radians moves a component by an amount proportional to the
                // magnitude. The tolerance therefore grows with the response.
                ASSERT_NEAR(lRe[bin], r.lRe, tol) << az << " " << el << " bin " << bin;
                ASSERT_NEAR(lIm[bin], r.lIm, tol) << az << " " << el << " bin " << bin;
                ASSERT_NEAR(rRe[bin], r.rRe, tol) << az << " " << el << " bin " << bin;
                ASSERT_NEAR(rIm[bin], r.rIm, tol) << az << " " << el << " bin " << bin;
            }
        }
}

TEST_F(Grid129, BinsOutsideTheGridGiveZeros) {
    // The nearest index below the range, the nearest above it, and a huge one.
    for (int bin : {-1, kBins, 1 << 30}) {
        const Response r = lookup(bin, 0.3f, 0.1f);
        EXPECT_EQ(r.lRe, 0.0f);
        EXPECT_EQ(r.lIm, 0.0f);
        EXPECT_EQ(r.rRe, 0.0f);
        EXPECT_EQ(r.rIm, 0.0f);
    }
}

// Which stored planes a bin frequency takes: plane weights (lower plane, upper plane, weight of
// the upper one).
struct PlaneCase {
    float frequency;
    int lower, upper;
    float t;
};
// 100 Hz is halfway between the centres 50 and 150, and 1085 Hz is 85 / 170 of the way from 1000
// to 1170. On a centre or beyond the ends, both planes are the same and t is 0.
const PlaneCase kPlaneCases[] = {
    {0.0f, 0, 0, 0.0f},       {50.9f, 0, 0, 0.0f},    // truncated to 50
    {100.0f, 0, 1, 0.5f},     {1000.0f, 8, 8, 0.0f},  // a centre: its own plane
    {1085.0f, 8, 9, 0.5f},    {13500.0f, 23, 23, 0.0f},
    {24000.0f, 23, 23, 0.0f},  // above the last centre: plane 23 unchanged
};

TEST(HrtfGrid, BinFrequenciesPickAndInterpolateStoredPlanes) {
    std::vector<float> frequencies;
    for (const auto& c : kPlaneCases) frequencies.push_back(c.frequency);
    HrtfGrid* grid = nullptr;
    ASSERT_EQ(hrtf_grid_create(&grid, static_cast<int>(frequencies.size()), frequencies.data()), 0);
    const int bins = grid->bins;
    for (int m = 0; m < bins; ++m) {
        const PlaneCase& c = kPlaneCases[m];
        // Points are numbered azimuth * 37 + elevation: 18 is straight ahead, 22 * 37 + 18 = 832
        // is 88 degrees left on the horizon, and 3329 = 89 * 37 + 36 is the last point.
        for (int point : {0, 18, 22 * 37 + 18, 3329}) {
            const float lo =
                stored::kLcDirectionTable[c.lower * stored::kLcGridPlanePoints + point];
            const float hi =
                stored::kLcDirectionTable[c.upper * stored::kLcGridPlanePoints + point];
            // The table stores plane after plane, while the grid keeps all bins of one point side
            // by side, so the two indices nest in opposite order.
            EXPECT_FLOAT_EQ(grid->magnitudes[point * bins + m], (1.0f - c.t) * lo + c.t * hi)
                << c.frequency << " Hz, point " << point;
        }
    }
    // The delays are the stored milliseconds, in seconds, widened by 30 %.
    const float stored88 =
        stored::kLcDirectionTable[24 * stored::kLcGridPlanePoints + 22 * 37 + 18];
    // The delays form plane 24, directly after the magnitude planes 0 to 23.
    EXPECT_FLOAT_EQ(grid->delays[22 * 37 + 18], stored88 * 1.3f / 1000.0f);
    hrtf_grid_free(grid);
}

TEST(HrtfGrid, CreationRefusesWhatItCannotBuild) {
    // Starts as a bogus non-null value, so the null seen after the first refusal must have been
    // written by the call.
    HrtfGrid* grid = reinterpret_cast<HrtfGrid*>(1);
    const float f = 100.0f;
    EXPECT_NE(hrtf_grid_create(&grid, 0, &f), 0);
    EXPECT_EQ(grid, nullptr);
    EXPECT_NE(hrtf_grid_create(&grid, 1, nullptr), 0);
    EXPECT_EQ(grid, nullptr);
    // Freeing null must be harmless; getting past this call is the check.
    hrtf_grid_free(nullptr);
}

struct GainCase {
    float frequency;
    float gain;
    // Zero demands the exact end gain, for frequencies at or beyond the first and last centres.
    float tolerance;
};
// 51 Hz is 1 / 100 of the way from 50 to 150, giving 0.7186 + 0.01 * 0.0261 = 0.718861.
const GainCase kGainCases[] = {
    {0.0f, 0.7186f, 0.0f},
    {50.0f, 0.7186f, 0.0f},
    {51.0f, 0.7186f + 0.01f * (0.7447f - 0.7186f), 1e-6f},  // not truncated
    {100.0f, 0.5f * (0.7186f + 0.7447f), 1e-6f},
    {1000.0f, 1.169f, 1e-6f},
    {13500.0f, 1.3407f, 0.0f},
    {20000.0f, 1.3407f, 0.0f},
};

TEST(BandGainCurve, InterpolatesOverTheCriticalBandCentres) {
    std::vector<float> frequencies, gains(std::size(kGainCases));
    for (const auto& c : kGainCases) frequencies.push_back(c.frequency);
    band_gain_curve(nullptr, static_cast<int>(frequencies.size()), frequencies.data(),
                    gains.data());
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR(gains[i], kGainCases[i].gain, kGainCases[i].tolerance)
            << kGainCases[i].frequency;
    // 51 Hz lies strictly between the first two centres' gains.
    EXPECT_GT(gains[2], 0.7186f);
    // Index 2 is the 51 Hz row, so these bounds depend on the order of kGainCases.
    EXPECT_LT(gains[2], 0.7447f);
}

}  // namespace
}  // namespace vrprocessor
