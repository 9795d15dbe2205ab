#include "vrprocessor/processors/binaural/virtual_speaker_panner.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/dsp/vector_ops.h"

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
    p->scaled.re = new (std::nothrow) float[frame / 2 + 1];
    p->scaled.im = new (std::nothrow) float[frame / 2 + 1];
    if (!p->x || !p->y || !p->z || !p->scaled.re || !p->scaled.im) {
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

void virtual_speaker_panner_process(VirtualSpeakerPanner* p, const Spectrum* spectra, int inputs,
                                    Spectrum* speakerSpectra, const float* x, const float* y,
                                    const float* z, const float* diffuseGain, const float* bandGain,
                                    const int* bandEdges, int bands) {
    const int bins = p->frame / 2 + 1;
    for (int j = 0; j < p->speakers; ++j) {
        std::memset(speakerSpectra[j].re, 0, sizeof(float) * bins);
        std::memset(speakerSpectra[j].im, 0, sizeof(float) * bins);
    }
    float* __restrict sRe = p->scaled.re;
    float* __restrict sIm = p->scaled.im;
    for (int i = 0; i < inputs; ++i) {
        if (diffuseGain[i] == 0.0f) continue;  // adds nothing to any loudspeaker
        // The band gains are common to every loudspeaker: apply them once per channel.
        int m = 0;
        for (int b = 0; b < bands; ++b) {
            const int edge = bandEdges[b] < bins - 1 ? bandEdges[b] : bins - 1;
            for (; m <= edge; ++m) {
                sRe[m] = spectra[i].re[m] * bandGain[b];
                sIm[m] = spectra[i].im[m] * bandGain[b];
            }
        }
        const int covered = m;  // bins past the last band edge get nothing
        for (int j = 0; j < p->speakers; ++j) {
            const float w =
                ((x[i] * p->x[j] + y[i] * p->y[j] + z[i] * p->z[j]) * 0.5f + 0.5f) * diffuseGain[i];
            if (w == 0.0f) continue;
            vector_add_scaled(sRe, speakerSpectra[j].re, w, covered);
            vector_add_scaled(sIm, speakerSpectra[j].im, w, covered);
        }
    }
}

void virtual_speaker_panner_free(VirtualSpeakerPanner* p) {
    if (!p) return;
    delete[] p->x;
    delete[] p->y;
    delete[] p->z;
    delete[] p->scaled.re;
    delete[] p->scaled.im;
    delete p;
}

}  // namespace vrprocessor
