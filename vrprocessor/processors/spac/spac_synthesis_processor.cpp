/*
 * Fits the spatial-capture engine into the processor life cycle: Init builds it and registers for
 * configuration changes, ConfigurationChanged swaps tables inside the running engine, and
 * DoProcess takes one block through it. The order within a block matters. The delay search needs
 * this block's directions and the spectra left by Analyse, and it runs before Rotate so that it
 * works on directions still relative to the capture, not to the listener's head.
 */
#include "vrprocessor/processors/spac/spac_synthesis_processor.h"

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/processors/spac/spac_metadata_input.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
SpacSynthesisProcessor::~SpacSynthesisProcessor() {
    Deinit();
}

int SpacSynthesisProcessor::Init(const ProcessorConfig& config) {
    gain_ = kOutputGain;
    outputControl()->SetMasterGain(1.0);
    // The decoder's renderer knows no device: the cube geometry and gains until a
    // configuration says otherwise.
    if (engine_.Build(config.inputChannels, kTuningTz1) != 0) return 1;
    spac_clear_band_directions(engine_.directions());
    synthesisMetadataControl()->SetObserver(this);
    return 0;
}

// Also runs from the destructor, so a repeated call has to be harmless: the engine is freed
// whatever the state, while the configured flag lets the observer and controls be released just
// once.
void SpacSynthesisProcessor::Deinit() {
    engine_.Free();
    if (!configured()) return;
    if (SynthesisMetadataControl* c = synthesisMetadataControl()) c->RemoveObserver(this);
    ReleaseControls();
    clearConfigured();
}

void SpacSynthesisProcessor::SetInput(float** planes) {
    engine_.SetInput(planes);
}

void SpacSynthesisProcessor::ConfigurationChanged(int bandCount, int transportChannels) {
    const SynthesisMetadataControl* control = synthesisMetadataControl();
    if (!engine_.built() || !control || bandCount != kSpacMetadataBands ||
        transportChannels != engine_.inputCount())
        return;
    const SpacMetadataConfig* c = control->configuration();
    if (!spac_config_fits(c, engine_.inputCount())) return;
    spac_apply_config(*c, engine_.model(), engine_.synthesis());
    // Follows spac_apply_config because the assignment depends on the microphone positions which
    // that call replaces.
    engine_.ReassignMicrophones();
}

int SpacSynthesisProcessor::DoProcess() {
    if (!engine_.built() || !engine_.model()->micPanner) return -1;
    float** out = output();
    // Testing out[0] is enough, since the interleaved stereo block goes entirely into that plane.
    if (!engine_.inputAttached() || !out || !out[0]) return 1;

    double masterGain = 1.0, yaw = 0.0, pitch = 0.0, roll = 0.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);

    SourceDirections* directions = engine_.directions();
    spac_copy_block_metadata(synthesisMetadataControl()->blockMetadata(), directions);
    engine_.Analyse(mute);
    SpacBlockBuffers* b = engine_.buffers();
    spac_estimate_delays(engine_.analysis(), directions, engine_.model(), b->micSpectra);
    engine_.Rotate(yaw, pitch, roll);
    if (engine_.Render() != 0) return -1;

    // A master gain of 0.5 scales the engine's samples by 0.7 x 0.5 = 0.35. Mute has no factor
    // here because it already acted in Analyse.
    engine_.WriteInterleaved(gain_ * static_cast<float>(masterGain), out[0]);
    return 0;
}

}  // namespace vrprocessor
