/*
 * Renders positioned sources to two ears: a direct part filtered per source in sub-blocks of 128
 * frames, and a diffuse part summed to one signal and sent through a shared reverberator. Setting
 * a source turns a direction and two gains into target filters and increments and marks the input
 * as updated. The next process call walks the current filters and gains to those targets, then
 * clears the marks, so targets have to be set before the block they should shape. Within a block
 * the reverberation comes first and the direct sound is added to it.
 */
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/hrtf_grid.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/tables/critical_bands.h"

namespace vrprocessor {
namespace {

// The reverberation sets in 40 ms after the direct sound.
constexpr float kReverbPreDelayMs = 40.0f;
constexpr int kMaxBlock = 4096;

// On failure s may hold a partly filled array. The () zeroes the entries, so those not reached yet
// carry null pointers when free_spectra walks the whole array.
bool alloc_spectra(Spectrum*& s, int count) {
    s = new (std::nothrow) Spectrum[count]();
    if (!s) return false;
    for (int i = 0; i < count; ++i)
        if (!alloc_spectrum(s[i], kLcBins)) return false;
    return true;
}

void free_spectra(Spectrum* s, int count) {
    if (!s) return;
    for (int i = 0; i < count; ++i) free_spectrum(s[i]);
    delete[] s;
}

bool build(BinauralLcEngine* e) {
    const int n = e->inputCount;
    const int b = e->blockSize;
    e->diffuseGain = aligned_floats(n);
    e->diffuseStep = aligned_floats(n);
    e->diffuseMix = aligned_floats(b);
    e->silence = aligned_floats(b);
    e->equaliser = aligned_floats(kLcBins);
    e->diffuseTarget = aligned_floats(n);
    e->sourceKey = aligned_floats(4 * n);
    e->updated = new (std::nothrow) uint8_t[n]();
    e->hasKey = new (std::nothrow) uint8_t[n]();
    e->subBlockPlanes = new (std::nothrow) const float*[n]();
    if (!e->diffuseGain || !e->diffuseStep || !e->diffuseMix || !e->silence || !e->equaliser ||
        !e->updated || !e->subBlockPlanes || !e->diffuseTarget || !e->sourceKey || !e->hasKey)
        return false;
    if (!alloc_spectra(e->filter, kLcEars * n) || !alloc_spectra(e->filterStep, kLcEars * n) ||
        !alloc_spectra(e->filterTarget, kLcEars * n) || !alloc_spectra(e->inputSpectra, n))
        return false;
    for (int ear = 0; ear < kLcEars; ++ear) {
        if (!alloc_spectrum(e->outputSpectra[ear], kLcBins)) return false;
        if (!alloc_spectrum(e->lookup[ear], kLcBins)) return false;
        if (!(e->outputFrames[ear] = aligned_floats(kLcSubBlock))) return false;
    }
    if (lc_filterbank_create(&e->filterbank, kLcSubBlock, n, kLcEars, 0, 0) != 0) return false;

    // Starting point of the first ramp: gain 1 and a flat filter of 1 + 0i. An input that never
    // gets a set_source is rendered with these values.
    for (int i = 0; i < n; ++i) e->diffuseGain[i] = 1.0f;
    for (int f = 0; f < kLcEars * n; ++f)
        std::fill(e->filter[f].re, e->filter[f].re + kLcBins, 1.0f);

    // Bin k lies at k x R / 256: at 48000 Hz bin 1 is 187.5 Hz and bin 128 is 24000 Hz, half the
    // sampling rate. The grid and the equaliser take the same list, so their bins line up.
    float frequencies[kLcBins];
    for (int k = 0; k < kLcBins; ++k)
        frequencies[k] = static_cast<float>(k) * e->sampleRate / (2.0f * kLcSubBlock);
    if (hrtf_grid_create(&e->grid, kLcBins, frequencies) != 0) return false;
    band_gain_curve(e->grid, kLcBins, frequencies, e->equaliser);
    return binaural_lc_reverb_create(&e->reverb, e->sampleRate, b) == 0;
}

}  // namespace

int binaural_lc_reverb_create(LateReverb** out, int sampleRate, int block) {
    float bandGains[kCriticalBandCount];
    band_gain_curve(nullptr, kCriticalBandCount, kCriticalBandCentreHz, bandGains);
    return late_reverb_create(out, sampleRate, kCriticalBandCount, kCriticalBandCentreHz,
                              kLcReverbTimeSeconds, bandGains, 1, kLcEars, block, kReverbPreDelayMs,
                              true);
}

// Also the way out of a failed create, where build stopped at its first failure and later members
// are still null. inputCount gives the length of the spectrum arrays, so create sets it before
// build.
void binaural_lc_engine_free(BinauralLcEngine* e) {
    if (!e) return;
    const int n = e->inputCount;
    lc_filterbank_free(e->filterbank);
    aligned_free(e->diffuseGain);
    aligned_free(e->diffuseStep);
    aligned_free(e->diffuseMix);
    aligned_free(e->silence);
    aligned_free(e->equaliser);
    aligned_free(e->diffuseTarget);
    aligned_free(e->sourceKey);
    delete[] e->updated;
    delete[] e->hasKey;
    delete[] e->subBlockPlanes;
    free_spectra(e->filter, kLcEars * n);
    free_spectra(e->filterStep, kLcEars * n);
    free_spectra(e->filterTarget, kLcEars * n);
    free_spectra(e->inputSpectra, n);
    for (int ear = 0; ear < kLcEars; ++ear) {
        free_spectrum(e->outputSpectra[ear]);
        free_spectrum(e->lookup[ear]);
        aligned_free(e->outputFrames[ear]);
    }
    hrtf_grid_free(e->grid);
    late_reverb_free(e->reverb);
    delete e;
}

int binaural_lc_engine_create(BinauralLcEngine** out, int sampleRate, int block, int inputs) {
    *out = nullptr;
    // A power of two of at least 128 is a whole multiple of 128, so the sub-block loop in process
    // ends exactly at the block's end. 384 = 3 x 128 is refused, because 384 & 383 is 256.
    if (sampleRate <= 0 || inputs < 1 || block < kLcSubBlock || block > kMaxBlock ||
        (block & (block - 1)) != 0)
        return 1;
    auto* e = new (std::nothrow) BinauralLcEngine{};
    if (!e) return 1;
    e->inputCount = inputs;
    e->blockSize = block;
    e->sampleRate = sampleRate;
    if (!build(e)) {
        binaural_lc_engine_free(e);
        return 1;
    }
    *out = e;
    return 0;
}

// Prepares the move without making it: the current filters and gain stay as they are until process
// runs. A second call before that block computes its steps from the same current values, so the
// last targets set win.
void binaural_lc_engine_set_source(BinauralLcEngine* e, int index, float azimuthDeg,
                                   float elevationDeg, float directGain, float diffuseGain) {
    if (index < 0 || index >= e->inputCount) return;
    // The filters land exactly on their targets, so the same targets again would move nothing:
    // skip the direction lookup and the ramp. Exact comparison on purpose: any change ramps.
    float* key = e->sourceKey + 4 * index;
    const float newKey[4] = {azimuthDeg, elevationDeg, directGain, diffuseGain};
    // The comparison is by bytes, so 0.0 and -0.0 count as different, which costs one more ramp.
    // Without hasKey, a fresh input given four zeros would match the zeroed key and keep its gain
    // of 1.
    if (e->hasKey[index] && std::memcmp(key, newKey, sizeof newKey) == 0) return;
    std::memcpy(key, newKey, sizeof newKey);
    e->hasKey[index] = 1;
    e->updated[index] = 1;
    e->diffuseTarget[index] = diffuseGain;
    e->diffuseStep[index] =
        (diffuseGain - e->diffuseGain[index]) / static_cast<float>(e->blockSize);
    const float subBlocks = static_cast<float>(e->blockSize / kLcSubBlock);
    Spectrum* target = e->lookup;
    hrtf_grid_lookup_all(e->grid, deg_to_rad(azimuthDeg), deg_to_rad(elevationDeg), target[0].re,
                         target[0].im, target[1].re, target[1].im);
    Spectrum* filter = e->filter + kLcEars * index;
    Spectrum* step = e->filterStep + kLcEars * index;
    Spectrum* goal = e->filterTarget + kLcEars * index;
    for (int ear = 0; ear < kLcEars; ++ear) {
        for (int k = 0; k < kLcBins; ++k) {
            // Direct gain and equaliser go into the filter itself, so process needs no separate
            // gain for the direct path and a gain change ramps together with a direction change.
            const float scale = directGain * e->equaliser[k];
            goal[ear].re[k] = scale * target[ear].re[k];
            goal[ear].im[k] = scale * target[ear].im[k];
            // A block of 512 has 4 sub-blocks: a bin going from 1 to 0 gets the step -0.25 and is
            // used at 0.75, 0.5, 0.25 and finally 0.
            step[ear].re[k] = (goal[ear].re[k] - filter[ear].re[k]) / subBlocks;
            step[ear].im[k] = (goal[ear].im[k] - filter[ear].im[k]) / subBlocks;
        }
    }
    // The Nyquist bin of a real signal stays real.
    for (int ear = 0; ear < kLcEars; ++ear)
        step[ear].im[kLcBins - 1] = goal[ear].im[kLcBins - 1] = 0.0f;
}

namespace {

// Moves input i's filters one step on (when it has new targets) and adds the filtered spectrum
// to both ears' output spectra. The shared vector kernels carry the per-bin loops, so they run
// on the widest instructions the machine has.
// On the block's last sub-block the filters take their targets exactly, so that rounding in the
// steps never leaves them short.
void filter_input(BinauralLcEngine* e, int i, bool lastSubBlock) {
    const Spectrum& x = e->inputSpectra[i];
    for (int ear = 0; ear < kLcEars; ++ear) {
        Spectrum& h = e->filter[kLcEars * i + ear];
        // With a block of 128 the first sub-block is also the last, so the filter takes its target
        // at once and the step goes unused.
        if (e->updated[i] && lastSubBlock) {
            const Spectrum& goal = e->filterTarget[kLcEars * i + ear];
            std::memcpy(h.re, goal.re, sizeof(float) * kLcBins);
            std::memcpy(h.im, goal.im, sizeof(float) * kLcBins);
        } else if (e->updated[i]) {
            const Spectrum& step = e->filterStep[kLcEars * i + ear];
            vector_add(h.re, step.re, h.re, kLcBins);
            vector_add(h.im, step.im, h.im, kLcBins);
        }
        Spectrum& out = e->outputSpectra[ear];
        // Accumulates over the inputs, so process has to clear the output spectra at the start of
        // each sub-block.
        complex_multiply_accumulate_split(h.re, h.im, x.re, x.im, out.re, out.im, kLcBins);
    }
}

}  // namespace

void binaural_lc_engine_process(BinauralLcEngine* e, const float* const* planes, int inputs,
                                float* const outputs[kLcEars]) {
    const int n = std::min(inputs, e->inputCount);
    const int b = e->blockSize;

    // Diffuse sum with each input's gain ramping sample by sample.
    std::memset(e->diffuseMix, 0, sizeof(float) * b);
    for (int i = 0; i < n; ++i) {
        // g(t) = start + t x step, so the gain lands on its target without accumulated rounding.
        const float start = e->diffuseGain[i];
        // diffuseStep keeps its value after the block that used it, so the updated flag decides
        // whether it still applies.
        const float step = e->updated[i] ? e->diffuseStep[i] : 0.0f;
        const float* x = planes[i];
        // Damaged samples count as silence here as in the filterbank's history.
        if (step == 0.0f) {
            vector_add_scaled_sound(x, e->diffuseMix, start, b);
        } else {
            // The last sample, t = b - 1, is still one step short of the target; the assignment
            // below stores the target itself as the next block's start.
            for (int t = 0; t < b; ++t)
                e->diffuseMix[t] += (start + static_cast<float>(t) * step) * sound_or_zero(x[t]);
        }
        if (e->updated[i]) e->diffuseGain[i] = e->diffuseTarget[i];
    }
    const float* mix = e->diffuseMix;
    // Has to run before the sub-block loop, which adds the direct sound to what this call leaves
    // in outputs.
    late_reverb_process(e->reverb, &mix, outputs);

    for (int o = 0; o < b; o += kLcSubBlock) {
        // The filterbank was made for inputCount inputs and takes a plane for each, so left-out
        // ones get silence at the same offset.
        for (int i = 0; i < e->inputCount; ++i)
            e->subBlockPlanes[i] = (i < n ? planes[i] : e->silence) + o;
        lc_filterbank_analysis(e->filterbank, e->subBlockPlanes, e->inputSpectra);
        for (Spectrum& s : e->outputSpectra) {
            std::memset(s.re, 0, sizeof(float) * kLcBins);
            std::memset(s.im, 0, sizeof(float) * kLcBins);
        }
        for (int i = 0; i < n; ++i) filter_input(e, i, o + kLcSubBlock == b);
        lc_filterbank_synthesis(e->filterbank, e->outputSpectra, e->outputFrames);
        for (int ear = 0; ear < kLcEars; ++ear)
            vector_add(outputs[ear] + o, e->outputFrames[ear], outputs[ear] + o, kLcSubBlock);
    }
    // Inputs left out of this block did not move: their targets must ramp when set again.
    for (int i = n; i < e->inputCount; ++i)
        if (e->updated[i]) e->hasKey[i] = 0;
    // If a flag survived, the next block would add the old steps to a filter that had already
    // arrived and snap it back at the end. Left-out inputs lose their flag too; with their key
    // dropped, the next set_source computes new steps.
    std::memset(e->updated, 0, static_cast<std::size_t>(e->inputCount));
}

}  // namespace vrprocessor
