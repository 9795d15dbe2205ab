#include "vrprocessor/dsp/lc_filterbank.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/lc_band_splitter.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor {
namespace {

constexpr int kPartitions = 10;
constexpr int kMinBlock = 32;
constexpr int kMaxBlock = 1024;
// The prototypes are stored for the largest block; smaller blocks decimate them.
static_assert(stored::kLcPrototypeLength == kPartitions * kMaxBlock, "prototype length");
// The prototypes' X: the sum of the prototype products that the windows' scale
// h = sqrt(1 / (2B)) 2 / sqrt(X) brings to unit gain.
constexpr double kPrototypeX[stored::kLcPrototypeCount] = {5.487604, 4.54456};
// The transforms are short (256 points in the renderers), and at that length a measured plan runs
// no faster than an estimated one while measuring it costs a sixth of a second at set-up.

bool supported_block(int block) {
    return block >= kMinBlock && block <= kMaxBlock && (block & (block - 1)) == 0;
}

int log2_of(int n) {
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

void free_rows(float** rows, int count) {
    if (!rows) return;
    for (int i = 0; i < count; ++i) aligned_free(rows[i]);
    delete[] rows;
}

float** alloc_rows(int count, int length) {
    auto** rows = new (std::nothrow) float*[count > 0 ? count : 1]();
    if (!rows) return nullptr;
    for (int i = 0; i < count; ++i) {
        rows[i] = aligned_floats(length);
        if (!rows[i]) {
            free_rows(rows, count);
            return nullptr;
        }
    }
    return rows;
}

void make_windows(LcFilterbank* fb) {
    const int b = fb->block;
    const int length = kPartitions * b;
    const int decimation = kMaxBlock / b;
    const float* prototype = stored::kLcPrototypes + static_cast<std::size_t>(fb->windowVariant) *
                                                         stored::kLcPrototypeLength;
    const double h = std::sqrt(1.0 / (2.0 * b)) * 2.0 / std::sqrt(kPrototypeX[fb->windowVariant]);
    for (int i = 0; i < length; ++i) {
        const float v = static_cast<float>(h * prototype[i * decimation]);
        fb->analysisWindow[length - 1 - i] = v;
        // Variant 0 is symmetric in use; variant 1 synthesises with the prototype forwards, which
        // puts its peak early in the output and keeps the delay low.
        if (fb->windowVariant == 0)
            fb->synthesisWindow[length - 1 - i] = v;
        else
            fb->synthesisWindow[i] = v;
    }
}

// One input's analysis frame: the ten blocks of its history, oldest first, weighted by the window
// and folded onto 2 B samples (segment k into the first half for even k, the second for odd k).
// Each output sample sums its five terms in registers, oldest first, so the sums round exactly
// as adding the segments one after another would.
VEK_VECTOR_CLONES void fold_frame(const float* history, int newest, const float* window, int b,
                                  float* work) {
    const float* src[kPartitions];
    for (int k = 0; k < kPartitions; ++k) src[k] = history + ((newest + 1 + k) % kPartitions) * b;
    for (int half = 0; half < 2; ++half) {
        const float* __restrict s0 = src[half];
        const float* __restrict s1 = src[half + 2];
        const float* __restrict s2 = src[half + 4];
        const float* __restrict s3 = src[half + 6];
        const float* __restrict s4 = src[half + 8];
        const float* __restrict w = window + half * b;
        float* __restrict dst = work + half * b;
        for (int n = 0; n < b; ++n) {
            float sum = s0[n] * w[n];
            sum += s1[n] * w[n + 2 * b];
            sum += s2[n] * w[n + 4 * b];
            sum += s3[n] * w[n + 6 * b];
            sum += s4[n] * w[n + 8 * b];
            dst[n] = sum;
        }
    }
}

// Two inputs' analysis frames folded as fold_frame does, each sum rounded the same way, and
// written straight as the real (input a) and imaginary (input b) parts of 2 B complex values: the
// window is read once for both. Returns in *bitsA, *bitsB each frame's bits but the signs, ORed,
// zero exactly for a silent frame.
VEK_VECTOR_CLONES void fold_frame_pair(const float* historyA, const float* historyB, int newest,
                                       const float* window, int b, float* __restrict pair,
                                       std::uint32_t* bitsA, std::uint32_t* bitsB) {
    const float* srcA[kPartitions];
    const float* srcB[kPartitions];
    for (int k = 0; k < kPartitions; ++k) {
        const int offset = ((newest + 1 + k) % kPartitions) * b;
        srcA[k] = historyA + offset;
        srcB[k] = historyB + offset;
    }
    std::uint32_t orA = 0, orB = 0;
    for (int half = 0; half < 2; ++half) {
        const float* __restrict a0 = srcA[half];
        const float* __restrict a1 = srcA[half + 2];
        const float* __restrict a2 = srcA[half + 4];
        const float* __restrict a3 = srcA[half + 6];
        const float* __restrict a4 = srcA[half + 8];
        const float* __restrict b0 = srcB[half];
        const float* __restrict b1 = srcB[half + 2];
        const float* __restrict b2 = srcB[half + 4];
        const float* __restrict b3 = srcB[half + 6];
        const float* __restrict b4 = srcB[half + 8];
        const float* __restrict w = window + half * b;
        float* __restrict dst = pair + 2 * half * b;
        for (int n = 0; n < b; ++n) {
            float sumA = a0[n] * w[n];
            sumA += a1[n] * w[n + 2 * b];
            sumA += a2[n] * w[n + 4 * b];
            sumA += a3[n] * w[n + 6 * b];
            sumA += a4[n] * w[n + 8 * b];
            float sumB = b0[n] * w[n];
            sumB += b1[n] * w[n + 2 * b];
            sumB += b2[n] * w[n + 4 * b];
            sumB += b3[n] * w[n + 6 * b];
            sumB += b4[n] * w[n + 8 * b];
            dst[2 * n] = sumA;
            dst[2 * n + 1] = sumB;
            std::uint32_t ua, ub;
            std::memcpy(&ua, &sumA, sizeof ua);
            std::memcpy(&ub, &sumB, sizeof ub);
            orA |= ua & 0x7fffffffu;
            orB |= ub & 0x7fffffffu;
        }
    }
    *bitsA = orA;
    *bitsB = orB;
}

// Overlap-adds one output's inverse-transformed frame (2 B samples in `work`) into its ring of ten
// blocks, the one at `newest` cleared first.
VEK_VECTOR_CLONES void overlap_frame(float* history, int newest, const float* window, int b,
                                     const float* work) {
    std::memset(history + newest * b, 0, sizeof(float) * b);
    for (int k = 0; k < kPartitions; ++k) {
        float* __restrict dst = history + ((newest + 1 + k) % kPartitions) * b;
        const float* __restrict w = window + k * b;
        const float* __restrict src = work + (k & 1) * b;
        for (int n = 0; n < b; ++n) dst[n] += w[n] * src[n];
    }
}

}  // namespace

void lc_filterbank_free(LcFilterbank* fb) {
    if (!fb) return;
    lc_band_splitter_free(fb->splitter);
    free_rows(fb->analysisHistory, fb->inputs);
    free_rows(fb->synthesisHistory, fb->outputs);
    aligned_free(fb->analysisWindow);
    aligned_free(fb->synthesisWindow);
    aligned_free(fb->work);
    aligned_free(fb->pairWork);
    fft_plan_free(fb->plan);
    fft_plan_free(fb->pairPlan);
    delete fb;
}

int lc_filterbank_create(LcFilterbank** out, int block, int inputs, int outputs, int windowVariant,
                         int lowBandSplit) {
    *out = nullptr;
    if (!supported_block(block) || inputs < 0 || outputs < 0 ||
        (windowVariant != 0 && windowVariant != 1))
        return 1;
    auto* fb = new (std::nothrow) LcFilterbank{};
    if (!fb) return 1;
    fb->inputs = inputs;
    fb->outputs = outputs;
    fb->block = block;
    fb->windowVariant = windowVariant;
    fb->partitions = kPartitions;
    fb->transformOrder = log2_of(2 * block);
    const int length = kPartitions * block;
    fb->analysisWindow = aligned_floats(length);
    fb->synthesisWindow = aligned_floats(length);
    fb->work = aligned_floats(2L * block);
    fb->analysisHistory = alloc_rows(inputs, length);
    fb->synthesisHistory = alloc_rows(outputs, length);
    bool ok = fb->analysisWindow && fb->synthesisWindow && fb->work && fb->analysisHistory &&
              fb->synthesisHistory && fft_plan_create_unmeasured(&fb->plan, 2 * block, true) == 0;
    if (ok && (inputs >= 2 || outputs >= 2))
        ok = (fb->pairWork = aligned_floats(6L * block)) != nullptr &&
             fft_plan_create_unmeasured(&fb->pairPlan, 2 * block, false) == 0;
    if (ok && lowBandSplit)
        ok = lc_band_splitter_create(&fb->splitter, inputs, outputs, block) == 0;
    if (!ok) {
        lc_filterbank_free(fb);
        return 1;
    }
    make_windows(fb);
    *out = fb;
    return 0;
}

int lc_filterbank_bins(const LcFilterbank* fb) {
    return fb->block + 1 + (fb->splitter ? kLcSplitExtraBins : 0);
}

void lc_filterbank_analysis(LcFilterbank* fb, const float* const* inputPlanes, Spectrum* spectra) {
    const int b = fb->block;
    const int p = fb->analysisPosition;
    for (int i = 0; i < fb->inputs; ++i)
        vector_copy_sound(inputPlanes[i], fb->analysisHistory[i] + p * b, b);
    auto target = [&](int i) -> Spectrum& {
        return fb->splitter ? lc_band_splitter_incoming(fb->splitter, i) : spectra[i];
    };
    // A silent frame's spectrum is exactly zero, without a transform; it does not share one
    // either, so that its partner's rounding cannot leak into it.
    auto silence = [&](Spectrum& x) {
        std::memset(x.re, 0, sizeof(float) * (b + 1));
        std::memset(x.im, 0, sizeof(float) * (b + 1));
    };
    auto alone = [&](const float* frame, Spectrum& x) {
        if (vector_is_zero(frame, 2 * b))
            silence(x);
        else
            fft_forward(fb->plan, frame, x.re, x.im);
    };
    int i = 0;
    for (; i + 1 < fb->inputs; i += 2) {
        Spectrum& a = target(i);
        Spectrum& c = target(i + 1);
        std::uint32_t bitsA = 0, bitsB = 0;
        fold_frame_pair(fb->analysisHistory[i], fb->analysisHistory[i + 1], p, fb->analysisWindow,
                        b, fb->pairWork, &bitsA, &bitsB);
        if (bitsA != 0 && bitsB != 0) {
            fft_forward_real_pair(fb->pairPlan, fb->pairWork, a.re, a.im, c.re, c.im);
            continue;
        }
        // A silent frame: the other one alone, through a transform of its own.
        if (bitsA == 0) {
            silence(a);
            fold_frame(fb->analysisHistory[i + 1], p, fb->analysisWindow, b, fb->work);
            alone(fb->work, c);
        } else {
            fold_frame(fb->analysisHistory[i], p, fb->analysisWindow, b, fb->work);
            fft_forward(fb->plan, fb->work, a.re, a.im);
            silence(c);
        }
    }
    if (i < fb->inputs) {
        fold_frame(fb->analysisHistory[i], p, fb->analysisWindow, b, fb->work);
        alone(fb->work, target(i));
    }
    fb->analysisPosition = (p + 1) % kPartitions;
    if (fb->splitter) lc_band_splitter_split(fb->splitter, spectra);
}

void lc_filterbank_synthesis(LcFilterbank* fb, Spectrum* spectra, float* const* outputPlanes) {
    const int b = fb->block;
    const int p = fb->synthesisPosition;
    const int bins = b + 1;
    // Frame o (2 B samples) into output o's ring and out as the finished block.
    auto overlap = [&](int o, float* frame) {
        if (fb->windowVariant == 1)
            for (int n = 0; n < b; ++n) std::swap(frame[n], frame[n + b]);
        float* history = fb->synthesisHistory[o];
        overlap_frame(history, p, fb->synthesisWindow, b, frame);
        // Slot p + 1 has now had all ten frames that overlap it.
        std::memcpy(outputPlanes[o], history + ((p + 1) % kPartitions) * b, sizeof(float) * b);
    };
    auto silent = [&](const Spectrum& x) {
        return vector_is_zero(x.re, bins) && vector_is_zero(x.im, bins);
    };
    for (int o = 0; o < fb->outputs;) {
        if (fb->splitter) lc_band_splitter_merge(b, spectra[o]);
        // Outputs go two at a time through one complex transform, as in analysis, unless one
        // of them is silent (its rounding-free zeros must stay so).
        const bool pair = o + 1 < fb->outputs;
        if (pair && fb->splitter) lc_band_splitter_merge(b, spectra[o + 1]);
        if (pair && !silent(spectra[o]) && !silent(spectra[o + 1])) {
            float* second = fb->pairWork + 4 * b;
            fft_inverse_real_pair(fb->pairPlan, spectra[o].re, spectra[o].im, spectra[o + 1].re,
                                  spectra[o + 1].im, fb->work, second);
            overlap(o, fb->work);
            overlap(o + 1, second);
            o += 2;
            continue;
        }
        for (int last = pair ? o + 1 : o; o <= last; ++o) {
            fft_inverse(fb->plan, spectra[o].re, spectra[o].im, fb->work);
            overlap(o, fb->work);
        }
    }
    fb->synthesisPosition = (p + 1) % kPartitions;
}

}  // namespace vrprocessor
