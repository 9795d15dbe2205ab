#pragma once
// Renderer of the low-complexity spatial-capture engine: mixes the two stored channels of a ring
// entry with the mixer's per-band matrices into the left and right ear subbands, slot by slot,
// and synthesises 128 samples per slot and ear. The matrices move linearly from the previous
// block's to this block's over the block's slots, so a change never clicks.
//
// Made on the set-up thread; one call per block on the processing thread, no allocation.
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/spac/spac_lc_mixer.h"

namespace vrprocessor {

struct LcFilterbank;
struct SpacLcFrame;

struct SpacLcRenderer {
    LcFilterbank* synthesis;  // two outputs
    Spectrum outputs[2];      // 133 subbands per ear
    SpacLcMatrix current;     // the matrices at the start of the block, then at its end
    SpacLcMatrix increment;   // per-slot step towards this block's matrices
    // The matrices and their steps spread over the subbands (each band's entries on its
    // subbands), so a slot steps and mixes in runs over all 133 subbands. Each subband takes the
    // same steps as its band would, so the values are those of stepping the bands.
    float subbandRe[2][2][kSpacLcSubbands];
    float subbandIm[2][2][kSpacLcSubbands];
    float stepRe[2][2][kSpacLcSubbands];
    float stepIm[2][2][kSpacLcSubbands];
    int subbandBand[kSpacLcSubbands];  // the band of each subband, -1 for none
};

int spac_lc_renderer_create(SpacLcRenderer** out, const SpacLcConfig* config);
// Writes slotsPerBlock x 128 samples into outputs[0] (left) and outputs[1] (right).
void spac_lc_render(SpacLcRenderer* r, const SpacLcConfig* config, const SpacLcMatrix& target,
                    const SpacLcFrame& frame, float* const outputs[2]);
// Starts a block: the per-slot steps from the current matrices to `target`, spread over the
// subbands.
void spac_lc_renderer_begin_block(SpacLcRenderer* r, const SpacLcConfig* config,
                                  const SpacLcMatrix& target);
// One slot: moves the subbands' matrices one step on, then mixes the slot's stored subbands into
// r->outputs (133 complex values per ear).
void spac_lc_renderer_mix_slot(SpacLcRenderer* r, const SpacLcFrame& frame, int slot);
void spac_lc_renderer_free(SpacLcRenderer* r);

}  // namespace vrprocessor
