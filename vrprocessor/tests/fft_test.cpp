/*
 * Checks the planned power-of-two transforms and the mixed-radix transform against a slow
 * double-precision DFT, and pins down their scaling, symmetry and refusals. Input is seeded noise
 * or an impulse, rounded to float before either side sees it. A test creates a plan, runs it on
 * buffers sized from the length and frees the plan at the end. Spectra are separate real and
 * imaginary arrays: n / 2 + 1 bins in the planned layer, the full length in the mixed-radix one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/mixfft.h"
#include "vrprocessor/tests/dft_reference.h"

namespace vrprocessor {
namespace {

using testing::reference_dft;

// Single-precision transforms of noise against a double DFT: errors grow with log N times the
// float epsilon relative to the spectrum's largest bin, far below this bound.
constexpr double kRelTolerance = 1e-4;

// The seed fixes the sequence, so tests pass different seeds where they need unrelated signals.
// Because float transform and double reference start from identical numbers, the measured
// difference is transform error alone, not input rounding.
std::vector<double> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) v = static_cast<float>(d(rng));  // exactly representable as float
    return x;
}

// Turns the relative tolerance into an absolute one for a whole spectrum. Scaling by the peak
// rather than by the bin under test keeps near-zero bins from demanding a precision float cannot
// give.
double max_abs(const std::vector<std::complex<double>>& v) {
    double m = 0;
    for (const auto& c : v) m = std::max(m, std::abs(c));
    return m;
}

// The parameters are the length and the flag handed to fft_plan_create. The plain TEST cases below
// share the suite name but not this fixture, so they choose their own lengths.
class FftLayer : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Five lengths with the flag both ways make ten cases: the single-signal calls must give the same
// results on either kind of plan.
TEST_P(FftLayer, ForwardAndInverseMatchDoubleDft) {
    const auto [n, real] = GetParam();
    FftPlan* plan = nullptr;
    ASSERT_EQ(fft_plan_create(&plan, n, real), 0);
    ASSERT_EQ(fft_plan_size(plan), n);
    const std::vector<double> x = noise(n, n);
    // A real signal's spectrum is fixed by bins 0 to n / 2, so 256 samples need 129 bins.
    std::vector<float> in(x.begin(), x.end()), re(n / 2 + 1), im(n / 2 + 1), out(n);

    fft_forward(plan, in.data(), re.data(), im.data());
    const auto ref = reference_dft(x, -1);
    const double scale = max_abs(ref);
    for (int k = 0; k <= n / 2; ++k) {
        EXPECT_NEAR(re[k], ref[k].real(), kRelTolerance * scale) << "bin " << k;
        EXPECT_NEAR(im[k], ref[k].imag(), kRelTolerance * scale) << "bin " << k;
    }

    // Inverse of an arbitrary Hermitian spectrum (random bins; DC and Nyquist real).
    const std::vector<double> sr = noise(n / 2 + 1, n + 1), si = noise(n / 2 + 1, n + 2);
    std::vector<float> specRe(sr.begin(), sr.end()), specIm(si.begin(), si.end());
    // Bins 0 and n / 2 are their own mirror images, so a real signal requires their imaginary
    // parts to be 0. The expected sum below has no term for them.
    specIm[0] = specIm[n / 2] = 0.0f;
    fft_inverse(plan, specRe.data(), specIm.data(), out.data());
    double peak = 0;
    std::vector<double> expected(n);
    for (int t = 0; t < n; ++t) {
        // These two bins have no partner and count once. The Nyquist wave is cos(pi * t), which is
        // 1 for even t and -1 for odd t.
        double v = specRe[0] + specRe[n / 2] * ((t % 2) ? -1.0 : 1.0);
        for (int k = 1; k < n / 2; ++k) {
            const double a = 2.0 * M_PI * static_cast<double>((1LL * k * t) % n) / n;
            // Bin k and its conjugate at n - k together give twice the real part of their product
            // with the rotating factor. There is no division by n, because the inverse is
            // unscaled.
            v += 2.0 * (specRe[k] * std::cos(a) - specIm[k] * std::sin(a));
        }
        expected[t] = v;
        peak = std::max(peak, std::fabs(v));
    }
    // A second loop is needed because the tolerance depends on the peak of the whole expected
    // signal.
    for (int t = 0; t < n; ++t) EXPECT_NEAR(out[t], expected[t], kRelTolerance * peak) << t;
    fft_plan_free(plan);
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftLayer,
                         ::testing::Combine(::testing::Values(256, 512, 1024, 2048, 4096),
                                            ::testing::Values(true, false)));

// Neither direction divides by n, so a sample of 0.5 comes back as 512 here. A caller who wants
// the original signal has to scale by 1 / n.
TEST(FftLayer, RoundTripReturnsInputTimesN) {
    const int n = 1024;
    FftPlan* plan = nullptr;
    ASSERT_EQ(fft_plan_create(&plan, n, true), 0);
    const std::vector<double> x = noise(n, 7);
    std::vector<float> in(x.begin(), x.end()), re(n / 2 + 1), im(n / 2 + 1), out(n);
    fft_forward(plan, in.data(), re.data(), im.data());
    fft_inverse(plan, re.data(), im.data(), out.data());
    // The bound is absolute: outputs reach about 1024, so 1e-3 is roughly one part in a million at
    // full scale.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], n * in[i], 1e-3) << i;
    fft_plan_free(plan);
}

TEST(FftLayer, ImpulseHasFlatSpectrum) {
    const int n = 256;
    FftPlan* plan = nullptr;
    ASSERT_EQ(fft_plan_create(&plan, n, true), 0);
    // The outputs start at -1 so that a bin the transform fails to write cannot pass for a correct
    // 1 or 0.
    std::vector<float> in(n, 0.0f), re(n / 2 + 1, -1.0f), im(n / 2 + 1, -1.0f);
    in[0] = 1.0f;
    fft_forward(plan, in.data(), re.data(), im.data());
    for (int k = 0; k <= n / 2; ++k) {
        EXPECT_FLOAT_EQ(re[k], 1.0f);
        EXPECT_FLOAT_EQ(im[k], 0.0f);
    }
    fft_plan_free(plan);
}

// Two real signals through one complex transform give each signal's own spectrum, from aligned
// and unaligned input alike, with DC and Nyquist real; the paired inverse gives them back.
TEST(FftLayer, RealPairMatchesTwoRealTransforms) {
    for (int n : {256, 2048}) {
        SCOPED_TRACE(n);
        FftPlan* pairPlan = nullptr;
        FftPlan* realPlan = nullptr;
        ASSERT_EQ(fft_plan_create(&pairPlan, n, false), 0);
        ASSERT_EQ(fft_plan_create(&realPlan, n, true), 0);
        const std::vector<double> a = noise(n, 11), b = noise(n, 12);
        // One float of slack: the second pass starts one float in, off the SIMD alignment.
        float* storage = aligned_floats(2 * n + 1);
        const int bins = n / 2 + 1;
        std::vector<float> fa(a.begin(), a.end()), fb(b.begin(), b.end());
        std::vector<float> reA(bins), imA(bins), reB(bins), imB(bins);
        std::vector<float> wantReA(bins), wantImA(bins), wantReB(bins), wantImB(bins);
        // The expected spectra come from the single-signal transform; the double DFT further down
        // supplies only the tolerance scale.
        fft_forward(realPlan, fa.data(), wantReA.data(), wantImA.data());
        fft_forward(realPlan, fb.data(), wantReB.data(), wantImB.data());
        const double scale = std::max(max_abs(reference_dft(a, -1)), max_abs(reference_dft(b, -1)));
        for (int offset : {0, 1}) {
            // With n = 256 and offset 1 the last sample written is storage[512], the final element
            // of the 513 allocated.
            float* pair = storage + offset;
            for (int i = 0; i < n; ++i) {
                // Signal a takes the even slots and b the odd ones, so the array reads as one
                // complex signal a + ib.
                pair[2 * i] = fa[i];
                pair[2 * i + 1] = fb[i];
            }
            fft_forward_real_pair(pairPlan, pair, reA.data(), imA.data(), reB.data(), imB.data());
            for (int k = 0; k < bins; ++k) {
                ASSERT_NEAR(reA[k], wantReA[k], kRelTolerance * scale) << offset << " bin " << k;
                ASSERT_NEAR(imA[k], wantImA[k], kRelTolerance * scale) << offset << " bin " << k;
                ASSERT_NEAR(reB[k], wantReB[k], kRelTolerance * scale) << offset << " bin " << k;
                ASSERT_NEAR(imB[k], wantImB[k], kRelTolerance * scale) << offset << " bin " << k;
            }
            // Compared exactly, unlike the other bins: the DC and Nyquist factors are 1 and -1, so
            // no imaginary part may leak in from the other signal.
            EXPECT_EQ(imA[0], 0.0f);
            EXPECT_EQ(imB[0], 0.0f);
            EXPECT_EQ(imA[n / 2], 0.0f);
            EXPECT_EQ(imB[n / 2], 0.0f);
        }
        // And back: the pair's inverse gives each signal's own inverse, the imaginary parts of
        // DC and Nyquist ignored as fft_inverse ignores them.
        imA[0] = imB[n / 2] = 5.0f;
        std::vector<float> outA(n), outB(n), wantA(n), wantB(n);
        fft_inverse_real_pair(pairPlan, reA.data(), imA.data(), reB.data(), imB.data(), outA.data(),
                              outB.data());
        fft_inverse(realPlan, reA.data(), imA.data(), wantA.data());
        fft_inverse(realPlan, reB.data(), imB.data(), wantB.data());
        for (int i = 0; i < n; ++i) {
            // The unscaled inverse yields values up to about n, so the tolerance grows with n as
            // well: about 0.2 for 2048.
            ASSERT_NEAR(outA[i], wantA[i], kRelTolerance * n) << i;
            ASSERT_NEAR(outB[i], wantB[i], kRelTolerance * n) << i;
            ASSERT_NEAR(outA[i], n * fa[i], kRelTolerance * n) << i;
        }
        aligned_free(storage);
        fft_plan_free(pairPlan);
        fft_plan_free(realPlan);
    }
}

// Length 1 is refused too, although it is a power of two.
TEST(FftLayer, RefusesLengthsItCannotServe) {
    // Non-powers of two would make the copy loops run past the plan's buffers.
    for (int n : {-8, 0, 1, 3, 1000, 1025}) {
        // A non-null start value proves that a refusal itself writes null to the caller's pointer.
        FftPlan* plan = reinterpret_cast<FftPlan*>(0x1);
        EXPECT_EQ(fft_plan_create(&plan, n, true), 1) << n;
        EXPECT_EQ(plan, nullptr) << n;
    }
    fft_plan_free(nullptr);
}

TEST(FftLayer, PlansMayBeMadeOnSeveralThreadsAtOnce) {
    // Renderers of both audio libraries set up on different threads; FFTW's planner is global.
    std::vector<std::thread> threads;
    // One counter per thread, sized before the threads start, so each thread writes only its own
    // element and no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round) {
                // Lengths cycle through 64, 128, 256 and 512, each thread starting at a different
                // one: thread 1 in round 3 gets 64 << 0 = 64. At any given round the four threads
                // ask for four different lengths.
                const int n = 64 << ((t + round) % 4);
                FftPlan* plan = nullptr;
                if (fft_plan_create(&plan, n, (round % 2) == 0) != 0) {
                    ++failures[t];
                    continue;
                }
                std::vector<float> in(n, 0.0f), re(n / 2 + 1), im(n / 2 + 1);
                in[1] = 1.0f;  // delayed impulse: unit magnitude in every bin
                fft_forward(plan, in.data(), re.data(), im.data());
                for (int k = 0; k <= n / 2; ++k)
                    if (std::fabs(re[k] * re[k] + im[k] * im[k] - 1.0f) > 1e-5f) ++failures[t];
                fft_plan_free(plan);
            }
        });
    // The counters may be read only after the joins, and the lambdas hold a reference to the local
    // vector until then.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// --- Mixed-radix transform ------------------------------------------------------------------

struct MixCase {
    // Equals the product of the factors; the empty list belongs to length 1.
    int length;
    std::vector<int> factors;  // first factor first
};
// The order of the factors is compared as well, and it follows no single sorting: 360 lists its
// small factors first, 1001 its large ones.
const MixCase kMixCases[] = {
    {2048, {4, 8, 8, 8}},  // the encoder's length
    {1000, {10, 10, 10}},
    {360, {3, 3, 4, 10}},
    {1001, {13, 11, 7}},  // primes handled by the general kernel
    {74, {37, 2}},        // the largest prime factor served
    {16, {4, 4}},         // 8·2 becomes 4·4
    {1, {}},
};

TEST(MixFft, MatchesDoubleDftForMixedLengths) {
    for (const auto& c : kMixCases) {
        MixFftPlan* plan = mixfft_plan_create(c.length, -1);
        ASSERT_NE(plan, nullptr) << c.length;
        int factors[32];
        // The return value is used as the number of entries filled in, which is 0 for length 1.
        const int nf = mixfft_factors(plan, factors, 32);
        EXPECT_EQ(std::vector<int>(factors, factors + nf), c.factors) << c.length;

        const std::vector<double> x = noise(c.length, c.length + 3);
        std::vector<float> in(x.begin(), x.end()), re(c.length), im(c.length);
        EXPECT_EQ(mixfft_forward_real(plan, in.data(), re.data(), im.data()), 0);
        const auto ref = reference_dft(x, -1);
        const double scale = max_abs(ref);
        for (int k = 0; k < c.length; ++k) {
            EXPECT_NEAR(re[k], ref[k].real(), kRelTolerance * scale) << c.length << " bin " << k;
            EXPECT_NEAR(im[k], ref[k].imag(), kRelTolerance * scale) << c.length << " bin " << k;
        }
        mixfft_plan_free(plan);
    }
}

// Real input makes bin n - k the conjugate of bin k, so bin 2047 must repeat bin 1 with the
// imaginary part negated. Bins 0 and n / 2 are skipped because they mirror themselves.
TEST(MixFft, UpperHalfMirrorsLowerHalf) {
    const int n = 2048;
    MixFftPlan* plan = mixfft_plan_create(n, 1);
    ASSERT_NE(plan, nullptr);
    const std::vector<double> x = noise(n, 11);
    std::vector<float> in(x.begin(), x.end()), re(n), im(n);
    mixfft_forward_real(plan, in.data(), re.data(), im.data());
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(re[n - k], re[k], 1e-3) << k;
        EXPECT_NEAR(im[n - k], -im[k], 1e-3) << k;
    }
    mixfft_plan_free(plan);
}

TEST(MixFft, RefusesLengthsWithoutAPlan) {
    // 0 and below have no transform; 41 and 2·43 have a prime factor beyond the kernels: refused
    // at creation instead of stopping the process.
    for (int n : {0, -5, 41, 86}) EXPECT_EQ(mixfft_plan_create(n, 1), nullptr) << n;
    // A null plan must be answered with 1, so a caller that ignored a refused creation gets an
    // error code.
    std::vector<float> buf(4);
    EXPECT_EQ(mixfft_forward_real(nullptr, buf.data(), buf.data(), buf.data()), 1);
}

}  // namespace
}  // namespace vrprocessor
