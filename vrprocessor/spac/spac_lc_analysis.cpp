/*
 * Delays the transport channels, splits them into subbands slot by slot, and lines the result up
 * with metadata in a ring of frames. A frame gets its directions first and its subbands
 * latencyBlocks calls later. Process stores the subbands of a chosen channel pair, sweeping
 * gradually to a newly requested pair, and sums band powers and cross terms. It then moves the
 * ring indices on, after which the render and window accessors give the finished frames; the
 * pointers they return hold until the next process call reuses the oldest entries.
 */
#include "vrprocessor/spac/spac_lc_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/framework/source_directions.h"

namespace vrprocessor {
namespace {

// The filterbank and its low-band split run this far ahead of the metadata; the input delay line
// makes up the rest of a whole number of blocks.
constexpr int kFilterbankLead = -896;
constexpr int kWindowSamples = 4096;
constexpr float kFadeStep = 0.25f;
constexpr int kPairValues = 4;
// Per subband: every channel's power, then the pair's two powers and the two parts of its cross
// term.
constexpr int kSubbandTerms = 5;

// Keeps a NaN or infinity in the metadata from staying in a ring entry for as long as that entry
// is read.
float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Clears the sums and nothing else. With one block of latency, the entry being cleared is the one
// that has just received its directions, and those must survive.
void clear_statistics(SpacLcFrame& f) {
    std::fill(std::begin(f.powerA), std::end(f.powerA), 0.0f);
    std::fill(std::begin(f.powerB), std::end(f.powerB), 0.0f);
    std::fill(std::begin(f.crossRe), std::end(f.crossRe), 0.0f);
    std::fill(std::begin(f.crossIm), std::end(f.crossIm), 0.0f);
    std::fill(std::begin(f.totalPower), std::end(f.totalPower), 0.0f);
}

// The value of pair member `m` at subband j for this slot, the sweep taken into account.
void pair_value(const SpacLcAnalysis* a, int m, int j, float* re, float* im) {
    const Spectrum& cur = a->spectra[a->current[m]];
    // fadeIndex is 0 without a sweep, otherwise one more than the subband now fading. At 3,
    // subbands 0 and 1 come from the target pair, 2 is a blend, and 3 upwards still come from the
    // current pair.
    if (a->fadeIndex == 0 || j > a->fadeIndex - 1) {
        *re = cur.re[j];
        *im = cur.im[j];
        return;
    }
    const Spectrum& tgt = a->spectra[a->target[m]];
    if (j < a->fadeIndex - 1) {
        *re = tgt.re[j];
        *im = tgt.im[j];
        return;
    }
    const float f = a->fadeFraction;
    *re = (1.0f - f) * cur.re[j] + f * tgt.re[j];
    *im = (1.0f - f) * cur.im[j] + f * tgt.im[j];
}

void advance_sweep(SpacLcAnalysis* a) {
    if (a->fadeIndex == 0) return;
    // Runs once per slot, after the slot's values are stored. With a step of 0.25 a subband is
    // heard at target shares 0, 0.25, 0.5 and 0.75 before the sweep moves up.
    a->fadeFraction += a->fadeStep;
    if (a->fadeFraction < 1.0f) return;
    a->fadeFraction = 0.0f;
    // The sweep ends once the top subband has faded, so every subband takes four slots.
    if (a->fadeIndex == kSpacLcSubbands) {
        a->current[0] = a->target[0];
        a->current[1] = a->target[1];
        a->fadeIndex = 0;
    } else {
        ++a->fadeIndex;
    }
}

// power += |x|^2, subband by subband.
VEK_VECTOR_CLONES void add_power(const float* __restrict re, const float* __restrict im,
                                 float* __restrict power, int n) {
    for (int j = 0; j < n; ++j) power[j] += re[j] * re[j] + im[j] * im[j];
}

// The pair's powers and cross term A conj(B), subband by subband.
VEK_VECTOR_CLONES void pair_terms(const float* __restrict aRe, const float* __restrict aIm,
                                  const float* __restrict bRe, const float* __restrict bIm,
                                  float* __restrict powerA, float* __restrict powerB,
                                  float* __restrict crossRe, float* __restrict crossIm, int n) {
    for (int j = 0; j < n; ++j) {
        powerA[j] = aRe[j] * aRe[j] + aIm[j] * aIm[j];
        powerB[j] = bRe[j] * bRe[j] + bIm[j] * bIm[j];
        // The phase of this product is the phase of A minus that of B: A = i and B = 1 give 0 +
        // 1i, a lead of 90 degrees.
        crossRe[j] = aRe[j] * bRe[j] + aIm[j] * bIm[j];
        crossIm[j] = aIm[j] * bRe[j] - aRe[j] * bIm[j];
    }
}

// One slot of a channel through its delay line: the slot takes the samples leaving the line, the
// line the new ones (damaged ones as 0).
void delay_slot(const SpacLcAnalysis* a, const float* in, float* line, float* slot) {
    const int length = a->delayLength;
    // Happens when the block size divides the lead exactly: blocks of 448 reach 0 after two steps.
    if (length == 0) {
        vector_copy_sound(in, slot, kSpacLcHop);
        return;
    }
    // Two runs, up to the end of the line and from its start, so the copies vectorise.
    int pos = a->delayPosition;
    int done = 0;
    while (done < kSpacLcHop) {
        const int run = std::min(kSpacLcHop - done, length - pos);
        // The old samples must leave before the new ones overwrite them. In a line of 128 at
        // position 100 the first run is at most 28 samples, then the position returns to 0. The
        // position here is a local copy, because the other channels must start from the same
        // place.
        std::copy(line + pos, line + pos + run, slot + done);
        vector_copy_sound(in + done, line + pos, run);
        done += run;
        pos += run;
        if (pos == length) pos = 0;
    }
}

void store_slot(SpacLcAnalysis* a, const SpacLcConfig* c, SpacLcFrame& entry, SpacLcFrame& stats,
                int slot) {
    // A slot holds four runs of kSpacLcSubbands values: real and imaginary parts of A, then those
    // of B.
    float* values = entry.subbands + slot * kPairValues * kSpacLcSubbands;
    float* aRe = values;
    float* aIm = values + kSpacLcSubbands;
    float* bRe = values + 2 * kSpacLcSubbands;
    float* bIm = values + 3 * kSpacLcSubbands;
    if (a->fadeIndex == 0) {
        const Spectrum& x = a->spectra[a->current[0]];
        const Spectrum& y = a->spectra[a->current[1]];
        std::copy(x.re, x.re + kSpacLcSubbands, aRe);
        std::copy(x.im, x.im + kSpacLcSubbands, aIm);
        std::copy(y.re, y.re + kSpacLcSubbands, bRe);
        std::copy(y.im, y.im + kSpacLcSubbands, bIm);
    } else {
        for (int j = 0; j < kSpacLcSubbands; ++j) {
            pair_value(a, 0, j, &aRe[j], &aIm[j]);
            pair_value(a, 1, j, &bRe[j], &bIm[j]);
        }
    }
    // Safe to advance before the sums, since the pair's values are already stored and the total
    // power does not depend on the sweep.
    advance_sweep(a);
    // Every subband's terms first, in runs that vectorise, so the band sums below read arrays.
    float* power = a->subbandPower;
    float* powerA = power + kSpacLcSubbands;
    float* powerB = power + 2 * kSpacLcSubbands;
    float* crossRe = power + 3 * kSpacLcSubbands;
    float* crossIm = power + 4 * kSpacLcSubbands;
    std::fill(power, power + kSpacLcSubbands, 0.0f);
    // The total covers all transport channels, not just the pair, so a pair switch does not
    // disturb it.
    for (int ch = 0; ch < a->channels; ++ch)
        add_power(a->spectra[ch].re, a->spectra[ch].im, power, kSpacLcSubbands);
    pair_terms(aRe, aIm, bRe, bIm, powerA, powerB, crossRe, crossIm, kSpacLcSubbands);
    for (int b = 0; b < kSpacLcBands; ++b) {
        float total = 0.0f, pa = 0.0f, pb = 0.0f, cr = 0.0f, ci = 0.0f;
        // Both ends are inclusive, and a band whose last subband lies below its first adds
        // nothing.
        for (int j = c->firstSubband[b]; j <= c->lastSubband[b]; ++j) {
            total += power[j];
            pa += powerA[j];
            pb += powerB[j];
            cr += crossRe[j];
            ci += crossIm[j];
        }
        stats.totalPower[b] += total;
        stats.powerA[b] += pa;
        stats.powerB[b] += pb;
        stats.crossRe[b] += cr;
        stats.crossIm[b] += ci;
    }
}

}  // namespace

int spac_lc_analysis_create(SpacLcAnalysis** out, const SpacLcConfig* config, int directionSets) {
    *out = nullptr;
    if (directionSets != 1) return 1;
    SpacLcAnalysis* a = new (std::nothrow) SpacLcAnalysis{};
    if (!a) return 1;
    const int n = config->transportChannels;
    a->channels = n;
    a->slotsPerBlock = config->slotsPerBlock;
    int lead = kFilterbankLead;
    // Adds blocks until the lead is no longer negative. Blocks of 1024 leave 128 after one step,
    // and blocks of 512 leave 128 after two; in both cases 896 + 128 is a whole number of blocks.
    while (lead < 0) {
        lead += config->blockSize;
        ++a->latencyBlocks;
    }
    a->delayLength = lead;
    // Blocks of 1024 give a window of 4; blocks of 4096 would give 1 and are raised to 2, so that
    // window / 2 - 1 below cannot be negative.
    a->window = kWindowSamples / config->blockSize;
    if (a->window < 2) a->window = 2;
    // Room for the window plus the frames that have directions but still wait for their audio.
    a->ringLength = a->latencyBlocks + a->window;
    a->meta = a->latencyBlocks;
    a->windowStart = a->meta;
    a->render = (a->meta + a->window / 2 - 1) % a->ringLength;
    // The pair starts as channels 0 and 1, so at least two transport channels are needed.
    a->current[0] = a->target[0] = 0;
    a->current[1] = a->target[1] = 1;
    a->fadeStep = kFadeStep;

    // The arrays are value-initialised, so after a failure part way the free function finds null
    // in the places not reached.
    bool ok = (a->ring = new (std::nothrow) SpacLcFrame[a->ringLength]()) != nullptr &&
              (a->delay = new (std::nothrow) float*[n]()) != nullptr &&
              (a->slot = new (std::nothrow) float*[n]()) != nullptr &&
              (a->spectra = new (std::nothrow) Spectrum[n]()) != nullptr;
    for (int r = 0; ok && r < a->ringLength; ++r) {
        SpacLcFrame& f = a->ring[r];
        f.directions = source_directions_create(kSpacLcBands);
        f.subbands = new (std::nothrow) float[a->slotsPerBlock * kPairValues * kSpacLcSubbands]();
        ok = f.directions && f.subbands;
        if (!ok) break;
        // Frames read before any metadata has arrived have direction 0, 0 and value 1, with zeroed
        // subbands.
        std::fill(f.directions->azimuth.begin(), f.directions->azimuth.end(), 0.0f);
        std::fill(f.directions->elevation.begin(), f.directions->elevation.end(), 0.0f);
        std::fill(f.directions->value.begin(), f.directions->value.end(), 1.0f);
    }
    for (int ch = 0; ok && ch < n; ++ch) {
        a->delay[ch] = new (std::nothrow) float[std::max(a->delayLength, 1)]();
        a->slot[ch] = new (std::nothrow) float[kSpacLcHop]();
        ok = a->delay[ch] && a->slot[ch] && alloc_spectrum(a->spectra[ch], kSpacLcSubbands);
    }
    // Left unzeroed, because store_slot fills all five runs before reading them.
    ok = ok &&
         (a->subbandPower = new (std::nothrow) float[kSubbandTerms * kSpacLcSubbands]) != nullptr;
    ok = ok && lc_filterbank_create(&a->filterbank, kSpacLcHop, n, 0, 0, 1) == 0;
    if (!ok) {
        spac_lc_analysis_free(a);
        return 1;
    }
    *out = a;
    return 0;
}

void spac_lc_analysis_process(SpacLcAnalysis* a, const SpacLcConfig* c, const float* const* inputs,
                              const SourceDirections* bandDirections, const int pair[2]) {
    SpacLcFrame& metaEntry = a->ring[a->meta];
    for (int b = 0; b < kSpacLcBands; ++b) {
        metaEntry.directions->azimuth[b] = finite_or_zero(bandDirections->azimuth[b]);
        metaEntry.directions->elevation[b] = finite_or_zero(bandDirections->elevation[b]);
        metaEntry.directions->value[b] = finite_or_zero(bandDirections->value[b]);
    }
    // The entry has new directions, so anything marked valid for its former contents no longer
    // holds.
    metaEntry.cuesValid = false;
    const int next = (a->write + 1) % a->ringLength;
    // The next entry takes its first sums in the second half of this block, so it is cleared now;
    // the entry being written was cleared one call earlier and already holds half its sums.
    clear_statistics(a->ring[next]);

    const bool pairValid =
        pair[0] >= 0 && pair[1] >= 0 && pair[0] < a->channels && pair[1] < a->channels;
    // A request during a sweep is passed over, not queued; it takes effect in a later call if that
    // call still asks for it. A pair with an index out of range leaves the current pair playing.
    if (a->fadeIndex == 0 && pairValid && (pair[0] != a->current[0] || pair[1] != a->current[1])) {
        a->target[0] = pair[0];
        a->target[1] = pair[1];
        a->fadeIndex = 1;
        a->fadeFraction = 0.0f;
    }

    const int half = a->slotsPerBlock / 2;
    for (int s = 0; s < a->slotsPerBlock; ++s) {
        const int offset = s * kSpacLcHop;
        for (int ch = 0; ch < a->channels; ++ch)
            delay_slot(a, inputs[ch] + offset, a->delay[ch], a->slot[ch]);
        // Moved once per slot, after all channels have used the shared position; the test avoids a
        // modulo by zero.
        if (a->delayLength > 0) a->delayPosition = (a->delayPosition + kSpacLcHop) % a->delayLength;
        lc_filterbank_analysis(a->filterbank, a->slot, a->spectra);
        // The sums are offset by half a block from the subbands: a frame's statistics cover the
        // second half of the previous block and the first half of its own.
        SpacLcFrame& stats = s < half ? a->ring[a->write] : a->ring[next];
        store_slot(a, c, a->ring[a->write], stats, s);
    }

    a->write = next;
    a->meta = (a->meta + 1) % a->ringLength;
    // The entry due for the next metadata is also the oldest one, so the window starts there and
    // ends at the block just written. With blocks of 1024 the first call leaves write 1, meta 2
    // and render 3 in a ring of 5, and the window is entries 2, 3, 4, 0.
    a->windowStart = a->meta;
    a->render = (a->meta + a->window / 2 - 1) % a->ringLength;
}

const SpacLcFrame* spac_lc_analysis_render_frame(const SpacLcAnalysis* a) {
    // Lies window / 2 blocks behind the newest written frame when the window is even, so the
    // window holds later audio than the frame being rendered.
    return &a->ring[a->render];
}

SpacLcFrame* spac_lc_analysis_window_frame(SpacLcAnalysis* a, int i) {
    // i runs from 0, the oldest frame, to window - 1, the block just written.
    return &a->ring[(a->windowStart + i) % a->ringLength];
}

void spac_lc_analysis_free(SpacLcAnalysis* a) {
    if (!a) return;
    if (a->ring) {
        for (int r = 0; r < a->ringLength; ++r) {
            source_directions_free(a->ring[r].directions);
            delete[] a->ring[r].subbands;
        }
        delete[] a->ring;
    }
    // Also called by create on a half-built object, so the outer arrays are tested before they are
    // indexed. channels and ringLength are set ahead of the first allocation, which makes both
    // loops valid at any stage.
    for (int ch = 0; ch < a->channels; ++ch) {
        if (a->delay) delete[] a->delay[ch];
        if (a->slot) delete[] a->slot[ch];
        if (a->spectra) free_spectrum(a->spectra[ch]);
    }
    delete[] a->delay;
    delete[] a->slot;
    delete[] a->spectra;
    delete[] a->subbandPower;
    lc_filterbank_free(a->filterbank);
    delete a;
}

}  // namespace vrprocessor
