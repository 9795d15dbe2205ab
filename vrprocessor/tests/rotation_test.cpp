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

TEST(SourceRotation, MatchesDoubleReferenceOverRandomOrientations) {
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
        rotate_source_directions(sd, yaw, pitch, roll, kChannels, &yawOut);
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
    for (const auto& c : kRotationCases) {
        source_directions_set(sd, 0, c.azimuthDeg, c.elevationDeg, 1.0f);
        float yawOut = 0;
        rotate_source_directions(sd, c.yaw, c.pitch, c.roll, 1, &yawOut);
        EXPECT_NEAR(rad_to_deg(sd->rotatedAzimuth[0]), c.rotatedAzimuthDeg, 1e-3) << c.what;
        EXPECT_NEAR(rad_to_deg(sd->rotatedElevation[0]), c.rotatedElevationDeg, 1e-3) << c.what;
        // The set direction is never changed.
        EXPECT_NEAR(rad_to_deg(sd->azimuth[0]), c.azimuthDeg, 1e-4) << c.what;
    }
    source_directions_free(sd);
}

TEST(SourceRotation, CountZeroStillReportsYaw) {
    SourceDirections* sd = source_directions_create(2);
    sd->rotatedAzimuth[0] = 7.0f;
    float yawOut = 0;
    rotate_source_directions(sd, 90.0, 10.0, 0.0, 0, &yawOut);
    EXPECT_EQ(yawOut, static_cast<float>(M_PI / 2));
    EXPECT_EQ(sd->rotatedAzimuth[0], 7.0f);
    // A count beyond the record is limited to it.
    rotate_source_directions(sd, 0.0, 0.0, 0.0, 100, &yawOut);
    EXPECT_NEAR(sd->rotatedAzimuth[0], sd->azimuth[0], 1e-6);
    source_directions_free(sd);
}

}  // namespace
}  // namespace vrprocessor
