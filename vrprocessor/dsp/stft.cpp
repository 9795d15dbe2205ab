/*
 * Turns blocks of hop samples into half spectra of frames twice as long, and such spectra back
 * into blocks. Analysis puts the kept previous hop before the new one, windows the pair and
 * transforms it; synthesis transforms back, windows again, adds the second half kept from the
 * frame before and keeps its own. Blocks must come in order, as history and overlap link
 * neighbouring frames. The channels of an object share one work frame, so they run in turn.
 */
#include "vrprocessor/dsp/stft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

// The bit test alone would let 0 through, which hop > 0 rules out. A frame of 1024 passes (1024 &
// 1023 is 0); 1536 fails, since 1536 & 1535 is 1024.
bool valid_shape(int frameLength, int hop) {
    return hop > 0 && frameLength == 2 * hop && (frameLength & (frameLength - 1)) == 0;
}

// All or nothing: a failure part-way releases the planes already made. Null also stands for a
// count of zero, so callers take it as a failure only when their count is above zero.
float** alloc_planes(int count, int length) {
    if (count <= 0) return nullptr;
    auto** planes = new (std::nothrow) float*[count]();
    if (!planes) return nullptr;
    for (int c = 0; c < count; ++c) {
        planes[c] = aligned_floats(length);
        if (!planes[c]) {
            for (int k = 0; k < c; ++k) aligned_free(planes[k]);
            delete[] planes;
            return nullptr;
        }
    }
    return planes;
}

void free_planes(float** planes, int count) {
    if (!planes) return;
    for (int c = 0; c < count; ++c) aligned_free(planes[c]);
    delete[] planes;
}

// Sine window; the argument is formed in single precision.
void fill_sine_window(float* window, int n, float scale) {
    // The second half of the sine is a cosine over the hop, so the squares of window[i] and
    // window[hop + i] add up to scale squared. That is why windowing in both analysis and
    // synthesis leaves a constant gain. For n = 1024 the window starts at 0 and peaks at i = 512.
    for (int i = 0; i < n; ++i)
        window[i] =
            static_cast<float>(std::sin(kPiF * static_cast<float>(i) / static_cast<float>(n))) *
            scale;
}

// The windowed frame of the history and the new hop into work (2 hop floats), the new hop,
// cleared of damaged samples, into the history: one pass for both halves.
VEK_VECTOR_CLONES void window_frame(const float* __restrict input, float* __restrict history,
                                    const float* __restrict window, float* __restrict work,
                                    int hop) {
    for (int i = 0; i < hop; ++i) {
        const float sound = sound_or_zero(input[i]);
        // The old hop has to be read here before the new one replaces it below; it forms the first
        // half of this frame.
        work[i] = history[i] * window[i];
        work[hop + i] = sound * window[hop + i];
        history[i] = sound;
    }
}

}  // namespace

bool alloc_spectrum(Spectrum& s, int bins) {
    s.re = aligned_floats(bins);
    s.im = aligned_floats(bins);
    return s.re && s.im;
}

void free_spectrum(Spectrum& s) {
    aligned_free(s.re);
    aligned_free(s.im);
    s.re = s.im = nullptr;
}

int stft_analysis_create(StftAnalysis** out, int frameLength, int hop, int channels) {
    *out = nullptr;
    if (!valid_shape(frameLength, hop) || channels < 0) return 1;
    auto* s = new (std::nothrow) StftAnalysis{};
    if (!s) return 1;
    s->frameLength = frameLength;
    s->hop = hop;
    s->channels = channels;
    s->input = channels > 0 ? new (std::nothrow) float*[channels]() : nullptr;
    s->history = alloc_planes(channels, hop);
    s->window = aligned_floats(frameLength);
    s->work = aligned_floats(frameLength);
    fft_plan_create(&s->plan, frameLength, true);
    // The plan is judged by its pointer, not by a return value. With no channels, null input and
    // history are right and do not count as a failure.
    if ((channels > 0 && (!s->input || !s->history)) || !s->window || !s->work || !s->plan) {
        stft_analysis_free(s);
        return 1;
    }
    fill_sine_window(s->window, frameLength, 1.0f);
    *out = s;
    return 0;
}

// Skips the transform but still stores the block, so the next active frame starts with the real
// previous hop. The channel index is not checked here; stft_analysis_process limits it.
void stft_analysis_silence(int channel, int hop, StftAnalysis* stft, int bins, Spectrum* spectra) {
    vector_copy_sound(stft->input[channel], stft->history[channel], hop);
    std::memset(spectra[channel].re, 0, sizeof(float) * bins);
    std::memset(spectra[channel].im, 0, sizeof(float) * bins);
}

int stft_analysis_process(StftAnalysis* stft, Spectrum* spectra, int channels, bool allSilent,
                          const float* channelGains) {
    const int h = stft->hop;
    const int bins = stft->frameLength / 2 + 1;
    const int n = std::min(std::max(channels, 0), stft->channels);
    for (int c = 0; c < n; ++c) {
        // A NaN gain compares unequal to 0 and so counts as active.
        const bool silent = allSilent || (channelGains && channelGains[c] == 0.0f);
        if (silent) {
            stft_analysis_silence(c, h, stft, bins, spectra);
            continue;
        }
        // The new hop enters the frame from the history, cleared of damaged samples: they
        // would otherwise spread over the whole spectrum and every state it feeds.
        window_frame(stft->input[c], stft->history[c], stft->window, stft->work, h);
        fft_forward(stft->plan, stft->work, spectra[c].re, spectra[c].im);
    }
    return bins;
}

// Also takes a half-built object from a failed create: the channel count is set before the planes
// are made, and members not yet made are null.
void stft_analysis_free(StftAnalysis* stft) {
    if (!stft) return;
    fft_plan_free(stft->plan);
    free_planes(stft->history, stft->channels);
    delete[] stft->input;
    aligned_free(stft->window);
    aligned_free(stft->work);
    delete stft;
}

int stft_synthesis_create(StftSynthesis** out, int frameLength, int hop, int countA, int countB) {
    *out = nullptr;
    if (!valid_shape(frameLength, hop) || countA < 0 || countB < 0) return 1;
    auto* s = new (std::nothrow) StftSynthesis{};
    if (!s) return 1;
    s->frameLength = frameLength;
    s->hop = hop;
    s->countA = countA;
    s->countB = countB;
    s->overlapA = alloc_planes(countA, hop);
    s->overlapB = alloc_planes(countB, hop);
    s->window = aligned_floats(frameLength);
    s->work = aligned_floats(frameLength);
    fft_plan_create(&s->plan, frameLength, true);
    if ((countA > 0 && !s->overlapA) || (countB > 0 && !s->overlapB) || !s->window || !s->work ||
        !s->plan) {
        stft_synthesis_free(s);
        return 1;
    }
    fill_sine_window(s->window, frameLength, 1.0f / static_cast<float>(frameLength));
    *out = s;
    return 0;
}

namespace {

bool spectrum_is_zero(const Spectrum& x, int bins) {
    return vector_is_zero(x.re, bins) && vector_is_zero(x.im, bins);
}

// plane = frame x window + overlap over the first hop, then overlap = frame x window over the
// second: the windowing and the overlap-add of a synthesis frame in one pass.
VEK_VECTOR_CLONES void window_overlap_add(const float* __restrict frame,
                                          const float* __restrict window, float* __restrict overlap,
                                          float* __restrict plane, int hop) {
    // The overlap must be used up for the whole hop before the second loop replaces it. A sample
    // is complete only when the following frame adds its first half, hence the delay of one hop.
    for (int i = 0; i < hop; ++i) plane[i] = frame[i] * window[i] + overlap[i];
    for (int i = 0; i < hop; ++i) overlap[i] = frame[hop + i] * window[hop + i];
}

void synthesise_group(StftSynthesis* s, const Spectrum* spectra, float** planes, float** overlap,
                      int count) {
    const int h = s->hop;
    const int bins = s->frameLength / 2 + 1;
    for (int c = 0; c < count; ++c) {
        // Renderers leave most of their direction spectra empty in a block; the frame of an
        // empty spectrum is zero, so only the kept overlap comes out.
        if (spectrum_is_zero(spectra[c], bins)) {
            std::memcpy(planes[c], overlap[c], sizeof(float) * h);
            // Stands for the second half of a zero frame. Left as it was, the old tail would sound
            // again in the next block.
            std::memset(overlap[c], 0, sizeof(float) * h);
            continue;
        }
        fft_inverse(s->plan, spectra[c].re, spectra[c].im, s->work);
        window_overlap_add(s->work, s->window, overlap[c], planes[c], h);
    }
}

}  // namespace

// The groups use the same work frame and plan, one after the other. With a count of 0 a group's
// pointers are not read, so they may be null. A channel left out by a smaller count keeps its
// overlap until it is processed again.
void stft_synthesis_process(StftSynthesis* stft, const Spectrum* spectraA, float** planesA,
                            int countA, const Spectrum* spectraB, float** planesB, int countB) {
    synthesise_group(stft, spectraA, planesA, stft->overlapA,
                     std::min(std::max(countA, 0), stft->countA));
    synthesise_group(stft, spectraB, planesB, stft->overlapB,
                     std::min(std::max(countB, 0), stft->countB));
}

void stft_synthesis_free(StftSynthesis* stft) {
    if (!stft) return;
    fft_plan_free(stft->plan);
    free_planes(stft->overlapA, stft->countA);
    free_planes(stft->overlapB, stft->countB);
    aligned_free(stft->window);
    aligned_free(stft->work);
    delete stft;
}

}  // namespace vrprocessor
