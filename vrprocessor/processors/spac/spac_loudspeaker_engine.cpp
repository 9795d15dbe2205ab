#include "vrprocessor/processors/spac/spac_loudspeaker_engine.h"

#include <algorithm>

#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/processor_config.h"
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
constexpr int kHop = SpacLoudspeakerEngine::kBlock;
constexpr int kBins = kFrame / 2 + 1;
constexpr int kLowBands = 13;
constexpr int kLowBins = 28;
constexpr int kAxisPlanes = 4;
constexpr int kNormBands = 15;
constexpr int kSpeakerFft = 4096;
constexpr int kSpeakerBins = kSpeakerFft / 2 + 1;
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
    if (n < 1 || n > kMaxChannels) return;
    std::vector<float> az(n), el(n);
    default_loudspeaker_positions(az.data(), el.data(), n);
    for (int i = 0; i < n; ++i) {
        azimuthDeg->push_back(rad_to_deg(az[i]));
        elevationDeg->push_back(rad_to_deg(el[i]));
    }
}

int SpacLoudspeakerEngine::Build(int inputs, const float* azimuthDeg, const float* elevationDeg,
                                 int speakers, int tuning) {
    Free();
    if (inputs != kInputs || speakers < 1 || !azimuthDeg || !elevationDeg) return 1;
    inputCount_ = inputs;
    speakerCount_ = speakers;
    diffuseCount_ = std::min({inputs, speakers, kMaxDiffuse});
    const int l = speakers;
    const int k = diffuseCount_;
    bool ok =
        stft_analysis_create(&stft_, kFrame, kHop, inputs) == 0 &&
        stft_synthesis_create(&stftSynthesis_, kFrame, kHop, l, k) == 0 &&
        spac_buffers_create(&buffers_, inputs, l, kFrame, kHop, k, kBands) == 0 &&
        spac_synthesis_create(&synthesis_, l, k, inputs, kBands, kNormBands, kBins, true, false,
                              tuning) == 0 &&
        spac_array_model_create(&model_, kBands, inputs, l, kSpacDelayCount, kFrame, tuning) == 0 &&
        spac_analysis_create(&analysisState_, inputs, kBands, kBins, kLowBands, kLowBins, tuning,
                             kAxisPlanes) == 0 &&
        spac_smoothing_create(&smoothing_, kBands) == 0 &&
        (directions_ = source_directions_create(kBands)) != nullptr &&
        virtual_speaker_binaural_create(&diffuseRenderer_, kHop, kSpeakerFft, k, false) == 0;
    if (!ok) {
        Free();
        return 1;
    }
    load_hrtf_spectra(diffuseRenderer_->responses, kSpeakerBins, k);
    for (int i = 0; i < l; ++i)
        spac_array_model_set_direction(model_, i, azimuthDeg[i], elevationDeg[i]);
    spac_assign_diffuse_loudspeakers(model_, diffuseRenderer_->current, synthesis_);
    std::copy_n(diffuseRenderer_->current, k, diffuseRenderer_->previous);
    if (spac_synthesis_create_panner(synthesis_, model_) != 0 ||
        spac_array_model_build_mic_panner(model_) != 0) {
        Free();
        return 1;
    }
    return 0;
}

void SpacLoudspeakerEngine::Free() {
    spac_array_model_release_mic_panner(model_);
    spac_synthesis_free_panner(synthesis_);
    stft_analysis_free(stft_);
    stft_synthesis_free(stftSynthesis_);
    spac_buffers_free(buffers_);
    spac_synthesis_free(synthesis_);
    spac_array_model_free(model_);
    spac_analysis_free(analysisState_);
    spac_smoothing_free(smoothing_);
    source_directions_free(directions_);
    virtual_speaker_binaural_free(diffuseRenderer_);
    stft_ = nullptr;
    stftSynthesis_ = nullptr;
    buffers_ = nullptr;
    synthesis_ = nullptr;
    model_ = nullptr;
    analysisState_ = nullptr;
    smoothing_ = nullptr;
    directions_ = nullptr;
    diffuseRenderer_ = nullptr;
    inputCount_ = 0;
    speakerCount_ = 0;
    diffuseCount_ = 0;
    inputAttached_ = false;
}

void SpacLoudspeakerEngine::SetInput(float** planes) {
    if (!model_) return;
    inputAttached_ = planes != nullptr;
    for (int i = 0; i < inputCount_; ++i) {
        float* plane = planes ? planes[i] : nullptr;
        stft_->input[model_->inputOrder[i]] = plane;
        inputAttached_ = inputAttached_ && plane;
    }
}

void SpacLoudspeakerEngine::Analyse(bool silent) {
    stft_analysis_process(stft_, buffers_->micSpectra, inputCount_, silent, nullptr);
}

float* const* SpacLoudspeakerEngine::loudspeakerPlanes() const {
    return buffers_ ? buffers_->directionPlanes : nullptr;
}

void SpacLoudspeakerEngine::WriteInterleaved(float gain, float* out) const {
    const float* const* planes = buffers_->directionPlanes;
    const int n = speakerCount_;
    for (int f = 0; f < kBlock; ++f)
        for (int j = 0; j < n; ++j) out[f * n + j] = gain * planes[j][f];
}

int SpacLoudspeakerEngine::Render() {
    if (!model_ || !model_->micPanner) return -1;
    SpacBlockBuffers* b = buffers_;
    // The layout stands in the room: the band directions are the output directions.
    source_directions_copy_unrotated(directions_, kBands);
    spac_smoothing_update(smoothing_, directions_, b->yaw, b->newWeight, b->oldWeight);
    if (spac_synthesis_process(synthesis_, directions_, model_, b->micSpectra, b->newWeight,
                               b->oldWeight, b->directionSpectra, b->diffuseSpectra,
                               diffuseRenderer_->current) != 0)
        return -1;
    stft_synthesis_process(stftSynthesis_, b->directionSpectra, b->directionPlanes, speakerCount_,
                           b->diffuseSpectra, b->diffusePlanes, diffuseCount_);
    virtual_speaker_binaural_process(diffuseRenderer_, b->directionPlanes, b->diffusePlanes);
    return 0;
}

}  // namespace vrprocessor
