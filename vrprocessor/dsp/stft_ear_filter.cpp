#include "vrprocessor/dsp/stft_ear_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/vector_ops.h"

namespace vrprocessor {
namespace {

// Below 190 Hz (4 bins of 46.875 Hz) the stored responses keep the measured phase of the
// loudspeaker roll-off and delay by several hundred samples; above, by tens.
constexpr int kLowBins = 4;

// Mean group delay in samples of every response over the bins [first, end), from the phase step
// between neighbouring bins, weighted by their magnitudes; limited to 0 .. hop so that the delay
// line stays within a block.
int mean_group_delay(const Spectrum* left, const Spectrum* right, int directions, int first,
                     int end, int frameLength, int hop) {
    const double binsPerTurn = frameLength / (2.0 * M_PI);
    double weighted = 0.0, weights = 0.0;
    for (int d = 0; d < directions; ++d) {
        for (const Spectrum* ear : {&left[d], &right[d]}) {
            for (int k = std::max(first, 1); k + 1 < end; ++k) {
                const double step = std::remainder(
                    std::atan2(ear->im[k + 1], ear->re[k + 1]) - std::atan2(ear->im[k], ear->re[k]),
                    2.0 * M_PI);
                const double w =
                    std::hypot(ear->re[k], ear->im[k]) * std::hypot(ear->re[k + 1], ear->im[k + 1]);
                weighted += -step * binsPerTurn * w;
                weights += w;
            }
        }
    }
    if (!(weights > 0.0)) return 0;
    return std::clamp(static_cast<int>(std::lround(weighted / weights)), 0, hop);
}

// h(n + delay): the response times e^(2 pi i k delay / N) over the bins [first, end).
void advance(Spectrum& s, int first, int end, int delay, int frameLength) {
    for (int k = first; k < end; ++k) {
        const double phase = 2.0 * M_PI * static_cast<double>(k) * delay / frameLength;
        const float c = static_cast<float>(std::cos(phase));
        const float sn = static_cast<float>(std::sin(phase));
        const float re = s.re[k] * c - s.im[k] * sn;
        const float im = s.re[k] * sn + s.im[k] * c;
        s.re[k] = re;
        s.im[k] = im;
    }
}

// Both ears' products of direction d over the bins [first, end) into sums[sum] (left) and
// sums[sum + 1] (right).
void accumulate(StftEarFilter* f, int d, const Spectrum& x, int first, int end, int sum) {
    const Spectrum* responses[2] = {&f->left[d], &f->right[d]};
    for (int e = 0; e < 2; ++e) {
        const Spectrum& y = *responses[e];
        Spectrum& acc = f->sums[sum + e];
        complex_multiply_accumulate_split(x.re + first, x.im + first, y.re + first, y.im + first,
                                          acc.re + first, acc.im + first, end - first);
    }
}

Spectrum* copy_spectra(const Spectrum* from, int count, int bins) {
    auto* to = new (std::nothrow) Spectrum[count]();
    if (!to) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (!alloc_spectrum(to[i], bins)) {
            for (int j = 0; j <= i; ++j) free_spectrum(to[j]);
            delete[] to;
            return nullptr;
        }
        std::memcpy(to[i].re, from[i].re, sizeof(float) * bins);
        std::memcpy(to[i].im, from[i].im, sizeof(float) * bins);
    }
    return to;
}

void free_spectra(Spectrum* s, int count) {
    if (!s) return;
    for (int i = 0; i < count; ++i) free_spectrum(s[i]);
    delete[] s;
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
    for (int i = 0; ok && i < 2 * StftEarFilter::kRanges; ++i)
        ok = alloc_spectrum(f->sums[i], f->bins) && (f->planes[i] = aligned_floats(hop)) &&
             (f->delayed[i] = aligned_floats(hop + f->delay[i / 2]));
    if (!ok) {
        stft_ear_filter_free(f);
        return 1;
    }
    for (int d = 0; d < directions; ++d) {
        for (int r = 0; r < StftEarFilter::kRanges; ++r) {
            advance(f->left[d], ranges[r][0], ranges[r][1], f->delay[r], frameLength);
            advance(f->right[d], ranges[r][0], ranges[r][1], f->delay[r], frameLength);
        }
    }
    *out = f;
    return 0;
}

void stft_ear_filter_process(StftEarFilter* f, const Spectrum* directionSpectra, float* left,
                             float* right) {
    const int h = f->hop;
    const int bins = f->bins;
    const int split = f->splitBin;
    for (Spectrum& s : f->sums) {
        std::memset(s.re, 0, sizeof(float) * bins);
        std::memset(s.im, 0, sizeof(float) * bins);
    }
    for (int d = 0; d < f->directions; ++d) {
        const Spectrum& x = directionSpectra[d];
        if (vector_is_zero(x.re, bins) && vector_is_zero(x.im, bins)) continue;
        // Each range's bins into its own sums.
        accumulate(f, d, x, 0, split, 0);
        accumulate(f, d, x, split, bins, 2);
    }
    stft_synthesis_process(f->synthesis, f->sums, f->planes, 2 * StftEarFilter::kRanges, nullptr,
                           nullptr, 0);
    // Each range gives back its advance: the line holds its last `delay` samples, then the block.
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

void stft_ear_filter_free(StftEarFilter* f) {
    if (!f) return;
    stft_synthesis_free(f->synthesis);
    free_spectra(f->left, f->directions);
    free_spectra(f->right, f->directions);
    for (int i = 0; i < 2 * StftEarFilter::kRanges; ++i) {
        free_spectrum(f->sums[i]);
        aligned_free(f->planes[i]);
        aligned_free(f->delayed[i]);
    }
    delete f;
}

}  // namespace vrprocessor
