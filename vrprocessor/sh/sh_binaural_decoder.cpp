/*
 * Filters spherical-harmonic channels with stored ear spectra by fast convolution. Each channel is
 * transformed once per block and both ears reuse the result, so a first-order block costs four
 * forward and two inverse transforms. The decoder owns its work buffers and the two overlap tails,
 * which are the only signal carried between blocks; the filter pointers merely refer to the stored
 * table and are not freed.
 */
#include "vrprocessor/sh/sh_binaural_decoder.h"

#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/tables/sh_ear_filters.h"

namespace vrprocessor {

int sh_binaural_create(ShBinauralDecoder** out, int order, int blockLength) {
    *out = nullptr;
    if (order < 0 || order > 1 || blockLength != stored::kShEarTransform / 2) return 1;
    // The empty braces null every pointer, so the failure path can hand a half-built decoder to
    // sh_binaural_free without it seeing garbage addresses.
    auto* d = new (std::nothrow) ShBinauralDecoder{};
    if (!d) return 1;
    d->shCount = order == 1 ? 4 : 1;
    d->blockLength = blockLength;
    d->bins = blockLength + 1;
    // Removes the factor of the transform length that a forward and inverse pair leaves in the
    // samples: 1/1024 for the block of 512.
    d->scale = 1.0f / static_cast<float>(2 * blockLength);
    const int filters = stored::kShEarFilterCount;
    for (int ear = 0; ear < 2; ++ear) {
        for (int c = 0; c < 4; ++c) {
            const int f = ear * stored::kShEarChannels + c;
            d->filterRe[ear][c] = stored::kShEarFilters + f * stored::kShEarBins;
            // The table stores the real rows of both ears first and the imaginary rows after them
            // in the same order, hence the extra offset of `filters` rows.
            d->filterIm[ear][c] = stored::kShEarFilters + (filters + f) * stored::kShEarBins;
        }
    }
    bool ok = fft_plan_create(&d->plan, 2 * blockLength, true) == 0;
    ok = ok && (d->frame = aligned_floats(2 * blockLength)) &&
         (d->sumRe = aligned_floats(d->bins)) && (d->sumIm = aligned_floats(d->bins)) &&
         (d->overlap[0] = aligned_floats(blockLength)) &&
         (d->overlap[1] = aligned_floats(blockLength));
    for (int c = 0; c < d->shCount && ok; ++c)
        ok = (d->spectrumRe[c] = aligned_floats(d->bins)) &&
             (d->spectrumIm[c] = aligned_floats(d->bins));
    if (!ok) {
        sh_binaural_free(d);
        return 1;
    }
    *out = d;
    return 0;
}

void sh_binaural_process(ShBinauralDecoder* decoder, const float* const* inputs,
                         float* const* outputs) {
    const int n = decoder->blockLength;
    const size_t blockBytes = sizeof(float) * static_cast<size_t>(n);
    float* frame = decoder->frame;
    for (int c = 0; c < decoder->shCount; ++c) {
        std::memcpy(frame, inputs[c], blockBytes);
        // The empty second half gives the convolution tail somewhere to go; without it the tail
        // would wrap round onto the start of the block.
        std::memset(frame + n, 0, blockBytes);
        fft_forward(decoder->plan, frame, decoder->spectrumRe[c], decoder->spectrumIm[c]);
    }
    for (int ear = 0; ear < 2; ++ear) {
        std::memset(decoder->sumRe, 0, sizeof(float) * static_cast<size_t>(decoder->bins));
        std::memset(decoder->sumIm, 0, sizeof(float) * static_cast<size_t>(decoder->bins));
        for (int c = 0; c < decoder->shCount; ++c) {
            complex_multiply_accumulate_split(decoder->spectrumRe[c], decoder->spectrumIm[c],
                                              decoder->filterRe[ear][c], decoder->filterIm[ear][c],
                                              decoder->sumRe, decoder->sumIm, decoder->bins);
        }
        // Overwriting frame is fine by now, because every channel's spectrum was taken before the
        // ear loop began.
        fft_inverse(decoder->plan, decoder->sumRe, decoder->sumIm, frame);
        float* out = outputs[ear];
        float* ov = decoder->overlap[ear];
        const float s = decoder->scale;
        for (int i = 0; i < n; ++i) {
            // The first half is completed by the tail of the previous block. ov[i] must be read
            // here before the next statement replaces it with the new tail.
            out[i] = frame[i] * s + ov[i];
            ov[i] = frame[n + i] * s;
        }
    }
}

void sh_binaural_free(ShBinauralDecoder* decoder) {
    if (!decoder) return;
    fft_plan_free(decoder->plan);
    aligned_free(decoder->frame);
    aligned_free(decoder->sumRe);
    aligned_free(decoder->sumIm);
    for (float* p : decoder->overlap) aligned_free(p);
    // Covers all four slots whatever the order; for order 0, slots 1 to 3 are still null from
    // creation.
    for (int c = 0; c < 4; ++c) {
        aligned_free(decoder->spectrumRe[c]);
        aligned_free(decoder->spectrumIm[c]);
    }
    delete decoder;
}

}  // namespace vrprocessor
