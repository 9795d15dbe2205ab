// The stored filter tables as the loaders hand them out: shapes, order, the values the renderers
// depend on, and that no loader reads or writes past what it was asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kEarBins = 513;
constexpr int kSpeakerBins = 2049;
constexpr int kGridPoints = 6660;
constexpr int kDirections = 36;
constexpr float kSentinel = -12345.0f;

// Owns `count` plane pairs of `length` floats each, filled with a sentinel.
struct Pairs {
    Pairs(int count, int length) : store(2 * count, std::vector<float>(length, kSentinel)) {
        for (int r = 0; r < count; ++r)
            pairs.push_back({store[2 * r].data(), store[2 * r + 1].data()});
    }
    std::vector<std::vector<float>> store;
    std::vector<Spectrum> pairs;
};

struct TuningCase {
    const char* name;
    int expected;
};
const TuningCase kTuningCases[] = {
    {"tz0", 0},  {"tz1", 1},   {"tz1AnalysisMicEq", 2}, {"TZ1", 3},  // case-sensitive
    {"tz1 ", 3},                                                     // exact
    {"", 3},     {"marlo", 3},
};

TEST(StoredTables, ClassifiesTuningNamesExactly) {
    for (const auto& c : kTuningCases)
        EXPECT_EQ(classify_tuning_name(c.name), c.expected) << c.name;
}

TEST(StoredTables, SpeakerSetsAreChosenByCountAndStayNearUnitMagnitude) {
    Pairs eight(8, kSpeakerBins), twelve(12, kSpeakerBins);
    load_hrtf_spectra(eight.pairs.data(), kSpeakerBins, 8);
    load_hrtf_spectra(twelve.pairs.data(), kSpeakerBins, 12);
    // The two sets are different designs.
    int same = 0;
    for (int k = 0; k < kSpeakerBins; ++k) same += eight.pairs[0].re[k] == twelve.pairs[0].re[k];
    EXPECT_LT(same, 10);
    for (const Pairs* set : {&eight, &twelve})
        for (const Spectrum& s : set->pairs) {
            EXPECT_EQ(s.im[0], 0.0f);
            EXPECT_EQ(s.im[kSpeakerBins - 1], 0.0f);
            for (int k = 0; k < kSpeakerBins; ++k) {
                const double m = std::hypot(s.re[k], s.im[k]);
                ASSERT_GE(m, 0.51) << k;
                ASSERT_LE(m, 1.25) << k;
            }
        }
    // Neighbouring loudspeakers are decorrelated: their spectra differ in phase.
    double dot = 0.0, e0 = 0.0, e1 = 0.0;
    for (int k = 0; k < kSpeakerBins; ++k) {
        dot += twelve.pairs[0].re[k] * twelve.pairs[1].re[k] +
               twelve.pairs[0].im[k] * twelve.pairs[1].im[k];
        e0 += twelve.pairs[0].re[k] * twelve.pairs[0].re[k] +
              twelve.pairs[0].im[k] * twelve.pairs[0].im[k];
        e1 += twelve.pairs[1].re[k] * twelve.pairs[1].re[k] +
              twelve.pairs[1].im[k] * twelve.pairs[1].im[k];
    }
    EXPECT_LT(std::fabs(dot) / std::sqrt(e0 * e1), 0.2);
}

TEST(StoredTables, FirstMeasuredDirectionAndOnlyTheRowsAsked) {
    Pairs left(2, kEarBins), right(2, kEarBins);
    float az[2] = {kSentinel, kSentinel}, el[2] = {kSentinel, kSentinel};
    load_direction_band_tables(left.pairs.data(), right.pairs.data(), kEarBins, 1, az, el);
    EXPECT_FLOAT_EQ(az[0], -kPiF / 2.0f);
    EXPECT_FLOAT_EQ(el[0], static_cast<float>(-46.0 / 180.0 * kPiFD));
    EXPECT_EQ(az[1], kSentinel);
    EXPECT_NE(left.pairs[0].re[0], kSentinel);
    EXPECT_NE(right.pairs[0].im[kEarBins - 1], kSentinel);
    EXPECT_EQ(left.pairs[1].re[0], kSentinel);
    EXPECT_EQ(right.pairs[1].im[0], kSentinel);
}

TEST(StoredTables, EarSpectraAreRealAtTheEdgesAndFavourTheNearEar) {
    Pairs left(kDirections, kEarBins), right(kDirections, kEarBins);
    std::vector<float> az(kDirections), el(kDirections);
    load_direction_band_tables(left.pairs.data(), right.pairs.data(), kEarBins, kDirections,
                               az.data(), el.data());
    for (int d = 0; d < kDirections; ++d) {
        EXPECT_EQ(left.pairs[d].im[0], 0.0f) << d;
        EXPECT_EQ(left.pairs[d].im[kEarBins - 1], 0.0f) << d;
        EXPECT_EQ(right.pairs[d].im[0], 0.0f) << d;
        EXPECT_EQ(right.pairs[d].im[kEarBins - 1], 0.0f) << d;
        // The low end is extended: no measurement loudspeaker roll-off left at DC.
        EXPECT_GT(left.pairs[d].re[0], 0.1f) << d;
        // Between 2 and 8 kHz (bins 43 to 171) the ear on the source's side is louder for
        // every direction more than 40 degrees off the median plane.
        const float sideDeg = az[d] * 180.0f / kPiF;
        if (std::fabs(std::sin(az[d])) * std::cos(el[d]) < std::sin(40.0 / 180.0 * M_PI)) continue;
        double l = 0, r = 0;
        for (int k = 43; k <= 171; ++k) {
            l += left.pairs[d].re[k] * left.pairs[d].re[k] +
                 left.pairs[d].im[k] * left.pairs[d].im[k];
            r += right.pairs[d].re[k] * right.pairs[d].re[k] +
                 right.pairs[d].im[k] * right.pairs[d].im[k];
        }
        if (sideDeg > 0)
            EXPECT_GT(l, r) << d;
        else
            EXPECT_LT(l, r) << d;
    }
}

struct GridCase {
    const char* what;
    int azimuthStep, elevationStep;
    std::vector<std::pair<int, float>> gains;  // direction, gain; all others 0 or the floor
};
// Grid point g = azimuth step (2 degrees) + 180 x elevation step (5 degrees from -90).
const GridCase kGridCases[] = {
    {"nadir", 0, 0, {{0, 0.585f}, {1, 0.574f}}},
    {"direction 13 itself", 165, 18, {{13, 1.0f}}},
    {"front", 0, 18, {{12, 0.991f}, {13, 0.123f}, {24, 0.046f}}},
    {"left", 45, 18, {{21, 0.987f}, {22, 0.158f}}},
    {"zenith", 0, 36, {{33, 0.605f}, {34, 0.517f}, {35, 0.605f}}},
};

TEST(StoredTables, DirectionGridReproducesThePanner) {
    std::vector<std::vector<float>> rows(kDirections, std::vector<float>(kGridPoints));
    std::vector<float*> ptrs;
    for (auto& r : rows) ptrs.push_back(r.data());
    load_direction_grid(ptrs.data(), kDirections, kGridPoints);
    for (const auto& c : kGridCases) {
        const int g = c.azimuthStep + 180 * c.elevationStep;
        for (const auto& [d, gain] : c.gains) EXPECT_NEAR(rows[d][g], gain, 5e-4) << c.what << d;
    }
    // Everywhere: at most three directions, gains in [0, 1], unit energy.
    for (int g = 0; g < kGridPoints; ++g) {
        int nonzero = 0;
        double energy = 0.0;
        for (int d = 0; d < kDirections; ++d) {
            const float v = rows[d][g];
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            nonzero += v > 0.0f;
            energy += v * v;
        }
        ASSERT_LE(nonzero, 3) << g;
        ASSERT_NEAR(energy, 1.0, 1e-5) << g;
    }
}

TEST(StoredTables, LoadersStopAtTheStoredSizes) {
    // More rows and longer rows than stored: copies what exists, writes nothing beyond.
    std::vector<std::vector<float>> rows(kDirections + 1,
                                         std::vector<float>(kGridPoints + 4, kSentinel));
    std::vector<float*> ptrs;
    for (auto& r : rows) ptrs.push_back(r.data());
    load_direction_grid(ptrs.data(), kDirections + 1, kGridPoints + 4);
    EXPECT_NE(rows[kDirections - 1][kGridPoints - 1], kSentinel);
    EXPECT_EQ(rows[kDirections - 1][kGridPoints], kSentinel);
    EXPECT_EQ(rows[kDirections][0], kSentinel);

    Pairs speakers(13, kSpeakerBins + 2);
    load_hrtf_spectra(speakers.pairs.data(), kSpeakerBins + 2, 13);
    EXPECT_NE(speakers.pairs[11].re[kSpeakerBins - 1], kSentinel);
    EXPECT_EQ(speakers.pairs[11].re[kSpeakerBins], kSentinel);
    EXPECT_EQ(speakers.pairs[12].re[0], kSentinel);
}

}  // namespace
}  // namespace vrprocessor
