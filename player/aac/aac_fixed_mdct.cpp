/*
 * Computes inverse and forward MDCTs of 2048 and 256 points through a complex FFT of a quarter of
 * the size. Each transform looks up its twiddles and reordering table by size, folds its input
 * into n/4 complex values stored at their reordered positions, and runs the FFT in place. The same
 * twiddles serve before and after the FFT. The windowed forward transform shapes one block of 2048
 * samples and passes it to the forward transform, once for a long block or eight times for short
 * windows.
 */
#include "player/aac/aac_fixed_mdct.h"

#include <cmath>
#include <cstring>

#include "player/aac/aac_filter_bank.h"
#include "player/aac/aac_fixed_fft.h"

namespace dulaudiodecoder {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Pre- and post-twiddles cos/sin of 2pi(k + 1/8)/n, k < n/4, interleaved. The first pair is
// exact; each next one is the previous rotated by 2pi/n in float, with the step's cosine and
// sine rounded to float.
struct RotationTwiddles {
    float longPairs[2 * 512];
    float shortPairs[2 * 64];
    RotationTwiddles() {
        build(longPairs, 2048);
        build(shortPairs, 256);
    }
    static void build(float* pairs, int n) {
        const float stepC = static_cast<float>(std::cos(2.0 * kPi / n));
        const float stepS = static_cast<float>(std::sin(2.0 * kPi / n));
        float c = static_cast<float>(std::cos(2.0 * kPi / (8.0 * n)));
        float s = static_cast<float>(std::sin(2.0 * kPi / (8.0 * n)));
        for (int k = 0; k < n / 4; ++k) {
            pairs[2 * k] = c;
            pairs[2 * k + 1] = s;
            // The new cosine waits in a temporary because the sine update on the next line still
            // needs the old one.
            const float nc = c * stepC - s * stepS;
            s = s * stepC + c * stepS;
            c = nc;
        }
    }
};

const RotationTwiddles& rotationTwiddles() {
    static const RotationTwiddles twiddles;
    return twiddles;
}

struct Geometry {
    const float* twiddles;
    const uint16_t* reorder;
};

// The FFT has n/4 points, so 2048 pairs with the 512-entry reordering table and 256 with the
// 64-entry one. For any other size g stays unset and must not be used.
bool geometryFor(int n, Geometry& g) {
    if (n == 2048) {
        g = {rotationTwiddles().longPairs, fixedFftReorderTable512()};
        return true;
    }
    if (n == 256) {
        g = {rotationTwiddles().shortPairs, fixedFftReorderTable64()};
        return true;
    }
    return false;
}

}  // namespace

bool fixedInverseMdct(int n, const float* spectrum, float* out) {
    Geometry g;
    if (!geometryFor(n, g)) return false;
    const int quarter = n / 4, half = n / 2;
    // Sized for the long transform; the short one uses the first 64 entries.
    float zr[512], zi[512];
    for (int k = 0; k < quarter; ++k) {
        const float c = g.twiddles[2 * k], s = g.twiddles[2 * k + 1];
        const float even = spectrum[2 * k], odd = spectrum[half - 1 - 2 * k];
        const int p = g.reorder[k];
        zr[p] = -even * c - odd * s;
        zi[p] = odd * c - even * s;
    }
    fixedFftReordered(quarter, kFftInverse, zr, zi);
    unfoldInverseMdct(n, zr, zi, g.twiddles, out);
    return true;
}

// The transpose of the inverse: gather what the unfolding scattered, undo the post-twiddle,
// forward FFT, undo the pre-twiddle. The scale 2 (against 2/n in the inverse) gives the
// transform pair that reconstructs by overlap-add.
bool fixedForwardMdct(int n, const float* samples, float* spectrum) {
    Geometry g;
    if (!geometryFor(n, g)) return false;
    const int quarter = n / 4, half = n / 2, eighth = n / 8;
    float zr[512], zi[512];
    const float scale = 2.0f;
    for (int k = 0; k < quarter; ++k) {
        const float c = g.twiddles[2 * k], s = g.twiddles[2 * k + 1];
        float m, f;
        // The fold changes form halfway because the first set of indices would leave the block:
        // for n = 2048 and k = 256, 3 * quarter + 2k is 2048 and quarter - 1 - 2k is -1. The
        // second half takes samples 1023, 0, 2047 and 1024 there, with the signs changed to match.
        // Over both halves each sample is used exactly once.
        if (k < eighth) {
            m = samples[3 * quarter - 1 - 2 * k] + samples[3 * quarter + 2 * k];
            f = samples[quarter + 2 * k] - samples[quarter - 1 - 2 * k];
        } else {
            const int j = k - eighth;
            m = samples[3 * quarter - 1 - 2 * k] - samples[2 * j];
            f = samples[n - 1 - 2 * j] + samples[half + 2 * j];
        }
        const int p = g.reorder[k];
        zr[p] = scale * (c * m + s * f);
        zi[p] = scale * (c * f - s * m);
    }
    fixedFftReordered(quarter, kFftForward, zr, zi);
    for (int k = 0; k < quarter; ++k) {
        const float c = g.twiddles[2 * k], s = g.twiddles[2 * k + 1];
        spectrum[2 * k] = -c * zr[k] - s * zi[k];
        spectrum[half - 1 - 2 * k] = c * zi[k] - s * zr[k];
    }
    return true;
}

bool fixedWindowedForwardMdct(int windowSequence, int windowShape, int previousShape,
                              const float* samples, float* spectrum) {
    if (windowSequence < 0 || windowSequence > 3) return false;
    if (windowShape < 0 || windowShape > 1 || previousShape < 0 || previousShape > 1) return false;
    const float* longPrev = windowRise(previousShape, true);
    const float* longCur = windowRise(windowShape, true);
    const float* shortPrev = windowRise(previousShape, false);
    const float* shortCur = windowRise(windowShape, false);

    if (windowSequence == 2) {  // eight short windows of 256 at 448 + 128w
        float block[256];
        for (int w = 0; w < 8; ++w) {
            const float* x = samples + 448 + 128 * w;
            // The first window overlaps the preceding block and so rises with that block's shape;
            // the other seven overlap a window of this block.
            const float* rise = w == 0 ? shortPrev : shortCur;
            for (int i = 0; i < 128; ++i) {
                block[i] = x[i] * rise[i];
                block[128 + i] = x[128 + i] * shortCur[127 - i];
            }
            fixedForwardMdct(256, block, spectrum + 128 * w);
        }
        return true;
    }

    float block[2048];
    if (windowSequence == 3) {  // long stop: zeros, short rise, flat
        std::memset(block, 0, 448 * sizeof(float));
        for (int i = 0; i < 128; ++i) block[448 + i] = samples[448 + i] * shortPrev[i];
        std::memcpy(block + 576, samples + 576, 448 * sizeof(float));
    } else {
        // The rising and falling halves are chosen separately: sequences 0 and 1 share this long
        // rise, 0 and 3 the long fall below.
        for (int i = 0; i < 1024; ++i) block[i] = samples[i] * longPrev[i];
    }
    if (windowSequence == 1) {  // long start: flat, short fall, zeros
        std::memcpy(block + 1024, samples + 1024, 448 * sizeof(float));
        for (int i = 0; i < 128; ++i) block[1472 + i] = samples[1472 + i] * shortCur[127 - i];
        std::memset(block + 1600, 0, 448 * sizeof(float));
    } else {
        for (int i = 0; i < 1024; ++i) block[1024 + i] = samples[1024 + i] * longCur[1023 - i];
    }
    fixedForwardMdct(2048, block, spectrum);
    return true;
}

}  // namespace dulaudiodecoder
