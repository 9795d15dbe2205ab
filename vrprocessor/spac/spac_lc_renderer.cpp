#include "vrprocessor/spac/spac_lc_renderer.h"

#include <algorithm>
#include <new>

#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/spac/spac_lc_analysis.h"

namespace vrprocessor {
namespace {

// out = m0 x in0 + m1 x in1, complex, subband by subband; each product is rounded before the
// sum, as adding the two inputs' terms one after the other does.
VEK_VECTOR_CLONES void mix_ear(const float* m0Re, const float* m0Im, const float* m1Re,
                               const float* m1Im, const float* aRe, const float* aIm,
                               const float* bRe, const float* bIm, float* __restrict outRe,
                               float* __restrict outIm, int n) {
    for (int j = 0; j < n; ++j) {
        const float re0 = m0Re[j] * aRe[j] - m0Im[j] * aIm[j];
        const float im0 = m0Re[j] * aIm[j] + m0Im[j] * aRe[j];
        const float re1 = m1Re[j] * bRe[j] - m1Im[j] * bIm[j];
        const float im1 = m1Re[j] * bIm[j] + m1Im[j] * bRe[j];
        outRe[j] = re0 + re1;
        outIm[j] = im0 + im1;
    }
}

}  // namespace

int spac_lc_renderer_create(SpacLcRenderer** out, const SpacLcConfig*) {
    *out = nullptr;
    SpacLcRenderer* r = new (std::nothrow) SpacLcRenderer{};
    if (!r) return 1;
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
                r->increment.re[o][i][k] = (target.re[o][i][k] - r->current.re[o][i][k]) / slots;
                r->increment.im[o][i][k] = (target.im[o][i][k] - r->current.im[o][i][k]) / slots;
            }
}

void spac_lc_renderer_mix_slot(SpacLcRenderer* r, const SpacLcConfig* c, const SpacLcFrame& frame,
                               int slot) {
    const float* values = frame.subbands + slot * 4 * kSpacLcSubbands;
    const float* inRe[2] = {values, values + 2 * kSpacLcSubbands};
    const float* inIm[2] = {values + kSpacLcSubbands, values + 3 * kSpacLcSubbands};
    for (int k = 0; k < kSpacLcBands; ++k) {
        const int first = c->firstSubband[k];
        const int count = c->lastSubband[k] - first + 1;
        for (int o = 0; o < 2; ++o)
            for (int i = 0; i < 2; ++i) {
                const float mr = (r->current.re[o][i][k] += r->increment.re[o][i][k]);
                const float mi = (r->current.im[o][i][k] += r->increment.im[o][i][k]);
                if (count <= 0) continue;
                std::fill_n(r->subbandRe[o][i] + first, count, mr);
                std::fill_n(r->subbandIm[o][i] + first, count, mi);
            }
    }
    for (int o = 0; o < 2; ++o)
        mix_ear(r->subbandRe[o][0], r->subbandIm[o][0], r->subbandRe[o][1], r->subbandIm[o][1],
                inRe[0], inIm[0], inRe[1], inIm[1], r->outputs[o].re, r->outputs[o].im,
                kSpacLcSubbands);
}

void spac_lc_render(SpacLcRenderer* r, const SpacLcConfig* c, const SpacLcMatrix& target,
                    const SpacLcFrame& frame, float* const outputs[2]) {
    spac_lc_renderer_begin_block(r, c, target);
    for (int s = 0; s < c->slotsPerBlock; ++s) {
        spac_lc_renderer_mix_slot(r, c, frame, s);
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
