/*
 * Runs the playback policy through a table of cases. Each row is turned into a configuration for
 * choose_playback_policy, whose result code is compared. Rows with a stream then pass it to
 * CheckStream on the policy that came back, and for an accepted stream the chosen processorKind is
 * compared too. Small builder functions fill in the usual values, so a row shows mainly what it
 * varies. Two further tests cover a ProcessingPolicy that holds no policy and the translation of
 * GUID device names into short names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audioprocessor/playback_policy.h"
#include "vrprocessor/framework/processor_kinds.h"

namespace spatialprocessorint {
namespace {

using namespace vekaudioprocessor;

// One loudspeaker direction in degrees, azimuth first, so {110, 0} lies in the horizontal plane
// and {0, 15} is raised by 15 degrees.
struct Speaker {
    double az, el;
};

// Rows fill this by position and leave trailing fields at their defaults, so the order of the
// fields matters. For example {OUTPUT_HEADPHONES, 2, "", {}, 512, 48000, 33} changes only
// maxInputs. Swapping two int fields would still compile but would silently change what the rows
// test.
struct OutputSpec {
    int mode = OUTPUT_HEADPHONES;
    int outputs = 2;
    // Not read when custom holds positions, because make_config then builds the layout from those
    // alone.
    const char* layout = "";
    std::vector<Speaker> custom = {};  // positions of a "custom" layout
    int block = 512;
    int rate = 48000;
    int maxInputs = 8;
    int reserved = 0;
};

// Also filled by position: {STREAM_OBJECTS, 2, "", "", -1, 3} spells out the device, layout and
// count defaults only to reach format 3.
struct StreamSpec {
    int type = STREAM_CHANNEL_BED;
    int channels = 2;
    const char* device = "";
    // Layout name for the stream's input; empty means no layout, which is what the plain object
    // and microphone rows use.
    const char* layout = "";
    int layoutCount = -1;  // -1: the named layout's own count
    int format = 1;
};

// One row of the table. When hasStream is false the last three fields are not read, and the rows
// fill them with {}, OK and -1.
struct PolicyCase {
    const char* what;
    OutputSpec out;
    // Code expected from choosing the policy, before a stream is looked at.
    SP_ERROR configResult;
    bool hasStream;
    StreamSpec stream;
    SP_ERROR streamResult;
    int kind;  // -1 when the stream is refused
};

// Copies the numbers unchecked, so that bad values reach the policy, which is the code under test.
// Results of the layout setters are ignored here for the same reason.
SpatialProcessorConfig make_config(const OutputSpec& o) {
    SpatialProcessorConfig c;
    c.outputMode = o.mode;
    c.outputChannels = o.outputs;
    c.blockSize = o.block;
    c.sampleRate = o.rate;
    c.maxInputChannels = o.maxInputs;
    c.reserved = o.reserved;
    if (!o.custom.empty()) {
        // The count has to come first: it creates the "custom" layout with that many (0, 0)
        // entries. Without it SetLoudspeakerPosition would refuse each call, as the layout would
        // not be custom.
        c.outputLayout.SetChannelCount(static_cast<int>(o.custom.size()));
        for (int i = 0; i < static_cast<int>(o.custom.size()); ++i)
            c.outputLayout.SetLoudspeakerPosition(i, o.custom[i].az, o.custom[i].el);
    } else {
        // "bypass" has no count of its own and keeps the stored one, so the count is set before
        // the name. With 0 outputs this call clears the name, and the next line then leaves
        // "bypass" at count 0, as one row expects.
        if (std::string(o.layout) == "bypass") c.outputLayout.SetChannelCount(o.outputs);
        // A named layout brings its own count whatever the outputs say: ls("five_dot_0_vek", 6)
        // gives a layout of 5 beside 6 output channels, which is how the mismatch row is made.
        c.outputLayout.SetLayout(o.layout);
    }
    return c;
}

// Keeps the stream's channelCount apart from the count inside inputLayout, so that a row can make
// the two disagree.
StreamConfig make_stream(const StreamSpec& s) {
    StreamConfig c;
    c.streamType = s.type;
    c.channelCount = s.channels;
    c.sampleFormat = s.format;
    c.SetDeviceName(s.device);
    // Must precede SetLayout, since "bypass" and "custom" keep the stored count. bed("bypass", 5,
    // 4) therefore gives 5 stream channels against a layout of 4, while a named layout would
    // overwrite this count.
    if (s.layoutCount >= 0) c.inputLayout.SetChannelCount(s.layoutCount);
    c.inputLayout.SetLayout(s.layout);
    return c;
}

// Headphone output with two channels and no layout; the empty braces stand for no custom
// positions, so that block can be reached by position.
OutputSpec hp(int block = 512) {
    return {OUTPUT_HEADPHONES, 2, "", {}, block};
}
OutputSpec ls(const char* layout, int outputs) {
    return {OUTPUT_LOUDSPEAKERS, outputs, layout};
}
// Takes the output count from the list, so the custom rows cannot fail on a count mismatch and
// show only the geometry checks.
OutputSpec ls_custom(std::vector<Speaker> speakers) {
    return {OUTPUT_LOUDSPEAKERS, static_cast<int>(speakers.size()), "custom", speakers};
}
// Four outputs and no layout; separate rows show that 2 outputs or a named layout are refused in
// this mode.
OutputSpec sh() {
    return {OUTPUT_SPHERICAL_HARMONICS, 4};
}
StreamSpec objects(int n) {
    return {STREAM_OBJECTS, n};
}
// A negative n is replaced by 2 channels in the test loop. A negative layoutCount leaves the
// layout's count alone.
StreamSpec bed(const char* layout, int n = -1, int layoutCount = -1) {
    return {STREAM_CHANNEL_BED, n, "", layout, layoutCount};
}
StreamSpec mics(const char* device, int n) {
    return {STREAM_MICROPHONE_ARRAY, n, device};
}

constexpr SP_ERROR OK = SP_ERROR_NONE;
using namespace vrprocessor;

// Several rows differ from an accepted one in a single point, so the code can be traced to that
// point. The five horizontal positions pass by themselves; adding {0, 15} gives
// SP_ERROR_ELEVATION_ABOVE, and adding {180, -15} gives SP_ERROR_ELEVATION_BELOW. Keep this
// pairing when adding rows.
const std::vector<PolicyCase>& cases() {
    // Built on the first call and then shared, so the strings and vectors in it are not
    // constructed during program start-up.
    static const std::vector<PolicyCase> kCases = {
        // --- configuration checks ---
        {"headphones 1024 objects: accepted here, refused by the renderer later", hp(1024), OK,
         true, objects(2), OK, kBinauralProcessor},
        {"headphones block 256", hp(256), SP_ERROR_BLOCK_SIZE, false, {}, OK, -1},
        {"headphones 44.1 kHz",
         {OUTPUT_HEADPHONES, 2, "", {}, 512, 44100},
         SP_ERROR_SAMPLE_RATE,
         false,
         {},
         OK,
         -1},
        {"33 input channels",
         {OUTPUT_HEADPHONES, 2, "", {}, 512, 48000, 33},
         SP_ERROR_INPUT_CHANNELS,
         false,
         {},
         OK,
         -1},
        {"headphones with 6 outputs",
         {OUTPUT_HEADPHONES, 6},
         SP_ERROR_OUTPUT_CHANNELS,
         false,
         {},
         OK,
         -1},
        {"reserved set",
         {OUTPUT_HEADPHONES, 2, "", {}, 512, 48000, 8, 1},
         SP_ERROR_RESERVED,
         false,
         {},
         OK,
         -1},
        {"headphones with a layout",
         {OUTPUT_HEADPHONES, 2, "two_dot_0_vek"},
         SP_ERROR_LAYOUT_NOT_ALLOWED,
         false,
         {},
         OK,
         -1},
        {"output mode 7 is headphones", {7, 2}, OK, true, objects(1), OK, kBinauralProcessor},
        {"loudspeakers block 1024",
         {OUTPUT_LOUDSPEAKERS, 5, "five_dot_0_vek", {}, 1024},
         SP_ERROR_BLOCK_SIZE,
         false,
         {},
         OK,
         -1},
        {"loudspeakers 23 outputs", ls("", 23), SP_ERROR_OUTPUT_CHANNELS, false, {}, OK, -1},
        {"loudspeakers negative outputs", ls("", -1), SP_ERROR_OUTPUT_CHANNELS, false, {}, OK, -1},
        {"five_dot_1_iso is known but not a loudspeaker output",
         ls("five_dot_1_iso", 6),
         SP_ERROR_LAYOUT_NOT_ALLOWED,
         false,
         {},
         OK,
         -1},
        {"five_dot_0_vek with 6 outputs",
         ls("five_dot_0_vek", 6),
         SP_ERROR_CHANNEL_MISMATCH,
         false,
         {},
         OK,
         -1},
        {"bypass at count 0 with 0 outputs", ls("bypass", 0), OK, false, {}, OK, -1},
        {"custom five horizontal",
         ls_custom({{30, 0}, {-30, 0}, {0, 0}, {110, 0}, {-110, 0}}),
         OK,
         false,
         {},
         OK,
         -1},
        {"custom with one at 15 degrees",
         ls_custom({{30, 0}, {-30, 0}, {0, 0}, {110, 0}, {-110, 0}, {0, 15}}),
         SP_ERROR_ELEVATION_ABOVE,
         false,
         {},
         OK,
         -1},
        {"custom with one at -15 degrees",
         ls_custom({{30, 0}, {-30, 0}, {0, 0}, {110, 0}, {-110, 0}, {180, -15}}),
         SP_ERROR_ELEVATION_BELOW,
         false,
         {},
         OK,
         -1},
        {"custom with two horizontal",
         ls_custom({{30, 0}, {-30, 0}, {0, -15}}),
         SP_ERROR_HORIZONTAL_COVERAGE,
         false,
         {},
         OK,
         -1},
        {"custom pair reversed",
         ls_custom({{-30, 0}, {30, 0}}),
         SP_ERROR_STEREO_PAIR,
         false,
         {},
         OK,
         -1},
        {"custom 5 degrees apart",
         ls_custom({{0, 0}, {5, 0}, {120, 0}, {-120, 0}}),
         SP_ERROR_LOUDSPEAKERS_TOO_CLOSE,
         false,
         {},
         OK,
         -1},
        {"custom single loudspeaker",
         ls_custom({{0, 0}}),
         SP_ERROR_TOO_FEW_LOUDSPEAKERS,
         false,
         {},
         OK,
         -1},
        {"spherical harmonics with 2 outputs",
         {OUTPUT_SPHERICAL_HARMONICS, 2},
         SP_ERROR_OUTPUT_CHANNELS,
         false,
         {},
         OK,
         -1},
        {"spherical harmonics with a layout",
         {OUTPUT_SPHERICAL_HARMONICS, 4, "four_dot_0_vek"},
         SP_ERROR_LAYOUT_NOT_ALLOWED,
         false,
         {},
         OK,
         -1},
        // --- headphone streams ---
        {"sample format 3",
         hp(),
         OK,
         true,
         {STREAM_OBJECTS, 2, "", "", -1, 3},
         SP_ERROR_STREAM_FORMAT,
         -1},
        {"33 stream channels", hp(), OK, true, objects(33), SP_ERROR_INPUT_CHANNELS, -1},
        {"negative stream channels", hp(), OK, true, objects(-2), SP_ERROR_INPUT_CHANNELS, -1},
        {"bed count differs", hp(), OK, true, bed("five_dot_0_vek", 6), SP_ERROR_CHANNEL_MISMATCH,
         -1},
        {"objects with a layout",
         hp(),
         OK,
         true,
         {STREAM_OBJECTS, 2, "", "two_dot_0_vek"},
         SP_ERROR_LAYOUT_NOT_ALLOWED,
         -1},
        {"bed to binaural", hp(), OK, true, bed("five_dot_1_pt", 6), OK, kBinauralProcessor},
        {"low-complexity binaural",
         hp(),
         OK,
         true,
         {STREAM_OBJECTS, 2, "binauralprocessorlc"},
         OK,
         kBinauralProcessorLC},
        {"objects with a microphone device",
         hp(),
         OK,
         true,
         {STREAM_OBJECTS, 2, "tz0"},
         SP_ERROR_UNKNOWN_DEVICE,
         -1},
        {"tz1 with 4 channels", hp(), OK, true, mics("tz1", 4), SP_ERROR_INPUT_CHANNELS, -1},
        {"tz0 with 8 channels", hp(), OK, true, mics("tz0", 8), OK, kSpacProcessor},
        {"microphones without a device", hp(), OK, true, mics("", 8), SP_ERROR_UNKNOWN_DEVICE, -1},
        {"microphones with a layout",
         hp(),
         OK,
         true,
         {STREAM_MICROPHONE_ARRAY, 8, "tz0", "custom", 8},
         SP_ERROR_LAYOUT_NOT_ALLOWED,
         -1},
        {"marlo GUID with 4", hp(), OK, true, mics("6F3D91A2-4C7B-4E85-B2D9-1A7E3C50F468", 4), OK,
         kSpacProcessorLC},
        {"marlo10 with 3", hp(), OK, true, mics("marlo10", 3), OK, kSpacProcessorLC},
        {"marlo10 GUID with 4", hp(), OK, true, mics("D27B5E14-93A6-4F0C-8E61-5C9A2B7D03F1", 4),
         SP_ERROR_INPUT_CHANNELS, -1},
        {"tovin4mic with 4", hp(), OK, true, mics("tovin4mic", 4), OK, kSpacProcessorLC},
        {"unknown microphone", hp(), OK, true, mics("zoom", 4), SP_ERROR_UNKNOWN_DEVICE, -1},
        // Device names match exactly: case and blanks count.
        {"marlo10 in capitals", hp(), OK, true, mics("MARLO10", 3), SP_ERROR_UNKNOWN_DEVICE, -1},
        {"marlo10 with a trailing blank", hp(), OK, true, mics("marlo10 ", 3),
         SP_ERROR_UNKNOWN_DEVICE, -1},
        {"spherical harmonics in",
         hp(),
         OK,
         true,
         {STREAM_SPHERICAL_HARMONICS, 4},
         OK,
         kShBinauralProcessor},
        {"spherical harmonics with 9 channels",
         hp(),
         OK,
         true,
         {STREAM_SPHERICAL_HARMONICS, 9},
         SP_ERROR_INPUT_CHANNELS,
         -1},
        {"stream type 5", hp(), OK, true, {5, 2}, SP_ERROR_STREAM_TYPE, -1},
        // --- loudspeaker streams ---
        {"objects on loudspeakers", ls("five_dot_0_vek", 5), OK, true, objects(5),
         SP_ERROR_STREAM_TYPE, -1},
        {"named bed on loudspeakers", ls("five_dot_0_vek", 5), OK, true, bed("five_dot_0_vek", 5),
         SP_ERROR_UNKNOWN_LAYOUT, -1},
        {"bypass bed", ls("five_dot_0_vek", 5), OK, true, bed("bypass", 5, 5), OK,
         kBypassProcessor},
        {"bypass bed with fewer channels", ls("five_dot_0_vek", 5), OK, true, bed("bypass", 4, 4),
         SP_ERROR_INPUT_CHANNELS, -1},
        {"bypass bed count differs", ls("five_dot_0_vek", 5), OK, true, bed("bypass", 5, 4),
         SP_ERROR_CHANNEL_MISMATCH, -1},
        {"microphones to loudspeakers", ls("seven_dot_0_vek", 7), OK, true, mics("tz1", 8), OK,
         kLsSpacProcessor},
        {"small array to loudspeakers", ls("seven_dot_0_vek", 7), OK, true, mics("marlo", 4),
         SP_ERROR_UNKNOWN_DEVICE, -1},
        // --- spherical-harmonic streams ---
        {"objects to spherical harmonics", sh(), OK, true, objects(2), SP_ERROR_STREAM_TYPE, -1},
        {"microphones to spherical harmonics", sh(), OK, true, mics("tz0", 8), OK,
         kLsSpacShProcessor},
        {"bed to spherical harmonics", sh(), OK, true, bed("seven_dot_1_nu", 8), OK,
         kLsShProcessor},
        {"bed count differs on spherical harmonics", sh(), OK, true, bed("seven_dot_1_nu", 7),
         SP_ERROR_CHANNEL_MISMATCH, -1},
    };
    return kCases;
}

// One loop over the whole table. EXPECT with the row's text lets later rows run after a mismatch
// and names the row that failed.
TEST(PlaybackPolicy, ChecksGiveTheirCodesAndKinds) {
    for (const auto& c : cases()) {
        // Starts from a code that no row expects here, so a call that failed to write its result
        // would show up as a mismatch.
        SP_ERROR result = SP_ERROR_PROCESSOR;
        std::unique_ptr<PlaybackPolicy> policy =
            choose_playback_policy(make_config(c.out), &result);
        // A policy object is required even when the configuration is refused. ASSERT ends the test
        // here because the pointer is used below.
        ASSERT_NE(policy, nullptr);
        EXPECT_EQ(result, c.configResult) << c.what;
        if (!c.hasStream) continue;
        // A copy, since the table is const and the channel count may be changed next.
        StreamSpec s = c.stream;
        // Applies to beds only: objects(-2) must keep its negative count, because its row expects
        // SP_ERROR_INPUT_CHANNELS.
        if (s.type == STREAM_CHANNEL_BED && s.channels < 0) s.channels = 2;
        const StreamConfig stream = make_stream(s);
        EXPECT_EQ(policy->CheckStream(stream), c.streamResult) << c.what;
        // The kind depends on the stream as well as the output: the same hp() set-up leads to
        // kBinauralProcessor, kSpacProcessor and others. It is therefore read only after
        // CheckStream has accepted the stream.
        if (c.streamResult == OK) {
            EXPECT_EQ(policy->processorKind, c.kind) << c.what;
        }
    }
}

// With no policy inside, both checks must answer SP_ERROR_PROCESSOR, even for default-constructed
// arguments.
TEST(PlaybackPolicy, HolderWithoutPolicyRefuses) {
    ProcessingPolicy holder;
    EXPECT_EQ(holder.CheckStream(StreamConfig()), SP_ERROR_PROCESSOR);
    EXPECT_EQ(holder.CheckConfig(SpatialProcessorConfig()), SP_ERROR_PROCESSOR);
}

// The two GUIDs give "marlo" and "marlo10", while a name that is already short comes back
// unchanged. One StreamConfig is reused, so each lookup must follow the latest SetDeviceName.
TEST(PlaybackPolicy, GuidDeviceNamesBecomeTheirShortNames) {
    StreamConfig s;
    s.SetDeviceName("6F3D91A2-4C7B-4E85-B2D9-1A7E3C50F468");
    EXPECT_STREQ(stream_device_name(s), "marlo");
    s.SetDeviceName("D27B5E14-93A6-4F0C-8E61-5C9A2B7D03F1");
    EXPECT_STREQ(stream_device_name(s), "marlo10");
    s.SetDeviceName("tz0");
    EXPECT_STREQ(stream_device_name(s), "tz0");
}

}  // namespace
}  // namespace spatialprocessorint
