/*
 * Turns blocks of AAC spectral lines into time samples, and finished blocks into interleaved
 * 16-bit PCM. synthesizeBlock runs one 2048-point or eight 256-point inverse transforms, windows
 * the results and adds the tail left by the previous block. The general transform packs n/2 lines
 * into n/4 complex values, runs Fft on them and lets unfoldInverseMdct spread each value over four
 * outputs. Windows, twiddles and FFT plans live in one constant Tables object shared by all
 * callers. The caller holds each channel's overlap buffer and previous window shape, so a
 * channel's blocks must be synthesised in stream order.
 */
#include "player/aac/aac_filter_bank.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "player/aac/aac_fixed_mdct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dulaudiodecoder {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser alphas of the KBD windows: 4 for long and 6 for short windows.
constexpr double kKbdAlphaLong = 4.0;
constexpr double kKbdAlphaShort = 6.0;

// Modified Bessel function I0 by its power series: each term is the previous one times (x/2k)^2.
// The largest argument used here is 6 pi, about 18.85, so terms grow up to k = 9 and then shrink,
// converging well within the loop limit.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Writes the n/2 rising values of an n-point window as square roots of a normalised running sum
// over a Kaiser window.
void buildKbd(float* rise, int n, double alpha) {
    const int half = n / 2;
    // Needs n/2 + 1 entries, so n must not exceed 2048.
    double kaiser[1025];
    double total = 0.0;
    for (int i = 0; i <= half; ++i) {
        // Maps i = 0..half onto -1..1. For n = 256, i = 0 gives -64/64 = -1 and i = 128 gives 1,
        // so the square root below gets 0 at both ends and no negative argument.
        const double r = (i - half / 2.0) / (half / 2.0);
        kaiser[i] = besselI0(kPi * alpha * std::sqrt(1.0 - r * r));
        total += kaiser[i];
    }
    double running = 0.0;
    // The sum stops one point short of the total. As the Kaiser points are symmetric, rise[i]^2 +
    // rise[half - 1 - i]^2 = 1, which is what lets overlap-add cancel the transform's aliasing.
    for (int i = 0; i < half; ++i) {
        running += kaiser[i];
        rise[i] = static_cast<float>(std::sqrt(running / total));
    }
}

// n is the full window length; n/2 values are written. Mirrored entries are the sine and cosine of
// one angle, so their squares also add up to 1.
void buildSine(float* rise, int n) {
    const float step = static_cast<float>(kPi / n);
    for (int i = 0; i < n / 2; ++i) rise[i] = static_cast<float>(std::sin((i + 0.5) * step));
}

// Complex FFT of m points with positive exponent (e^{+i2pi nk/m}), radix 2, on split real and
// imaginary arrays. The input arrives in bit-reversed order (the pre-twiddle writes it there);
// each stage reads its own contiguous twiddle run, so the butterflies vectorise.
struct Fft {
    // A power of two from 4 to 512: run() starts with groups of four, and the arrays below hold
    // 512 entries.
    int m = 0;
    int bitReverse[512];
    float stageCos[512];  // stage with half-span h: entries [h, 2h) hold cos(2pi j / 2h), j < h
    float stageSin[512];

    void init(int points) {
        m = points;
        int bits = 0;
        while ((1 << bits) < m) ++bits;
        for (int i = 0; i < m; ++i) {
            int r = 0;
            // Moves bit b to position bits - 1 - b. With 64 points (6 bits), i = 1 becomes 32 and
            // i = 3 becomes 48.
            for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
            bitReverse[i] = r;
        }
        // Half-spans 1, 2, 4 and so on fill entries 1 to m - 1 without gaps or overlap; entry 0
        // stays unused.
        for (int half = 1; half < m; half <<= 1) {
            for (int j = 0; j < half; ++j) {
                stageCos[half + j] = static_cast<float>(std::cos(kPi * j / half));
                stageSin[half + j] = static_cast<float>(std::sin(kPi * j / half));
            }
        }
    }

    // Works in place and unscaled; the 2/n factor is applied later, in unfoldInverseMdct.
    void run(float* __restrict re, float* __restrict im) const {
        for (int i = 0; i < m; i += 4) {
            // Two radix-2 stages at once: spans 2 and 4 (twiddles 1 and +i).
            const float a0r = re[i] + re[i + 1], a0i = im[i] + im[i + 1];
            const float a1r = re[i] - re[i + 1], a1i = im[i] - im[i + 1];
            const float b0r = re[i + 2] + re[i + 3], b0i = im[i + 2] + im[i + 3];
            const float b1r = re[i + 2] - re[i + 3], b1i = im[i + 2] - im[i + 3];
            re[i] = a0r + b0r;
            im[i] = a0i + b0i;
            re[i + 2] = a0r - b0r;
            im[i + 2] = a0i - b0i;
            // b1 * (+i) = (-b1i, b1r)
            re[i + 1] = a1r - b1i;
            im[i + 1] = a1i + b1r;
            re[i + 3] = a1r + b1i;
            im[i + 3] = a1i - b1r;
        }
        // Spans 2 and 4 are done. For m = 512 the radix-4 passes run at half = 4, 16 and 64, and
        // one radix-2 pass finishes at 256; for m = 64 the passes at 4 and 16 complete the
        // transform.
        int half = 4;
        // Two radix-2 stages (half-spans h and 2h) per pass over the data.
        for (; half * 4 <= m; half *= 4) radix4Pass(re, im, half);
        for (; half < m; half <<= 1) radix2Pass(re, im, half);
    }

#if defined(__SSE2__)
    using V = __m128;
    // These wrappers let both passes be written once for vector and scalar builds. The unaligned
    // load and store mean callers need not align their arrays.
    static V load(const float* p) {
        return _mm_loadu_ps(p);
    }
    static void store(float* p, V v) {
        _mm_storeu_ps(p, v);
    }
    static V add(V a, V b) {
        return _mm_add_ps(a, b);
    }
    static V sub(V a, V b) {
        return _mm_sub_ps(a, b);
    }
    static V mul(V a, V b) {
        return _mm_mul_ps(a, b);
    }
    // The passes step by this many samples without a remainder loop, which works because their
    // half-spans start at 4.
    static constexpr int kLanes = 4;
#else
    using V = float;
    static V load(const float* p) {
        return *p;
    }
    static void store(float* p, V v) {
        *p = v;
    }
    static V add(V a, V b) {
        return a + b;
    }
    static V sub(V a, V b) {
        return a - b;
    }
    static V mul(V a, V b) {
        return a * b;
    }
    static constexpr int kLanes = 1;
#endif

    // Stages h and 2h at once: (x0,x1), (x2,x3) with W(2h)^j, then (y0,y2) with W(4h)^j and
    // (y1,y3) with W(4h)^(j+h) = i W(4h)^j. h is a multiple of the vector width.
    void radix4Pass(float* re, float* im, int half) const {
        const float* w1r = stageCos + half;
        const float* w1i = stageSin + half;
        // This run holds 2 * half entries but only the first half are read; the rest equal i times
        // these and are applied through the sign swap below.
        const float* w2r = stageCos + 2 * half;
        const float* w2i = stageSin + 2 * half;
        for (int start = 0; start < m; start += 4 * half) {
            float* r0 = re + start;
            float* i0 = im + start;
            float* r1 = r0 + half;
            float* i1 = i0 + half;
            float* r2 = r1 + half;
            float* i2 = i1 + half;
            float* r3 = r2 + half;
            float* i3 = i2 + half;
            for (int j = 0; j < half; j += kLanes) {
                const V ar = load(w1r + j), ai = load(w1i + j);
                const V x1r = load(r1 + j), x1i = load(i1 + j);
                const V x3r = load(r3 + j), x3i = load(i3 + j);
                const V t1r = sub(mul(x1r, ar), mul(x1i, ai)),
                        t1i = add(mul(x1r, ai), mul(x1i, ar));
                const V t3r = sub(mul(x3r, ar), mul(x3i, ai)),
                        t3i = add(mul(x3r, ai), mul(x3i, ar));
                const V x0r = load(r0 + j), x0i = load(i0 + j);
                const V x2r = load(r2 + j), x2i = load(i2 + j);
                const V y0r = add(x0r, t1r), y0i = add(x0i, t1i);
                const V y1r = sub(x0r, t1r), y1i = sub(x0i, t1i);
                const V y2r = add(x2r, t3r), y2i = add(x2i, t3i);
                const V y3r = sub(x2r, t3r), y3i = sub(x2i, t3i);
                const V br = load(w2r + j), bi = load(w2i + j);
                const V u2r = sub(mul(y2r, br), mul(y2i, bi)),
                        u2i = add(mul(y2r, bi), mul(y2i, br));
                // (i w2) y3 = (-(y3r bi + y3i br), y3r br - y3i bi)
                const V v3r = add(mul(y3r, bi), mul(y3i, br)),
                        u3i = sub(mul(y3r, br), mul(y3i, bi));
                store(r0 + j, add(y0r, u2r));
                store(i0 + j, add(y0i, u2i));
                store(r2 + j, sub(y0r, u2r));
                store(i2 + j, sub(y0i, u2i));
                // v3r is the negated real part of the rotated y3, so it is subtracted here and
                // added for r3.
                store(r1 + j, sub(y1r, v3r));
                store(i1 + j, add(y1i, u3i));
                store(r3 + j, add(y1r, v3r));
                store(i3 + j, sub(y1i, u3i));
            }
        }
    }

    void radix2Pass(float* re, float* im, int half) const {
        const float* wr = stageCos + half;
        const float* wi = stageSin + half;
        for (int start = 0; start < m; start += 2 * half) {
            float* ar = re + start;
            float* ai = im + start;
            float* br = ar + half;
            float* bi = ai + half;
            for (int j = 0; j < half; j += kLanes) {
                const V cr = load(wr + j), ci = load(wi + j);
                const V xr = load(br + j), xi = load(bi + j);
                const V tr = sub(mul(xr, cr), mul(xi, ci));
                const V ti = add(mul(xr, ci), mul(xi, cr));
                const V yr = load(ar + j), yi = load(ai + j);
                store(br + j, sub(yr, tr));
                store(bi + j, sub(yi, ti));
                store(ar + j, add(yr, tr));
                store(ai + j, add(yi, ti));
            }
        }
    }
};

struct Tables {
    // The window arrays hold only the rising half, n/2 values for an n-point window.
    float sineLong[1024], sineShort[128], kbdLong[1024], kbdShort[128];
    // Falling halves (the rising ones reversed), so that windowing reads forwards.
    float fallLong[2][1024], fallShort[2][128];
    // cos/sin of 2pi(k + 1/8)/n for k < n/4, interleaved.
    float twiddleLong[1024], twiddleShort[128];
    Fft fftLong, fftShort;

    Tables() {
        buildSine(sineLong, 2048);
        buildSine(sineShort, 256);
        buildKbd(kbdLong, 2048, kKbdAlphaLong);
        buildKbd(kbdShort, 256, kKbdAlphaShort);
        // Reverses the rising halves, so they must be built first. The first index is the window
        // shape: 0 sine, 1 KBD.
        for (int i = 0; i < 1024; ++i) {
            fallLong[0][i] = sineLong[1023 - i];
            fallLong[1][i] = kbdLong[1023 - i];
        }
        for (int i = 0; i < 128; ++i) {
            fallShort[0][i] = sineShort[127 - i];
            fallShort[1][i] = kbdShort[127 - i];
        }
        buildTwiddle(twiddleLong, 2048);
        buildTwiddle(twiddleShort, 256);
        // An n-point inverse transform needs an n/4-point complex FFT: 2048 gives 512 and 256
        // gives 64.
        fftLong.init(512);
        fftShort.init(64);
    }
    static void buildTwiddle(float* t, int n) {
        for (int k = 0; k < n / 4; ++k) {
            const double theta = 2 * kPi * (k + 0.125) / n;
            t[2 * k] = static_cast<float>(std::cos(theta));
            t[2 * k + 1] = static_cast<float>(std::sin(theta));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Relaxed ordering is enough because the value guards no other data.
std::atomic<AacSynthesisTransform> gSynthesisTransform{AacSynthesisTransform::kGeneral};

// The chosen inverse transform; `spectrum` may be destroyed.
void runInverse(bool fixedKernels, int n, float* spectrum, float* out) {
    if (fixedKernels) {
        fixedInverseMdct(n, spectrum, out);
    } else {
        inverseMdct(n, spectrum, out);
    }
}

}  // namespace

void setAacSynthesisTransform(AacSynthesisTransform transform) {
    gSynthesisTransform.store(transform, std::memory_order_relaxed);
}

AacSynthesisTransform aacSynthesisTransform() {
    return gSynthesisTransform.load(std::memory_order_relaxed);
}

// Any nonzero shape selects KBD here, while synthesizeBlock picks falling halves by the low bit;
// the two agree for shapes 0 and 1.
const float* windowRise(int shape, bool longWindow) {
    const Tables& t = tables();
    if (longWindow) return shape ? t.kbdLong : t.sineLong;
    return shape ? t.kbdShort : t.sineShort;
}

// Multiplies each FFT value by its twiddle and writes the real part m and imaginary part f twice
// each. The first half of the output is odd about n/4 and the second half even about 3n/4. The out
// buffer must not overlap the inputs.
void unfoldInverseMdct(int n, const float* zr, const float* zi, const float* twiddles,
                       float* __restrict out) {
    const float* tw = twiddles;
    const int quarter = n / 4;
    const int half = n / 2;
    const int eighth = n / 8;
    const float scale = 2.0f / static_cast<float>(n);
    // Two loops rather than one with a branch, so that each vectorises.
    for (int k = 0; k < eighth; ++k) {
        const float c = tw[2 * k], s = tw[2 * k + 1];
        const float m = scale * (zr[k] * c - zi[k] * s);
        const float f = scale * (zi[k] * c + zr[k] * s);
        // For n = 256 this loop fills odd indices 129..191 and 1..63 and even indices 192..254 and
        // 64..126. The second loop fills the others, so each output is written exactly once.
        out[3 * quarter - 1 - 2 * k] = m;
        out[3 * quarter + 2 * k] = m;
        out[quarter - 1 - 2 * k] = -f;
        out[quarter + 2 * k] = f;
    }
    for (int k = eighth; k < quarter; ++k) {
        const float c = tw[2 * k], s = tw[2 * k + 1];
        const float m = scale * (zr[k] * c - zi[k] * s);
        const float f = scale * (zi[k] * c + zr[k] * s);
        const int j = k - eighth;
        out[3 * quarter - 1 - 2 * k] = m;
        out[2 * j] = -m;
        out[n - 1 - 2 * j] = f;
        out[half + 2 * j] = f;
    }
}

void inverseMdct(int n, float* spectrum, float* out) {
    const Tables& t = tables();
    // Any n other than 2048 takes the 256-point tables, so n must be one of these two.
    const float* tw = n == 2048 ? t.twiddleLong : t.twiddleShort;
    const Fft& fft = n == 2048 ? t.fftLong : t.fftShort;
    const int quarter = n / 4;
    const int half = n / 2;
    alignas(32) float zr[512];
    alignas(32) float zi[512];
    for (int k = 0; k < quarter; ++k) {
        const float c = tw[2 * k], s = tw[2 * k + 1];
        const float even = spectrum[2 * k];
        const float odd = spectrum[half - 1 - 2 * k];
        const int r = fft.bitReverse[k];
        // Complex product (-even + i odd)(c + i s), stored at the bit-reversed position that run()
        // expects.
        zr[r] = -even * c - odd * s;
        zi[r] = odd * c - even * s;
    }
    fft.run(zr, zi);
    unfoldInverseMdct(n, zr, zi, tw, out);
}

void synthesizeBlock(int windowSequence, int windowShape, int previousShape, float* spectrum,
                     float* overlap, float* out) {
    const float* longPrev = windowRise(previousShape, true);
    const float* shortPrev = windowRise(previousShape, false);
    const float* shortCur = windowRise(windowShape, false);
    const float* __restrict longFall = tables().fallLong[windowShape & 1];
    const float* __restrict shortFall = tables().fallShort[windowShape & 1];
    float* __restrict ov = overlap;
    // Read once per block, so all eight short windows use the same transform.
    const bool fixedKernels = aacSynthesisTransform() == AacSynthesisTransform::kFixedKernels;

    if (windowSequence == 2) {  // eight short windows
        float z[128];
        float y[128];
        float t[256];
        // Save the old overlap before the loop, which overwrites ov from window 4 on. Samples
        // 0..447 precede the first short window and pass straight through; 448..575 are the tail
        // it overlaps with.
        std::memcpy(out, ov, 448 * sizeof(float));
        std::memcpy(z, ov + 448, 128 * sizeof(float));
        for (int w = 0; w < 8; ++w) {
            runInverse(fixedKernels, 256, spectrum + 128 * w, t);
            // The first window overlaps a tail that was faded out with the previous block's shape,
            // so it must rise with that shape. Later windows overlap tails of the current shape.
            const float* rise = w == 0 ? shortPrev : shortCur;
            for (int i = 0; i < 128; ++i) {
                // z[i] must be used before the next line replaces it with this window's falling
                // half.
                y[i] = t[i] * rise[i] + z[i];
                z[i] = t[128 + i] * shortFall[i];
            }
            if (w < 4) {
                std::memcpy(out + 448 + 128 * w, y, 128 * sizeof(float));
            } else if (w == 4) {
                // Window 4 starts at 448 + 4 * 128 = 960, so 64 samples finish this block and 64
                // open the next one. Windows 5 to 7 then fill ov from 64 to 447.
                std::memcpy(out + 960, y, 64 * sizeof(float));
                std::memcpy(ov, y + 64, 64 * sizeof(float));
            } else {
                std::memcpy(ov + 64 + 128 * (w - 5), y, 128 * sizeof(float));
            }
        }
        // The last falling half still awaits its partner in the next block. Beyond 576 the short
        // windows contribute nothing, hence the zeros.
        std::memcpy(ov + 448, z, 128 * sizeof(float));
        std::memset(ov + 576, 0, 448 * sizeof(float));
        return;
    }

    float t[2048];
    runInverse(fixedKernels, 2048, spectrum, t);
    if (windowSequence == 3) {  // long stop
        // The long stop window is 0 for 448 samples, rises over 128 with the short slope, then
        // stays at 1 for 448, so the first part is pure overlap.
        for (int i = 0; i < 448; ++i) out[i] = ov[i];
        for (int i = 0; i < 128; ++i) out[448 + i] = t[448 + i] * shortPrev[i] + ov[448 + i];
        for (int i = 0; i < 448; ++i) out[576 + i] = t[576 + i] + ov[576 + i];
    } else {
        // Output must be formed before the code below replaces ov.
        for (int i = 0; i < 1024; ++i) out[i] = t[i] * longPrev[i] + ov[i];
    }
    if (windowSequence == 1) {  // long start
        // The long start tail mirrors the stop shape: 448 samples at 1, a 128-sample short fall,
        // then zeros. Its fall matches the rise of a following short window.
        for (int i = 0; i < 448; ++i) ov[i] = t[1024 + i];
        for (int i = 0; i < 128; ++i) ov[448 + i] = t[1472 + i] * shortFall[i];
        std::memset(ov + 576, 0, 448 * sizeof(float));
    } else {
        for (int i = 0; i < 1024; ++i) ov[i] = t[1024 + i] * longFall[i];
    }
}

namespace {

#if defined(__SSE2__)
// Eight samples to 16 bits: NaN to 0, clamp, round to nearest (ties to even, the default
// rounding mode), pack.
inline __m128i convertEight(const float* src) {
    const __m128 lo = _mm_set1_ps(-32768.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    __m128 a = _mm_loadu_ps(src);
    __m128 b = _mm_loadu_ps(src + 4);
    // The NaN mask must come before the clamp, since _mm_max_ps returns its second operand for NaN
    // and would give -32768 instead of 0.
    a = _mm_and_ps(a, _mm_cmpord_ps(a, a));
    b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
    // Clamping before conversion matters: 1e10 does not fit 32 bits, converts to the lowest
    // integer and would pack to -32768 rather than 32767.
    a = _mm_min_ps(_mm_max_ps(a, lo), hi);
    b = _mm_min_ps(_mm_max_ps(b, lo), hi);
    return _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
}
#endif

inline int16_t convertOne(float x) {
    if (!(x == x)) return 0;  // NaN from a hostile stream's absurd gains
    if (x <= -32768.0f) return -32768;
    if (x >= 32767.0f) return 32767;
    // The range checks above keep the rounded value within 16 bits. lrint follows the current
    // rounding mode, by default ties to even, so 2.5 gives 2 as in the vector path.
    return static_cast<int16_t>(std::lrint(x));
}

}  // namespace

// Input samples are already on the 16-bit scale; no gain is applied. dest must hold channels *
// length values.
void interleaveToPcm16(const float* const* blocks, int channels, int length, int16_t* dest) {
    int j0 = 0;
#if defined(__SSE2__)
    const int vectorLength = length & ~7;
    if (channels == 2) {
        for (int j = 0; j < vectorLength; j += 8) {
            const __m128i l = convertEight(blocks[0] + j);
            const __m128i r = convertEight(blocks[1] + j);
            // Eight stereo frames make 16 values: the low unpack yields frames 0..3, the high
            // unpack frames 4..7.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * j), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * j + 8),
                             _mm_unpackhi_epi16(l, r));
        }
    } else {
        // Other channel counts convert eight samples into this buffer, then scatter them with a
        // stride of channels.
        alignas(16) int16_t converted[8];
        for (int c = 0; c < channels; ++c) {
            for (int j = 0; j < vectorLength; j += 8) {
                _mm_store_si128(reinterpret_cast<__m128i*>(converted), convertEight(blocks[c] + j));
                int16_t* d = dest + static_cast<size_t>(j) * static_cast<size_t>(channels) + c;
                for (int k = 0; k < 8; ++k)
                    d[static_cast<size_t>(k) * static_cast<size_t>(channels)] = converted[k];
            }
        }
    }
    j0 = vectorLength;
#endif
    // Handles the up to seven samples left by the vector loop, or the whole block when SSE2 is
    // absent and j0 is still 0.
    for (int c = 0; c < channels; ++c) {
        for (int j = j0; j < length; ++j) {
            dest[static_cast<size_t>(j) * static_cast<size_t>(channels) + c] =
                convertOne(blocks[c][j]);
        }
    }
}

}  // namespace dulaudiodecoder
