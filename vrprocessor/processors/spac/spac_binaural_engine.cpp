/*
 * Renders one block of captured sound to two ears as the sum of a direct and a diffuse part. Build
 * makes the shared stages first, because the layout, the ear filters and the microphone pairing
 * read what those stages own. For each block the caller runs Analyse, fills the band directions,
 * then calls Rotate, Render and WriteInterleaved in that order. The stages meet in the block
 * buffers, where Rotate leaves the yaw that Render reads. The diffuse renderer's current, previous
 * and crossfade fields keep layout, synthesis and ear filters on the same loudspeaker positions.
 */
#include "vrprocessor/processors/spac/spac_binaural_engine.h"

#include <algorithm>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/plane_arrays.h"
#include "vrprocessor/dsp/room_ear_convolver.h"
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
    // The chain stops at the first failure, and its order matters: BuildEarFilters needs layout_
    // as well as the channel count and loudspeaker responses that BuildStages sets. k / 2 is the
    // size of one ring, so 7 microphones give k = 6 and rings of 3.
    const bool ok = BuildStages(inputs, kDirections, k, true, true, tuning) &&
                    spac_diffuse_layout_create(&layout_, k / 2, kSpacRingCandidates, tuning) == 0 &&
                    (direct_[0] = aligned_floats(kHop)) != nullptr &&
                    (direct_[1] = aligned_floats(kHop)) != nullptr && AllocTransients(k) &&
                    BuildEarFilters();
    if (!ok) {
        Free();
        return 1;
    }
    load_direction_grid(synthesis_->gainGrid.data(), kDirections, kSpacGridCells);
    // Places the loudspeakers before ReassignMicrophones pairs them with the microphones. Render
    // repeats this call for each block with the listener's yaw.
    spac_diffuse_layout_update(layout_, buffers_->yaw, diffuseRenderer_->current,
                               diffuseRenderer_->previous, diffuseRenderer_->crossfade);
    if (ReassignMicrophones() != 0) {
        Free();
        return 1;
    }
    return 0;
}

bool SpacBinauralEngine::BuildEarFilters() {
    // The stored responses are only needed while the filters are made.
    bool ok = true;
    Spectrum* left = alloc_spectra(kDirections, kBins, ok);
    Spectrum* right = alloc_spectra(kDirections, kBins, ok);
    if (ok) {
        float azimuths[kDirections];
        float elevations[kDirections];
        load_direction_band_tables(left, right, kBins, kDirections, azimuths, elevations);
        spac_diffuse_layout_init(layout_, azimuths);
        // Each ring's loudspeakers stand at one of its ring's stored directions.
        const int ring = diffuseCount_ / 2;
        // A flat table with one row of kSpacRingCandidates entries per channel. With 8 channels
        // and nine candidates, channels 0 to 3 use the lower ring and 4 to 7 the upper; channel 5,
        // candidate 2 is entry 5 * 9 + 2 = 47 and holds kSpacUpperRingFirstDirection + 2.
        std::vector<int> choices;
        for (int c = 0; c < diffuseCount_; ++c)
            for (int i = 0; i < kSpacRingCandidates; ++i)
                choices.push_back(
                    (c < ring ? kSpacLowerRingFirstDirection : kSpacUpperRingFirstDirection) + i);
        ok = stft_ear_filter_create(&directEars_, kDirections, kFrame, kHop, left, right) == 0 &&
             room_ear_convolver_create_moving(
                 &diffuseEars_, kHop, diffuseCount_, diffuseRenderer_->fftSize,
                 diffuseRenderer_->responses, kFrame, left, right, kDirections, kSpacRingCandidates,
                 choices.data()) == 0;
    }
    // Reached on success and failure alike, so nothing stays behind when just one of the two
    // allocations worked.
    free_spectra(left, kDirections);
    free_spectra(right, kDirections);
    return ok;
}

bool SpacBinauralEngine::AllocTransients(int diffuse) {
    if (diffuse > kMaxDiffuse) return false;
    for (int c = 0; c < diffuse; ++c)
        if (!alloc_spectrum(transients_[c], kBins)) return false;
    return true;
}

// Pointers are nulled because this can run repeatedly: Build calls it on entry and on failure, and
// the destructor calls it before the base class runs FreeStages again.
void SpacBinauralEngine::Free() {
    spac_diffuse_layout_free(layout_);
    room_ear_convolver_free(diffuseEars_);
    layout_ = nullptr;
    diffuseEars_ = nullptr;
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
    // The smoothing fills newWeight and oldWeight and the layout update sets the current
    // directions; the synthesis below reads both, so these two calls come first.
    spac_smoothing_update(smoothing_, directions_, b->yaw, b->newWeight, b->oldWeight);
    spac_diffuse_layout_update(layout_, b->yaw, diffuseRenderer_->current,
                               diffuseRenderer_->previous, diffuseRenderer_->crossfade);
    if (spac_synthesis_process_bands(synthesis_, directions_, model_, b->micSpectra, b->newWeight,
                                     b->oldWeight, b->diffuseSpectra, transients_,
                                     diffuseRenderer_->current) != 0)
        return -1;
    // bandEdge holds the last bin of each band, so adding 1 turns the edges into half-open ranges:
    // if band 0 ended at bin 2, it would cover bins 0 to 2 and band 1 would start at 3.
    int bandStart[kBands + 1];
    bandStart[0] = 0;
    for (int band = 0; band < kBands; ++band) bandStart[band + 1] = model_->bandEdge[band] + 1;
    // A view onto the synthesis state's own arrays, so it must not be freed here.
    const Spectrum beam{synthesis_->directRe.data(), synthesis_->directIm.data()};
    stft_ear_filter_process_bands(directEars_, beam, synthesis_->directionGains.data(), bandStart,
                                  kBands, transients_, diffuseRenderer_->current, diffuseCount_,
                                  direct_[0], direct_[1]);
    // No direction spectra are passed: the direct part is already in direct_, and only the diffuse
    // planes still need the inverse transform.
    SynthesiseStft(nullptr, nullptr, 0);
    const VirtualSpeakerConvolver* d = diffuseRenderer_;
    room_ear_convolver_process_moving(diffuseEars_, b->diffusePlanes, d->current, d->previous,
                                      d->crossfade, d->fadeIn, d->fadeOut, b->left, b->right);
    // The direct part waits in its own planes until the diffuse convolver has written the ears,
    // and is added here.
    for (int f = 0; f < kBlock; ++f) {
        b->left[f] += direct_[0][f];
        b->right[f] += direct_[1][f];
    }
    return 0;
}

}  // namespace vrprocessor
