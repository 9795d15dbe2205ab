/*
 * Runs the analysis transform into the synthesis and each stage alone, then checks the
 * element-wise vector helpers. Samples enter one hop at a time through the input pointers of the
 * analysis, become one spectrum per channel, and return as one hop of output per channel. Both
 * stages carry state from block to block, so the blocks of a signal must run in order, and every
 * test that processes sound starts from newly created state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/vector_ops.h"

namespace vrprocessor {
namespace {

// Owns the spectra and planes of a test run.
struct Bank {
    // The spectra and pointers hold raw addresses into re, im and planes. Those vectors must not
    // be resized afterwards, and a copied Bank would still point into the original's memory.
    Bank(int channels, int bins, int hop)
        : re(channels, std::vector<float>(bins)),
          im(channels, std::vector<float>(bins)),
          planes(channels, std::vector<float>(hop)) {
        for (int c = 0; c < channels; ++c) {
            spectra.push_back({re[c].data(), im[c].data()});
            pointers.push_back(planes[c].data());
        }
    }
    std::vector<std::vector<float>> re, im, planes;
    std::vector<Spectrum> spectra;
    std::vector<float*> pointers;
};

// A fixed seed repeats the same samples on every run; different seeds give each channel its own
// signal, so swapped channels would fail the comparison.
std::vector<float> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

TEST(Stft, AnalysisThenSynthesisDelaysByOneHop) {
    for (int hop : {256, 512}) {
        const int n = 2 * hop, bins = hop + 1, channels = 2, blocks = 6;
        StftAnalysis* ana = nullptr;
        StftSynthesis* syn = nullptr;
        ASSERT_EQ(stft_analysis_create(&ana, n, hop, channels), 0);
        ASSERT_EQ(stft_synthesis_create(&syn, n, hop, 1, 1), 0);
        std::vector<std::vector<float>> signal = {noise(hop * blocks, 1), noise(hop * blocks, 2)};
        Bank spectra(channels, bins, hop), out(channels, bins, hop);
        std::vector<std::vector<float>> result(channels, std::vector<float>(hop * blocks));
        for (int b = 0; b < blocks; ++b) {
            // The input pointer is moved on by one hop per block; the previous hop comes from the
            // history kept inside the analysis, not from the signal.
            for (int c = 0; c < channels; ++c) ana->input[c] = signal[c].data() + b * hop;
            EXPECT_EQ(stft_analysis_process(ana, spectra.spectra.data(), channels, false, nullptr),
                      bins);
            // Group A takes channel 0, group B channel 1.
            stft_synthesis_process(syn, &spectra.spectra[0], &out.pointers[0], 1,
                                   &spectra.spectra[1], &out.pointers[1], 1);
            for (int c = 0; c < channels; ++c)
                std::copy(out.planes[c].begin(), out.planes[c].end(), result[c].begin() + b * hop);
        }
        // Single-precision windows and transforms: errors of a few float epsilons.
        for (int c = 0; c < channels; ++c) {
            // The first frame is a silent history followed by block 0. Its first half is all that
            // comes out, hence a hop of silence.
            for (int i = 0; i < hop; ++i) EXPECT_NEAR(result[c][i], 0.0f, 1e-5) << i;
            // Output block b adds the second half of frame b-1 to the first half of frame b. Both
            // hold input block b-1, so their windowed copies sum to it. The final input block
            // would need one more frame to come out and is not compared.
            for (int i = hop; i < hop * blocks; ++i)
                ASSERT_NEAR(result[c][i], signal[c][i - hop], 1e-5) << "hop " << hop << " at " << i;
        }
        stft_analysis_free(ana);
        stft_synthesis_free(syn);
    }
}

TEST(Stft, SilentChannelsStillAdvanceTheirHistory) {
    const int hop = 256, n = 512, bins = 257;
    StftAnalysis* silentFirst = nullptr;
    StftAnalysis* activeFirst = nullptr;
    ASSERT_EQ(stft_analysis_create(&silentFirst, n, hop, 1), 0);
    ASSERT_EQ(stft_analysis_create(&activeFirst, n, hop, 1), 0);
    const std::vector<float> a = noise(hop, 3), b = noise(hop, 4);
    Bank s1(1, bins, hop), s2(1, bins, hop);

    silentFirst->input[0] = const_cast<float*>(a.data());
    // The silent flag is set although the input is noise: the spectrum must be zero, yet the
    // samples must still enter the history.
    stft_analysis_process(silentFirst, s1.spectra.data(), 1, true, nullptr);
    for (int k = 0; k < bins; ++k) ASSERT_EQ(s1.re[0][k], 0.0f);
    for (int k = 0; k < bins; ++k) ASSERT_EQ(s1.im[0][k], 0.0f);

    activeFirst->input[0] = const_cast<float*>(a.data());
    stft_analysis_process(activeFirst, s2.spectra.data(), 1, false, nullptr);

    // The next frame is windowed with the true previous block in both cases.
    silentFirst->input[0] = activeFirst->input[0] = const_cast<float*>(b.data());
    stft_analysis_process(silentFirst, s1.spectra.data(), 1, false, nullptr);
    stft_analysis_process(activeFirst, s2.spectra.data(), 1, false, nullptr);
    // Exact equality is fair here, since both states do the same arithmetic on the same two
    // blocks. A history that skipped the silent block would change the first half of this frame.
    EXPECT_EQ(s1.re[0], s2.re[0]);
    EXPECT_EQ(s1.im[0], s2.im[0]);
    stft_analysis_free(silentFirst);
    stft_analysis_free(activeFirst);
}

TEST(Stft, ZeroGainSilencesOnlyThatChannelAndNanCountsAsActive) {
    const int hop = 256, n = 512, bins = 257;
    StftAnalysis* ana = nullptr;
    ASSERT_EQ(stft_analysis_create(&ana, n, hop, 3), 0);
    const std::vector<float> x = noise(hop, 5);
    for (int c = 0; c < 3; ++c) ana->input[c] = const_cast<float*>(x.data());
    Bank s(3, bins, hop);
    // NaN compares unequal to zero, so channel 1 has to be transformed like channel 2.
    const float gains[3] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    stft_analysis_process(ana, s.spectra.data(), 3, false, gains);
    auto energy = [&](int c) {
        double e = 0;
        for (int k = 0; k < bins; ++k) e += s.re[c][k] * s.re[c][k] + s.im[c][k] * s.im[c][k];
        return e;
    };
    EXPECT_EQ(energy(0), 0.0);
    // All three channels share one input. If the gain scaled the spectrum, 0.5 would leave channel
    // 2 a quarter of the energy.
    EXPECT_GT(energy(1), 0.0);
    // The gain only selects; it does not scale the spectrum.
    EXPECT_DOUBLE_EQ(energy(1), energy(2));
    stft_analysis_free(ana);
}

TEST(Stft, FirstSynthesisBlockHoldsOnlyTheFirstHalfFrame) {
    const int hop = 256, n = 512, bins = 257;
    StftSynthesis* syn = nullptr;
    ASSERT_EQ(stft_synthesis_create(&syn, n, hop, 1, 0), 0);
    // A DC-only spectrum of value N is a constant frame of N; after the window (with its 1/N)
    // the first block is the rising half of the sine window and nothing else.
    Bank s(1, bins, hop), out(1, bins, hop);
    std::fill(s.re[0].begin(), s.re[0].end(), 0.0f);
    s.re[0][0] = static_cast<float>(n);
    stft_synthesis_process(syn, s.spectra.data(), out.pointers.data(), 1, nullptr, nullptr, 0);
    // With no earlier frame to overlap, sample 0 is 0, sample 128 is sin(pi/4) = 0.707 and sample
    // 255 is just below 1.
    for (int i = 0; i < hop; ++i) EXPECT_NEAR(out.planes[0][i], std::sin(M_PI * i / n), 1e-5) << i;
    stft_synthesis_free(syn);
}

TEST(Stft, RefusesShapesItCannotServe) {
    StftAnalysis* ana = nullptr;
    StftSynthesis* syn = nullptr;
    // Each pair breaks one rule: a hop that is not half the frame, an empty frame, a half-frame
    // hop whose length 768 is no power of two, and a negative hop.
    for (auto [n, h] : {std::pair{1024, 256}, {0, 0}, {768, 384}, {1024, -512}}) {
        EXPECT_EQ(stft_analysis_create(&ana, n, h, 1), 1) << n << "/" << h;
        EXPECT_EQ(ana, nullptr);
        EXPECT_EQ(stft_synthesis_create(&syn, n, h, 1, 1), 1) << n << "/" << h;
        EXPECT_EQ(syn, nullptr);
    }
    // 1024/512 is a shape that works, so the negative channel count alone causes this refusal.
    EXPECT_EQ(stft_analysis_create(&ana, 1024, 512, -1), 1);
}

TEST(VectorOps, AliasedOutputsAndEmptyLengths) {
    std::vector<float> a = {1, 2, 3}, b = {4, 5, 6};
    vector_add(a.data(), b.data(), a.data(), 3);
    EXPECT_EQ(a, (std::vector<float>{5, 7, 9}));
    // Reads the a already overwritten by the sum: 5 x 4, 7 x 5, 9 x 6.
    vector_multiply(a.data(), b.data(), b.data(), 3);
    EXPECT_EQ(b, (std::vector<float>{20, 35, 54}));
    // Length 2 must leave the third element at 54.
    vector_scale(b.data(), b.data(), 0.5f, 2);
    EXPECT_EQ(b, (std::vector<float>{10, 17.5f, 54}));
    // The factor 0 would wipe elements of b if a negative length were not treated as empty.
    vector_scale(b.data(), b.data(), 0.0f, -1);
    vector_add(a.data(), a.data(), a.data(), 0);
    EXPECT_EQ(b, (std::vector<float>{10, 17.5f, 54}));
}

// Zero means +0 or -0 in every element, wherever the one other value sits relative to the runs
// the check reads.
TEST(VectorOps, ZeroCheckSeesEveryElement) {
    constexpr int kLength = 200;
    // The smallest denormal, a negative value, NaN and infinity: a check by threshold, by maximum
    // or by sum could miss one of them.
    const float others[] = {1e-45f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    std::vector<float> x(kLength, 0.0f);
    x[7] = -0.0f;
    EXPECT_TRUE(vector_is_zero(x.data(), kLength));
    EXPECT_TRUE(vector_is_zero(x.data(), 0));
    for (float other : others) {
        // The positions cover the first and last element and both sides of a multiple of 64; 200 =
        // 3 x 64 + 8 also leaves a short tail.
        for (int at : {0, 63, 64, 127, 199}) {
            x[at] = other;
            EXPECT_FALSE(vector_is_zero(x.data(), kLength)) << other << " at " << at;
            // With length `at` the range ends just before the other value, so reading one element
            // too far fails here; at 0 the range is empty and counts as zero.
            EXPECT_TRUE(vector_is_zero(x.data(), at)) << other << " at " << at;
            x[at] = 0.0f;
        }
    }
}

}  // namespace
}  // namespace vrprocessor
