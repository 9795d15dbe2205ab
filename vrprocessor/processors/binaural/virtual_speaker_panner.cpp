#include "vrprocessor/processors/binaural/virtual_speaker_panner.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/base/vector_clones.h"

namespace vrprocessor {

int virtual_speaker_panner_create(VirtualSpeakerPanner** out, int frame, int speakers) {
    *out = nullptr;
    if (speakers < 1 || frame < 2) return 1;
    auto* p = new (std::nothrow) VirtualSpeakerPanner{};
    if (!p) return 1;
    p->speakers = speakers;
    p->frame = frame;
    p->x = new (std::nothrow) float[speakers];
    p->y = new (std::nothrow) float[speakers]();
    p->z = new (std::nothrow) float[speakers]();
    p->started = new (std::nothrow) uint8_t[speakers]();
    p->binGain = aligned_floats(frame / 2 + 1);
    bool ok = p->x && p->y && p->z && p->started && p->binGain;
    for (Spectrum& s : p->scaled) ok = ok && alloc_spectrum(s, frame / 2 + 1);
    if (!ok) {
        virtual_speaker_panner_free(p);
        return 1;
    }
    for (int j = 0; j < speakers; ++j) p->x[j] = 1.0f;
    *out = p;
    return 0;
}

void virtual_speaker_panner_set_directions(VirtualSpeakerPanner* p, const int* speakerToDirection,
                                           int speakers, const float* directionAzimuth,
                                           const float* directionElevation) {
    const int n = speakers < p->speakers ? speakers : p->speakers;
    for (int j = 0; j < n; ++j) {
        const int d = speakerToDirection[j];
        const double az = directionAzimuth[d];
        const double el = directionElevation[d];
        p->x[j] = static_cast<float>(std::cos(az) * std::cos(el));
        p->y[j] = static_cast<float>(std::sin(az) * std::cos(el));
        p->z[j] = static_cast<float>(std::sin(el));
    }
}

namespace {

// out = (((base + w0 s0) + w1 s1) + w2 s2) + w3 s3 over n bins, the first kCount terms, base
// the present out or, to start, 0 (0 + x keeps the bits of adding into a zeroed spectrum): the
// order in which one channel after the other would add, with out read and written once per four
// channels. Inlined into the vector clones of mix_speaker.
template <int kCount, bool kStart>
inline __attribute__((always_inline)) void mix_terms(
    float* __restrict out, const float* __restrict s0, const float* __restrict s1,
    const float* __restrict s2, const float* __restrict s3, const float* w, int n) {
    const float w0 = w[0], w1 = kCount > 1 ? w[1] : 0.0f, w2 = kCount > 2 ? w[2] : 0.0f,
                w3 = kCount > 3 ? w[3] : 0.0f;
    for (int m = 0; m < n; ++m) {
        float v = kStart ? 0.0f : out[m];
        v += w0 * s0[m];
        if (kCount > 1) v += w1 * s1[m];
        if (kCount > 2) v += w2 * s2[m];
        if (kCount > 3) v += w3 * s3[m];
        out[m] = v;
    }
}

template <bool kStart>
inline __attribute__((always_inline)) void mix_group(float* out, const float* const* s,
                                                     const float* w, int count, int n) {
    switch (count) {
        case 1:
            mix_terms<1, kStart>(out, s[0], s[0], s[0], s[0], w, n);
            break;
        case 2:
            mix_terms<2, kStart>(out, s[0], s[1], s[1], s[1], w, n);
            break;
        case 3:
            mix_terms<3, kStart>(out, s[0], s[1], s[2], s[2], w, n);
            break;
        default:
            mix_terms<4, kStart>(out, s[0], s[1], s[2], s[3], w, n);
            break;
    }
}

// out += sum of w[t] x parts[t] over the `count` terms in order, n bins; with `start`, out is
// taken as zero.
VEK_VECTOR_CLONES void mix_speaker(float* out, const float* const* parts, const float* w, int count,
                                   bool start, int n) {
    for (int t = 0; t < count; t += 4) {
        const int group = count - t < 4 ? count - t : 4;
        if (start && t == 0)
            mix_group<true>(out, parts + t, w + t, group, n);
        else
            mix_group<false>(out, parts + t, w + t, group, n);
    }
}

// out = in x gain over n bins, re and im.
VEK_VECTOR_CLONES void scale_bins(const float* __restrict inRe, const float* __restrict inIm,
                                  const float* __restrict gain, float* __restrict outRe,
                                  float* __restrict outIm, int n) {
    for (int m = 0; m < n; ++m) {
        outRe[m] = inRe[m] * gain[m];
        outIm[m] = inIm[m] * gain[m];
    }
}

}  // namespace

void virtual_speaker_panner_process(VirtualSpeakerPanner* p, const Spectrum* spectra, int inputs,
                                    Spectrum* speakerSpectra, const float* x, const float* y,
                                    const float* z, const float* diffuseGain, const float* bandGain,
                                    const int* bandEdges, int bands) {
    const int bins = p->frame / 2 + 1;
    // The band gains are common to every channel and loudspeaker: one per bin, for the
    // channels' spectra in one pass each. Bins past the last band edge get nothing.
    float* binGain = p->binGain;
    int covered = 0;
    for (int b = 0; b < bands; ++b) {
        const int edge = bandEdges[b] < bins - 1 ? bandEdges[b] : bins - 1;
        for (; covered <= edge; ++covered) binGain[covered] = bandGain[b];
    }
    uint8_t* started = p->started;
    std::memset(started, 0, static_cast<std::size_t>(p->speakers));
    // The channels go in chunks: the band gains are applied once per channel, then each
    // loudspeaker takes the whole chunk.
    for (int first = 0; first < inputs; first += VirtualSpeakerPanner::kChunk) {
        const int end = inputs - first < VirtualSpeakerPanner::kChunk
                            ? inputs
                            : first + VirtualSpeakerPanner::kChunk;
        int channel[VirtualSpeakerPanner::kChunk];
        int count = 0;
        for (int i = first; i < end; ++i) {
            if (diffuseGain[i] == 0.0f) continue;  // adds nothing to any loudspeaker
            const Spectrum& scaled = p->scaled[count];
            scale_bins(spectra[i].re, spectra[i].im, binGain, scaled.re, scaled.im, covered);
            channel[count++] = i;
        }
        for (int j = 0; j < p->speakers; ++j) {
            const float* re[VirtualSpeakerPanner::kChunk];
            const float* im[VirtualSpeakerPanner::kChunk];
            float w[VirtualSpeakerPanner::kChunk];
            int terms = 0;
            for (int c = 0; c < count; ++c) {
                const int i = channel[c];
                const float v = ((x[i] * p->x[j] + y[i] * p->y[j] + z[i] * p->z[j]) * 0.5f + 0.5f) *
                                diffuseGain[i];
                if (v == 0.0f) continue;
                re[terms] = p->scaled[c].re;
                im[terms] = p->scaled[c].im;
                w[terms++] = v;
            }
            if (terms == 0) continue;
            const Spectrum& out = speakerSpectra[j];
            mix_speaker(out.re, re, w, terms, !started[j], covered);
            mix_speaker(out.im, im, w, terms, !started[j], covered);
            if (!started[j] && covered < bins) {
                std::memset(out.re + covered, 0, sizeof(float) * (bins - covered));
                std::memset(out.im + covered, 0, sizeof(float) * (bins - covered));
            }
            started[j] = 1;
        }
    }
    for (int j = 0; j < p->speakers; ++j) {
        if (started[j]) continue;
        std::memset(speakerSpectra[j].re, 0, sizeof(float) * bins);
        std::memset(speakerSpectra[j].im, 0, sizeof(float) * bins);
    }
}

void virtual_speaker_panner_free(VirtualSpeakerPanner* p) {
    if (!p) return;
    delete[] p->x;
    delete[] p->y;
    delete[] p->z;
    delete[] p->started;
    aligned_free(p->binGain);
    for (Spectrum& s : p->scaled) free_spectrum(s);
    delete p;
}

}  // namespace vrprocessor
