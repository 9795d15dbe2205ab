/*
 * Turns a loudspeaker layout into a ready engine and then renders one block at a time onto it.
 * Build creates the shared stages, writes the loudspeaker directions into the array model, and
 * only then derives the diffuse pairing and the panners, so its order matters. Render takes the
 * band directions and leaves one plane per loudspeaker in the shared block buffers, which
 * WriteInterleaved scales and interleaves. A Build that fails ends in Free, so no half-built
 * engine stays behind.
 */
#include "vrprocessor/processors/spac/spac_loudspeaker_engine.h"

#include <algorithm>

#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/processor_config.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_diffuse_layout.h"
#include "vrprocessor/spac/spac_gain_smoothing.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

// The analysis needs all eight microphones of the array.
constexpr int kInputs = 8;

}  // namespace

void spac_output_layout(const ProcessorConfig& config, std::vector<float>* azimuthDeg,
                        std::vector<float>* elevationDeg) {
    azimuthDeg->clear();
    elevationDeg->clear();
    const LoudspeakerSetup* setup = config.outputSetup.get();
    if (setup && setup->count() > 0) {
        for (int i = 0; i < setup->count(); ++i) {
            double az = 0.0, el = 0.0;
            setup->GetPosition(i, az, el);
            azimuthDeg->push_back(static_cast<float>(az));
            elevationDeg->push_back(static_cast<float>(el));
        }
        return;
    }
    const int n = config.outputChannels;
    // A count outside 1 to kMaxChannels leaves both vectors empty, and Build refuses a layout of
    // no loudspeakers.
    if (n < 1 || n > kMaxChannels) return;
    std::vector<float> az(n), el(n);
    default_loudspeaker_positions(az.data(), el.data(), n);
    for (int i = 0; i < n; ++i) {
        // The default positions come in radians, while a set-up already gives degrees, so only
        // this path converts.
        azimuthDeg->push_back(rad_to_deg(az[i]));
        elevationDeg->push_back(rad_to_deg(el[i]));
    }
}

int SpacLoudspeakerEngine::Build(int inputs, const float* azimuthDeg, const float* elevationDeg,
                                 int speakers, int tuning) {
    Free();
    if (inputs != kInputs || speakers < 1 || !azimuthDeg || !elevationDeg) return 1;
    // With 8 microphones, 5 loudspeakers give k = 5 and 22 give k = 8.
    const int k = std::min({inputs, speakers, kMaxDiffuse});
    if (!BuildStages(inputs, speakers, k, false, false, tuning)) {
        Free();
        return 1;
    }
    speakerCount_ = speakers;
    for (int i = 0; i < speakers; ++i)
        spac_array_model_set_direction(model_, i, azimuthDeg[i], elevationDeg[i]);
    spac_assign_diffuse_loudspeakers(model_, diffuseRenderer_->current, synthesis_);
    // Both assignments start equal, so the first block sees no change of pairing.
    std::copy_n(diffuseRenderer_->current, k, diffuseRenderer_->previous);
    if (spac_synthesis_create_panner(synthesis_, model_) != 0 ||
        spac_array_model_build_mic_panner(model_) != 0) {
        Free();
        return 1;
    }
    return 0;
}

void SpacLoudspeakerEngine::Free() {
    speakerCount_ = 0;
    FreeStages();
}

float* const* SpacLoudspeakerEngine::loudspeakerPlanes() const {
    return buffers_ ? buffers_->directionPlanes : nullptr;
}

void SpacLoudspeakerEngine::WriteInterleaved(float gain, float* out) const {
    const float* const* planes = buffers_->directionPlanes;
    const int n = speakerCount_;
    // With 6 loudspeakers, frame 2 of loudspeaker 1 lands at 2 * 6 + 1 = 13. The buffers are used
    // without a check, so a successful Build must come first.
    for (int f = 0; f < kBlock; ++f)
        for (int j = 0; j < n; ++j) out[f * n + j] = gain * planes[j][f];
}

int SpacLoudspeakerEngine::Render() {
    if (!model_ || !model_->micPanner) return -1;
    SpacBlockBuffers* b = buffers_;
    // The layout stands in the room: the band directions are the output directions.
    source_directions_copy_unrotated(directions_, kBands);
    spac_smoothing_update(smoothing_, directions_, b->yaw, b->newWeight, b->oldWeight);
    if (SynthesiseSpectra() != 0) return -1;
    SynthesisePlanes(b->directionSpectra, b->directionPlanes, speakerCount_);
    return 0;
}

}  // namespace vrprocessor
