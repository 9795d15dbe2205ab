#include "vrprocessor/dsp/stft_ear_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/plane_arrays.h"
#include "vrprocessor/dsp/vector_ops.h"

namespace vrprocessor {
namespace {

// Below 190 Hz (4 bins of 46.875 Hz) the stored responses keep the measured phase of the
// loudspeaker roll-off and delay by several hundred samples; above, by tens.
constexpr int kLowBins = 4;

// Mean group delay in samples of every response over the bins [first, end), from the phase step
// between neighbouring bins (the angle of H[k + 1] conj(H[k])), weighted by their magnitudes;
// limited to 0 .. hop so that the delay line stays within a block.
int mean_group_delay(const Spectrum* left, const Spectrum* right, int directions, int first,
                     int end, int frameLength, int hop) {
    const double binsPerTurn = frameLength / (2.0 * M_PI);
    double weighted = 0.0, weights = 0.0;
    for (int d = 0; d < directions; ++d) {
        for (const Spectrum* ear : {&left[d], &right[d]}) {
            for (int k = std::max(first, 1); k + 1 < end; ++k) {
                const double aRe = ear->re[k], aIm = ear->im[k];
                const double bRe = ear->re[k + 1], bIm = ear->im[k + 1];
                const double stepRe = bRe * aRe + bIm * aIm;
                const double stepIm = bIm * aRe - bRe * aIm;
                const double w = std::hypot(stepRe, stepIm);
                weighted += -std::atan2(stepIm, stepRe) * binsPerTurn * w;
                weights += w;
            }
        }
    }
    if (!(weights > 0.0)) return 0;
    return std::clamp(static_cast<int>(std::lround(weighted / weights)), 0, hop);
}

// h(n + delay) for every response: each bin in [first, end) times e^(2 pi i k delay / N).
void advance(StftEarFilter* f, int first, int end, int delay, int frameLength) {
    for (int k = first; k < end; ++k) {
        const double phase = 2.0 * M_PI * static_cast<double>(k) * delay / frameLength;
        const float c = static_cast<float>(std::cos(phase));
        const float sn = static_cast<float>(std::sin(phase));
        for (int d = 0; d < f->directions; ++d) {
            for (Spectrum* s : {&f->left[d], &f->right[d]}) {
                const float re = s->re[k] * c - s->im[k] * sn;
                const float im = s->re[k] * sn + s->im[k] * c;
                s->re[k] = re;
                s->im[k] = im;
            }
        }
    }
}

// Both ears' products of direction d over the bins [first, end) into sums[sum] (left) and
// sums[sum + 1] (right).
void accumulate(StftEarFilter* f, int d, const Spectrum& x, int first, int end, int sum) {
    const Spectrum& l = f->left[d];
    const Spectrum& r = f->right[d];
    Spectrum& accL = f->sums[sum];
    Spectrum& accR = f->sums[sum + 1];
    complex_multiply_accumulate_pair_split(
        x.re + first, x.im + first, l.re + first, l.im + first, r.re + first, r.im + first,
        accL.re + first, accL.im + first, accR.re + first, accR.im + first, end - first);
}

// A whole direction's spectrum through its ears, each range's bins into its own sums.
void accumulate_direction(StftEarFilter* f, int d, const Spectrum& x) {
    accumulate(f, d, x, 0, f->splitBin, 0);
    accumulate(f, d, x, f->splitBin, f->bins, 2);
}

// out += w * y over n bins, w real.
VEK_VECTOR_CLONES void add_weighted(const float* __restrict yRe, const float* __restrict yIm,
                                    const float* __restrict w, float* __restrict outRe,
                                    float* __restrict outIm, int n) {
    for (int k = 0; k < n; ++k) {
        outRe[k] += w[k] * yRe[k];
        outIm[k] += w[k] * yIm[k];
    }
}

// Both ears' responses of every direction, weighted bin by bin by the direction's gain in the
// bin's band, summed into f->mixed. A direction's gains die away band by band, so it is read in
// runs of bands where it has any: one pass over each run's bins.
// gains: directions rows of `stride` floats, the first `bands` of each read.
void mix_responses(StftEarFilter* f, const float* gains, int stride, const int* bandStart,
                   int bands) {
    for (Spectrum& m : f->mixed) {
        std::memset(m.re, 0, sizeof(float) * f->bins);
        std::memset(m.im, 0, sizeof(float) * f->bins);
    }
    float* w = f->weights;
    for (int d = 0; d < f->directions; ++d) {
        const float* g = gains + static_cast<std::size_t>(d) * stride;
        for (int b = 0; b < bands;) {
            if (g[b] == 0.0f) {
                ++b;
                continue;
            }
            const int first = bandStart[b];
            for (; b < bands && g[b] != 0.0f; ++b)
                std::fill(w + bandStart[b], w + bandStart[b + 1], g[b]);
            const int end = bandStart[b];
            add_weighted(f->left[d].re + first, f->left[d].im + first, w + first,
                         f->mixed[0].re + first, f->mixed[0].im + first, end - first);
            add_weighted(f->right[d].re + first, f->right[d].im + first, w + first,
                         f->mixed[1].re + first, f->mixed[1].im + first, end - first);
        }
    }
}

// The sums of both ranges: x times the mixed responses, each range's bins into its own sums
// (the other range's bins of a sum are never written and stay zero).
void multiply_mixed(StftEarFilter* f, const Spectrum& x) {
    for (int e = 0; e < 2; ++e) {
        const Spectrum& m = f->mixed[e];
        for (int range = 0; range < StftEarFilter::kRanges; ++range) {
            const int lo = range == 0 ? 0 : f->splitBin;
            const int hi = range == 0 ? f->splitBin : f->bins;
            Spectrum& sum = f->sums[2 * range + e];
            complex_multiply_split(x.re + lo, x.im + lo, m.re + lo, m.im + lo, sum.re + lo,
                                   sum.im + lo, hi - lo);
        }
    }
}

// Inverse transforms, overlap-add, and each range's delay given back, into the ear blocks.
void finish(StftEarFilter* f, float* left, float* right) {
    const int h = f->hop;
    stft_synthesis_process(f->synthesis, f->sums, f->planes, 2 * StftEarFilter::kRanges, nullptr,
                           nullptr, 0);
    // The line holds the range's last `delay` samples, then the block.
    std::fill_n(left, h, 0.0f);
    std::fill_n(right, h, 0.0f);
    for (int i = 0; i < 2 * StftEarFilter::kRanges; ++i) {
        const int delay = f->delay[i / 2];
        float* line = f->delayed[i];
        std::memcpy(line + delay, f->planes[i], sizeof(float) * h);
        float* ear = i % 2 == 0 ? left : right;
        for (int n = 0; n < h; ++n) ear[n] += line[n];
        std::memmove(line, line + h, sizeof(float) * delay);
    }
}

// A copy of `count` spectra; null (nothing kept) when memory runs out.
Spectrum* copy_spectra(const Spectrum* from, int count, int bins) {
    bool ok = true;
    Spectrum* to = alloc_spectra(count, bins, ok);
    if (!ok) {
        free_spectra(to, count);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        std::memcpy(to[i].re, from[i].re, sizeof(float) * bins);
        std::memcpy(to[i].im, from[i].im, sizeof(float) * bins);
    }
    return to;
}

}  // namespace

int stft_ear_filter_create(StftEarFilter** out, int directions, int frameLength, int hop,
                           const Spectrum* left, const Spectrum* right) {
    *out = nullptr;
    if (directions < 1 || hop < 1 || frameLength != 2 * hop) return 1;
    auto* f = new (std::nothrow) StftEarFilter{};
    if (!f) return 1;
    f->directions = directions;
    f->bins = frameLength / 2 + 1;
    f->hop = hop;
    f->splitBin = std::min(kLowBins, f->bins);
    const int ranges[StftEarFilter::kRanges][2] = {{0, f->splitBin}, {f->splitBin, f->bins}};
    for (int r = 0; r < StftEarFilter::kRanges; ++r)
        f->delay[r] =
            mean_group_delay(left, right, directions, ranges[r][0], ranges[r][1], frameLength, hop);

    bool ok = stft_synthesis_create(&f->synthesis, frameLength, hop, 2 * StftEarFilter::kRanges,
                                    0) == 0 &&
              (f->left = copy_spectra(left, directions, f->bins)) != nullptr &&
              (f->right = copy_spectra(right, directions, f->bins)) != nullptr;
    ok = ok && alloc_spectrum(f->mixed[0], f->bins) && alloc_spectrum(f->mixed[1], f->bins) &&
         (f->weights = aligned_floats(f->bins)) != nullptr;
    for (int i = 0; ok && i < 2 * StftEarFilter::kRanges; ++i)
        ok = alloc_spectrum(f->sums[i], f->bins) && (f->planes[i] = aligned_floats(hop)) &&
             (f->delayed[i] = aligned_floats(hop + f->delay[i / 2]));
    if (!ok) {
        stft_ear_filter_free(f);
        return 1;
    }
    for (int r = 0; r < StftEarFilter::kRanges; ++r)
        advance(f, ranges[r][0], ranges[r][1], f->delay[r], frameLength);
    *out = f;
    return 0;
}

void stft_ear_filter_process_bands(StftEarFilter* f, const Spectrum& x, const float* gains,
                                   const int* bandStart, int bands, const Spectrum* extra,
                                   const int32_t* extraDirection, int extraCount, float* left,
                                   float* right) {
    // Band edges within the spectrum and in order; bins past the last band stay silent.
    int* start = f->bandStart;
    const int n = std::clamp(bands, 0, StftEarFilter::kMaxBands);
    start[0] = 0;
    for (int b = 0; b < n; ++b) start[b + 1] = std::clamp(bandStart[b + 1], start[b], f->bins);
    mix_responses(f, gains, bands, start, n);
    multiply_mixed(f, x);
    for (int i = 0; i < extraCount; ++i) {
        const int d = extraDirection[i];
        const Spectrum& t = extra[i];
        if (d < 0 || d >= f->directions ||
            (vector_is_zero(t.re, f->bins) && vector_is_zero(t.im, f->bins)))
            continue;
        accumulate_direction(f, d, t);
    }
    finish(f, left, right);
}

void stft_ear_filter_free(StftEarFilter* f) {
    if (!f) return;
    stft_synthesis_free(f->synthesis);
    free_spectra(f->left, f->directions);
    free_spectra(f->right, f->directions);
    aligned_free(f->weights);
    free_spectrum(f->mixed[0]);
    free_spectrum(f->mixed[1]);
    for (int i = 0; i < 2 * StftEarFilter::kRanges; ++i) {
        free_spectrum(f->sums[i]);
        aligned_free(f->planes[i]);
        aligned_free(f->delayed[i]);
    }
    delete f;
}

}  // namespace vrprocessor
