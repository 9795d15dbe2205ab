/*
 * Exercises the processor framework through its public calls: configuration and its refusals, the
 * controls a processor hands out, the registry, the bypass renderer, the checks per processor kind
 * and the channel gain store. Processor tests start from one valid configuration, change what they
 * examine and call Configure, which must succeed before controls or Process are used. A probe
 * processor registers itself as observer of its controls and records what they forward, so a test
 * can tell a forwarded value from a refused one. Configure and the control setters return 0 on
 * success and nonzero on refusal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_processor.h"
#include "vrprocessor/processors/bypass_processor.h"

namespace vrprocessor {
namespace {

// A configuration the bypass renderer accepts for positive channel counts. Refusal tests depend on
// that: with all other fields valid, a refusal can be put down to the one field they change.
ProcessorConfig bypass_config(int inputs, int outputs) {
    ProcessorConfig c;
    c.inputChannels = inputs;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = 512;
    c.sampleRate = 48000;
    // The set-up is made for the count passed in. Changing outputChannels afterwards does not
    // touch it, so a test that needs the two to agree must create the set-up again.
    LoudspeakerSetup::Create(c.outputSetup, outputs);
    return c;
}

// A processor that declares whatever it is told and observes its controls.
class ProbeProcessor : public virtual BaseProcessor,
                       public IInputControlObserver,
                       public ISpatialControlObserver,
                       public ISynthesisMetadataControlObserver {
public:
    // With observe false, Init leaves the controls without an observer, which is how the tests
    // reach the behaviour of an unobserved control.
    explicit ProbeProcessor(ProcessorCapabilities caps, bool observe = true)
        : caps_(caps), observe_(observe) {}
    // Deinit has to run here: once the base destructor is reached, virtual calls no longer arrive
    // at this class's override.
    ~ProbeProcessor() override { Deinit(); }

    // This and the following answers repeat the capabilities given to the constructor; a false one
    // shows up in the tests as a null control.
    bool HasInputControl() const override { return caps_.input; }
    bool HasInputSpatialControl() const override { return caps_.inputSpatial; }
    bool HasOutputControl() const override { return caps_.output; }
    bool HasListenerControl() const override { return caps_.listener; }
    bool HasAnalysisMetadataControl() const override { return caps_.analysisMetadata; }
    bool HasSynthesisMetadataControl() const override { return caps_.synthesisMetadata; }
    bool HasAgcControl() const override { return caps_.agc; }
    // The early return lets the destructor call this on a processor that was never configured or
    // whose configuration was refused.
    void Deinit() override {
        if (!configured()) return;
        ReleaseControls();
        clearConfigured();
    }

    // IInputControlObserver
    int GetChannelGain(int channel, double* gain) override {
        *gain = 0.25 * channel;
        // The gain above depends on the index, so a test can see that the right channel was asked:
        // channel 2 gives 0.5.
        return 0;
    }
    // Keeps the gain so that a later check can show whether a call came through; after a refusal
    // the older value is still there.
    int SetChannelGain(int channel, double gain) override {
        lastGain = gain;
        return 0;
    }
    int GetChannelMute(int channel, bool* mute) override {
        *mute = true;
        return 0;
    }
    int SetChannelMute(int channel, bool mute) override { return 0; }
    // ISpatialControlObserver
    int SetPosition(int channel, double az, double el, double dist) override {
        // The distance is the argument that the channel modes alter, so it is the one recorded.
        lastDistance = dist;
        return 0;
    }
    // The answers are fixed and nonzero, so a 0 read through the control must have been put there
    // by the control.
    int GetPosition(int channel, double* az, double* el, double* dist) override {
        *az = 10;
        *el = 20;
        *dist = 3;
        return 0;
    }
    int SetChannelMode(int channel, int mode) override { return 0; }
    // ISynthesisMetadataControlObserver
    void ConfigurationChanged(int bands, int channels) override {
        ++notifications;
        // Reads the configuration back through the control while the notification is still
        // running. seenBands matches the new count only if the control stored its copy before it
        // called the observer.
        seenBands = synthesisMetadataControl()->configuration()->bandCount;
        lastBands = bands;
        lastChannels = channels;
    }

    // Returned by CheckConfig; any nonzero value makes the next Configure fail.
    int refuse = 0;
    // Here and below, -1 means that nothing has been received yet.
    double lastGain = -1, lastDistance = -1;
    int notifications = 0, seenBands = -1, lastBands = -1, lastChannels = -1;

protected:
    int CheckConfig(const ProcessorConfig& config) override { return refuse; }
    // Expects the controls to exist already. A control whose capability is off is null, hence the
    // checks before each registration.
    int Init(const ProcessorConfig& config) override {
        if (!observe_) return 0;
        if (inputControl()) inputControl()->SetObserver(this);
        if (inputSpatialControl()) inputSpatialControl()->SetObserver(this);
        if (synthesisMetadataControl()) synthesisMetadataControl()->SetObserver(this);
        return 0;
    }
    int DoProcess() override { return 0; }

private:
    ProcessorCapabilities caps_;
    bool observe_;
};

// The values follow the member order of the struct, one for each of the seven Has methods above.
const ProcessorCapabilities kAll = {true, true, true, true, true, true, true};

// Configuring succeeds without any capability, but each getter then gives null, so callers have to
// check before they use a control.
TEST(BaseProcessor, NoCapabilitiesNoControls) {
    ProbeProcessor p({});
    ASSERT_EQ(p.Configure(bypass_config(2, 2)), 0);
    EXPECT_TRUE(p.configured());
    EXPECT_EQ(p.GetInputControl(), nullptr);
    EXPECT_EQ(p.GetInputSpatialControl(), nullptr);
    EXPECT_EQ(p.GetOutputControl(), nullptr);
    EXPECT_EQ(p.GetListenerControl(), nullptr);
    EXPECT_EQ(p.GetAnalysisMetadataControl(), nullptr);
    EXPECT_EQ(p.GetSynthesisMetadataControl(), nullptr);
    EXPECT_EQ(p.GetAgcControl(), nullptr);
}

// CheckConfig must have its say before anything is replaced. After the refusal the processor still
// has 3 inputs and the same control object, so pointers handed out earlier stay valid.
TEST(BaseProcessor, RefusedConfigurationChangesNothing) {
    auto* p = new ProbeProcessor(kAll);
    ASSERT_EQ(p->Configure(bypass_config(3, 2)), 0);
    IChannelControl* before = p->GetInputControl();
    p->refuse = 7;
    // The code from CheckConfig comes back unchanged, not mapped to a general error value.
    EXPECT_EQ(p->Configure(bypass_config(5, 4)), 7);
    EXPECT_TRUE(p->configured());
    EXPECT_EQ(p->GetInputControl(), before);
    EXPECT_EQ(p->GetConfig()->inputChannels, 3);
    delete p;  // through the aligned class allocation
}

TEST(BaseProcessor, ObjectsAre32ByteAligned) {
    for (int i = 0; i < 8; ++i) {
        // The nothrow form of new has to give the same alignment as the plain form, and the object
        // is then deleted through its interface pointer.
        IProcessor* p = new (std::nothrow) BypassProcessor;
        ASSERT_NE(p, nullptr);
        // The allocation is the most-derived object; a virtual base may sit at any offset in it.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dynamic_cast<void*>(p)) % 32, 0u);
        delete p;
    }
}

// Per-channel values belong to the observer, not to the control. Without one the control has
// nobody to ask: it returns 1 and leaves the output argument alone, so gain keeps its -1.
TEST(Controls, InputControlNeedsAnObserver) {
    ProbeProcessor silent(kAll, /*observe=*/false);
    ASSERT_EQ(silent.Configure(bypass_config(2, 2)), 0);
    double gain = -1;
    EXPECT_EQ(silent.GetInputControl()->GetChannelGain(0, &gain), 1);
    EXPECT_EQ(gain, -1);
    EXPECT_EQ(silent.GetInputControl()->SetChannelGain(0, 0.5), 1);
    EXPECT_EQ(silent.GetInputSpatialControl()->SetPosition(0, 1, 2, 3), 1);
    // Master values are plain stored values.
    EXPECT_EQ(silent.GetInputControl()->SetMasterGain(0.3), 0);
    EXPECT_EQ(silent.GetInputControl()->GetMasterGain(&gain), 0);
    EXPECT_EQ(gain, 0.3);

    ProbeProcessor observed(kAll);
    ASSERT_EQ(observed.Configure(bypass_config(4, 2)), 0);
    EXPECT_EQ(observed.GetInputControl()->GetChannelGain(2, &gain), 0);
    EXPECT_EQ(gain, 0.5);
    EXPECT_EQ(observed.GetInputControl()->SetChannelGain(1, 0.7), 0);
    EXPECT_EQ(observed.lastGain, 0.7);
    // Indices outside the control's channels are refused, never forwarded.
    for (int bad : {-1, 4, 1 << 30}) {
        // The input and spatial controls have channels 0 to 3 here, the output control only 0 and
        // 1, so the three indices lie outside all of them.
        EXPECT_EQ(observed.GetInputControl()->SetChannelGain(bad, 9.0), 1) << bad;
        EXPECT_EQ(observed.GetOutputControl()->SetChannelMute(bad, true), 1) << bad;
        EXPECT_EQ(observed.GetInputSpatialControl()->SetChannelMode(bad, 0), 1) << bad;
    }
    // Still the value from the valid call, so none of the attempts with 9.0 reached the observer.
    EXPECT_EQ(observed.lastGain, 0.7);
}

// The mode belongs to a single channel: channel 0 stays in the default mode while channel 1 is
// switched twice. It decides what the control does with a position before the observer sees it.
TEST(Controls, SpatialControlModes) {
    ProbeProcessor p(kAll);
    ASSERT_EQ(p.Configure(bypass_config(2, 2)), 0);
    IInputSpatialControl* s = p.GetInputSpatialControl();
    double az, el, dist;
    // Mode 1 (the default): distance stored and reported as 0.
    EXPECT_EQ(s->SetPosition(0, 30, 0, 2.0), 0);
    // The observer is told 0 rather than 2.0, because the control drops the distance before it
    // forwards the call.
    EXPECT_EQ(p.lastDistance, 0.0);
    EXPECT_EQ(s->GetPosition(0, &az, &el, &dist), 0);
    EXPECT_EQ(dist, 0.0);
    // Azimuth still comes from the observer; only its distance of 3 was replaced.
    EXPECT_EQ(az, 10.0);
    // Mode 0 keeps the distance.
    s->SetChannelMode(1, kChannelModeObject);
    EXPECT_EQ(s->SetPosition(1, 30, 0, 2.0), 0);
    EXPECT_EQ(p.lastDistance, 2.0);
    // Mode 2 refuses changes and reports zeros.
    s->SetChannelMode(1, kChannelModeFixed);
    // Clears the 2.0 left by the previous step, so that an unchanged -1 proves no call came
    // through.
    p.lastDistance = -1;
    EXPECT_EQ(s->SetPosition(1, 30, 0, 5.0), 1);
    EXPECT_EQ(p.lastDistance, -1);
    EXPECT_EQ(s->GetPosition(1, &az, &el, &dist), 0);
    // The call succeeds without using the observer's answer, which would add up to 10 + 20 + 3 =
    // 33.
    EXPECT_EQ(az + el + dist, 0.0);
    int mode = -1;
    EXPECT_EQ(s->GetChannelMode(1, &mode), 0);
    EXPECT_EQ(mode, kChannelModeFixed);
}

TEST(Controls, SynthesisMetadataNotifiesOnceAfterTheCopy) {
    ProbeProcessor p(kAll);
    ASSERT_EQ(p.Configure(bypass_config(8, 2)), 0);
    SpacMetadataConfig config(32, 1, 8);
    p.GetSynthesisMetadataControl()->SetConfiguration(config);
    EXPECT_EQ(p.notifications, 1);
    EXPECT_EQ(p.seenBands, 32);
    EXPECT_EQ(p.lastChannels, 8);
    SpacBlockMetadata block(32, 2);
    // Index 1 and index 31 are the last ones in a block made with 32 and 2, so a copy that stops
    // early would be noticed.
    block.azimuth[1][31] = 1.5f;
    p.GetSynthesisMetadataControl()->SetBlockMetadata(block);
    block.azimuth[1][31] = 0.0f;  // the control holds its own copy
    // Storing block metadata does not notify; the count is still the one from SetConfiguration.
    EXPECT_EQ(p.notifications, 1);
    // The stored block is read through the concrete control class rather than the interface.
    auto* synthesis = dynamic_cast<SynthesisMetadataControl*>(p.GetSynthesisMetadataControl());
    EXPECT_EQ(synthesis->blockMetadata()->azimuth[1][31], 1.5f);

    IAnalysisMetadataControl* analysis = p.GetAnalysisMetadataControl();
    // Configuring the processor is not enough: the analysis control reports no configuration until
    // its own Configure has run.
    EXPECT_EQ(analysis->GetConfiguration(), nullptr);
    dynamic_cast<AnalysisMetadataControl*>(analysis)->Configure(32, 1, 8);
    EXPECT_EQ(analysis->GetBlockMetadata()->ratio.size(), 1u);
}

TEST(Registry, HoldsOnlyTheProcessorsThatExist) {
    // The registry is shared static state, so the test empties it first and does not depend on
    // what ran before. An empty registry answers Create with null.
    ProcessorRegistry::Clear();
    EXPECT_EQ(ProcessorRegistry::Create(kBypassProcessor), nullptr);
    // Initialising twice must succeed both times and leave 14 factories, not 28.
    ASSERT_TRUE(ProcessorRegistry::Initialize());
    ASSERT_TRUE(ProcessorRegistry::Initialize());
    // one factory per processor class of this build
    EXPECT_EQ(ProcessorRegistry::Size(), 14);
    IProcessor* p = ProcessorRegistry::Create(kBypassProcessor);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<BypassProcessor*>(p), nullptr);
    // The caller owns what Create returns and deletes it through the interface pointer.
    delete p;
    p = ProcessorRegistry::Create(kBinauralProcessorLC);
    EXPECT_NE(dynamic_cast<BinauralProcessorLC*>(p), nullptr);
    delete p;
    for (int kind : {-1, 14}) EXPECT_EQ(ProcessorRegistry::Create(kind), nullptr) << kind;
}

// --- Bypass processor -----------------------------------------------------------------------

struct BypassCase {
    // Printed with a failed check to identify the case.
    const char* what;
    int inputs, outputs;
    double masterGain;
    bool masterMute;
};
// The cases vary one thing at a time: gain, mute, more outputs than inputs, and fewer. The muted
// case uses gain 2 to show that mute overrides the gain.
const BypassCase kBypassCases[] = {
    {"six to six at half gain", 6, 6, 0.5, false},
    {"muted at gain 2", 6, 6, 2.0, true},
    {"two inputs to four outputs pad with zeros", 2, 4, 1.0, false},
    {"four inputs to two outputs drop the rest", 4, 2, 1.0, false},
};

TEST(BypassProcessor, InterleavesInputsTimesMasterGain) {
    for (const auto& c : kBypassCases) {
        BypassProcessor p;
        ASSERT_EQ(p.Configure(bypass_config(c.inputs, c.outputs)), 0) << c.what;
        std::vector<std::vector<float>> in(c.inputs, std::vector<float>(512));
        std::vector<float*> planes;
        for (int ch = 0; ch < c.inputs; ++ch) {
            // Channel and frame can be read off the value: channel 2, frame 5 holds 2005. These
            // whole numbers and their halves are exact in float, which is why the results can be
            // compared for equality.
            for (int i = 0; i < 512; ++i) in[ch][i] = static_cast<float>(ch * 1000 + i);
            planes.push_back(in[ch].data());
        }
        // The -7 marks samples that were not written; padding channels have to be set to 0
        // explicitly to pass.
        std::vector<float> out(512 * c.outputs, -7.0f);
        float* outPtr = out.data();
        // Controls are fetched after Configure, which creates them, and set before Process, which
        // applies them.
        p.GetOutputControl()->SetMasterGain(c.masterGain);
        p.GetOutputControl()->SetMasterMute(c.masterMute);
        p.GetOutputControl()->SetChannelGain(0, 0.0);  // per-channel gains do not apply
        p.SetInput(planes.data());
        p.SetOutput(&outPtr);
        ASSERT_EQ(p.Process(), 0) << c.what;
        const float gain = c.masterMute ? 0.0f : static_cast<float>(c.masterGain);
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < c.outputs; ++ch) {
                // Frame i starts at i * outputs. With two inputs and four outputs, channels 2 and
                // 3 of each frame are 0; with four inputs and two outputs, inputs 2 and 3 do not
                // appear.
                const float expected = ch < c.inputs ? gain * in[ch][i] : 0.0f;
                ASSERT_EQ(out[i * c.outputs + ch], expected) << c.what << " frame " << i;
            }
        double g = 0;
        // Channel 0 exists in each case, so the 1 is not an index refusal: the bypass renderer
        // does not serve per-channel input gains.
        EXPECT_EQ(p.GetInputControl()->SetChannelGain(0, 0.5), 1) << c.what;
        EXPECT_EQ(p.GetInputControl()->GetChannelGain(0, &g), 1) << c.what;
    }
}

// Each entry spoils one field of a valid configuration, so each requirement is tested on its own.
TEST(BypassProcessor, RefusesWhatItCannotRender) {
    struct Refusal {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(ProcessorConfig&);
    };
    const Refusal refusals[] = {
        {"block 1024", [](ProcessorConfig& c) { c.blockSize = 1024; }},
        {"44.1 kHz", [](ProcessorConfig& c) { c.sampleRate = 44100; }},
        {"device name", [](ProcessorConfig& c) { c.deviceName = "tz0"; }},
        {"no inputs", [](ProcessorConfig& c) { c.inputChannels = 0; }},
        {"no outputs", [](ProcessorConfig& c) { c.outputChannels = 0; }},
        {"format", [](ProcessorConfig& c) { c.formatOk = 0; }},
        {"reserved", [](ProcessorConfig& c) { c.reservedSet = 1; }},
    };
    for (const auto& r : refusals) {
        BypassProcessor p;
        ProcessorConfig c = bypass_config(2, 2);
        r.change(c);
        EXPECT_EQ(p.Configure(c), 1) << r.what;
        // A refused first configuration leaves the processor unconfigured, whereas a refused later
        // one keeps the earlier state.
        EXPECT_FALSE(p.configured()) << r.what;
    }
    // Without input or output attached nothing is rendered.
    BypassProcessor p;
    ASSERT_EQ(p.Configure(bypass_config(2, 2)), 0);
    std::vector<float> out(1024);
    float* outPtr = out.data();
    p.SetOutput(&outPtr);
    // Only the output is attached at this point, so the missing input alone must stop the
    // rendering.
    EXPECT_EQ(p.Process(), 1);
}

// --- Renderer requirements ------------------------------------------------------------------

struct KindCase {
    // The remaining fields overwrite those of the valid base configuration; expected is the
    // check's result, 0 to accept and 1 to refuse.
    int kind;
    int inputs, outputs, block;
    const char* device;
    int expected;
};
// Acceptance depends on the combination, not on single fields. kSpacProcessor takes 8 inputs with
// "tz1" but not with "marlo", and kSpacProcessorLC refuses "tz1" with 4 inputs yet takes "tz0"
// with 8.
const KindCase kKindCases[] = {
    {kBinauralProcessor, 6, 2, 512, "", 0},
    {kBinauralProcessor, 6, 2, 1024, "",
     1},  // the headphone policy lets 1024 through; this refuses
    {kBinauralProcessorLC, 1, 2, 512, "binauralprocessorlc", 0},
    {kSpacProcessor, 8, 2, 512, "tz1", 0},
    {kSpacProcessor, 8, 2, 512, "marlo", 1},
    {kSpacProcessorLC, 3, 2, 1024, "marlo10", 0},
    {kSpacProcessorLC, 5, 2, 512, "marlo", 1},
    {kSpacProcessorLC, 4, 2, 512, "tz1", 1},
    {kSpacProcessorLC, 8, 2, 1024, "tz0", 0},
    {kLsSpacProcessor, 8, 5, 512, "tz0", 0},
    {kLsSpacProcessor, 8, 6, 512, "tz0", 0},  // the set-up made for 6 outputs holds 6
    {kLsSpacShProcessor, 8, 4, 512, "tz0", 0},
    {kLsShProcessor, 6, 4, 256, "", 0},
    {kLsShProcessor, 6, 2, 512, "", 1},
    {kSpacAnalysisProcessor, 8, 8, 512, "tz1AnalysisMicEq", 0},
    {kSpacSynthesisProcessor, 8, 2, 512, "", 0},
    {kMobileAnalysisProcessor, 4, 2, 1024, "tovin4mic", 0},
    {kMobileAnalysisProcessor, 3, 2, 1024, "marlo", 1},
    {kSpacSynthesisProcessorLC, 4, 2, 1024, "", 0},
    {kShBinauralProcessor, 4, 2, 512, "", 0},
    {kShBinauralProcessor, 3, 2, 512, "", 1},
    {14, 2, 2, 512, "", 1},
};

TEST(ProcessorKinds, ConfigurationChecksOfTheRenderers) {
    for (const auto& c : kKindCases) {
        // The output set-up is made for the same number of outputs as the row, which is why six
        // loudspeaker outputs pass in the table but fail below, where the set-up is emptied.
        ProcessorConfig config = bypass_config(c.inputs, c.outputs);
        config.blockSize = c.block;
        config.deviceName = c.device;
        EXPECT_EQ(processor_check_config(c.kind, config), c.expected)
            << "kind " << c.kind << " " << c.inputs << "->" << c.outputs << " " << c.device;
    }
    // A microphone-array loudspeaker renderer without a set-up takes only default layouts.
    ProcessorConfig bare = bypass_config(8, 6);
    LoudspeakerSetup::Create(bare.outputSetup, 0);
    EXPECT_EQ(processor_check_config(kLsSpacProcessor, bare), 1);
    // Seven outputs form a default layout and six do not, so only the count changes between the
    // refusal and the acceptance.
    bare.outputChannels = 7;
    EXPECT_EQ(processor_check_config(kLsSpacProcessor, bare), 0);
    EXPECT_TRUE(processor_capabilities(kBinauralProcessor).agc);
    EXPECT_FALSE(processor_capabilities(kShBinauralProcessor).input);
}

// --- Channel gain store ---------------------------------------------------------------------

TEST(ChannelGains, EffectiveGainFollowsGainAndMute) {
    // Gain and mute are stored separately and combined into the effective gain, which is the gain
    // itself or 0 when muted. A new store has gain 1 and no mute on its channels.
    ChannelGains* g = nullptr;
    ASSERT_EQ(channel_gains_create(&g, 3), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(channel_gains_get_gain(g, i), 1.0);
        EXPECT_EQ(channel_gains_get_mute(g, i), 0);
        EXPECT_EQ(channel_gains_effective(g)[i], 1.0f);
    }
    channel_gains_set_mute(g, 1, 1);
    // A gain set while the channel is muted is kept: the effective value stays 0 now and becomes
    // 0.5 as soon as the mute is lifted.
    channel_gains_set_gain(g, 1, 0.5);
    EXPECT_EQ(channel_gains_effective(g)[1], 0.0f);
    channel_gains_set_mute(g, 1, 0);
    EXPECT_EQ(channel_gains_effective(g)[1], 0.5f);
    channel_gains_set_mute(g, 2, 65536);  // stored as 16 bits: 0, not muted
    EXPECT_EQ(channel_gains_get_mute(g, 2), 0);
    EXPECT_EQ(channel_gains_effective(g)[2], 1.0f);
    // Three channels have indices 0 to 2. Writes outside them are ignored, and reads give 0.0,
    // which differs from the default gain of 1.0.
    for (int bad : {3, -1}) {
        channel_gains_set_gain(g, bad, 9.0);
        channel_gains_set_mute(g, bad, 1);
        EXPECT_EQ(channel_gains_get_gain(g, bad), 0.0) << bad;
    }
    // A null store is tolerated by the readers: the gain reads as 0.0 and the effective array as
    // null.
    EXPECT_EQ(channel_gains_get_gain(nullptr, 0), 0.0);
    EXPECT_EQ(channel_gains_effective(nullptr), nullptr);
    channel_gains_free(g);
    EXPECT_EQ(channel_gains_create(&g, -1), 1);
}

}  // namespace
}  // namespace vrprocessor
