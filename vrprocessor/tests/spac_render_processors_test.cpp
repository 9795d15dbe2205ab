// The spatial-capture rendering processors (kinds 5, 6, 9 and 10) as built objects: the
// configurations they take and refuse, the controls they offer, what they do with metadata of
// every shape, and how a muted output ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vrprocessor/framework/spac_metadata.h"
#include "vrprocessor/tests/spac_render_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::Planes;
using testing::spac_render_config;
using testing::SpacHarness;
namespace simulation = vrprocessor::simulation;

// Builds a rendering processor through SpacHarness and judges it by what Configure and Process
// return and by the samples it writes. Synthesis tests share one path: plane_wave makes eight
// microphone signals, metadata_config and block_metadata make the two kinds of metadata, and the
// harness processes the signals in 512-frame blocks. The metadata configuration must be set before
// the first block is processed, and block metadata is handed over just before the block it applies
// to. Many checks compare two renders with ==, so both runs need the same input and a fresh
// processor, because filter state carries over from block to block.
constexpr int kBlock = 512;

// The table below fills these fields by position. The seven numbers from inputs to reserved are
// plain ints in a row, so a field added or swapped here shifts the columns of the table without a
// compile error. A setupCount of 0 leaves the output set-up empty, and expected is 0 for a
// configuration taken and 1 for one refused.
struct ConfigCase {
    int kind;
    const char* what;
    const char* device;
    int inputs, outputs, setupCount, block, rate, formatOk, reserved;
    int expected;  // Configure's result
};
// A refused row is most telling when it differs from a taken one in a single column: "seven
// microphones" is "tz1 to headphones" with 7 inputs for 8, so the refusal can only come from the
// input count. Keep to that when adding rows.
const ConfigCase kConfigCases[] = {
    {kSpacProcessor, "tz0 to headphones", "tz0", 8, 2, 0, 512, 48000, 1, 0, 0},
    {kSpacProcessor, "tz1 to headphones", "tz1", 8, 2, 0, 512, 48000, 1, 0, 0},
    {kSpacProcessor, "names are exact", "TZ1", 8, 2, 0, 512, 48000, 1, 0, 1},
    {kSpacProcessor, "the equalised analysis device", "tz1AnalysisMicEq", 8, 2, 0, 512, 48000, 1, 0,
     1},
    {kSpacProcessor, "no device", "", 8, 2, 0, 512, 48000, 1, 0, 1},
    {kSpacProcessor, "seven microphones", "tz1", 7, 2, 0, 512, 48000, 1, 0, 1},
    {kSpacProcessor, "block 1024", "tz1", 8, 2, 0, 1024, 48000, 1, 0, 1},
    {kSpacProcessor, "four outputs", "tz1", 8, 4, 0, 512, 48000, 1, 0, 1},
    {kSpacProcessor, "reserved set", "tz1", 8, 2, 0, 512, 48000, 1, 1, 1},
    {kSpacSynthesisProcessor, "eight transport channels to headphones", "", 8, 2, 0, 512, 48000, 1,
     0, 0},
    {kSpacSynthesisProcessor, "a device name", "tz1", 8, 2, 0, 512, 48000, 1, 0, 1},
    {kSpacSynthesisProcessor, "four channels", "", 4, 2, 0, 512, 48000, 1, 0, 1},
    {kSpacSynthesisProcessor, "block 1024", "", 8, 2, 0, 1024, 48000, 1, 0, 1},
    {kSpacSynthesisProcessor, "44.1 kHz", "", 8, 2, 0, 512, 44100, 1, 0, 1},
    {kSpacSynthesisProcessor, "another sample format", "", 8, 2, 0, 512, 48000, 0, 0, 1},
    {kSpacSynthesisProcessor, "reserved set", "", 8, 2, 0, 512, 48000, 1, 1, 1},
    {kSpacSynthesisProcessor, "four outputs", "", 8, 4, 0, 512, 48000, 1, 0, 1},
    {kLsSpacSynthesisProcessor, "five loudspeakers by count", "", 8, 5, 0, 512, 48000, 1, 0, 0},
    {kLsSpacSynthesisProcessor, "any device", "marlo", 8, 14, 0, 512, 48000, 1, 0, 0},
    {kLsSpacSynthesisProcessor, "a count without default layout", "", 8, 6, 0, 512, 48000, 1, 0, 1},
    {kLsSpacSynthesisProcessor, "six loudspeakers, five outputs", "", 8, 5, 6, 512, 48000, 1, 0, 1},
    {kLsSpacSynthesisProcessor, "two channels", "", 2, 5, 0, 512, 48000, 1, 0, 1},
    {kLsSpacProcessor, "tz0 to 7.0", "tz0", 8, 7, 0, 512, 48000, 1, 0, 0},
    {kLsSpacProcessor, "tz1 to a set-up of 10", "tz1", 8, 10, 10, 512, 48000, 1, 0, 0},
    {kLsSpacProcessor, "six loudspeakers, five outputs", "tz1", 8, 5, 6, 512, 48000, 1, 0, 1},
    {kLsSpacProcessor, "three outputs", "tz1", 8, 3, 0, 512, 48000, 1, 0, 1},
    {kLsSpacProcessor, "block 1024", "tz1", 8, 5, 0, 1024, 48000, 1, 0, 1},
    {kLsSpacProcessor, "reserved set", "tz1", 8, 5, 0, 512, 48000, 1, 1, 1},
    // Spherical-harmonic outputs: a set-up only has to agree when it names a count.
    {kLsSpacShProcessor, "tz0, four outputs", "tz0", 8, 4, 0, 512, 48000, 1, 0, 0},
    {kLsSpacShProcessor, "tz1, W only", "tz1", 8, 1, 0, 512, 48000, 1, 0, 0},
    {kLsSpacShProcessor, "a set-up of four for four outputs", "tz1", 8, 4, 4, 512, 48000, 1, 0, 0},
    {kLsSpacShProcessor, "a set-up of four for one output", "tz1", 8, 1, 4, 512, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "a set-up of 14 for four outputs", "tz1", 8, 4, 14, 512, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "two outputs", "tz1", 8, 2, 0, 512, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "fourteen outputs", "tz1", 8, 14, 0, 512, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "no device", "", 8, 4, 0, 512, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "the equalised analysis device", "tz1AnalysisMicEq", 8, 4, 0, 512, 48000,
     1, 0, 1},
    {kLsSpacShProcessor, "seven microphones", "tz1", 7, 4, 0, 512, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "block 1024", "tz1", 8, 4, 0, 1024, 48000, 1, 0, 1},
    {kLsSpacShProcessor, "44.1 kHz", "tz1", 8, 4, 0, 512, 44100, 1, 0, 1},
};

TEST(SpacRenderProcessors, ConfigurationsTakenAndRefused) {
    for (const auto& c : kConfigCases) {
        // Starts from a configuration with eight inputs, 512 frames and 48 kHz, then overwrites
        // those columns from the row. The harness sizes its output buffer for 512 frames whatever
        // blockSize says, so the rows with 1024 may be configured here but not processed.
        ProcessorConfig config = spac_render_config(c.outputs, c.device, c.setupCount);
        config.inputChannels = c.inputs;
        config.blockSize = c.block;
        config.sampleRate = c.rate;
        config.formatOk = c.formatOk;
        config.reservedSet = c.reserved;
        SpacHarness h(c.kind, config);
        // The harness result starts at -1 and stays there if no processor of the kind could be
        // made, so an unregistered kind matches neither 0 nor 1.
        EXPECT_EQ(h.result(), c.expected) << "kind " << c.kind << ": " << c.what;
        // A refused configuration makes no controls.
        if (c.expected != 0) {
            // The output control is the one to probe, since the next test finds it on each of
            // these five kinds once the configuration is taken. A null here therefore comes from
            // the refusal and not from the kind.
            EXPECT_EQ(h.processor().GetOutputControl(), nullptr) << c.what;
        }
    }
}

TEST(SpacRenderProcessors, ControlsFollowTheCapabilities) {
    // The four flags stand for the controls that differ between kinds. The output control has to
    // exist for each kind, and the input spatial and analysis metadata controls for none, so those
    // are checked below without a flag.
    struct Expected {
        int kind;
        int outputs;
        const char* device;
        bool input, listener, synthesis, agc;
    };
    for (const Expected& e : {Expected{kSpacProcessor, 2, "tz0", true, true, false, true},
                              Expected{kSpacSynthesisProcessor, 2, "", false, true, true, false},
                              Expected{kLsSpacSynthesisProcessor, 5, "", true, false, true, false},
                              Expected{kLsSpacProcessor, 5, "tz0", true, false, false, false},
                              Expected{kLsSpacShProcessor, 4, "tz1", true, false, false, false}}) {
        SpacHarness h(e.kind, spac_render_config(e.outputs, e.device));
        // Stops the test here, because a refused configuration makes no controls and the checks
        // below would then report missing controls instead of the real cause.
        ASSERT_EQ(h.result(), 0) << e.kind;
        BaseProcessor& p = h.processor();
        EXPECT_EQ(p.GetInputControl() != nullptr, e.input) << e.kind;
        EXPECT_EQ(p.GetListenerControl() != nullptr, e.listener) << e.kind;
        EXPECT_EQ(p.GetSynthesisMetadataControl() != nullptr, e.synthesis) << e.kind;
        EXPECT_NE(p.GetOutputControl(), nullptr) << e.kind;
        EXPECT_EQ(p.GetInputSpatialControl(), nullptr) << e.kind;
        EXPECT_EQ(p.GetAnalysisMetadataControl(), nullptr) << e.kind;
        EXPECT_EQ(p.GetAgcControl() != nullptr, e.agc) << e.kind;
    }
}

TEST(SpacRenderProcessors, LayoutWithoutPannerFailsTheConfiguration) {
    // Six loudspeakers all at the front: the check passes, no triangulation results.
    for (int kind : {kLsSpacProcessor, kLsSpacSynthesisProcessor}) {
        // Six outputs have no default layout, so the set-up must name six positions itself to get
        // past the count check. The device "tz1" suits both kinds: the microphone-array processor
        // needs a known device, and the loudspeaker synthesis takes any name.
        ProcessorConfig config = spac_render_config(6, "tz1", 6);
        for (int i = 0; i < 6; ++i) config.outputSetup->SetPosition(i, 0.0, 0.0);
        // Shows that the check alone lets the layout through, so the 1 that Configure returns
        // below must come from building the renderer and not from the checks on counts and
        // formats.
        EXPECT_EQ(processor_check_config(kind, config), 0);
        SpacHarness h(kind, config);
        EXPECT_EQ(h.result(), 1) << kind;
        EXPECT_FALSE(h.processor().configured()) << kind;
    }
}

// Eight planes of a plane wave of white noise from the direction.
Planes plane_wave(int blocks, double azimuthDeg, double elevationDeg, uint32_t seed = 3) {
    // The noise lasts blocks * 512 samples, 6144 for 12 blocks. Block b is read from sample b *
    // 512 on, so a test must ask for at least as many blocks as it processes.
    return simulation::simulate_plane_wave(simulation::white_noise(blocks * kBlock, 0.1f, seed), 1,
                                           azimuthDeg, elevationDeg);
}

// Block metadata of 32 bands: every band from one direction with one ratio.
SpacBlockMetadata block_metadata(float azimuthRad, float ratio, int slots = 1) {
    // Rows are indexed by time slot first and band second. Angles are in radians, unlike the
    // degrees plane_wave takes: an azimuth of 1.2 is about 69 degrees, close to the 70-degree wave
    // it is used with.
    SpacBlockMetadata m(32, slots);
    for (int t = 0; t < slots; ++t)
        for (int b = 0; b < 32; ++b) {
            m.azimuth[t][b] = azimuthRad;
            m.elevation[t][b] = 0.1f;
            m.ratio[t][b] = ratio;
        }
    return m;
}

// A metadata configuration of `bands` bands and `channels` channels: the cube's microphones
// (distance sqrt(3)) and the given gains.
SpacMetadataConfig metadata_config(int bands, int channels, float gain) {
    SpacMetadataConfig c(bands, 1, channels);
    for (int b = 0; b < bands; ++b) {
        c.bandFrequency[b] = 100.0f * (b + 1);
        // One value serves both gains, so a gain of 0 silences the direct and the diffuse sound
        // together. Tests use that to make a configuration audible at once if it is applied by
        // mistake.
        c.directGain[b] = c.diffuseGain[b] = gain;
    }
    const float azimuths[] = {45, 135, -135, -45, 45, 135, -135, -45};
    for (int i = 0; i < channels; ++i) {
        // The index wraps at eight, so a channel count above that repeats corners instead of
        // reading past the table. With four channels only the lower ring of the cube is used.
        c.channelAzimuth[i] = azimuths[i % 8] * 3.14159265f / 180.0f;
        // Channels 0 to 3 lie below the horizon and 4 to 7 above it. The angle is that of a cube's
        // corner seen from its centre: at distance sqrt(3) the height is 1.732 * sin(35.26) = 1,
        // and with azimuths of 45 degrees and its mirror images the other two coordinates are also
        // 1 or -1.
        c.channelElevation[i] = (i % 8 < 4 ? -35.26439f : 35.26439f) * 3.14159265f / 180.0f;
        c.channelDistance[i] = 1.7320508f;
    }
    return c;
}

// Renders `blocks` blocks of `input`, handing `metadata(block)` (when not null) before each.
template <typename MetadataOf>
Planes render_with(int kind, int outputs, const Planes& input, int blocks,
                   const SpacMetadataConfig* config, MetadataOf metadata) {
    // Each call makes a new processor, so two renders start from the same state and can be
    // compared bit for bit. The device stays empty because the headphone synthesis refuses a name.
    // The kind must offer the synthesis metadata control, which is used below without a null
    // check.
    SpacHarness h(kind, spac_render_config(outputs, ""));
    EXPECT_EQ(h.result(), 0);
    ISynthesisMetadataControl* control = h.processor().GetSynthesisMetadataControl();
    if (config) control->SetConfiguration(*config);
    Planes out;
    // The callback runs before its block is processed, so metadata(b) is already in force for
    // block b. A null pointer skips the call and leaves the processor with what it had. A failed
    // block ends the render early, and the planes returned are then shorter.
    h.render(input, 0, blocks, &out, [&](int b) {
        if (const SpacBlockMetadata* m = metadata(b)) control->SetBlockMetadata(*m);
    });
    return out;
}

TEST(SpacRenderProcessors, BlockMetadataOfAnotherShapeKeepsThePreviousBlocks) {
    const int blocks = 12;
    const Planes input = plane_wave(blocks, 70.0, 0.0);
    const SpacMetadataConfig config = metadata_config(32, 8, 1.0f);
    const SpacBlockMetadata good = block_metadata(1.2f, 0.9f);
    // Two time slots: the last one counts.
    SpacBlockMetadata twoSlots = block_metadata(-2.0f, 0.3f, 2);
    // Slot 0 keeps azimuth -2.0 and ratio 0.3, while slot 1 gets the values of the reference. The
    // output can only match the reference if slot 1 is the one used.
    twoSlots.azimuth[1] = good.azimuth[0];
    twoSlots.ratio[1] = good.ratio[0];
    twoSlots.elevation[1] = good.elevation[0];
    SpacBlockMetadata sixteen = block_metadata(-1.0f, 0.2f);
    // The rows still hold 32 values; only the declared count disagrees with the processor.
    sixteen.bandCount = 16;
    SpacBlockMetadata shortRows = block_metadata(-1.0f, 0.2f);
    // The opposite case: the declared count is still 32, but one of the three rows has just 16
    // values, so checking the count alone would read past its end.
    shortRows.ratio[0].resize(16);
    SpacBlockMetadata noSlots = block_metadata(-1.0f, 0.2f);
    noSlots.timeSlots = 0;
    SpacBlockMetadata missingRow = block_metadata(-1.0f, 0.2f);
    // Two slots are declared but the rows were built for one, so taking the last slot by its
    // declared number would index a row that does not exist.
    missingRow.timeSlots = 2;
    // Indexed by b % 4 from block 4 on: block 4 gets sixteen, 5 shortRows, 6 noSlots and 7
    // missingRow, and blocks 8 to 11 repeat them. Each carries azimuth -1.0 and ratio 0.2, far
    // from the good values, so that using one would change the output.
    const SpacBlockMetadata* odd[] = {&sixteen, &shortRows, &noSlots, &missingRow};

    for (int kind : {kSpacSynthesisProcessor, kLsSpacSynthesisProcessor}) {
        const int outputs = kind == kSpacSynthesisProcessor ? 2 : 5;
        const Planes reference =
            render_with(kind, outputs, input, blocks, &config, [&](int) { return &good; });
        const Planes lastSlot =
            render_with(kind, outputs, input, blocks, &config, [&](int) { return &twoSlots; });
        EXPECT_TRUE(lastSlot == reference) << kind;
        // From block 4 on, metadata of other shapes: the block-3 values stay in force.
        const Planes mixed = render_with(kind, outputs, input, blocks, &config,
                                         [&](int b) { return b < 4 ? &good : odd[b % 4]; });
        EXPECT_TRUE(mixed == reference) << kind;
    }
}

TEST(SpacRenderProcessors, WithoutBlockMetadataEveryBandIsDiffuse) {
    const int blocks = 10;
    const Planes input = plane_wave(blocks, -40.0, 20.0);
    const SpacMetadataConfig config = metadata_config(32, 8, 1.0f);
    // Ratio 0 from any direction renders no direct sound, bit for bit what no metadata renders.
    const SpacBlockMetadata diffuse = block_metadata(2.5f, 0.0f);
    const SpacBlockMetadata direct = block_metadata(2.5f, 0.9f);
    for (int kind : {kSpacSynthesisProcessor, kLsSpacSynthesisProcessor}) {
        const int outputs = kind == kSpacSynthesisProcessor ? 2 : 5;
        const Planes none = render_with(kind, outputs, input, blocks, &config,
                                        [](int) -> const SpacBlockMetadata* { return nullptr; });
        const Planes allDiffuse =
            render_with(kind, outputs, input, blocks, &config, [&](int) { return &diffuse; });
        const Planes someDirect =
            render_with(kind, outputs, input, blocks, &config, [&](int) { return &direct; });
        EXPECT_TRUE(none == allDiffuse) << kind;
        // Guards the equality above: if the processor ignored block metadata altogether, no
        // metadata and ratio 0 would agree as well, but so would this ratio of 0.9 from the same
        // direction.
        EXPECT_FALSE(none == someDirect) << kind;
        // Two silent renders would also be equal, so the diffuse sound has to have some energy.
        double energy = 0.0;
        for (const auto& plane : none)
            for (float v : plane) energy += v * v;
        EXPECT_GT(energy, 0.0) << kind;
    }
}

TEST(SpacRenderProcessors, LoudspeakerSynthesisNeedsAConfigurationOfItsShape) {
    const Planes input = plane_wave(3, 0.0, 0.0);
    SpacHarness h(kLsSpacSynthesisProcessor, spac_render_config(5, ""));
    ASSERT_EQ(h.result(), 0);
    ISynthesisMetadataControl* control = h.processor().GetSynthesisMetadataControl();
    // The block is filled with -1 before each Process, so this tells whether a refused call left
    // the output buffer alone. Writing zeros would count as touching it.
    auto untouched = [&] {
        for (float v : h.block())
            if (v != -1.0f) return false;
        return true;
    };
    auto process = [&](int block) {
        h.fill_block(-1.0f);
        return h.process(input, block);
    };
    // Without an analysis processor attached the harness passes on the result of Process
    // unchanged, so -1 is the processor's own refusal.
    EXPECT_EQ(process(0), -1);  // no configuration yet
    EXPECT_TRUE(untouched());
    control->SetConfiguration(metadata_config(16, 8, 1.0f));
    EXPECT_EQ(process(0), -1);
    control->SetConfiguration(metadata_config(32, 4, 1.0f));
    EXPECT_EQ(process(0), -1);
    SpacMetadataConfig shortVectors = metadata_config(32, 8, 1.0f);
    // The configuration still declares eight channels, but only three distances are there. The
    // shape has to be judged by the vectors as well as by the declared counts.
    shortVectors.channelDistance.resize(3);
    control->SetConfiguration(shortVectors);
    EXPECT_EQ(process(0), -1);
    EXPECT_TRUE(untouched());
    control->SetConfiguration(metadata_config(32, 8, 1.0f));
    EXPECT_EQ(process(1), 0);
    EXPECT_FALSE(untouched());
    // A later configuration of another shape is not applied; the last one stays.
    control->SetConfiguration(metadata_config(16, 8, 0.0f));
    // Only the return value is checked: the processor goes on rendering although the configuration
    // last handed over has the wrong shape.
    EXPECT_EQ(process(2), 0);
}

TEST(SpacRenderProcessors, HeadphoneSynthesisConfigurationReplacesGeometryAndGains) {
    const int blocks = 16;
    const Planes input = plane_wave(blocks, 100.0, 0.0);
    const SpacBlockMetadata meta = block_metadata(1.7f, 0.7f);
    auto every = [&](int) { return &meta; };
    const SpacMetadataConfig cube = metadata_config(32, 8, 1.0f);
    const Planes reference = render_with(kSpacSynthesisProcessor, 2, input, blocks, &cube, every);
    // Configurations of another shape change nothing.
    for (const SpacMetadataConfig& ignored :
         {metadata_config(16, 8, 0.0f), metadata_config(32, 4, 0.0f)}) {
        SpacHarness h(kSpacSynthesisProcessor, spac_render_config(2, ""));
        ISynthesisMetadataControl* control = h.processor().GetSynthesisMetadataControl();
        control->SetConfiguration(cube);
        // The ignored configurations carry gains of 0, so one that was applied even so would
        // silence the output and break the match with the reference. The order matters: the cube
        // must be in force first.
        control->SetConfiguration(ignored);
        Planes out;
        h.render(input, 0, blocks, &out, [&](int) { control->SetBlockMetadata(meta); });
        EXPECT_TRUE(out == reference) << ignored.bandCount << " " << ignored.transportChannels;
    }
    // 32 bands and eight channels: zero gains silence it.
    const SpacMetadataConfig silent = metadata_config(32, 8, 0.0f);
    const Planes quiet = render_with(kSpacSynthesisProcessor, 2, input, blocks, &silent, every);
    for (const auto& plane : quiet)
        for (float v : plane) ASSERT_EQ(v, 0.0f);
    // Microphones all at the centre cannot be triangulated: the processor refuses to render
    // until a configuration with usable positions arrives.
    SpacHarness h(kSpacSynthesisProcessor, spac_render_config(2, ""));
    ISynthesisMetadataControl* control = h.processor().GetSynthesisMetadataControl();
    SpacMetadataConfig centre = cube;
    std::fill(centre.channelDistance.begin(), centre.channelDistance.end(), 0.0f);
    control->SetConfiguration(centre);
    EXPECT_EQ(h.process(input, 0), -1);
    control->SetConfiguration(cube);
    // The refusal is not final: the same processor renders again once it gets usable positions,
    // without a new Configure.
    EXPECT_EQ(h.process(input, 1), 0);
}

// Energy of each block of a rendered signal (all channels).
std::vector<double> block_energies(const Planes& out) {
    // Sample i belongs to block i / 512, so sample 1300 counts towards block 2. The signal needs
    // at least one channel and a whole number of blocks, which render ensures by appending 512
    // samples per block.
    std::vector<double> e(out[0].size() / kBlock, 0.0);
    for (const auto& plane : out)
        for (std::size_t i = 0; i < plane.size(); ++i) e[i / kBlock] += plane[i] * plane[i];
    return e;
}

TEST(SpacRenderProcessors, MutedOutputDecaysThroughTheFilterbankTails) {
    const int blocks = 30;
    const int muteAt = 12;
    const Planes input = plane_wave(blocks, 30.0, 0.0);
    const SpacBlockMetadata meta = block_metadata(0.5f, 0.6f);
    const SpacMetadataConfig config = metadata_config(32, 8, 1.0f);
    for (int kind : {kSpacSynthesisProcessor, kLsSpacProcessor}) {
        Planes first, second;
        // The same signal and mute are rendered at full and at half gain. Comparing the two in the
        // first muted block shows whether the gain still acts on the tails.
        for (double gain : {1.0, 0.5}) {
            SpacHarness h(kind, spac_render_config(kind == kLsSpacProcessor ? 5 : 2,
                                                   kind == kLsSpacProcessor ? "tz1" : ""));
            BaseProcessor& p = h.processor();
            p.GetOutputControl()->SetMasterGain(gain);
            // The headphone synthesis needs its metadata here; the microphone-array processor has
            // no such control and gets a null pointer. The comma joins both calls into one
            // statement, so the condition covers the two of them.
            if (ISynthesisMetadataControl* control = p.GetSynthesisMetadataControl())
                control->SetConfiguration(config), control->SetBlockMetadata(meta);
            Planes& out = gain == 1.0 ? first : second;
            h.render(input, 0, blocks, &out, [&](int b) {
                if (b == muteAt) p.GetOutputControl()->SetMasterMute(true);
            });
        }
        const std::vector<double> e = block_energies(first);
        // Block 12 is the first muted one and must keep more than 1 % of the energy of block 11,
        // so the mute may not cut the output dead. By block 29, 17 blocks later, the energy must
        // have dropped by more than 120 dB.
        EXPECT_GT(e[muteAt], 0.01 * e[muteAt - 1]) << kind;  // the tails still sound
        EXPECT_LT(e[blocks - 1], 1e-12 * e[muteAt - 1]) << kind;
        // The output gain still applies while muted.
        for (std::size_t c = 0; c < first.size(); ++c)
            for (int i = muteAt * kBlock; i < (muteAt + 1) * kBlock; ++i)
                ASSERT_FLOAT_EQ(second[c][i], 0.5f * first[c][i]) << kind;
    }
}

TEST(SpacRenderProcessors, DamagedConfigurationGainsNeverReachTheOutput) {
    const int blocks = 16;
    const int repairedAt = 8;  // a sound configuration replaces the damaged one here
    const int band = 6;
    const Planes input = plane_wave(blocks, 60.0, 0.0);
    const SpacBlockMetadata meta = block_metadata(1.0f, 0.5f);
    const SpacMetadataConfig good = metadata_config(32, 8, 1.0f);
    auto with_gain = [&](float gain) {
        SpacMetadataConfig c = good;
        c.directGain[band] = c.diffuseGain[band] = gain;
        return c;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (int kind : {kSpacSynthesisProcessor, kLsSpacSynthesisProcessor}) {
        const int outputs = kind == kSpacSynthesisProcessor ? 2 : 5;
        auto render = [&](const SpacMetadataConfig& damaged) {
            SpacHarness h(kind, spac_render_config(outputs, ""));
            ISynthesisMetadataControl* control = h.processor().GetSynthesisMetadataControl();
            control->SetConfiguration(damaged);
            Planes out;
            h.render(input, 0, blocks, &out, [&](int b) {
                // The repair comes before block 8 is processed, so blocks 0 to 7 are rendered with
                // the damaged gain and block 8 is the first with the good one.
                if (b == repairedAt) control->SetConfiguration(good);
                control->SetBlockMetadata(meta);
            });
            return out;
        };
        // Silences band 6 for blocks 0 to 7 and then gets the same repair as the damaged runs, so
        // whole signals can be compared, including the change at block 8.
        const Planes silentBand = render(with_gain(0.0f));
        const std::vector<double> reference = block_energies(render(good));
        // The first three values are not finite and must act exactly like a gain of 0. The last
        // two are finite, if large (the square of 9.66e37 no longer fits a float), so they only
        // have to give finite output and leave no trace after the repair.
        for (float bad : {std::nanf(""), inf, -inf, 9.66e37f, 100.0f}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " gain " + std::to_string(bad));
            const Planes out = render(with_gain(bad));
            for (const auto& plane : out)
                for (float v : plane) ASSERT_TRUE(std::isfinite(v));
            // A gain that is not a number silences its band, and nothing else.
            if (!std::isfinite(bad)) {
                EXPECT_TRUE(out == silentBand);
            }
            // Nothing of the damaged gain stays in the state: the repaired configuration sounds
            // as loud as a sound one throughout.
            const std::vector<double> e = block_energies(out);
            // Blocks 8 and 9 are left out because the filterbank tails may still carry sound from
            // before the repair. From block 10 on the energy must lie between half and twice the
            // reference, about 3 dB either way, rather than match it exactly.
            for (int b = repairedAt + 2; b < blocks; ++b) {
                EXPECT_GT(e[b], 0.5 * reference[b]) << "block " << b;
                EXPECT_LT(e[b], 2.0 * reference[b]) << "block " << b;
            }
        }
    }
}

}  // namespace
}  // namespace vrprocessor
