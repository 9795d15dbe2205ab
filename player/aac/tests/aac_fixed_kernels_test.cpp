// The fixed-size FFTs and MDCTs against a double-precision DFT, the general inverse transform
// and the synthesis filter bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <set>
#include <vector>

#include "player/aac/aac_filter_bank.h"
#include "player/aac/aac_fixed_fft.h"
#include "player/aac/aac_fixed_mdct.h"

using namespace dulaudiodecoder;

namespace {

// Checks the fixed-size transforms numerically. Repeatable pseudo-random input goes through a
// kernel and through a slower or independent path, and the largest absolute difference has to stay
// below a small bound. The FFT and the forward MDCT are held against direct double-precision sums,
// the inverse MDCT against inverseMdct, and windowed analysis against synthesizeBlock by comparing
// the round trip with the input signal. Other cases pin the reordering tables and the refusal of
// bad arguments. The choice of synthesis transform is a setting outside the tests, so the
// round-trip test puts it back at its end.
std::vector<float> randomValues(size_t count, uint32_t seed) {
    std::vector<float> v(count);
    for (float& x : v) {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow is well defined and a seed gives
        // the same sequence on each run.
        seed = seed * 1664525u + 1013904223u;
        // Reading the state as signed and dividing by 2^31 gives values from -1 to 1: 0x40000000
        // becomes 0.5 and 0xC0000000 becomes -0.5.
        x = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    return v;
}

float peakOf(const std::vector<float>& v) {
    float peak = 0.0f;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    return peak;
}

}  // namespace

TEST(AacFixedFft, EverySizeMatchesADoublePrecisionDftBothWays) {
    for (const int m : {16, 32, 64, 128, 512}) {
        for (const FixedFftDirection dir : {kFftForward, kFftInverse}) {
            // The two parts use different seeds, so a kernel that mixes up re and im cannot pass
            // by symmetry.
            std::vector<float> re =
                randomValues(static_cast<size_t>(m), 7u + static_cast<uint32_t>(m));
            std::vector<float> im =
                randomValues(static_cast<size_t>(m), 99u + static_cast<uint32_t>(m));
            std::vector<std::complex<double>> ref(static_cast<size_t>(m));
            double peak = 0.0;
            for (int k = 0; k < m; ++k) {
                std::complex<double> sum = 0.0;
                for (int t = 0; t < m; ++t) {
                    // The direction multiplies the angle, so its numeric value has to be the sign
                    // of the exponent. Reducing k * t modulo m keeps the angle below one turn
                    // without changing the factor: for m = 16, k = 5, t = 7 the product 35 becomes
                    // 3.
                    const double a = dir * 2.0 * M_PI * static_cast<double>((k * t) % m) / m;
                    sum += std::complex<double>(re[t], im[t]) *
                           std::complex<double>(std::cos(a), std::sin(a));
                }
                ref[static_cast<size_t>(k)] = sum;
                peak = std::max(peak, std::abs(sum));
            }
            // The transform overwrites re and im, so the reference has to be summed before this
            // call. The reference has no 1/m factor, which means that the inverse is expected
            // unscaled too.
            ASSERT_TRUE(fixedFft(m, dir, re.data(), im.data()));
            double worst = 0.0;
            for (int k = 0; k < m; ++k) {
                worst = std::max(worst, std::abs(std::complex<double>(re[k], im[k]) - ref[k]));
            }
            // Float butterflies against a double sum: a few ulp of the largest bin.
            EXPECT_LT(worst, peak * 1e-5) << m << " points, direction " << dir;
        }
    }
}

TEST(AacFixedFft, ReorderingTablesFollowTheQuarterSplit) {
    // Quarters x[4n], x[4n+1], x[4n+2], x[4n-1]; the 512-point table splits each quarter again.
    const struct {
        int i;
        int at64;
        int at512;
    } cases[] = {
        {0, 0, 0},    {1, 16, 128}, {2, 32, 256}, {3, 49, 416},  {4, 1, 32},
        {7, 50, 448}, {8, 2, 64},   {12, 3, 97},  {15, 52, 385}, {63, 48, 388},
    };
    // Tables map an input index to its place. Index 15 is 4 * 4 - 1, so it is entry 4 of the last
    // quarter: 48 + 4 = 52 of 64. With 512 points that quarter starts at 384 and entry 4 is itself
    // reordered to 1, giving 385.
    for (const auto& c : cases) {
        EXPECT_EQ(fixedFftReorderTable64()[c.i], c.at64) << c.i;
        EXPECT_EQ(fixedFftReorderTable512()[c.i], c.at512) << c.i;
    }
    // 511 is 4 * 128 - 1; entry 128 wraps to 0 and takes the first place of the last quarter.
    EXPECT_EQ(fixedFftReorderTable512()[511], 384);
    // Both tables are permutations, and the position function agrees with them.
    const std::set<int> t64(fixedFftReorderTable64(), fixedFftReorderTable64() + 64);
    const std::set<int> t512(fixedFftReorderTable512(), fixedFftReorderTable512() + 512);
    // A set drops duplicates, so a full size shows that no two inputs share a place.
    EXPECT_EQ(t64.size(), 64u);
    EXPECT_EQ(t512.size(), 512u);
    EXPECT_EQ(*t512.rbegin(), 511);
    for (int i = 0; i < 128; ++i) EXPECT_LT(fixedFftReorderedPosition(128, i), 128);
    // 128 points split once: 3 is entry 1 of the last quarter, 96 + 1 = 97.
    EXPECT_EQ(fixedFftReorderedPosition(128, 3), 97);
    EXPECT_EQ(fixedFftReorderedPosition(32, 5), 5);
}

TEST(AacFixedFft, UnsupportedSizesAndIndicesAreRefused) {
    float re[256] = {1.0f}, im[256] = {};
    for (const int m : {0, 8, 256, 1024, -16}) EXPECT_FALSE(fixedFft(m, kFftForward, re, im)) << m;
    // A refused call has to leave the data alone; re[0] still holds its marker, even after the
    // size of 1024 that these arrays could not hold.
    EXPECT_EQ(re[0], 1.0f);
    EXPECT_EQ(fixedFftReorderedPosition(64, 64), -1);
    EXPECT_EQ(fixedFftReorderedPosition(64, -1), -1);
    float out[2048];
    EXPECT_FALSE(fixedInverseMdct(1024, re, out));
    EXPECT_FALSE(fixedForwardMdct(512, re, out));
    float samples[2048] = {};
    // The round trip below uses sequences 0 to 3 and shapes 0 and 1, so 4 and 2 are the first
    // values past each range.
    EXPECT_FALSE(fixedWindowedForwardMdct(4, 0, 0, samples, out));
    EXPECT_FALSE(fixedWindowedForwardMdct(0, 2, 0, samples, out));
}

TEST(AacFixedMdct, InverseEqualsTheGeneralTransform) {
    for (const int n : {2048, 256}) {
        for (const uint32_t seed : {1u, 2u, 3u}) {
            std::vector<float> spectrum = randomValues(static_cast<size_t>(n / 2), seed * 31u);
            for (float& x : spectrum) x *= 3000.0f;
            // The general transform gets a copy, so whatever it does to its input cannot reach the
            // spectrum that the fixed kernel reads next.
            std::vector<float> scratch = spectrum, general(n), fixed(n);
            inverseMdct(n, scratch.data(), general.data());
            ASSERT_TRUE(fixedInverseMdct(n, spectrum.data(), fixed.data()));
            const float peak = peakOf(general);
            float worst = 0.0f;
            for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(general[i] - fixed[i]));
            EXPECT_LT(worst, peak * 1e-5f) << n << " seed " << seed;
        }
    }
}

TEST(AacFixedMdct, ForwardIsTheScaledTransposeOfTheInverse) {
    // X[k] = 2 sum x[i] cos(2pi/n (i + n0)(k + 1/2)), against a double-precision sum.
    for (const int n : {2048, 256}) {
        const std::vector<float> x = randomValues(static_cast<size_t>(n), 5u);
        std::vector<float> spectrum(static_cast<size_t>(n / 2));
        ASSERT_TRUE(fixedForwardMdct(n, x.data(), spectrum.data()));
        // The phase offset is 512.5 for n = 2048 and 64.5 for n = 256.
        const double n0 = (n / 2.0 + 1.0) / 2.0;
        double worst = 0.0, peak = 0.0;
        for (int k = 0; k < n / 2; ++k) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += x[i] * std::cos(2.0 * M_PI / n * (i + n0) * (k + 0.5));
            sum *= 2.0;
            worst = std::max(worst, std::fabs(sum - spectrum[k]));
            peak = std::max(peak, std::fabs(sum));
        }
        EXPECT_LT(worst, peak * 1e-5) << n;
    }
}

TEST(AacFixedMdct, WindowedAnalysisThenSynthesisReconstructsAcrossAllSequences) {
    // Blocks hop by 1024 over a 2048-sample window; block b's synthesis yields samples
    // [1024 b, 1024 b + 1024) once the previous block's overlap is added. The sequence walks
    // through every window sequence and switches shape, as an encoder may.
    const struct {
        int sequence;
        int shape;
    } blocks[] = {{0, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {1, 0}, {3, 1}, {0, 1}, {0, 0}};
    const int count = static_cast<int>(sizeof(blocks) / sizeof(blocks[0]));
    // The window is two hops long, so the last of the 10 blocks reads samples 9216 to 11263 and
    // the signal needs 11 hops.
    const std::vector<float> signal = randomValues(static_cast<size_t>(1024 * (count + 1)), 11u);
    for (const bool fixedSynthesis : {false, true}) {
        setAacSynthesisTransform(fixedSynthesis ? AacSynthesisTransform::kFixedKernels
                                                : AacSynthesisTransform::kGeneral);
        std::vector<float> overlap(1024, 0.0f), out(1024), spectrum(1024);
        int previousShape = 0;
        float worst = 0.0f;
        for (int b = 0; b < count; ++b) {
            // Analysis and synthesis must get the same sequence, shape and previous shape. The
            // aliasing of neighbouring blocks cancels only if both sides use matching window
            // slopes.
            ASSERT_TRUE(fixedWindowedForwardMdct(blocks[b].sequence, blocks[b].shape, previousShape,
                                                 signal.data() + 1024 * b, spectrum.data()));
            synthesizeBlock(blocks[b].sequence, blocks[b].shape, previousShape, spectrum.data(),
                            overlap.data(), out.data());
            previousShape = blocks[b].shape;
            if (b == 0) continue;  // the first block overlaps with nothing
            for (int i = 0; i < 1024; ++i) {
                worst = std::max(worst, std::fabs(out[i] - signal[1024 * b + i]));
            }
        }
        // The bound is absolute because the signal itself lies within -1 to 1.
        EXPECT_LT(worst, 2e-5f) << (fixedSynthesis ? "fixed" : "general") << " synthesis";
    }
    setAacSynthesisTransform(AacSynthesisTransform::kGeneral);
}
