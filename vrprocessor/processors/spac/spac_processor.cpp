/*
 * Renders microphone array blocks to two ears by running analysis, head rotation, gain control and
 * synthesis in a fixed order. Init creates the engine and the gain control together, and DoProcess
 * refuses to run unless both exist. The direction record is the shared state: the analysis fills
 * it, the rotation follows, the gain control reads its channel energies and rotated azimuths, and
 * the traces point into it. The gain control returns its result as band gains in the synthesis
 * state, so it has to run before Render.
 */
#include "vrprocessor/processors/spac/spac_processor.h"

#include <vector>

#include "vrprocessor/dsp/agc.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/framework/trace_manager.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kFrame = 1024;
constexpr int kHop = SpacBinauralEngine::kBlock;
constexpr int kEars = 2;

}  // namespace

SpacProcessor::~SpacProcessor() {
    Deinit();
    FreeGainControl();
}

void SpacProcessor::FreeGainControl() {
    agc_free(agc_);
    // With the pointer null, DoProcess returns -1 until another Init succeeds.
    agc_ = nullptr;
    agcMode_ = kAgcModeOff;
}

int SpacProcessor::Init(const ProcessorConfig& config) {
    // Init can run again on the same object, so the old gain control goes before agc_create
    // overwrites its pointer.
    FreeGainControl();
    gain_ = kOutputGain;
    if (engine_.Build(config.inputChannels, classify_tuning_name(config.deviceName)) != 0) return 1;
    // The band edges belong to the engine's model, so the engine has to be built before the gain
    // control. If the gain control then fails, the engine is freed again.
    const int32_t* edges = engine_.model()->bandEdge.data();
    if (agc_create(&agc_, kFrame, kHop, config.sampleRate, config.inputChannels, kEars,
                   SpacBinauralEngine::kBands, edges, kAgcSelectorMicrophoneArray) != 0) {
        engine_.Free();
        return 1;
    }
    agcMode_ = kAgcModeOff;
    return 0;
}

void SpacProcessor::Deinit() {
    // Both are released ahead of the configured test, so they go even when the processor never
    // became configured.
    engine_.Free();
    FreeGainControl();
    if (!configured()) return;
    ReleaseControls();
    clearConfigured();
}

void SpacProcessor::SetInput(float** planes) {
    engine_.SetInput(planes);
}

const SourceDirections* SpacProcessor::BandDirections() const {
    return engine_.directions();
}

void SpacProcessor::UpdateGainControlMode() {
    int controlMode = 0;
    agcControl()->GetMode(&controlMode);
    const int mode = agc_internal_mode(controlMode);
    // A mode change resets the gain control, so an unchanged mode must stop here. Going from off
    // (3) to control mode 2, which maps to 1, resets once; later blocks return.
    if (mode == agcMode_) return;
    agcMode_ = mode;
    agc_set_mode(agc_, engine_.model()->bandEdge.data(), kAgcSelectorMicrophoneArray, mode);
}

int SpacProcessor::DoProcess() {
    if (!engine_.built() || !agc_) return -1;
    float** out = output();
    if (!engine_.inputAttached() || !out || !out[0]) return 1;

    double masterGain = 1.0, yaw = 0.0, pitch = 0.0, roll = 0.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);
    UpdateGainControlMode();

    SourceDirections* directions = engine_.directions();
    SpacBlockBuffers* b = engine_.buffers();
    // Fills the microphone spectra that the direction analysis reads next. Rotation comes last of
    // the three because it needs this block's band directions.
    engine_.Analyse(mute);
    spac_analysis_process(engine_.analysis(), directions, engine_.model(), b->micSpectra);
    engine_.Rotate(yaw, pitch, roll);

    // The gain control turns the master gain, the output gain and the loudness it tracks into
    // the synthesis' band gains; the synthesis then carries every gain.
    const float* levels[kMaxAnalysisMics];
    for (int m = 0; m < engine_.inputCount(); ++m) levels[m] = directions->channelEnergy[m].data();
    SpacSynthesisState* synthesis = engine_.synthesis();
    agc_analyze_signal(agc_, levels, synthesis->bandEq.data(), directions->rotatedAzimuth.data(),
                       synthesis->bandGain.data(), static_cast<float>(masterGain), gain_);
    if (engine_.Render() != 0) return -1;
    if (agcMode_ != kAgcModeOff) agc_apply(agc_, b->left, b->right, kHop);
    // The gain is 1 because the band gains already hold the master and output gains. Passing 0.7
    // again would give 0.49 at a master gain of 1.
    engine_.WriteInterleaved(1.0f, out[0]);
    return 0;
}

// --- Debug traces ---------------------------------------------------------------------------

void SpacProcessor::RegisterTraces(TraceManager& traces) {
    if (!configured() || !agc_) return;
    register_agc_traces(agc_, traces);
    traces.AddTrace(".meta", 'M', &SpacProcessor::DeclareMetaTraces, {this}, 0);
}

void SpacProcessor::DeclareMetaTraces(TraceRecord& r) {
    // A static callback has no object of its own, so the processor comes back through the context
    // that RegisterTraces passed.
    auto* p = static_cast<SpacProcessor*>(r.context());
    SourceDirections* d = p->engine_.directions();
    const int n = SpacBinauralEngine::kBands;
    // Each block yields n values, so the trace's rate is the block rate times n.
    r.AddFloatTrace('m', ".azi.wav", d->azimuth.data(), n, kTraceBlocksPerSecond * n, kTraceWrite);
    r.AddFloatTrace('m', ".ele.wav", d->elevation.data(), n, kTraceBlocksPerSecond * n,
                    kTraceWrite);
    r.AddFloatTrace('m', ".rotatedAzi.wav", d->rotatedAzimuth.data(), n, kTraceBlocksPerSecond * n,
                    kTraceWrite);
    r.AddFloatTrace('m', ".rotatedEle.wav", d->rotatedElevation.data(), n,
                    kTraceBlocksPerSecond * n, kTraceWrite);
}

}  // namespace vrprocessor
