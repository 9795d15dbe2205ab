#include "vrprocessor/processors/spac/spac_binaural_engine.h"

#include <algorithm>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/direct_binaural_filter.h"
#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/dsp/stft_ear_filter.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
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
    const int k = diffuse_count(inputs);
    const bool ok = BuildStages(inputs, kDirections, k, true, true, tuning) &&
                    spac_diffuse_layout_create(&layout_, k / 2, kSpacRingCandidates, tuning) == 0 &&
                    binaural_direct_create(&hrtf_, kDirections, kFrame, kHop) == 0 &&
                    (direct_[0] = aligned_floats(kHop)) != nullptr &&
                    (direct_[1] = aligned_floats(kHop)) != nullptr && AllocTransients(k);
    if (!ok) {
        Free();
        return 1;
    }

    float azimuths[kDirections];
    float elevations[kDirections];
    load_direction_band_tables(hrtf_->left, hrtf_->right, kBins, kDirections, azimuths, elevations);
    load_direction_grid(synthesis_->gainGrid.data(), kDirections, kSpacGridCells);
    if (stft_ear_filter_create(&directEars_, kDirections, kFrame, kHop, hrtf_->left,
                               hrtf_->right) != 0) {
        Free();
        return 1;
    }

    spac_diffuse_layout_init(layout_, azimuths);
    spac_diffuse_layout_update(layout_, buffers_->yaw, diffuseRenderer_->current,
                               diffuseRenderer_->previous, diffuseRenderer_->crossfade);
    if (ReassignMicrophones() != 0) {
        Free();
        return 1;
    }
    return 0;
}

bool SpacBinauralEngine::AllocTransients(int diffuse) {
    if (diffuse > kMaxDiffuse) return false;
    for (int c = 0; c < diffuse; ++c)
        if (!alloc_spectrum(transients_[c], kBins)) return false;
    return true;
}

void SpacBinauralEngine::Free() {
    spac_diffuse_layout_free(layout_);
    binaural_direct_free(hrtf_);
    layout_ = nullptr;
    hrtf_ = nullptr;
    stft_ear_filter_free(directEars_);
    directEars_ = nullptr;
    for (float*& plane : direct_) {
        aligned_free(plane);
        plane = nullptr;
    }
    for (Spectrum& t : transients_) free_spectrum(t);
    FreeStages();
}

int SpacBinauralEngine::ReassignMicrophones() {
    spac_diffuse_layout_assign_mics(layout_, model_, synthesis_);
    return spac_array_model_build_mic_panner(model_);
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
    if (spac_synthesis_process_bands(synthesis_, directions_, model_, b->micSpectra, b->newWeight,
                                     b->oldWeight, b->diffuseSpectra, transients_,
                                     diffuseRenderer_->current) != 0)
        return -1;
    int bandStart[kBands + 1];
    bandStart[0] = 0;
    for (int band = 0; band < kBands; ++band) bandStart[band + 1] = model_->bandEdge[band] + 1;
    const Spectrum beam{synthesis_->directRe.data(), synthesis_->directIm.data()};
    stft_ear_filter_process_bands(directEars_, beam, synthesis_->directionGains.data(), bandStart,
                                  kBands, transients_, diffuseRenderer_->current, diffuseCount_,
                                  direct_[0], direct_[1]);
    // Only the diffuse loudspeakers feed the direction planes.
    for (int d = 0; d < kDirections; ++d) std::fill_n(b->directionPlanes[d], kBlock, 0.0f);
    SynthesisePlanes(nullptr, nullptr, 0);
    binaural_direct_process(hrtf_, b->directionPlanes, b->left, b->right);
    for (int f = 0; f < kBlock; ++f) {
        b->left[f] += direct_[0][f];
        b->right[f] += direct_[1][f];
    }
    return 0;
}

}  // namespace vrprocessor
