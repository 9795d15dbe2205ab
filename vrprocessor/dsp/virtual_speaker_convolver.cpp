#include "vrprocessor/dsp/virtual_speaker_convolver.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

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

}  // namespace

int virtual_speaker_binaural_create(VirtualSpeakerConvolver** out, int block, int fftSize,
                                    int speakers, bool standardMaps) {
    *out = nullptr;
    if (speakers < 1 || block < 1 || 2 * block > fftSize) return 1;
    auto* c = new (std::nothrow) VirtualSpeakerConvolver{};
    if (!c) return 1;
    c->speakers = speakers;
    c->block = block;
    c->fftSize = fftSize;
    const int bins = fftSize / 2 + 1;
    bool ok = fft_plan_create(&c->plan, fftSize, true) == 0;
    c->current = new (std::nothrow) int32_t[speakers]();
    c->previous = new (std::nothrow) int32_t[speakers]();
    c->crossfade = new (std::nothrow) uint8_t[speakers]();
    c->responses = new (std::nothrow) Spectrum[speakers]();
    c->tails = new (std::nothrow) float*[speakers]();
    ok = ok && c->current && c->previous && c->crossfade && c->responses && c->tails;
    for (int s = 0; ok && s < speakers; ++s) {
        ok = alloc_spectrum(c->responses[s], bins);
        c->tails[s] = aligned_floats(fftSize - block);
        ok = ok && c->tails[s];
    }
    c->fadeIn = aligned_floats(block);
    c->fadeOut = aligned_floats(block);
    c->inputFrame = aligned_floats(fftSize);
    c->outputFrame = aligned_floats(fftSize);
    ok = ok && alloc_spectrum(c->spectrum, bins) && alloc_spectrum(c->product, bins) &&
         c->fadeIn && c->fadeOut && c->inputFrame && c->outputFrame;
    if (!ok) {
        virtual_speaker_binaural_free(c);
        return 1;
    }

    const int* map = nullptr;
    if (standardMaps && speakers == 12) map = kStandardMap12;
    if (standardMaps && speakers == 8) map = kStandardMap8;
    for (int s = 0; s < speakers; ++s) c->current[s] = c->previous[s] = map ? map[s] : s;

    for (int i = 0; i < block; ++i) {
        // The argument is formed in single precision, as the rest of the path rounds it.
        const float arg = kPiF * static_cast<float>(i) / (2.0f * static_cast<float>(block));
        const float s = static_cast<float>(std::sin(arg));
        c->fadeIn[i] = s * s;
        c->fadeOut[i] = 1.0f - c->fadeIn[i];
    }
    *out = c;
    return 0;
}

void virtual_speaker_binaural_process(VirtualSpeakerConvolver* c, float** outputPlanes,
                                      const float* const* speakerPlanes) {
    const int h = c->block;
    const int n = c->fftSize;
    const int bins = n / 2 + 1;
    const float g = 1.0f / static_cast<float>(n);
    float* y = c->outputFrame;
    for (int s = 0; s < c->speakers; ++s) {
        std::memcpy(c->inputFrame, speakerPlanes[s], sizeof(float) * h);
        fft_forward(c->plan, c->inputFrame, c->spectrum.re, c->spectrum.im);
        complex_multiply_split(c->spectrum.re, c->spectrum.im, c->responses[s].re,
                               c->responses[s].im, c->product.re, c->product.im, bins);
        fft_inverse(c->plan, c->product.re, c->product.im, y);

        float* tail = c->tails[s];
        float* cur = outputPlanes[c->current[s]];
        if (c->crossfade[s]) {
            float* prev = outputPlanes[c->previous[s]];
            for (int i = 0; i < h; ++i) {
                const float v = tail[i] + y[i];
                cur[i] += v * c->fadeIn[i] * g;
                prev[i] += v * c->fadeOut[i] * g;
            }
        } else {
            for (int i = 0; i < h; ++i) cur[i] += (tail[i] + y[i]) * g;
        }

        // Shift the tail by one block and add the new frame's overlap.
        const int keep = n - 2 * h;
        for (int k = 0; k < keep; ++k) tail[k] = y[h + k] + tail[h + k];
        std::memcpy(tail + keep, y + n - h, sizeof(float) * h);
    }
}

void virtual_speaker_binaural_free(VirtualSpeakerConvolver* c) {
    if (!c) return;
    fft_plan_free(c->plan);
    for (int s = 0; c->responses && s < c->speakers; ++s) free_spectrum(c->responses[s]);
    for (int s = 0; c->tails && s < c->speakers; ++s) aligned_free(c->tails[s]);
    delete[] c->responses;
    delete[] c->tails;
    delete[] c->current;
    delete[] c->previous;
    delete[] c->crossfade;
    free_spectrum(c->spectrum);
    free_spectrum(c->product);
    aligned_free(c->fadeIn);
    aligned_free(c->fadeOut);
    aligned_free(c->inputFrame);
    aligned_free(c->outputFrame);
    delete c;
}

}  // namespace vrprocessor
