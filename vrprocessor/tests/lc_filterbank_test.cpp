// The low-complexity block filterbank: analysis followed by synthesis gives the input back at a
// fixed delay, the low-band split and merge undo each other, and synthesis overlap-adds ten
// frames (partial sums while it fills, the halves of each frame swapped in variant 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/lc_band_splitter.h"
#include "vrprocessor/dsp/lc_filterbank.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor {
namespace {

using testing::Noise;

// One filterbank with its own spectra and planes, mono in and out.
class MonoBank {
public:
    MonoBank(int block, int variant, bool split) : block_(block) {
        created_ = lc_filterbank_create(&fb_, block, 1, 1, variant, split ? 1 : 0) == 0;
        if (created_) alloc_spectrum(spectrum_, lc_filterbank_bins(fb_));
    }
    ~MonoBank() {
        free_spectrum(spectrum_);
        lc_filterbank_free(fb_);
    }
    bool created() const { return created_; }
    LcFilterbank* fb() { return fb_; }
    Spectrum& spectrum() { return spectrum_; }

    void analyse(const float* block) { lc_filterbank_analysis(fb_, &block, &spectrum_); }
    void synthesise(float* block) { lc_filterbank_synthesis(fb_, &spectrum_, &block); }

    // Analysis then synthesis of a whole signal, block by block.
    std::vector<float> round_trip(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        for (std::size_t o = 0; o + block_ <= in.size(); o += block_) {
            analyse(in.data() + o);
            synthesise(out.data() + o);
        }
        return out;
    }

private:
    int block_;
    bool created_ = false;
    LcFilterbank* fb_ = nullptr;
    Spectrum spectrum_{};
};

std::vector<float> white_noise(int frames, uint32_t seed) {
    Noise noise(seed);
    std::vector<float> x(frames);
    for (float& v : x) v = noise.next();
    return x;
}

// 20 Hz to 20 kHz at 48 kHz, exponential sweep.
std::vector<float> chirp(int frames) {
    std::vector<float> x(frames);
    const double f0 = 20.0, f1 = 20000.0, rate = 48000.0, duration = frames / rate;
    const double k = std::log(f1 / f0) / duration;
    for (int t = 0; t < frames; ++t)
        x[t] = static_cast<float>(0.5 *
                                  std::sin(2.0 * M_PI * f0 * (std::exp(k * t / rate) - 1.0) / k));
    return x;
}

// The lag (0 .. maxLag) at which out best matches in, from their cross-correlation (FFT).
int find_delay(const std::vector<float>& in, const std::vector<float>& out, int maxLag) {
    int size = 2;
    while (size < 2 * static_cast<int>(in.size())) size *= 2;
    FftPlan* plan = nullptr;
    if (fft_plan_create_unmeasured(&plan, size, true) != 0) return -1;
    const int bins = size / 2 + 1;
    std::vector<float> a(size, 0.0f), b(size, 0.0f), aRe(bins), aIm(bins), bRe(bins), bIm(bins);
    std::copy(in.begin(), in.end(), a.begin());
    std::copy(out.begin(), out.end(), b.begin());
    fft_forward(plan, a.data(), aRe.data(), aIm.data());
    fft_forward(plan, b.data(), bRe.data(), bIm.data());
    for (int k = 0; k < bins; ++k) {
        // out x conj(in): peaks at the lag by which out follows in.
        const std::complex<float> c =
            std::complex<float>(bRe[k], bIm[k]) * std::conj(std::complex<float>(aRe[k], aIm[k]));
        aRe[k] = c.real();
        aIm[k] = c.imag();
    }
    fft_inverse(plan, aRe.data(), aIm.data(), a.data());
    fft_plan_free(plan);
    return static_cast<int>(std::max_element(a.begin(), a.begin() + maxLag + 1) - a.begin());
}

struct ReconstructionCase {
    int block, variant;
    bool split;
    int delayBlocks;  // 9 (variant 0) or 4 (variant 1), and 3 more with the split
};
const ReconstructionCase kReconstructionCases[] = {
    {128, 0, false, 9},
    {128, 0, true, 12},
    {128, 1, false, 4},
    {128, 1, true, 7},
    // Smaller and larger blocks decimate the prototypes less or more.
    {32, 0, false, 9},
    {1024, 0, false, 9},
    {64, 1, false, 4},
    {1024, 1, false, 4},
};

TEST(LcFilterbank, ReconstructsNoiseAndChirpAtOneFixedDelay) {
    for (const auto& c : kReconstructionCases) {
        SCOPED_TRACE(::testing::Message() << "block " << c.block << " variant " << c.variant
                                          << (c.split ? " split" : ""));
        const int frames = 160 * c.block;
        const std::vector<float> noise = white_noise(frames, 3);
        MonoBank probe(c.block, c.variant, c.split);
        ASSERT_TRUE(probe.created());
        const int delay = find_delay(noise, probe.round_trip(noise), 16 * c.block);
        EXPECT_EQ(delay, c.delayBlocks * c.block);

        for (const std::vector<float>& in : {noise, chirp(frames)}) {
            MonoBank bank(c.block, c.variant, c.split);
            const std::vector<float> out = bank.round_trip(in);
            double signal = 0.0, error = 0.0, outPower = 0.0, worstBlockSnr = 1e300;
            // Every block once the delay line has filled, at the same delay.
            for (int start = delay + c.block; start + c.block <= frames; start += c.block) {
                double s = 0.0, e = 0.0;
                for (int t = start; t < start + c.block; ++t) {
                    const double ref = in[t - delay];
                    s += ref * ref;
                    e += (out[t] - ref) * (out[t] - ref);
                    outPower += static_cast<double>(out[t]) * out[t];
                }
                signal += s;
                error += e;
                if (s > 1e-9) worstBlockSnr = std::min(worstBlockSnr, 10.0 * std::log10(s / e));
            }
            EXPECT_GE(10.0 * std::log10(signal / error), 40.0);
            EXPECT_GE(worstBlockSnr, 40.0);
            EXPECT_NEAR(10.0 * std::log10(outPower / signal), 0.0, 0.1);
        }
    }
}

// A filterbank of several inputs or outputs with their spectra, beside one mono filterbank per
// channel to compare each channel with.
class ManyBank {
public:
    static constexpr int kBlock = 128;
    ManyBank(int inputs, int outputs, bool split) {
        const int channels = inputs > 0 ? inputs : outputs;
        created_ = lc_filterbank_create(&fb_, kBlock, inputs, outputs, 0, split ? 1 : 0) == 0;
        bins_ = created_ ? lc_filterbank_bins(fb_) : 0;
        spectra_.resize(channels);
        for (int c = 0; c < channels; ++c) {
            created_ = created_ && alloc_spectrum(spectra_[c], bins_);
            alone_.push_back(std::make_unique<MonoBank>(kBlock, 0, split));
        }
    }
    ~ManyBank() {
        for (Spectrum& s : spectra_) free_spectrum(s);
        lc_filterbank_free(fb_);
    }
    bool created() const { return created_; }
    LcFilterbank* fb() { return fb_; }
    int bins() const { return bins_; }
    Spectrum* spectra() { return spectra_.data(); }
    MonoBank& alone(int c) { return *alone_[c]; }

private:
    bool created_ = false;
    LcFilterbank* fb_ = nullptr;
    int bins_ = 0;
    std::vector<Spectrum> spectra_;
    std::vector<std::unique_ptr<MonoBank>> alone_;
};

// Inputs are analysed two at a time (one complex transform per pair, the odd one alone): each
// input's spectra must still be those it gets alone, whatever the count, with and without the
// low-band split. Silent inputs (first or second of a pair, or the odd one) stay exactly zero:
// their partner's rounding must not leak into them.
TEST(LcFilterbank, AnalysesEachOfSeveralInputsAsItWouldAlone) {
    constexpr int kBlock = ManyBank::kBlock;
    constexpr int kBlocks = 24;
    for (int inputs : {2, 3, 5}) {
        for (bool split : {false, true}) {
            SCOPED_TRACE(::testing::Message() << inputs << " inputs" << (split ? " split" : ""));
            ManyBank bank(inputs, 0, split);
            ASSERT_TRUE(bank.created());
            auto silent = [inputs](int i) {
                return (inputs == 3 && i == 2) || (inputs == 5 && (i == 0 || i == 3));
            };
            std::vector<std::vector<float>> signals;
            for (int i = 0; i < inputs; ++i) {
                signals.push_back(white_noise(kBlocks * kBlock, 20 + i));
                if (silent(i)) std::fill(signals[i].begin(), signals[i].end(), 0.0f);
            }
            double worst = 0.0, peak = 0.0;
            for (int block = 0; block < kBlocks; ++block) {
                std::vector<const float*> planes;
                for (int i = 0; i < inputs; ++i) planes.push_back(&signals[i][block * kBlock]);
                lc_filterbank_analysis(bank.fb(), planes.data(), bank.spectra());
                for (int i = 0; i < inputs; ++i) {
                    bank.alone(i).analyse(planes[i]);
                    const Spectrum& want = bank.alone(i).spectrum();
                    const Spectrum& got = bank.spectra()[i];
                    for (int k = 0; k < bank.bins() && silent(i); ++k) {
                        ASSERT_EQ(got.re[k], 0.0f) << i << " bin " << k;
                        ASSERT_EQ(got.im[k], 0.0f) << i << " bin " << k;
                    }
                    for (int k = 0; k < bank.bins(); ++k) {
                        const double re = want.re[k], im = want.im[k];
                        peak = std::max({peak, std::fabs(re), std::fabs(im)});
                        worst =
                            std::max({worst, std::fabs(got.re[k] - re), std::fabs(got.im[k] - im)});
                    }
                }
            }
            EXPECT_GT(peak, 0.1);
            EXPECT_LT(worst, 1e-5 * peak);
        }
    }
}

// Outputs are synthesised two at a time the same way: each output plane must be what its
// spectra give alone, a silent one exactly zero.
TEST(LcFilterbank, SynthesisesEachOfSeveralOutputsAsItWouldAlone) {
    constexpr int kBlock = ManyBank::kBlock;
    constexpr int kBlocks = 24;
    for (int outputs : {2, 3}) {
        for (bool split : {false, true}) {
            SCOPED_TRACE(::testing::Message() << outputs << " outputs" << (split ? " split" : ""));
            ManyBank bank(0, outputs, split);
            ASSERT_TRUE(bank.created());
            // With three outputs the pair's second one is silent throughout.
            auto silent = [outputs](int o) { return outputs == 3 && o == 1; };
            std::vector<std::vector<float>> planes(outputs, std::vector<float>(kBlock));
            Noise noise(31);
            double worst = 0.0, peak = 0.0;
            for (int block = 0; block < kBlocks; ++block) {
                std::vector<float*> out;
                for (int o = 0; o < outputs; ++o) {
                    Spectrum& mine = bank.alone(o).spectrum();
                    for (int k = 0; k < bank.bins(); ++k) {
                        mine.re[k] = silent(o) ? 0.0f : noise.next();
                        mine.im[k] = silent(o) ? 0.0f : noise.next();
                    }
                    std::copy(mine.re, mine.re + bank.bins(), bank.spectra()[o].re);
                    std::copy(mine.im, mine.im + bank.bins(), bank.spectra()[o].im);
                    out.push_back(planes[o].data());
                }
                lc_filterbank_synthesis(bank.fb(), bank.spectra(), out.data());
                for (int o = 0; o < outputs; ++o) {
                    std::vector<float> want(kBlock);
                    bank.alone(o).synthesise(want.data());
                    for (int t = 0; t < kBlock; ++t) {
                        if (silent(o)) {
                            ASSERT_EQ(planes[o][t], 0.0f) << o << " sample " << t;
                        }
                        peak = std::max(peak, std::fabs(static_cast<double>(want[t])));
                        worst =
                            std::max(worst, std::fabs(static_cast<double>(planes[o][t]) - want[t]));
                    }
                }
            }
            EXPECT_GT(peak, 0.01);
            EXPECT_LT(worst, 1e-5 * peak);
        }
    }
}

TEST(LcFilterbank, MergeRightAfterSplitReturnsTheSpectrumOfThreeBlocksEarlier) {
    constexpr int kB = 128;
    MonoBank plain(kB, 0, false), split(kB, 0, true);
    ASSERT_TRUE(plain.created() && split.created());
    EXPECT_EQ(lc_filterbank_bins(plain.fb()), kB + 1);
    EXPECT_EQ(lc_filterbank_bins(split.fb()), kB + 5);
    const std::vector<float> in = white_noise(40 * kB, 11);
    std::vector<std::vector<std::complex<float>>> history;
    for (int m = 0; m < 40; ++m) {
        plain.analyse(in.data() + m * kB);
        split.analyse(in.data() + m * kB);
        history.emplace_back(kB + 1);
        float peak = 0.0f;
        for (int k = 0; k <= kB; ++k) {
            history.back()[k] = {plain.spectrum().re[k], plain.spectrum().im[k]};
            peak = std::max(peak, std::abs(history.back()[k]));
        }
        lc_band_splitter_merge(kB, split.spectrum());
        for (int k = 0; k <= kB; ++k) {
            const std::complex<float> expected = m >= 3 ? history[m - 3][k] : 0.0f;
            const std::complex<float> got(split.spectrum().re[k], split.spectrum().im[k]);
            ASSERT_LE(std::abs(got - expected), 1e-6f * peak) << "block " << m << " bin " << k;
        }
    }
}

TEST(LcFilterbank, SplitSpreadsEachLowBinOverTwoSubBins) {
    constexpr int kB = 128;
    MonoBank split(kB, 0, true);
    ASSERT_TRUE(split.created());
    // A steady tone at bin 2 (375 Hz): once the ring holds it, its energy sits in sub-bins 3
    // and 4 and nowhere else below bin 9.
    std::vector<float> tone(30 * kB);
    for (std::size_t t = 0; t < tone.size(); ++t)
        tone[t] = static_cast<float>(std::cos(2.0 * M_PI * 2.0 * t / (2.0 * kB)));
    for (int m = 0; m < 30; ++m) split.analyse(tone.data() + m * kB);
    auto power = [&](int k) {
        return std::norm(std::complex<float>(split.spectrum().re[k], split.spectrum().im[k]));
    };
    const double inside = power(3) + power(4);
    EXPECT_GT(inside, 0.0);
    for (int k : {0, 1, 2, 5, 6, 7, 8}) EXPECT_LT(power(k), 1e-3 * inside) << "sub-bin " << k;
}

// A steady tone a quarter of a bin below bin j (j = 1 .. 4) lands in the lower sub-bin 2j - 1,
// a quarter above it in the upper one 2j, each about 24 dB above its neighbour.
TEST(LcFilterbank, SplitSendsEachHalfOfALowBinToItsOwnSubBin) {
    constexpr int kB = 128;
    constexpr int kBlocks = 40;
    for (int j = 1; j <= kLcSplitBands; ++j)
        for (double offset : {-0.25, 0.25}) {
            MonoBank split(kB, 0, true);
            ASSERT_TRUE(split.created());
            std::vector<float> tone(kBlocks * kB);
            for (std::size_t t = 0; t < tone.size(); ++t)
                tone[t] = static_cast<float>(std::cos(M_PI * (j + offset) * t / kB));
            double lower = 0.0, upper = 0.0;
            for (int m = 0; m < kBlocks; ++m) {
                split.analyse(tone.data() + m * kB);
                if (m < kBlocks / 2) continue;  // the ring and the window fill first
                const Spectrum& x = split.spectrum();
                lower += x.re[2 * j - 1] * x.re[2 * j - 1] + x.im[2 * j - 1] * x.im[2 * j - 1];
                upper += x.re[2 * j] * x.re[2 * j] + x.im[2 * j] * x.im[2 * j];
            }
            const double db = 10.0 * std::log10(offset < 0 ? lower / upper : upper / lower);
            EXPECT_GT(db, 20.0) << "bin " << j << " offset " << offset;
            EXPECT_LT(db, 30.0) << "bin " << j << " offset " << offset;
        }
}

// What synthesis should give for frames y (2B samples each, newest last): output block m is
// sum over k <= m of synthesisWindow[kB + n] y_(m-k)[(k & 1) B + n].
std::vector<double> expected_output(const LcFilterbank* fb,
                                    const std::vector<std::vector<double>>& frames, int m) {
    const int b = fb->block;
    std::vector<double> out(b, 0.0);
    for (int k = 0; k <= std::min(m, 9); ++k)
        for (int n = 0; n < b; ++n)
            out[n] += fb->synthesisWindow[k * b + n] * frames[m - k][(k & 1) * b + n];
    return out;
}

// Unscaled inverse DFT of a real signal's half spectrum (double precision).
std::vector<double> inverse_dft(const std::vector<std::complex<double>>& x, int n) {
    std::vector<double> out(n);
    for (int t = 0; t < n; ++t) {
        double v = x[0].real() + ((t & 1) ? -x[n / 2].real() : x[n / 2].real());
        for (int k = 1; k < n / 2; ++k)
            v += 2.0 * std::real(x[k] * std::polar(1.0, 2.0 * M_PI * k * t / n));
        out[t] = v;
    }
    return out;
}

struct SynthesisCase {
    int variant;
    bool constantSpectrum;  // the same spectrum every call, else one spectrum and then silence
};

TEST(LcFilterbank, SynthesisOverlapAddsTenFramesAndVariantOneSwapsHalves) {
    constexpr int kB = 32;
    for (const SynthesisCase c :
         {SynthesisCase{0, true}, SynthesisCase{1, true}, SynthesisCase{1, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "variant " << c.variant << (c.constantSpectrum ? " constant" : " single"));
        MonoBank bank(kB, c.variant, false);
        ASSERT_TRUE(bank.created());
        Noise noise(5);
        std::vector<std::complex<double>> x(kB + 1);
        for (auto& v : x) v = {noise.next(), noise.next()};
        x[0].imag(0.0);
        x[kB].imag(0.0);
        std::vector<double> y = inverse_dft(x, 2 * kB);
        std::vector<double> swapped = y;
        for (int n = 0; n < kB; ++n) std::swap(swapped[n], swapped[n + kB]);
        const std::vector<double> silent(2 * kB, 0.0);

        std::vector<std::vector<double>> frames, unswappedFrames;
        std::vector<float> out(kB);
        for (int m = 0; m < 12; ++m) {
            const bool fed = c.constantSpectrum || m == 0;
            for (int k = 0; k <= kB; ++k) {
                bank.spectrum().re[k] = fed ? static_cast<float>(x[k].real()) : 0.0f;
                bank.spectrum().im[k] = fed ? static_cast<float>(x[k].imag()) : 0.0f;
            }
            bank.synthesise(out.data());
            frames.push_back(fed ? (c.variant == 1 ? swapped : y) : silent);
            unswappedFrames.push_back(fed ? y : silent);
            const std::vector<double> expected = expected_output(bank.fb(), frames, m);
            const std::vector<double> unswapped = expected_output(bank.fb(), unswappedFrames, m);
            double scale = 1e-12, differsFromUnswapped = 0.0;
            for (double v : expected) scale = std::max(scale, std::fabs(v));
            for (int n = 0; n < kB; ++n) {
                ASSERT_NEAR(out[n], expected[n], 2e-5 * scale) << "block " << m << " sample " << n;
                differsFromUnswapped =
                    std::max(differsFromUnswapped, std::fabs(expected[n] - unswapped[n]));
            }
            if (c.variant == 1 && m < 10) {
                EXPECT_GT(differsFromUnswapped, 1e-3 * scale) << m;
            }
        }
        if (c.constantSpectrum) {
            // The first nine blocks hold partial sums; from the tenth on every frame overlaps.
            const std::vector<double> full = expected_output(bank.fb(), frames, 9);
            for (int m = 0; m < 9; ++m) {
                const std::vector<double> partial = expected_output(bank.fb(), frames, m);
                double difference = 0.0;
                for (int n = 0; n < kB; ++n) difference += std::fabs(partial[n] - full[n]);
                EXPECT_GT(difference, 0.0) << "block " << m;
            }
        }
    }
}

struct RefusedCase {
    int block, inputs, outputs, variant;
};
const RefusedCase kRefusedCases[] = {
    {0, 1, 1, 0},    {16, 1, 1, 0},   {48, 1, 1, 0},   {100, 1, 1, 0},
    {600, 1, 1, 0},  {2048, 1, 1, 0}, {-128, 1, 1, 0}, {128, 1, 1, 2},
    {128, 1, 1, -1}, {128, -1, 1, 0}, {128, 1, -1, 0},
};

TEST(LcFilterbank, RefusesWhatItCannotBuild) {
    for (const auto& c : kRefusedCases) {
        LcFilterbank* fb = reinterpret_cast<LcFilterbank*>(1);
        EXPECT_NE(lc_filterbank_create(&fb, c.block, c.inputs, c.outputs, c.variant, 0), 0)
            << c.block << " " << c.variant;
        EXPECT_EQ(fb, nullptr);
    }
    for (int block : {32, 64, 128, 256, 512, 1024}) {
        LcFilterbank* fb = nullptr;
        EXPECT_EQ(lc_filterbank_create(&fb, block, 2, 2, 0, 1), 0) << block;
        EXPECT_EQ(fb->transformOrder, static_cast<int>(std::log2(2 * block)));
        lc_filterbank_free(fb);
    }
}

}  // namespace
}  // namespace vrprocessor
