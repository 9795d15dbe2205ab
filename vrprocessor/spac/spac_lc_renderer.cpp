#include "vrprocessor/spac/spac_lc_renderer.h"

#include <algorithm>
#include <new>

#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/spac/spac_lc_analysis.h"

namespace vrprocessor {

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
    for (Spectrum& s : r->outputs) {
        std::fill(s.re, s.re + kSpacLcSubbands, 0.0f);
        std::fill(s.im, s.im + kSpacLcSubbands, 0.0f);
    }
    for (int k = 0; k < kSpacLcBands; ++k) {
        for (int o = 0; o < 2; ++o) {
            float* outRe = r->outputs[o].re;
            float* outIm = r->outputs[o].im;
            for (int i = 0; i < 2; ++i) {
                const float mr = (r->current.re[o][i][k] += r->increment.re[o][i][k]);
                const float mi = (r->current.im[o][i][k] += r->increment.im[o][i][k]);
                for (int j = c->firstSubband[k]; j <= c->lastSubband[k]; ++j) {
                    outRe[j] += mr * inRe[i][j] - mi * inIm[i][j];
                    outIm[j] += mr * inIm[i][j] + mi * inRe[i][j];
                }
            }
        }
    }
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
