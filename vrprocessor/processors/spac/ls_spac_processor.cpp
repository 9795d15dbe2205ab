/*
 * Connects the loudspeaker engine to the processor life cycle. Init resolves the layout and hands
 * it to InitEngine, which a derived class can call with its own directions. Each block then passes
 * through the engine's analysis, the per-band direction estimate, the engine's rendering and
 * finally the virtual WriteOutput.
 */
#include "vrprocessor/processors/spac/ls_spac_processor.h"

#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
LsSpacProcessor::~LsSpacProcessor() {
    Deinit();
}

int LsSpacProcessor::Init(const ProcessorConfig& config) {
    std::vector<float> azimuthDeg, elevationDeg;
    spac_output_layout(config, &azimuthDeg, &elevationDeg);
    return InitEngine(config, azimuthDeg.data(), elevationDeg.data(),
                      static_cast<int>(azimuthDeg.size()));
}

int LsSpacProcessor::InitEngine(const ProcessorConfig& config, const float* azimuthDeg,
                                const float* elevationDeg, int speakers) {
    gain_ = kOutputGain;
    return engine_.Build(config.inputChannels, azimuthDeg, elevationDeg, speakers,
                         classify_tuning_name(config.deviceName));
}

void LsSpacProcessor::Deinit() {
    // Freed before the configured check, so an engine is released even when the processor never
    // became configured.
    engine_.Free();
    if (!configured()) return;
    ReleaseControls();
    clearConfigured();
}

void LsSpacProcessor::SetInput(float** planes) {
    engine_.SetInput(planes);
}

const SourceDirections* LsSpacProcessor::BandDirections() const {
    return engine_.directions();
}

float LsSpacProcessor::OutputGain() {
    double masterGain = 1.0;
    outputControl()->GetMasterGain(&masterGain);
    // A master gain of 0.5 gives 0.35. Mute is not included; DoProcess passes it to the analysis
    // instead.
    return gain_ * static_cast<float>(masterGain);
}

void LsSpacProcessor::WriteOutput(float* out) {
    engine_.WriteInterleaved(OutputGain(), out);
}

int LsSpacProcessor::DoProcess() {
    if (!engine_.built()) return -1;
    float** out = output();
    if (!engine_.inputAttached() || !out || !out[0]) return 1;
    bool mute = false;
    outputControl()->GetMasterMute(&mute);
    // The order is fixed: this call precedes the estimate that reads micSpectra, and Render
    // follows once the directions are filled.
    engine_.Analyse(mute);
    spac_analysis_process(engine_.analysis(), engine_.directions(), engine_.model(),
                          engine_.buffers()->micSpectra);
    if (engine_.Render() != 0) return -1;
    WriteOutput(out[0]);
    return 0;
}

}  // namespace vrprocessor
