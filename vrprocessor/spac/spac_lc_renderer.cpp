/*
 * Turns one stored pair of channels into two ears by ramping complex gains over the block.
 * Starting a block works out the per-slot steps and copies the band matrices out to subbands; each
 * slot then advances those copies, mixes, and hands the result to the synthesis filterbank. The
 * copies carry the ramp from slot to slot, so every slot has to be mixed once and in order. The
 * matrices reached at the end are kept as the next block's starting point.
 */
#include "vrprocessor/spac/spac_lc_renderer.h"

#include <algorithm>
#include <new>

#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/spac/spac_lc_analysis.h"

namespace vrprocessor {
namespace {

// One ear: steps its two matrix entries on (m0 for input a, m1 for input b), then
// out = m0 x a + m1 x b, complex, subband by subband; each product is rounded before the sum, as
// adding the two inputs' terms one after the other does.
VEK_VECTOR_CLONES void step_and_mix_ear(float* __restrict m0Re, float* __restrict m0Im,
                                        float* __restrict m1Re, float* __restrict m1Im,
                                        const float* s0Re, const float* s0Im, const float* s1Re,
                                        const float* s1Im, const float* aRe, const float* aIm,
                                        const float* bRe, const float* bIm, float* __restrict outRe,
                                        float* __restrict outIm, int n) {
    for (int j = 0; j < n; ++j) {
        // The step is added before mixing, so the first slot already moves off the old matrix and
        // the last one uses the full target. The sum is also written back, as the next slot
        // continues from it.
        const float r0 = (m0Re[j] += s0Re[j]);
        const float i0 = (m0Im[j] += s0Im[j]);
        const float r1 = (m1Re[j] += s1Re[j]);
        const float i1 = (m1Im[j] += s1Im[j]);
        const float re0 = r0 * aRe[j] - i0 * aIm[j];
        const float im0 = r0 * aIm[j] + i0 * aRe[j];
        const float re1 = r1 * bRe[j] - i1 * bIm[j];
        const float im1 = r1 * bIm[j] + i1 * bRe[j];
        outRe[j] = re0 + re1;
        outIm[j] = im0 + im1;
    }
}

}  // namespace

int spac_lc_renderer_create(SpacLcRenderer** out, const SpacLcConfig* c) {
    *out = nullptr;
    SpacLcRenderer* r = new (std::nothrow) SpacLcRenderer{};
    if (!r) return 1;
    // Value-initialisation would leave 0, which is a real band, so unmapped subbands need an
    // explicit -1. An empty band ends below its start and claims nothing; if bands overlap, the
    // later one wins.
    std::fill_n(r->subbandBand, kSpacLcSubbands, -1);
    for (int k = 0; k < kSpacLcBands; ++k)
        for (int j = std::max(c->firstSubband[k], 0); j <= c->lastSubband[k] && j < kSpacLcSubbands;
             ++j)
            r->subbandBand[j] = k;
    bool ok = lc_filterbank_create(&r->synthesis, kSpacLcHop, 0, 2, 0, 1) == 0;
    for (Spectrum& s : r->outputs) ok = ok && alloc_spectrum(s, kSpacLcSubbands);
    if (!ok) {
        spac_lc_renderer_free(r);
        return 1;
    }
    *out = r;
    return 0;
}

void spac_lc_renderer_begin_block(SpacLcRenderer* r, const SpacLcConfig* c,
                                  const SpacLcMatrix& target) {
    const float slots = static_cast<float>(c->slotsPerBlock);
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < kSpacLcBands; ++k) {
                // With 4 slots, an entry going from 0.2 to 0.6 gets a step of 0.1 and is mixed at
                // 0.3, 0.4, 0.5 and 0.6. After creation the current matrices are zero, so the
                // first block ramps up from silence.
                r->increment.re[o][i][k] = (target.re[o][i][k] - r->current.re[o][i][k]) / slots;
                r->increment.im[o][i][k] = (target.im[o][i][k] - r->current.im[o][i][k]) / slots;
            }
    // Subbands outside every band keep their zeros.
    for (int j = 0; j < kSpacLcSubbands; ++j) {
        const int k = r->subbandBand[j];
        if (k < 0) continue;
        for (int o = 0; o < 2; ++o)
            for (int i = 0; i < 2; ++i) {
                // Reloading from the band matrices each block discards the rounding error that the
                // previous block's repeated additions left in the subband copies.
                r->subbandRe[o][i][j] = r->current.re[o][i][k];
                r->subbandIm[o][i][j] = r->current.im[o][i][k];
                r->stepRe[o][i][j] = r->increment.re[o][i][k];
                r->stepIm[o][i][j] = r->increment.im[o][i][k];
            }
    }
}

void spac_lc_renderer_mix_slot(SpacLcRenderer* r, const SpacLcFrame& frame, int slot) {
    // A slot takes 4 x 133 = 532 floats, so slot 2 starts at float 1064; within it the four planes
    // follow each other as re and im of input 0, then of input 1.
    const float* values = frame.subbands + slot * 4 * kSpacLcSubbands;
    const float* aRe = values;
    const float* aIm = values + kSpacLcSubbands;
    const float* bRe = values + 2 * kSpacLcSubbands;
    const float* bIm = values + 3 * kSpacLcSubbands;
    for (int o = 0; o < 2; ++o)
        step_and_mix_ear(r->subbandRe[o][0], r->subbandIm[o][0], r->subbandRe[o][1],
                         r->subbandIm[o][1], r->stepRe[o][0], r->stepIm[o][0], r->stepRe[o][1],
                         r->stepIm[o][1], aRe, aIm, bRe, bIm, r->outputs[o].re, r->outputs[o].im,
                         kSpacLcSubbands);
}

void spac_lc_render(SpacLcRenderer* r, const SpacLcConfig* c, const SpacLcMatrix& target,
                    const SpacLcFrame& frame, float* const outputs[2]) {
    spac_lc_renderer_begin_block(r, c, target);
    for (int s = 0; s < c->slotsPerBlock; ++s) {
        spac_lc_renderer_mix_slot(r, frame, s);
        // Both ears' spectra are overwritten by the next slot, so each is synthesised straight
        // away, into its own 128 samples: slot 3 fills samples 384 to 511.
        float* planes[2] = {outputs[0] + s * kSpacLcHop, outputs[1] + s * kSpacLcHop};
        lc_filterbank_synthesis(r->synthesis, r->outputs, planes);
    }
    // The steps add up to the target only up to rounding; start the next block exactly on it.
    r->current = target;
}

void spac_lc_renderer_free(SpacLcRenderer* r) {
    if (!r) return;
    lc_filterbank_free(r->synthesis);
    for (Spectrum& s : r->outputs) free_spectrum(s);
    delete r;
}

}  // namespace vrprocessor
