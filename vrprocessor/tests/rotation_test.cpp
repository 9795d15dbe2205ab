#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

struct Vec {
    double x, y, z;
};

// Independent reference: yaw turns the source about the vertical axis, then the head's pitch
// and roll rotate the vector by plain rotation matrices, all in double precision.
Vec reference_rotate(double azRad, double elRad, double yawDeg, double pitchDeg, double rollDeg) {
    const double yaw = yawDeg * M_PI / 180.0, pitch = pitchDeg * M_PI / 180.0,
                 roll = rollDeg * M_PI / 180.0;
    const double a = azRad - yaw;
    Vec v = {std::cos(elRad) * std::cos(a), std::cos(elRad) * std::sin(a), std::sin(elRad)};
    // Pitch up by `pitch`: sources in front move down in the head frame.
    Vec p = {v.x * std::cos(pitch) + v.z * std::sin(pitch), v.y,
             v.z * std::cos(pitch) - v.x * std::sin(pitch)};
    // Roll to the right by `roll`: sources on the left move up.
    return {p.x, p.y * std::cos(roll) - p.z * std::sin(roll),
            p.z * std::cos(roll) + p.y * std::sin(roll)};
}

// Both rotations must satisfy every test here: the double-precision one and the single-precision
// matrix form that the low-complexity renderer uses.
using Rotator = void (*)(SourceDirections*, double, double, double, int, float*);
struct NamedRotator {
    const char* name;
    Rotator rotate;
};
const NamedRotator kRotators[] = {
    {"double precision", rotate_source_directions},
    {"single-precision matrix", rotate_source_directions_fast},
};

void expect_matches_reference(Rotator rotate) {
    constexpr int kChannels = 8;
    constexpr int kOrientations = 10000;
    SourceDirections* sd = source_directions_create(kChannels);
    ASSERT_NE(sd, nullptr);
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> az(-180.0, 180.0), el(-90.0, 90.0), ang(-180.0, 180.0);
    for (int c = 0; c < kChannels; ++c) source_directions_set(sd, c, az(rng), el(rng), 1.0f);

    // Single-precision angles and stored results: a few 1e-6 of a unit vector.
    constexpr double kTolerance = 2e-5;
    double worst = 0;
    for (int o = 0; o < kOrientations; ++o) {
        const double yaw = ang(rng), pitch = ang(rng) / 2, roll = ang(rng);
        float yawOut = 0;
        rotate(sd, yaw, pitch, roll, kChannels, &yawOut);
        ASSERT_FLOAT_EQ(yawOut, static_cast<float>(yaw / 180.0 * kPiFD));
        for (int c = 0; c < kChannels; ++c) {
            const Vec r = reference_rotate(sd->azimuth[c], sd->elevation[c], yaw, pitch, roll);
            worst = std::max({worst, std::fabs(sd->x[c] - r.x), std::fabs(sd->y[c] - r.y),
                              std::fabs(sd->z[c] - r.z)});
            // The rotated angles describe the same vector.
            const double re = sd->rotatedElevation[c], ra = sd->rotatedAzimuth[c];
            worst = std::max({worst, std::fabs(std::cos(re) * std::cos(ra) - r.x),
                              std::fabs(std::cos(re) * std::sin(ra) - r.y),
                              std::fabs(std::sin(re) - r.z)});
            ASSERT_GE(ra, -M_PI - 1e-6);
            ASSERT_LE(ra, M_PI + 1e-6);
        }
    }
    EXPECT_LT(worst, kTolerance);
    source_directions_free(sd);
}

TEST(SourceRotation, MatchesDoubleReferenceOverRandomOrientations) {
    for (const NamedRotator& rotator : kRotators) {
        SCOPED_TRACE(rotator.name);
        expect_matches_reference(rotator.rotate);
    }
}

// The angle in degrees between a rotated direction and the reference vector.
double angle_to_reference_deg(const SourceDirections* sd, int c, const Vec& r) {
    const double a = sd->rotatedAzimuth[c], e = sd->rotatedElevation[c];
    const double dot =
        std::cos(e) * std::cos(a) * r.x + std::cos(e) * std::sin(a) * r.y + std::sin(e) * r.z;
    const double norm = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return std::acos(std::min(1.0, dot / norm)) * 180.0 / M_PI;
}

// The single-precision form points where the double-precision reference does to well under a
// thousandth of a degree, also near the poles where the azimuth alone means nothing, and never
// further off than the double-precision path (whose float intermediates lose a little close to
// straight ahead and behind).
TEST(SourceRotation, SinglePrecisionFormKeepsTheDirection) {
    constexpr int kChannels = 64;
    SourceDirections* exact = source_directions_create(kChannels);
    SourceDirections* fast = source_directions_create(kChannels);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> az(-180.0, 180.0), el(-90.0, 90.0), ang(-180.0, 180.0);
    for (int c = 0; c < kChannels; ++c) {
        const float a = static_cast<float>(az(rng));
        // A few sources straight up and down.
        const float e = c % 16 == 0 ? (c % 32 == 0 ? 90.0f : -90.0f) : static_cast<float>(el(rng));
        source_directions_set(exact, c, a, e, 1.0f);
        source_directions_set(fast, c, a, e, 1.0f);
    }
    double worstFast = 0, worstExact = 0;
    for (int o = 0; o < 2000; ++o) {
        const double yaw = ang(rng), pitch = ang(rng) / 2, roll = ang(rng);
        float yawExact = 0, yawFast = 0;
        rotate_source_directions(exact, yaw, pitch, roll, kChannels, &yawExact);
        rotate_source_directions_fast(fast, yaw, pitch, roll, kChannels, &yawFast);
        ASSERT_EQ(yawExact, yawFast);
        for (int c = 0; c < kChannels; ++c) {
            const Vec r = reference_rotate(fast->azimuth[c], fast->elevation[c], yaw, pitch, roll);
            worstFast = std::max(worstFast, angle_to_reference_deg(fast, c, r));
            worstExact = std::max(worstExact, angle_to_reference_deg(exact, c, r));
        }
    }
    EXPECT_LT(worstFast, 1e-3);
    EXPECT_LE(worstFast, worstExact);
    source_directions_free(exact);
    source_directions_free(fast);
}

struct RotationCase {
    const char* what;
    float azimuthDeg, elevationDeg;
    double yaw, pitch, roll;
    float rotatedAzimuthDeg, rotatedElevationDeg;
};
const RotationCase kRotationCases[] = {
    {"no rotation keeps the direction", 45, 20, 0, 0, 0, 45, 20},
    {"yaw past 180 wraps the azimuth", 170, 0, -20, 0, 0, -170, 0},
    {"yaw 90 brings the left source ahead", 90, 0, 90, 0, 0, 0, 0},
    {"pitch 30 lowers a frontal source", 0, 0, 0, 30, 0, 0, -30},
    {"roll 30 raises a left source", 90, 0, 0, 0, 30, 90, 30},
};

TEST(SourceRotation, DocumentedCases) {
    SourceDirections* sd = source_directions_create(1);
    for (const NamedRotator& rotator : kRotators)
        for (const auto& c : kRotationCases) {
            SCOPED_TRACE(rotator.name);
            source_directions_set(sd, 0, c.azimuthDeg, c.elevationDeg, 1.0f);
            float yawOut = 0;
            rotator.rotate(sd, c.yaw, c.pitch, c.roll, 1, &yawOut);
            EXPECT_NEAR(rad_to_deg(sd->rotatedAzimuth[0]), c.rotatedAzimuthDeg, 1e-3) << c.what;
            EXPECT_NEAR(rad_to_deg(sd->rotatedElevation[0]), c.rotatedElevationDeg, 1e-3) << c.what;
            // The set direction is never changed.
            EXPECT_NEAR(rad_to_deg(sd->azimuth[0]), c.azimuthDeg, 1e-4) << c.what;
        }
    source_directions_free(sd);
}

TEST(SourceRotation, CountZeroStillReportsYaw) {
    for (const NamedRotator& rotator : kRotators) {
        SCOPED_TRACE(rotator.name);
        SourceDirections* sd = source_directions_create(2);
        sd->rotatedAzimuth[0] = 7.0f;
        float yawOut = 0;
        rotator.rotate(sd, 90.0, 10.0, 0.0, 0, &yawOut);
        EXPECT_EQ(yawOut, static_cast<float>(M_PI / 2));
        EXPECT_EQ(sd->rotatedAzimuth[0], 7.0f);
        // A count beyond the record is limited to it.
        rotator.rotate(sd, 0.0, 0.0, 0.0, 100, &yawOut);
        EXPECT_NEAR(sd->rotatedAzimuth[0], sd->azimuth[0], 1e-6);
        source_directions_free(sd);
    }
}

}  // namespace
}  // namespace vrprocessor
