#include "vrprocessor/processors/spac/spac_binaural_engine.h"

#include "vrprocessor/dsp/direct_binaural_filter.h"
#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_diffuse_layout.h"
#include "vrprocessor/spac/spac_gain_smoothing.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kFrame = 1024;
constexpr int kHop = SpacBinauralEngine::kBlock;
constexpr int kBins = kFrame / 2 + 1;
// The analysis splits its estimators at band 13 (bin 28).
constexpr int kLowBands = 13;
constexpr int kLowBins = 28;
constexpr int kAxisPlanes = 4;
// Bands whose panning gains get a normalisation exponent of their own.
constexpr int kNormBands = 15;
// Virtual-loudspeaker responses: 4096-point transform, 2049 bins.
constexpr int kSpeakerFft = 4096;
constexpr int kSpeakerBins = kSpeakerFft / 2 + 1;
constexpr int kMinInputs = 6;
constexpr int kMaxInputs = 8;

// Diffuse channels: two rings of four, or of three for arrays of 6 or 7 microphones.
int diffuse_count(int inputs) {
    return inputs >= 8 ? 8 : 6;
}

}  // namespace

int SpacBinauralEngine::Build(int inputs, int tuning) {
    Free();
    if (inputs < kMinInputs || inputs > kMaxInputs) return 1;
    inputCount_ = inputs;
    diffuseCount_ = diffuse_count(inputs);
    const int k = diffuseCount_;
    bool ok = stft_analysis_create(&stft_, kFrame, kHop, inputs) == 0 &&
              stft_synthesis_create(&stftSynthesis_, kFrame, kHop, kDirections, k) == 0 &&
              spac_buffers_create(&buffers_, inputs, kDirections, kFrame, kHop, k, kBands) == 0 &&
              spac_synthesis_create(&synthesis_, kDirections, k, inputs, kBands, kNormBands, kBins,
                                    true, true, tuning) == 0 &&
              spac_array_model_create(&model_, kBands, inputs, kDirections, kSpacDelayCount, kFrame,
                                      tuning) == 0 &&
              spac_analysis_create(&analysisState_, inputs, kBands, kBins, kLowBands, kLowBins,
                                   tuning, kAxisPlanes) == 0 &&
              spac_smoothing_create(&smoothing_, kBands) == 0 &&
              spac_diffuse_layout_create(&layout_, k / 2, kSpacRingCandidates, tuning) == 0 &&
              (directions_ = source_directions_create(kBands)) != nullptr &&
              virtual_speaker_binaural_create(&diffuseRenderer_, kHop, kSpeakerFft, k, true) == 0 &&
              binaural_direct_create(&hrtf_, kDirections, kFrame, kHop) == 0;
    if (!ok) {
        Free();
        return 1;
    }

    float azimuths[kDirections];
    float elevations[kDirections];
    load_direction_band_tables(hrtf_->left, hrtf_->right, kBins, kDirections, azimuths, elevations);
    load_hrtf_spectra(diffuseRenderer_->responses, kSpeakerBins, k);
    load_direction_grid(synthesis_->gainGrid.data(), kDirections, kSpacGridCells);

    spac_diffuse_layout_init(layout_, azimuths);
    spac_diffuse_layout_update(layout_, buffers_->yaw, diffuseRenderer_->current,
                               diffuseRenderer_->previous, diffuseRenderer_->crossfade);
    if (ReassignMicrophones() != 0) {
        Free();
        return 1;
    }
    return 0;
}

void SpacBinauralEngine::Free() {
    spac_array_model_release_mic_panner(model_);
    stft_analysis_free(stft_);
    stft_synthesis_free(stftSynthesis_);
    spac_buffers_free(buffers_);
    spac_synthesis_free(synthesis_);
    spac_array_model_free(model_);
    spac_analysis_free(analysisState_);
    spac_smoothing_free(smoothing_);
    spac_diffuse_layout_free(layout_);
    source_directions_free(directions_);
    virtual_speaker_binaural_free(diffuseRenderer_);
    binaural_direct_free(hrtf_);
    stft_ = nullptr;
    stftSynthesis_ = nullptr;
    buffers_ = nullptr;
    synthesis_ = nullptr;
    model_ = nullptr;
    analysisState_ = nullptr;
    smoothing_ = nullptr;
    layout_ = nullptr;
    directions_ = nullptr;
    diffuseRenderer_ = nullptr;
    hrtf_ = nullptr;
    inputCount_ = 0;
    diffuseCount_ = 0;
    inputAttached_ = false;
}

int SpacBinauralEngine::ReassignMicrophones() {
    spac_diffuse_layout_assign_mics(layout_, model_, synthesis_);
    spac_array_model_release_mic_panner(model_);
    return spac_array_model_build_mic_panner(model_);
}

void SpacBinauralEngine::SetInput(float** planes) {
    if (!model_) return;
    inputAttached_ = planes != nullptr;
    for (int i = 0; i < inputCount_; ++i) {
        float* plane = planes ? planes[i] : nullptr;
        stft_->input[model_->inputOrder[i]] = plane;
        inputAttached_ = inputAttached_ && plane;
    }
}

void SpacBinauralEngine::Analyse(bool silent) {
    stft_analysis_process(stft_, buffers_->micSpectra, inputCount_, silent, nullptr);
}

void SpacBinauralEngine::Rotate(double yawDeg, double pitchDeg, double rollDeg) {
    rotate_source_directions(directions_, yawDeg, pitchDeg, rollDeg, kBands, &buffers_->yaw);
}

void SpacBinauralEngine::WriteInterleaved(float gain, float* out) const {
    for (int f = 0; f < kBlock; ++f) {
        out[2 * f] = gain * buffers_->left[f];
        out[2 * f + 1] = gain * buffers_->right[f];
    }
}

int SpacBinauralEngine::Render() {
    if (!model_ || !model_->micPanner) return -1;
    SpacBlockBuffers* b = buffers_;
    spac_smoothing_update(smoothing_, directions_, b->yaw, b->newWeight, b->oldWeight);
    spac_diffuse_layout_update(layout_, b->yaw, diffuseRenderer_->current,
                               diffuseRenderer_->previous, diffuseRenderer_->crossfade);
    if (spac_synthesis_process(synthesis_, directions_, model_, b->micSpectra, b->newWeight,
                               b->oldWeight, b->directionSpectra, b->diffuseSpectra,
                               diffuseRenderer_->current) != 0)
        return -1;
    stft_synthesis_process(stftSynthesis_, b->directionSpectra, b->directionPlanes, kDirections,
                           b->diffuseSpectra, b->diffusePlanes, diffuseCount_);
    virtual_speaker_binaural_process(diffuseRenderer_, b->directionPlanes, b->diffusePlanes);
    binaural_direct_process(hrtf_, b->directionPlanes, b->left, b->right);
    return 0;
}

}  // namespace vrprocessor
