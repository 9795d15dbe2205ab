#include "player/aac/aac_fixed_fft.h"

#include <cmath>

namespace dulaudiodecoder {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Twiddles of a quarter-split stage of m points, index k < m: cos and sin of 2pi k / m.
template <int M>
struct UnitRoots {
    float c[M];
    float s[M];
    UnitRoots() {
        for (int k = 0; k < M; ++k) {
            c[k] = static_cast<float>(std::cos(2.0 * kPi * k / M));
            s[k] = static_cast<float>(std::sin(2.0 * kPi * k / M));
        }
    }
};

template <int M>
const UnitRoots<M>& unitRoots() {
    static const UnitRoots<M> roots;
    return roots;
}

// Joins the transforms of the four quarters x[4n], x[4n + 1], x[4n + 2], x[4n - 1] (A, B, C, D,
// q points each) into output k, k + q, k + 2q, k + 3q, given w^k = c + i sigma and
// w^2k = c2 + i sigma2 (w = e^{+-i2pi/m}, the sign already folded into sigma and sigma2):
//   X[k] = A + w^2k C + (w^k B + w^-k D),  X[k + 2q] = A + w^2k C - (w^k B + w^-k D),
//   X[k + q] = A - w^2k C + S i (w^k B - w^-k D),  X[k + 3q] = A - w^2k C - S i (...).
struct Butterfly {
    float ar, ai, br, bi, cr, ci, dr, di;
    template <int S>
    void join(float c, float sigma, float c2, float sigma2, float* xr, float* xi, int q) const {
        const float bwr = br * c - bi * sigma, bwi = br * sigma + bi * c;
        const float dwr = dr * c + di * sigma, dwi = di * c - dr * sigma;
        const float cwr = cr * c2 - ci * sigma2, cwi = cr * sigma2 + ci * c2;
        const float sumR = bwr + dwr, sumI = bwi + dwi;
        const float difR = bwr - dwr, difI = bwi - dwi;
        const float evenR = ar + cwr, evenI = ai + cwi;
        const float oddR = ar - cwr, oddI = ai - cwi;
        xr[0] = evenR + sumR;
        xi[0] = evenI + sumI;
        xr[2 * q] = evenR - sumR;
        xi[2 * q] = evenI - sumI;
        // S i (difR + i difI) = (-S difI, S difR)
        xr[q] = oddR - S * difI;
        xi[q] = oddI + S * difR;
        xr[3 * q] = oddR + S * difI;
        xi[3 * q] = oddI - S * difR;
    }
};

// Unrolled kernel of M points on natural-order data of L points: reads x[(Base + Stride n) mod L]
// for n < M, writes the M outputs to or/oi. The recursion is resolved at compile time, so a
// 16- or 32-point kernel becomes straight-line code.
template <int M, int S, int L, int Base, int Stride>
struct SmallFft {
    static constexpr int Q = M / 4;
    __attribute__((always_inline)) static inline void run(const float* re, const float* im,
                                                          float* orr, float* oi) {
        float ar[Q], ai[Q], br[Q], bi[Q], cr[Q], ci[Q], dr[Q], di[Q];
        SmallFft<Q, S, L, Base, 4 * Stride>::run(re, im, ar, ai);
        SmallFft<Q, S, L, Base + Stride, 4 * Stride>::run(re, im, br, bi);
        SmallFft<Q, S, L, Base + 2 * Stride, 4 * Stride>::run(re, im, cr, ci);
        SmallFft<Q, S, L, Base - Stride, 4 * Stride>::run(re, im, dr, di);
        const UnitRoots<M>& w = unitRoots<M>();
        for (int k = 0; k < Q; ++k) {
            const Butterfly b{ar[k], ai[k], br[k], bi[k], cr[k], ci[k], dr[k], di[k]};
            b.template join<S>(w.c[k], S * w.s[k], w.c[2 * k], S * w.s[2 * k], orr + k, oi + k, Q);
        }
    }
};

constexpr int wrap(int i, int l) {
    return ((i % l) + l) % l;
}

template <int S, int L, int Base, int Stride>
struct SmallFft<1, S, L, Base, Stride> {
    __attribute__((always_inline)) static inline void run(const float* re, const float* im,
                                                          float* orr, float* oi) {
        orr[0] = re[wrap(Base, L)];
        oi[0] = im[wrap(Base, L)];
    }
};

template <int S, int L, int Base, int Stride>
struct SmallFft<2, S, L, Base, Stride> {
    __attribute__((always_inline)) static inline void run(const float* re, const float* im,
                                                          float* orr, float* oi) {
        const int a = wrap(Base, L), b = wrap(Base + Stride, L);
        orr[0] = re[a] + re[b];
        oi[0] = im[a] + im[b];
        orr[1] = re[a] - re[b];
        oi[1] = im[a] - im[b];
    }
};

template <int M, int S>
void smallFftInPlace(float* re, float* im) {
    float orr[M], oi[M];
    SmallFft<M, S, M, 0, 1>::run(re, im, orr, oi);
    for (int k = 0; k < M; ++k) {
        re[k] = orr[k];
        im[k] = oi[k];
    }
}

// Combination-pass twiddles of an m-point transform: entry k holds cos t, sin t, cos 2t, sin 2t
// with t = 2pi(k + 1)/m, k < m/4 (position 0 of the pass needs no twiddle). Kept as four arrays
// so that the pass vectorises.
template <int M>
struct CombineTable {
    float c[M / 4], s[M / 4], c2[M / 4], s2[M / 4];
    CombineTable() {
        for (int k = 0; k < M / 4; ++k) {
            const double t = 2.0 * kPi * (k + 1) / M;
            c[k] = static_cast<float>(std::cos(t));
            s[k] = static_cast<float>(std::sin(t));
            c2[k] = static_cast<float>(std::cos(2 * t));
            s2[k] = static_cast<float>(std::sin(2 * t));
        }
    }
};

template <int M>
const CombineTable<M>& combineTable() {
    static const CombineTable<M> table;
    return table;
}

template <int M, int S>
void combine(float* __restrict re, float* __restrict im) {
    constexpr int q = M / 4;
    const CombineTable<M>& t = combineTable<M>();
    {
        const Butterfly b{re[0], im[0], re[q], im[q], re[2 * q], im[2 * q], re[3 * q], im[3 * q]};
        b.template join<S>(1.0f, 0.0f, 1.0f, 0.0f, re, im, q);
    }
    for (int k = 1; k < q; ++k) {
        const Butterfly b{re[k],         im[k],         re[q + k],     im[q + k],
                          re[2 * q + k], im[2 * q + k], re[3 * q + k], im[3 * q + k]};
        b.template join<S>(t.c[k - 1], S * t.s[k - 1], t.c2[k - 1], S * t.s2[k - 1], re + k, im + k,
                           q);
    }
}

template <int S>
void transformReordered(int points, float* re, float* im) {
    switch (points) {
        case 16:
            smallFftInPlace<16, S>(re, im);
            return;
        case 32:
            smallFftInPlace<32, S>(re, im);
            return;
        default:
            break;
    }
    const int q = points / 4;
    for (int part = 0; part < 4; ++part) transformReordered<S>(q, re + part * q, im + part * q);
    if (points == 64) {
        combine<64, S>(re, im);
    } else if (points == 128) {
        combine<128, S>(re, im);
    } else {
        combine<512, S>(re, im);
    }
}

struct ReorderTables {
    uint16_t idx64[64];
    uint16_t idx512[512];
    ReorderTables() {
        for (int i = 0; i < 64; ++i)
            idx64[i] = static_cast<uint16_t>(fixedFftReorderedPosition(64, i));
        for (int i = 0; i < 512; ++i)
            idx512[i] = static_cast<uint16_t>(fixedFftReorderedPosition(512, i));
    }
};

const ReorderTables& reorderTables() {
    static const ReorderTables tables;
    return tables;
}

}  // namespace

bool fixedFftSupports(int points) {
    return points == 16 || points == 32 || points == 64 || points == 128 || points == 512;
}

int fixedFftReorderedPosition(int points, int i) {
    if (!fixedFftSupports(points) || i < 0 || i >= points) return -1;
    if (points <= 32) return i;
    const int q = points / 4;
    const int part = i % 4;
    // The fourth quarter holds x[4n - 1] at position n, i.e. x[4n + 3] at n + 1.
    const int n = part == 3 ? (i / 4 + 1) % q : i / 4;
    return q * part + fixedFftReorderedPosition(q, n);
}

const uint16_t* fixedFftReorderTable64() {
    return reorderTables().idx64;
}

const uint16_t* fixedFftReorderTable512() {
    return reorderTables().idx512;
}

void fixedFftReordered(int points, FixedFftDirection direction, float* re, float* im) {
    if (direction == kFftInverse) {
        transformReordered<1>(points, re, im);
    } else {
        transformReordered<-1>(points, re, im);
    }
}

bool fixedFft(int points, FixedFftDirection direction, float* re, float* im) {
    if (!fixedFftSupports(points)) return false;
    float sr[512], si[512];
    for (int i = 0; i < points; ++i) {
        const int p = fixedFftReorderedPosition(points, i);
        sr[p] = re[i];
        si[p] = im[i];
    }
    fixedFftReordered(points, direction, sr, si);
    for (int i = 0; i < points; ++i) {
        re[i] = sr[i];
        im[i] = si[i];
    }
    return true;
}

}  // namespace dulaudiodecoder
