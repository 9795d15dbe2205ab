/*
 * Checks loudspeaker layouts and source directions: the rule check on a layout, the default
 * positions by count, the set-up object that stores positions, and the table of source directions.
 * The layout check and the set-up object take degrees, while the default-position function and the
 * stored source directions hold radians, so several expectations convert first. Bad counts,
 * indices and angles must be refused or ignored without changing what is stored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/source_directions.h"

namespace vrprocessor {
namespace {

// Azimuth and elevation are parallel lists in degrees, and their length is the count given to the
// check.
struct GeometryCase {
    const char* what;
    std::vector<float> az, el;
    int result;
};

// A layout may break several rules, and the result names the first in the order of checking. With
// azimuths 0, 5 and 100 the spacing fault is reported although coverage is poor too; with only two
// horizontal loudspeakers, coverage is reported before the -15 degree elevation.
const GeometryCase kGeometryCases[] = {
    {"five horizontal loudspeakers", {30, -30, 0, 110, -110}, {0, 0, 0, 0, 0}, kGeometryOk},
    {"one loudspeaker at 15 degrees",
     {30, -30, 0, 110, -110, 0},
     {0, 0, 0, 0, 0, 15},
     kGeometryElevationAbove},
    {"one loudspeaker at -15 degrees",
     {30, -30, 0, 110, -110, 180},
     {0, 0, 0, 0, 0, -15},
     kGeometryElevationBelow},
    {"only two horizontal before the elevation test",
     {30, -30, 0},
     {0, 0, -15},
     kGeometryHorizontalCoverage},
    {"stereo pair", {30, -30}, {0, 0}, kGeometryOk},
    {"pair wider than 80 to a side", {90, -30}, {0, 0}, kGeometryHorizontalCoverage},
    {"pair in the wrong order", {-30, 30}, {0, 0}, kGeometryStereoPair},
    {"pair off the horizontal", {30, -30}, {5, 0}, kGeometryStereoPair},
    {"5 degrees apart wins over other faults", {0, 5, 100}, {0, 0, 10}, kGeometryTooClose},
    {"gap of 170 degrees", {0, 170, -170}, {0, 0, 0}, kGeometryHorizontalCoverage},
    {"single loudspeaker", {0}, {0}, kGeometryTooFew},
    {"no loudspeaker", {}, {}, kGeometryTooFew},
    {"raised layer at 30 degrees",
     {30, -30, 110, -110, 45, -45},
     {0, 0, 0, 0, 30, 30},
     kGeometryOk},
    {"elevations exactly at 20 and -20 pass",
     {0, 120, -120, 60, -60},
     {0, 0, 0, 20, -20},
     kGeometryOk},
    {"non-finite azimuth ends the gap search",
     {0, 120, -INFINITY},
     {0, 0, 0},
     kGeometryHorizontalCoverage},
};

TEST(LoudspeakerGeometry, CheckGivesTheFirstFailingRule) {
    for (const auto& c : kGeometryCases)
        EXPECT_EQ(
            check_loudspeaker_geometry(c.az.data(), c.el.data(), static_cast<int>(c.az.size())),
            c.result)
            << c.what;
    std::vector<float> az(27), el(27, 0.0f);
    // Steps of 13 degrees run from -180 to 158 and leave 22 degrees at the wrap, so spacing and
    // coverage are in order and only the count is at fault.
    for (int i = 0; i < 27; ++i) az[i] = -180.0f + 13.0f * i;
    EXPECT_EQ(check_loudspeaker_geometry(az.data(), el.data(), 27), kGeometryTooMany);
    EXPECT_EQ(check_loudspeaker_geometry(az.data(), el.data(), -3), kGeometryTooFew);
}

TEST(LoudspeakerGeometry, DefaultPositionsByCount) {
    struct DefaultCase {
        int count;
        int channel;
        float az, el;
    };
    const DefaultCase cases[] = {
        {2, 1, -30, 0},      {4, 3, -135, 0}, {5, 2, 0, 0},    {7, 6, -150, 0},
        {8, 4, 180, 0},      {10, 6, 45, 30}, {13, 12, 0, 90}, {13, 7, 30, 30},
        {14, 13, -135, -25}, {6, 5, 0, 0},  // no table row: every channel ahead
    };
    for (const auto& c : cases) {
        // The fill value of -1 keeps an entry that was not written from passing as a default of 0.
        std::vector<float> az(c.count, -1), el(c.count, -1);
        default_loudspeaker_positions(az.data(), el.data(), c.count);
        // The function writes radians, while the table lists degrees.
        EXPECT_FLOAT_EQ(az[c.channel], deg_to_rad(c.az)) << c.count << ":" << c.channel;
        EXPECT_FLOAT_EQ(el[c.channel], deg_to_rad(c.el)) << c.count << ":" << c.channel;
    }
}

TEST(LoudspeakerSetup, PositionsRoundTripAndRefuseBadInput) {
    std::unique_ptr<LoudspeakerSetup> setup;
    ASSERT_EQ(LoudspeakerSetup::Create(setup, 5), LoudspeakerSetup::kOk);
    double az = 0, el = 0;
    ASSERT_EQ(setup->GetPosition(3, az, el), 0);
    EXPECT_NEAR(az, 110.0, 1e-4);
    // The limits themselves are allowed: 180 and 90 pass, while 180.5 and -90.5 are refused below.
    EXPECT_EQ(setup->SetPosition(0, 180, 90), 0);
    setup->GetPosition(0, az, el);
    EXPECT_NEAR(az, 180.0, 1e-4);
    EXPECT_NEAR(el, 90.0, 1e-4);
    struct Bad {
        int index;
        double az, el;
    };
    // Index 5 is one past the last of five loudspeakers. NAN needs its own case because it
    // compares false with any limit.
    for (const Bad& b :
         {Bad{5, 0, 0}, Bad{-1, 0, 0}, Bad{0, 180.5, 0}, Bad{0, 0, -90.5}, Bad{0, NAN, 0}})
        EXPECT_EQ(setup->SetPosition(b.index, b.az, b.el), 1) << b.index << " " << b.az;
    EXPECT_EQ(setup->GetPosition(5, az, el), 1);
    EXPECT_EQ(setup->GetPosition(-1, az, el), 1);

    // Negative and excessive counts are refused and leave the set-up as it was.
    EXPECT_EQ(setup->SetDefaults(-1), 1);
    // The count of 5 checked next shows that a refused call does not clear the existing positions
    // first.
    EXPECT_EQ(setup->SetDefaults(33), 1);
    EXPECT_EQ(setup->count(), 5);
    std::unique_ptr<LoudspeakerSetup> refused;
    EXPECT_EQ(LoudspeakerSetup::Create(refused, -2), 1);
    EXPECT_EQ(refused, nullptr);

    // Copies are deep; a null source frees the target; a move takes the source.
    std::unique_ptr<LoudspeakerSetup> copy;
    LoudspeakerSetup::CopyAssign(copy, setup.get());
    // Changing the original after the copy shows whether they share storage: the copy must still
    // read 180.
    setup->SetPosition(0, 0, 0);
    copy->GetPosition(0, az, el);
    EXPECT_NEAR(az, 180.0, 1e-4);
    LoudspeakerSetup::CopyAssign(copy, nullptr);
    EXPECT_EQ(copy, nullptr);
    LoudspeakerSetup::MoveAssign(copy, setup);
    EXPECT_EQ(setup, nullptr);
    EXPECT_EQ(copy->count(), 5);
}

// Directions are set and read in degrees but stored in radians, so code that reads the arrays
// directly must not expect degrees.
TEST(SourceDirections, ResetGivesDefaultsAndSetTakesDegrees) {
    SourceDirections* sd = source_directions_create(5);
    ASSERT_NE(sd, nullptr);
    float az = 0, el = 0, dist = 0;
    source_directions_get(sd, 3, &az, &el, &dist);
    EXPECT_NEAR(az, 110.0f, 1e-4);
    EXPECT_EQ(dist, 1.0f);
    EXPECT_EQ(sd->value[4], 0.83f);
    source_directions_set(sd, 1, -45.0f, 10.0f, 2.5f);
    // Without head rotation the rotated arrays are plain copies, so exact equality is expected.
    source_directions_copy_unrotated(sd, 5);
    EXPECT_EQ(sd->rotatedAzimuth[1], sd->azimuth[1]);
    EXPECT_FLOAT_EQ(sd->azimuth[1], deg_to_rad(-45.0f));
    // Out-of-range indices are ignored.
    source_directions_set(sd, 5, 1, 1, 1);
    // An ignored read leaves the caller's variables alone; dist still holds the 1 read from
    // channel 3.
    source_directions_get(sd, -1, &az, &el, &dist);
    EXPECT_EQ(dist, 1.0f);
    source_directions_free(sd);
    // A negative count gives null instead of an object.
    EXPECT_EQ(source_directions_create(-1), nullptr);
}

}  // namespace
}  // namespace vrprocessor
