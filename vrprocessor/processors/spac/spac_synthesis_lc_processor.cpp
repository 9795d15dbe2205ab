/*
 * Renders transport channels and their direction metadata to stereo with an engine that exists
 * only after a fitting configuration has arrived. Init records the counts and registers as
 * observer; ConfigurationChanged then releases and rebuilds the engine, band directions, limiter
 * and output planes as one set. Until that succeeds DoProcess returns -1. Each block takes the
 * current metadata, renders into the two planes, applies the gain directly or through the limiter,
 * and interleaves the result.
 */
#include "vrprocessor/processors/spac/spac_synthesis_lc_processor.h"

#include <algorithm>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/agc_limiter.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/processors/spac/spac_metadata_input.h"
#include "vrprocessor/spac/spac_lc_config.h"
#include "vrprocessor/spac/spac_lc_engine.h"

namespace vrprocessor {
namespace {

constexpr float kRate = 48000.0f;
constexpr int kMaxTransport = 8;

}  // namespace

SpacSynthesisProcessorLC::~SpacSynthesisProcessorLC() {
    // Deinit returns early when the processor is not configured, so the engine is released
    // separately here.
    Deinit();
    ReleaseEngine();
}

int SpacSynthesisProcessorLC::Init(const ProcessorConfig& config) {
    ReleaseEngine();
    gain_ = kOutputGain;
    // inputs_ has room for eight planes. A request for 10 channels becomes 8, and a configuration
    // must then name 8 as well.
    inputCount_ = std::min(config.inputChannels, kMaxTransport);
    blockSize_ = config.blockSize;
    std::fill(std::begin(inputs_), std::end(inputs_), nullptr);
    inputAttached_ = false;
    // No engine is built in Init; that waits for a call to ConfigurationChanged.
    synthesisMetadataControl()->SetObserver(this);
    return 0;
}

void SpacSynthesisProcessorLC::ReleaseEngine() {
    spac_lc_engine_free(engine_);
    engine_ = nullptr;
    source_directions_free(bandDirections_);
    bandDirections_ = nullptr;
    agc_free_simple(limiter_);
    limiter_ = nullptr;
    for (float*& p : planes_) {
        aligned_free(p);
        p = nullptr;
    }
}

void SpacSynthesisProcessorLC::ConfigurationChanged(int bandCount, int transportChannels) {
    if (!configured()) return;
    const SpacMetadataConfig* c = synthesisMetadataControl()->configuration();
    // A configuration for another transport layout than the stream's would make the engine read
    // planes that do not exist; it is not for this renderer.
    if (!c || transportChannels != inputCount_ ||
        (bandCount == kSpacLcBands && !spac_config_fits(c, inputCount_)))
        return;
    // The channel count matches here. With a band count other than kSpacLcBands nothing is
    // rebuilt, so DoProcess returns -1 until a fitting configuration arrives.
    ReleaseEngine();
    if (bandCount != kSpacLcBands) return;
    BuildEngine();
}

void SpacSynthesisProcessorLC::BuildEngine() {
    const SpacMetadataConfig& c = *synthesisMetadataControl()->configuration();
    SpacLcEngineSetup setup{};
    setup.transportChannels = inputCount_;
    setup.blockSize = blockSize_;
    setup.sampleRate = kRate;
    // The setup borrows the control's vectors by pointer; their lengths were checked in
    // ConfigurationChanged.
    setup.bandFrequency = c.bandFrequency.data();
    setup.diffuseGain = c.diffuseGain.data();
    setup.channelAzimuth = c.channelAzimuth.data();
    setup.channelElevation = c.channelElevation.data();
    setup.twoOnly = false;
    // The chain stops at the first failure, and the plane loop then allocates nothing more.
    // ReleaseEngine clears whatever was already built.
    bool ok = spac_lc_engine_create(&engine_, setup) == 0 &&
              (bandDirections_ = source_directions_create(kSpacLcBands)) != nullptr &&
              agc_create_simple(&limiter_, static_cast<int>(kRate), 2) == 0;
    for (float*& p : planes_) ok = ok && (p = aligned_floats(blockSize_)) != nullptr;
    if (!ok) {
        ReleaseEngine();
        return;
    }
    spac_clear_band_directions(bandDirections_);
}

void SpacSynthesisProcessorLC::Deinit() {
    if (!configured()) return;
    ReleaseEngine();
    ReleaseControls();
    clearConfigured();
}

void SpacSynthesisProcessorLC::SetInput(float** planes) {
    // The flag stays true only if every plane is present: with 4 channels and plane 2 null it ends
    // false. Init clears it, so the input is attached after Init.
    inputAttached_ = planes != nullptr && inputCount_ > 0;
    for (int i = 0; i < inputCount_; ++i) {
        inputs_[i] = planes ? planes[i] : nullptr;
        inputAttached_ = inputAttached_ && inputs_[i];
    }
}

void SpacSynthesisProcessorLC::RegisterTraces(TraceManager& traces) {
    if (limiter_) register_agc_limiter_traces(limiter_, traces);
}

int SpacSynthesisProcessorLC::DoProcess() {
    if (!configured() || !engine_) return -1;
    float** out = output();
    if (!inputAttached_ || !out || !out[0]) return 1;
    double masterGain = 1.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    // Muting only zeroes the gain; the engine still processes the block, so its state keeps
    // following the input.
    const float g = mute ? 0.0f : gain_ * static_cast<float>(masterGain);
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);

    spac_copy_block_metadata(synthesisMetadataControl()->blockMetadata(), bandDirections_);
    spac_lc_engine_process(engine_, inputs_, bandDirections_, yaw, pitch, roll, planes_);

    int agcMode = 0;
    agcControl()->GetMode(&agcMode);
    float scale = g;
    if (agcMode != 0) {
        agc_apply_simple(limiter_, planes_, g, blockSize_);
        // The limiter has already applied g. At a master gain of 0.5, g is 0.35, and scaling by it
        // again would leave 0.1225.
        scale = 1.0f;
    }
    float* o = out[0];
    // Left goes to even and right to odd samples, so frame 3 fills samples 6 and 7.
    for (int f = 0; f < blockSize_; ++f) {
        o[2 * f] = scale * planes_[0][f];
        o[2 * f + 1] = scale * planes_[1][f];
    }
    return 0;
}

}  // namespace vrprocessor
