/*
 * Checks the value types that callers fill in before they start the processor. The layout tests
 * compare the named layouts with a separate table, then cover custom and bypass layouts, refused
 * channel counts and equality. The last test covers defaults and the ownership of device names.
 * Much of it concerns state after a refused call, where the channel count and the list of
 * positions can disagree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vekaudioprocessor/value_classes.h"

namespace vekaudioprocessor {
namespace {

// Azimuths and elevations in degrees, in channel order; the length of az is also the expected
// channel count.
struct LayoutCase {
    const char* name;
    std::vector<double> az, el;  // el empty: all 0
};

// Every named layout, written out independently of the library's table.
const LayoutCase kLayouts[] = {
    {"two_dot_0_vek", {30, -30}, {}},
    {"four_dot_0_vek", {45, -45, 135, -135}, {}},
    {"five_dot_0_vek", {30, -30, 0, 110, -110}, {}},
    {"five_dot_0_pt", {30, 0, -30, 110, -110}, {}},
    {"five_dot_0_iso", {0, 30, -30, 110, -110}, {}},
    {"five_dot_1_iso", {0, 30, -30, 110, -110, 0}, {}},
    {"five_dot_1_itu_bs775", {30, -30, 0, 0, 110, -110}, {}},
    {"five_dot_1_pt", {30, 0, -30, 110, -110, 0}, {}},
    {"seven_dot_0_vek", {30, 0, -30, 90, -90, 150, -150}, {}},
    {"seven_dot_0_nu", {30, -30, 0, 150, -150, 90, -90}, {}},
    {"seven_dot_1_nu", {30, -30, 0, 0, 150, -150, 90, -90}, {}},
    {"seven_dot_1_pt", {30, 0, -30, 90, -90, 150, -150, 0}, {}},
    {"seven_dot_1_iso", {0, 30, -30, 45, -45, 110, -110, 0}, {}},
    {"eight_dot_0_vek", {0, -45, -90, -135, 180, 135, 90, 45}, {}},
    {"ten_dot_0_vek",
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30}},
    {"thirteen_dot_0_vek",
     {30, 0, -30, 90, -90, 150, -150, 30, 0, -30, 110, -110, 0},
     {0, 0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 90}},
    {"fourteen_dot_0_vek",
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25}},
};

// Exact comparison of doubles is sound here, as the table holds whole degrees that are stored and
// returned without arithmetic.
TEST(LoudspeakerConfig, NamedLayoutsGiveCountAndDirections) {
    for (const auto& c : kLayouts) {
        LoudspeakerConfig config;
        ASSERT_EQ(config.SetLayout(c.name), SP_ERROR_NONE) << c.name;
        EXPECT_STREQ(config.Layout(), c.name);
        ASSERT_EQ(config.ChannelCount(), static_cast<int>(c.az.size())) << c.name;
        for (int i = 0; i < config.ChannelCount(); ++i) {
            // No layout uses -1, so an output that was not written would fail the comparison.
            double az = -1, el = -1;
            ASSERT_EQ(config.LoudspeakerPosition(i, az, el), SP_ERROR_NONE);
            EXPECT_EQ(az, c.az[i]) << c.name << " channel " << i;
            EXPECT_EQ(el, c.el.empty() ? 0.0 : c.el[i]) << c.name << " channel " << i;
        }
        double az, el;
        // The index just past the end and -1 are the two nearest wrong values.
        EXPECT_EQ(config.LoudspeakerPosition(config.ChannelCount(), az, el), SP_ERROR_INDEX);
        EXPECT_EQ(config.LoudspeakerPosition(-1, az, el), SP_ERROR_INDEX);
    }
}

// A failed SetLayout is not a no-op: it drops the earlier layout.
TEST(LoudspeakerConfig, LayoutNamesAreExactAndUnknownOnesClear) {
    LoudspeakerConfig config;
    ASSERT_EQ(config.SetLayout("five_dot_0_vek"), SP_ERROR_NONE);
    EXPECT_EQ(config.SetLayout("Five_dot_0_vek"), SP_ERROR_UNKNOWN_LAYOUT);
    EXPECT_STREQ(config.Layout(), "");
    EXPECT_EQ(config.ChannelCount(), 5);  // count kept, positions gone
    double az, el;
    // The count is still 5 but the list is empty, so even index 0 is refused.
    EXPECT_EQ(config.LoudspeakerPosition(0, az, el), SP_ERROR_INDEX);
    // An empty name and a null pointer both mean "no layout" and are not errors.
    EXPECT_EQ(config.SetLayout(""), SP_ERROR_NONE);
    EXPECT_EQ(config.SetLayout(nullptr), SP_ERROR_NONE);
}

TEST(LoudspeakerConfig, CustomLayouts) {
    LoudspeakerConfig config;
    // Setting a count is enough to create a custom layout with all positions at (0, 0).
    ASSERT_EQ(config.SetChannelCount(3), SP_ERROR_NONE);
    EXPECT_STREQ(config.Layout(), "custom");
    // The limits themselves are allowed: 180 and -180 in azimuth, 90 and -90 in elevation.
    EXPECT_EQ(config.SetLoudspeakerPosition(0, 180, -90), SP_ERROR_NONE);
    EXPECT_EQ(config.SetLoudspeakerPosition(1, -180, 90), SP_ERROR_NONE);
    EXPECT_EQ(config.SetLoudspeakerPosition(0, 180.5, 0), SP_ERROR_ANGLE);
    EXPECT_EQ(config.SetLoudspeakerPosition(0, 0, NAN), SP_ERROR_ANGLE);
    EXPECT_EQ(config.SetLoudspeakerPosition(3, 0, 0), SP_ERROR_INDEX);
    EXPECT_EQ(config.SetLoudspeakerPosition(-1, 0, 0), SP_ERROR_INDEX);
    double az = 0, el = 0;
    // Position 0 still holds the first values, which shows that the refused angles above changed
    // nothing.
    config.LoudspeakerPosition(0, az, el);
    EXPECT_EQ(az, 180);
    EXPECT_EQ(el, -90);
    // "custom" again keeps the count and resets every position.
    ASSERT_EQ(config.SetLayout("custom"), SP_ERROR_NONE);
    EXPECT_EQ(config.ChannelCount(), 3);
    config.LoudspeakerPosition(0, az, el);
    EXPECT_EQ(az, 0);
    // "bypass" keeps the count too, with (0, 0) positions that cannot be set.
    ASSERT_EQ(config.SetLayout("bypass"), SP_ERROR_NONE);
    EXPECT_EQ(config.ChannelCount(), 3);
    EXPECT_EQ(config.SetLoudspeakerPosition(0, 10, 0), SP_ERROR_NOT_CUSTOM_LAYOUT);
    LoudspeakerConfig stereo;
    stereo.SetLayout("two_dot_0_vek");
    EXPECT_EQ(stereo.SetLoudspeakerPosition(0, 30, 0), SP_ERROR_NOT_CUSTOM_LAYOUT);
    // Zero channels removes the layout name as well.
    EXPECT_EQ(config.SetChannelCount(0), SP_ERROR_NONE);
    EXPECT_STREQ(config.Layout(), "");
}

// A refused count is stored all the same, so reads must be bounded by the positions that really
// exist.
TEST(LoudspeakerConfig, RefusedCountsNeverReachBeyondThePositions) {
    for (int bad : {33, -1, 1 << 30}) {
        LoudspeakerConfig config;
        config.SetLayout("five_dot_0_vek");
        EXPECT_EQ(config.SetChannelCount(bad), SP_ERROR_CHANNEL_MISMATCH) << bad;
        // The bad count can be read back, while the layout name and its positions stay as they
        // were.
        EXPECT_EQ(config.ChannelCount(), bad);
        EXPECT_STREQ(config.Layout(), "five_dot_0_vek");
        double az = 0, el = 0;
        // The layout holds 5 positions, so index 4 exists in the list. With a count of 33 it can
        // be read, but with -1 the count itself rules it out.
        EXPECT_EQ(config.LoudspeakerPosition(4, az, el), bad > 4 ? SP_ERROR_NONE : SP_ERROR_INDEX);
        EXPECT_EQ(config.LoudspeakerPosition(5, az, el), SP_ERROR_INDEX) << bad;
        EXPECT_EQ(config.LoudspeakerPosition(32, az, el), SP_ERROR_INDEX) << bad;
        // A custom layout made on top of a refused count holds at most 32 positions.
        ASSERT_EQ(config.SetLayout("custom"), SP_ERROR_NONE);
        // For 33 the list is cut to 32 entries, so index 32 is below the count yet past the list.
        // For -1 the list is empty.
        EXPECT_EQ(config.SetLoudspeakerPosition(32, 0, 0), SP_ERROR_INDEX) << bad;
        LoudspeakerConfig copy = config;  // copies of such a layout are safe too
        EXPECT_TRUE(copy == config);
    }
}

// One layout is named and the other is custom, yet they are equal because their directions match
// channel by channel.
TEST(LoudspeakerConfig, EqualityComparesPositionsNotNames) {
    LoudspeakerConfig a, b, c;
    a.SetLayout("five_dot_0_vek");
    b.SetChannelCount(5);
    const double az[] = {30, -30, 0, 110, -110};
    for (int i = 0; i < 5; ++i) b.SetLoudspeakerPosition(i, az[i], 0);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    c.SetLayout("five_dot_0_pt");
    // The same five directions in another order are a different layout: channel 1 is 0 here and
    // -30 in the first.
    EXPECT_TRUE(a != c);
    // Copies and assignment are deep; self-assignment changes nothing.
    LoudspeakerConfig d(b);
    // Changes the source after the copy; d must still match a, so the two cannot share storage.
    b.SetLoudspeakerPosition(0, 0, 0);
    EXPECT_TRUE(d == a);
    LoudspeakerConfig& self = d;
    d = self;
    EXPECT_TRUE(d == a);
    d = b;
    // Assignment brought over the changed channel 0, now at 0 degrees where a has 30.
    EXPECT_TRUE(d != a);
}

TEST(ValueClasses, DefaultsAndDeviceNames) {
    SpatialProcessorConfig config;
    EXPECT_EQ(config.maxInputChannels + config.outputChannels + config.reserved +
                  config.outputMode + config.blockSize + config.sampleRate,
              0);
    EXPECT_EQ(config.outputLayout.ChannelCount(), 0);

    StreamConfig stream;
    EXPECT_EQ(stream.channelCount, 0);
    EXPECT_EQ(stream.sampleFormat, 1);
    EXPECT_EQ(stream.streamType, STREAM_CHANNEL_BED);
    EXPECT_STREQ(stream.GetDeviceName(), "");
    stream.SetDeviceName("tz1");
    EXPECT_TRUE(stream.DeviceNameMatches("tz1"));
    EXPECT_FALSE(stream.DeviceNameMatches("TZ1"));
    // The argument points at the buffer being replaced, so the setter must copy it before freeing
    // it.
    stream.SetDeviceName(stream.GetDeviceName());  // its own buffer
    EXPECT_STREQ(stream.GetDeviceName(), "tz1");
    StreamConfig copy = stream;
    // Null clears the name to an empty string, and the copy made before keeps its own "tz1".
    stream.SetDeviceName(nullptr);
    EXPECT_STREQ(stream.GetDeviceName(), "");
    EXPECT_TRUE(stream.DeviceNameMatches(""));
    EXPECT_STREQ(copy.GetDeviceName(), "tz1");
    StreamConfig& self = copy;
    copy = self;
    EXPECT_STREQ(copy.GetDeviceName(), "tz1");
}

}  // namespace
}  // namespace vekaudioprocessor
