/*
 * Owns and sequences the processing stages that the spatial-capture engines share. BuildStages
 * creates them all or leaves nothing, and FreeStages brings the object back to its unbuilt state.
 * In a block, SetInput's planes go through Analyse into the microphone spectra, and
 * SynthesiseSpectra turns these into direction and diffuse spectra using weights and directions
 * that a derived engine must have updated first. SynthesisePlanes or SynthesiseStft then returns
 * them to the time domain. The stages exchange data through buffers_ and the diffuse renderer's
 * current directions.
 */
#include "vrprocessor/processors/spac/spac_engine_stages.h"

#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_gain_smoothing.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kFrame = 1024;
constexpr int kHop = SpacEngineStages::kBlock;
constexpr int kBins = kFrame / 2 + 1;
// The analysis splits its estimators at band 13 (bin 28).
constexpr int kLowBands = 13;
constexpr int kLowBins = 28;
constexpr int kAxisPlanes = 4;
// Bands whose panning gains get a normalisation exponent of their own.
constexpr int kNormBands = 15;
// Diffuse responses: 4096-point transform, 2049 bins.
constexpr int kSpeakerFft = 4096;
constexpr int kSpeakerBins = kSpeakerFft / 2 + 1;

}  // namespace

bool SpacEngineStages::BuildStages(int inputs, int outputs, int diffuse, bool directionGrid,
                                   bool headphones, int tuning) {
    FreeStages();
    // Set after FreeStages, which resets both counts to zero.
    inputCount_ = inputs;
    diffuseCount_ = diffuse;
    // Creation stops at the first refusal. The remaining pointers are still null from FreeStages,
    // so the cleanup below can run on a half-built set.
    const bool ok =
        stft_analysis_create(&stft_, kFrame, kHop, inputs) == 0 &&
        stft_synthesis_create(&stftSynthesis_, kFrame, kHop, headphones ? 0 : outputs, diffuse) ==
            0 &&
        spac_buffers_create(&buffers_, inputs, outputs, kFrame, kHop, diffuse, kBands) == 0 &&
        spac_synthesis_create(&synthesis_, outputs, diffuse, inputs, kBands, kNormBands, kBins,
                              true, directionGrid, tuning) == 0 &&
        spac_array_model_create(&model_, kBands, inputs, outputs, kSpacDelayCount, kFrame,
                                tuning) == 0 &&
        spac_analysis_create(&analysisState_, inputs, kBands, kBins, kLowBands, kLowBins, tuning,
                             kAxisPlanes) == 0 &&
        spac_smoothing_create(&smoothing_, kBands) == 0 &&
        (directions_ = source_directions_create(kBands)) != nullptr &&
        virtual_speaker_binaural_create(&diffuseRenderer_, kHop, kSpeakerFft, diffuse, headphones,
                                        !headphones) == 0;
    if (!ok) {
        FreeStages();
        return false;
    }
    load_hrtf_spectra(diffuseRenderer_->responses, kSpeakerBins, diffuse);
    return true;
}

void SpacEngineStages::FreeStages() {
    // The triangulation and the panner hang on the model and the synthesis state, so they are
    // released before their owners are freed.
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
    diffuseCount_ = 0;
    // The filterbank that held the plane pointers is gone, so a rebuilt engine needs SetInput
    // again.
    inputAttached_ = false;
}

void SpacEngineStages::SetInput(float** planes) {
    if (!model_) return;
    inputAttached_ = planes != nullptr;
    for (int i = 0; i < inputCount_; ++i) {
        float* plane = planes ? planes[i] : nullptr;
        // Slots are permuted: with the "tz0" order 5, 1, 4, 0, 7, 3, 6, 2, plane 0 goes to slot 5
        // and plane 3 to slot 0. A single null plane marks the whole input as detached, although
        // the other pointers are still stored.
        stft_->input[model_->inputOrder[i]] = plane;
        inputAttached_ = inputAttached_ && plane;
    }
}

// Reads the stored planes without looking at inputAttached_, so the caller has to check that
// first.
void SpacEngineStages::Analyse(bool silent) {
    stft_analysis_process(stft_, buffers_->micSpectra, inputCount_, silent, nullptr);
}

int SpacEngineStages::SynthesiseSpectra() {
    SpacBlockBuffers* b = buffers_;
    // Any non-zero result of the synthesis is reported as -1.
    return spac_synthesis_process(synthesis_, directions_, model_, b->micSpectra, b->newWeight,
                                  b->oldWeight, b->directionSpectra, b->diffuseSpectra,
                                  diffuseRenderer_->current) == 0
               ? 0
               : -1;
}

void SpacEngineStages::SynthesiseStft(const Spectrum* spectra, float** planes, int count) {
    SpacBlockBuffers* b = buffers_;
    stft_synthesis_process(stftSynthesis_, spectra, planes, count, b->diffuseSpectra,
                           b->diffusePlanes, diffuseCount_);
}

void SpacEngineStages::SynthesisePlanes(const Spectrum* spectra, float** planes, int count) {
    // The diffuse planes must be synthesised before the convolver reads them. Its output goes to
    // buffers_->directionPlanes whatever `planes` is, so the two parts add up only when the caller
    // passes those same planes.
    SynthesiseStft(spectra, planes, count);
    virtual_speaker_binaural_process(diffuseRenderer_, buffers_->directionPlanes,
                                     buffers_->diffusePlanes);
}

}  // namespace vrprocessor
