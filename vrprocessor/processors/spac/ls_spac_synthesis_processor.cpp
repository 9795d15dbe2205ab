/*
 * Renders transport audio with directions supplied from outside instead of estimated from the
 * sound. Both the configuration and the block metadata are pulled from the synthesis metadata
 * control inside DoProcess, so the owner must store them there before processing a block. The
 * engine then analyses, estimates delays and renders with them.
 */
#include "vrprocessor/processors/spac/ls_spac_synthesis_processor.h"

#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/processors/spac/spac_metadata_input.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
LsSpacSynthesisProcessor::~LsSpacSynthesisProcessor() {
    Deinit();
}

int LsSpacSynthesisProcessor::Init(const ProcessorConfig& config) {
    gain_ = kOutputGain;
    // A rebuilt engine has a new model, so a configuration applied to the previous one no longer
    // counts.
    configApplied_ = false;
    // Each Init resets gain and mute, so values set before it do not survive.
    outputControl()->SetMasterGain(1.0);
    outputControl()->SetMasterMute(false);
    std::vector<float> azimuthDeg, elevationDeg;
    spac_output_layout(config, &azimuthDeg, &elevationDeg);
    if (engine_.Build(config.inputChannels, azimuthDeg.data(), elevationDeg.data(),
                      static_cast<int>(azimuthDeg.size()),
                      classify_tuning_name(config.deviceName)) != 0)
        return 1;
    spac_clear_band_directions(engine_.directions());
    return 0;
}

void LsSpacSynthesisProcessor::Deinit() {
    engine_.Free();
    configApplied_ = false;
    if (!configured()) return;
    ReleaseControls();
    clearConfigured();
}

void LsSpacSynthesisProcessor::SetInput(float** planes) {
    engine_.SetInput(planes);
}

int LsSpacSynthesisProcessor::DoProcess() {
    if (!engine_.built()) return -1;
    const SpacMetadataConfig* c = synthesisMetadataControl()->configuration();
    // Checked every block; when the shape does not fit, the engine keeps what was applied before.
    if (spac_config_fits(c, engine_.inputCount())) {
        spac_apply_config(*c, engine_.model(), engine_.synthesis());
        configApplied_ = true;
    }
    // Tested before the buffers, so a missing configuration yields -1 even when no input or output
    // is attached.
    if (!configApplied_) return -1;
    float** out = output();
    if (!engine_.inputAttached() || !out || !out[0]) return 1;

    double masterGain = 1.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    SourceDirections* directions = engine_.directions();
    // Must precede the delay estimate, which receives these directions together with the spectra.
    spac_copy_block_metadata(synthesisMetadataControl()->blockMetadata(), directions);
    engine_.Analyse(mute);
    spac_estimate_delays(engine_.analysis(), directions, engine_.model(),
                         engine_.buffers()->micSpectra);
    if (engine_.Render() != 0) return -1;

    engine_.WriteInterleaved(gain_ * static_cast<float>(masterGain), out[0]);
    return 0;
}

}  // namespace vrprocessor
