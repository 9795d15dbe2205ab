// Automatic gain control: parameter sets, the peak limiter, the loudness estimators and the two
// analysis forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vrprocessor/dsp/agc.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/processors/binaural/direction_panner.h"
#include "vrprocessor/tables/agc_parameter_sets.h"

namespace vrprocessor {
namespace {

constexpr int kFrame = 1024;
constexpr int kHop = 512;
constexpr int kRate = 48000;
constexpr int kBins = kFrame / 2 + 1;

struct AgcDeleter {
    void operator()(AgcState* s) const { agc_free(s); }
};
using Agc = std::unique_ptr<AgcState, AgcDeleter>;

Agc make_agc(int inputs, int selector, int mode) {
    AgcState* s = nullptr;
    EXPECT_EQ(
        agc_create(&s, kFrame, kHop, kRate, inputs, 2, kAgcBands, kBinauralBandEdges, selector), 0);
    if (s) {
        EXPECT_EQ(agc_set_mode(s, kBinauralBandEdges, selector, mode), 0);
    }
    return Agc(s);
}

// `count` spectra of kBins bins, owned.
struct Spectra {
    explicit Spectra(int count) : re(count, std::vector<float>(kBins)), im(re) {
        for (int i = 0; i < count; ++i) list.push_back({re[i].data(), im[i].data()});
    }
    std::vector<std::vector<float>> re, im;
    std::vector<Spectrum> list;
};

// Uniform noise of a given RMS level, the same on every run.
class Noise {
public:
    float next(float rms) {
        state_ = state_ * 1664525u + 1013904223u;
        return rms * std::sqrt(3.0f) * (static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f);
    }

private:
    uint32_t state_ = 99;
};

// One block through the gain control as a renderer runs it: analysis of `spectra` (inputs with
// unit direct gain at azimuth 0), then the limiter and estimators on the two planes.
void run_block(AgcState* s, const Spectra& spectra, std::vector<float>& left,
               std::vector<float>& right, float master = 1.0f) {
    const int n = static_cast<int>(spectra.list.size());
    const std::vector<float> one(n, 1.0f), zero(n, 0.0f);
    agc_analyze_spectrum(s, spectra.list.data(), kBinauralBandEdges, master, 0.5f, one.data(),
                         zero.data(), zero.data());
    agc_apply(s, left.data(), right.data(), static_cast<int>(left.size()));
}

// --- Parameter sets -------------------------------------------------------------------------

TEST(AgcParameters, SelectorAndModeChooseTheSet) {
    struct Case {
        int selector, mode;
        const float* set;
    } cases[] = {{0, 0, kAgcSetB}, {0, 1, kAgcSetA}, {0, 2, kAgcSetA}, {0, 3, kAgcSetA},
                 {1, 0, kAgcSetC}, {1, 1, kAgcSetC}, {1, 3, kAgcSetC}};
    for (const Case& c : cases) {
        Agc s = make_agc(1, c.selector, c.mode);
        ASSERT_TRUE(s);
        // Three entries that tell the sets apart: fast maximum gain (A/C 0, B 20 dB), bass
        // threshold (A/B -23, C -24 dB) and the first saturation threshold (A/B -11, C -9.5).
        EXPECT_FLOAT_EQ(s->fast.maxGain, std::pow(10.0f, c.set[kAgcFastMaxGain] / 20))
            << c.selector << c.mode;
        EXPECT_FLOAT_EQ(s->bass.threshold, std::pow(10.0f, -c.set[kAgcBassThreshold] / 10))
            << c.selector << c.mode;
        EXPECT_EQ(s->sat.thresholdDb[0], c.set[kAgcSaturationThreshold]) << c.selector << c.mode;
    }
    EXPECT_EQ(kAgcSetB[33], 20.0f);
    EXPECT_EQ(kAgcSetC[50], -9.5f);
    EXPECT_EQ(kAgcSetC[51], -3.3f);
    EXPECT_EQ(kAgcSetC[52], 2.0f);
    EXPECT_EQ(kAgcSetA[53 + 14], 0.25f);  // range 0, 140 degrees
    EXPECT_EQ(kAgcSetA[89 + 15], 0.5f);   // range 2, 150 degrees
    EXPECT_EQ(kAgcSetA[107], 0.0f);
}

TEST(AgcParameters, DerivedValuesOfEachStage) {
    Agc a = make_agc(1, 0, 1);
    Agc b = make_agc(1, 0, 0);
    Agc c = make_agc(1, 1, 1);
    ASSERT_TRUE(a && b && c);
    const auto rel = [](double got, double want) { return std::fabs(got / want - 1.0); };
    // 10^(-15/10) / (N/8) / (N/2 + 1)
    EXPECT_LT(rel(a->bandWeight[0], 4.815846826523482e-07), 1e-6);
    EXPECT_LT(rel(a->fast.release, 0.9985274308360345), 1e-6);
    EXPECT_LT(rel(b->fast.upStep, 1.0014747408218245), 1e-6);
    EXPECT_LT(rel(c->fast.slope, 0.014084507042253471), 1e-6);
    EXPECT_LT(rel(a->slow.release, 0.9982822135508292), 1e-6);
    EXPECT_LT(rel(a->slow.holdBand, 0.1), 1e-6);
    EXPECT_LT(rel(a->bass.normalisation, 0.0015625), 1e-6);  // (8/N) / (bins 0-4)
    EXPECT_LT(rel(c->bass.threshold, 251.18864315095797), 1e-6);
    // Bins 76..152 (77 of them) make range 1; bands 20..24.
    EXPECT_LT(rel(a->sat.normalisation[1], 0.00010146103896103897), 1e-6);
    EXPECT_EQ(a->sat.start[1], 20);
    EXPECT_EQ(a->sat.start[2], 25);
    EXPECT_EQ(a->sat.start[3], 32);
}

TEST(AgcParameters, RefusesWhatHasNoParameterSetOrLimiter) {
    AgcState* s = nullptr;
    for (int channels : {1, 3})
        EXPECT_NE(agc_create(&s, kFrame, kHop, kRate, 2, channels, 32, kBinauralBandEdges, 1), 0);
    EXPECT_NE(agc_create(&s, kFrame, kHop, kRate, 2, 2, 31, kBinauralBandEdges, 1), 0);
    EXPECT_NE(agc_create(&s, kFrame, kHop, kRate, 2, 2, 32, kBinauralBandEdges, 2), 0);
    int descending[32];
    for (int b = 0; b < 32; ++b) descending[b] = 40 - b;
    EXPECT_NE(agc_create(&s, kFrame, kHop, kRate, 2, 2, 32, descending, 1), 0);
    EXPECT_EQ(s, nullptr);

    // A selector without a set leaves the state as it was.
    Agc agc = make_agc(2, 1, 1);
    agc->fast.gain = 0.3f;
    for (int selector : {-1, 2, 7}) {
        EXPECT_NE(agc_set_mode(agc.get(), kBinauralBandEdges, selector, 0), 0);
        EXPECT_EQ(agc->mode, 1);
        EXPECT_EQ(agc->fast.gain, 0.3f);
        EXPECT_EQ(agc->fast.maxGain, 1.0f);
    }
}

// --- Limiter --------------------------------------------------------------------------------

TEST(AgcLimiter, PeakAboveFullScaleDropsTheGainAtOnceAndGlides) {
    Agc s = make_agc(1, 1, 2);  // internal 2: limiter only
    std::vector<float> left(256, 0.9f), right(256, -0.3f);
    left[100] = 2.0f;
    const std::vector<float> in = left;
    agc_apply(s.get(), left.data(), right.data(), 256);
    EXPECT_EQ(s->limiter->gain, 0.5f);
    EXPECT_EQ(s->limiter->peaks[0], 2.0f);
    for (int k = 0; k < 64; ++k) {
        const double factor = 1.0 + (k + 1) * (0.5 - 1.0) / 64;
        EXPECT_NEAR(left[k], in[k] * factor, 1e-6) << k;
        EXPECT_NEAR(right[k], -0.3 * factor, 1e-6) << k;
    }
    EXPECT_NEAR(left[64], 0.45f, 1e-6);
    EXPECT_NEAR(left[100], 1.0f, 1e-6);
}

TEST(AgcLimiter, NothingLeavesFullScale) {
    Agc s = make_agc(2, 1, 2);
    Noise noise;
    std::vector<float> left(kHop), right(kHop);
    for (int b = 0; b < 50; ++b) {
        for (int i = 0; i < kHop; ++i) left[i] = noise.next(1.5f), right[i] = noise.next(0.2f);
        left[b * 7 % kHop] = 8.0f;
        agc_apply(s.get(), left.data(), right.data(), kHop);
        for (int i = 0; i < kHop; ++i) {
            ASSERT_LE(std::fabs(left[i]), 1.0f) << b << " " << i;
            ASSERT_LE(std::fabs(right[i]), 1.0f) << b << " " << i;
        }
    }
}

// After a loud step the gain's distance from 1 shrinks by x 0.5906 per step, and each step
// applies the gain of the step before.
TEST(AgcLimiter, RecoversByAFactorPerStepOneStepLate) {
    Agc s = make_agc(1, 1, 2);
    std::vector<float> left(256, 0.1f), right(256, 0.1f);
    left[10] = 4.0f;
    agc_apply(s.get(), left.data(), right.data(), 256);
    float previousGain = s->limiter->gain;
    ASSERT_EQ(previousGain, 0.25f);
    for (int step = 0; step < 8; ++step) {
        std::fill(left.begin(), left.end(), 0.1f);
        agc_apply(s.get(), left.data(), right.data(), 256);
        const float gain = s->limiter->gain;
        EXPECT_NEAR(1.0 - gain, 0.5906 * (1.0 - previousGain), 1e-6) << step;
        EXPECT_NEAR(left[200], 0.1 * previousGain, 1e-7) << step;  // lags one step
        previousGain = gain;
    }
}

TEST(AgcLimiter, LeavesFramesAfterTheLastWholeStepUntouched) {
    Agc s = make_agc(1, 1, 2);
    std::vector<float> left(600), right(600);
    for (int i = 0; i < 600; ++i) left[i] = right[i] = 3.0f * std::sin(0.01f * i);
    const std::vector<float> in = left;
    agc_apply(s.get(), left.data(), right.data(), 600);
    EXPECT_NE(left[300], in[300]);
    for (int i = 512; i < 600; ++i) EXPECT_EQ(left[i], in[i]) << i;
}

TEST(AgcLimiter, StandaloneLimiterAppliesItsGain) {
    AgcLimiter* l = nullptr;
    ASSERT_EQ(agc_create_simple(&l, 12345, 3), 0);
    std::vector<std::vector<float>> planes(3, std::vector<float>(600, 0.4f));
    float* pointers[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    agc_apply_simple(l, pointers, 0.5f, 600);
    for (const auto& p : planes) {
        EXPECT_NEAR(p[63], 0.2f, 1e-7);  // the glide from 1 reaches the gain at sample 63
        EXPECT_NEAR(p[511], 0.2f, 1e-7);
        EXPECT_EQ(p[512], 0.4f);  // after the last whole step
    }
    EXPECT_NEAR(l->peaks[2], 0.2f, 1e-7);
    agc_free_simple(l);
}

// --- Estimators -----------------------------------------------------------------------------

// Quiet input after a mode change: the fast gain starts at 0.0078, waits W = 1 block, grows by
// x 2.3356 for 7 blocks, then by x 1.5936, up to the maximum gain (set B: 20 dB; set C: 0 dB).
TEST(AgcEstimators, FastGainFadesInFromAfterAModeChange) {
    for (int selector : {0, 1}) {
        Agc s = make_agc(1, selector, 0);
        const float maxGain = s->fast.maxGain;
        Spectra silent(1);
        std::vector<float> left(kHop), right(kHop);
        float want = 0.0078f;
        EXPECT_EQ(s->fast.gain, want);
        for (int block = 0; block < 40; ++block) {
            run_block(s.get(), silent, left, right);
            if (block >= 1) want = std::min((block <= 7 ? 2.3356f : 1.5936f) * want, maxGain);
            ASSERT_EQ(s->fast.gain, want) << "selector " << selector << " block " << block;
        }
        EXPECT_EQ(s->fast.gain, maxGain);
    }
}

// Set A: the slow gain's minimum and maximum are both 1, and the fast gain never passes 0 dB,
// whatever the level.
TEST(AgcEstimators, SetAKeepsSlowGainAtOneAndFastGainAtMostOne) {
    StftAnalysis* stft = nullptr;
    ASSERT_EQ(stft_analysis_create(&stft, kFrame, kHop, 2), 0);
    Spectra spectra(2);
    std::vector<std::vector<float>> planes(2, std::vector<float>(kHop));
    for (int c = 0; c < 2; ++c) stft->input[c] = planes[c].data();
    Noise noise;
    for (float dbfs : {-40.0f, -20.0f, 0.0f}) {
        Agc s = make_agc(2, 0, 1);
        const float rms = std::pow(10.0f, dbfs / 20);
        float largest = 0.0f;
        std::vector<float> left(kHop), right(kHop);
        for (int block = 0; block < 10 * kRate / kHop; ++block) {
            for (auto& p : planes)
                for (float& x : p) x = noise.next(rms);
            stft_analysis_process(stft, spectra.list.data(), 2, false, nullptr);
            std::copy(planes[0].begin(), planes[0].end(), left.begin());
            std::copy(planes[1].begin(), planes[1].end(), right.begin());
            run_block(s.get(), spectra, left, right);
            ASSERT_EQ(s->slow.gain, 1.0f) << dbfs << " block " << block;
            largest = std::max(largest, s->fast.gain);
        }
        EXPECT_LE(largest, 1.0f) << dbfs;
        EXPECT_GT(s->fast.count, 1) << dbfs;  // the estimators did run
    }
    stft_analysis_free(stft);
}

// Internal mode 3: every band gain is master x outScale, and nothing the estimators keep moves.
TEST(AgcEstimators, ModeThreeFreezesTheEstimators) {
    Agc s = make_agc(2, 1, 3);
    s->fast.gain = 0.3f, s->slow.estimate = 0.2f, s->bass.gain = 0.7f, s->sat.power[1] = 5.0f;
    const AgcState before = *s;
    std::vector<float> powersBefore(s->bandPower[0], s->bandPower[0] + 2 * kAgcBands);
    Spectra loud(2);
    for (auto& re : loud.re) std::fill(re.begin(), re.end(), 30.0f);
    std::vector<float> left(kHop, 0.5f), right(kHop, 0.5f);
    for (int block = 0; block < 5; ++block) run_block(s.get(), loud, left, right, 0.7f);
    for (int b = 0; b < kAgcBands; ++b) EXPECT_EQ(s->bandGain[b], 0.7f * 0.5f) << b;
    EXPECT_EQ(std::memcmp(&before.fast, &s->fast, sizeof(s->fast)), 0);
    EXPECT_EQ(std::memcmp(&before.slow, &s->slow, sizeof(s->slow)), 0);
    EXPECT_EQ(std::memcmp(&before.bass, &s->bass, sizeof(s->bass)), 0);
    EXPECT_EQ(std::memcmp(&before.sat, &s->sat, sizeof(s->sat)), 0);
    EXPECT_EQ(before.framePower, s->framePower);
    EXPECT_EQ(std::memcmp(powersBefore.data(), s->bandPower[0], powersBefore.size() * 4), 0);
}

// The spectrum form sums the inputs, the signal form takes the largest: two inputs of equal
// power give the spectrum form twice the bass power.
TEST(AgcEstimators, SpectrumFormSumsInputsSignalFormTakesTheLargest) {
    Agc spectrum = make_agc(2, 1, 1);
    Agc signal = make_agc(2, 1, 1);
    Spectra two(2);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < kBins; ++k) two.re[i][k] = 0.01f * (k % 7), two.im[i][k] = 0.02f;
    const float one[2] = {1.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
    agc_analyze_spectrum(spectrum.get(), two.list.data(), kBinauralBandEdges, 1.0f, 0.5f, one, zero,
                         zero);
    // The same band powers as band levels with unit band scale.
    const float* levels[2] = {spectrum->bandPower[0], spectrum->bandPower[1]};
    std::vector<float> scale(kAgcBands, 1.0f), azimuth(kAgcBands, 0.0f), out(kAgcBands);
    agc_analyze_signal(signal.get(), levels, scale.data(), azimuth.data(), out.data(), 1.0f, 0.5f);
    ASSERT_GT(signal->bass.power, 0.0f);
    EXPECT_FLOAT_EQ(spectrum->bass.power, 2.0f * signal->bass.power);
    for (int b = 0; b < kAgcBands; ++b) EXPECT_FLOAT_EQ(out[b], 0.5f * signal->bandGain[b]);
}

// --- Bass and saturation stages -------------------------------------------------------------

// What the bass and saturation stages of set A should do to one input of the given band powers
// from one azimuth, worked out from the set's values; the band gains enter at the fast gain's
// start value (no block has been applied yet).
struct StageGains {
    double bass;
    double saturation[kAgcRanges];
};

int range_bins(int k) {
    const int first = k == 0 ? 0 : kBinauralBandEdges[k == 1 ? 19 : 24] + 1;
    const int last = kBinauralBandEdges[k == 0 ? 19 : k == 1 ? 24 : 31];
    return last - first + 1;
}

StageGains expected_stage_gains(const std::vector<float>& power, double azimuth, bool spectrum,
                                const StageGains& before) {
    const double bassThreshold = std::pow(10.0, 2.3);  // -23 dB
    const double thresholdDb[kAgcRanges] = {-11.0, -4.3, 1.5};
    const double sideDb[kAgcRanges] = {2.0, 4.0, 5.0};  // entry 9 of each direction table
    const int start[kAgcRanges + 1] = {0, 20, 25, 32};
    const double sideways = azimuth == 0.0 ? 0.0 : 1.0;
    auto step = [](double p, double threshold, double gain, double release) {
        const double x = p > threshold ? std::sqrt(threshold / p) : 1.0;
        return x + (gain - x) * (x > gain ? release : 0.0);
    };
    std::vector<double> g(kAgcBands, 0.0078);
    StageGains out{};
    double bass = 0.0;
    for (int b = 0; b < 4; ++b) bass += g[b] * g[b] * power[b];
    bass *= (8.0 / kFrame) / (kBinauralBandEdges[3] + 1);
    out.bass = step(bass, bassThreshold, before.bass, 0.9826);
    for (int b = 0; b < 4; ++b) g[b] *= out.bass;
    for (int k = 0; k < kAgcRanges; ++k) {
        double p = 0.0;
        for (int b = start[k]; b < start[k + 1]; ++b) p += g[b] * g[b] * power[b];
        p *= (8.0 / kFrame) / range_bins(k);
        double db = thresholdDb[k];
        // A source to the side lifts the spectrum form's power, the signal form's threshold.
        if (spectrum)
            p *= std::pow(10.0, sideways * sideDb[k] / 10.0);
        else if (p > 0.001)
            db += sideways * sideDb[k];
        out.saturation[k] = step(p, std::pow(10.0, -db / 10.0), before.saturation[k], 0.8884);
    }
    return out;
}

// One analysis of one input with these band powers, in either form.
void analyse(AgcState* s, const std::vector<float>& power, float azimuth, bool spectrum) {
    if (spectrum) {
        // The band's whole power in its last bin.
        Spectra one(1);
        for (int b = 0; b < kAgcBands; ++b) one.re[0][kBinauralBandEdges[b]] = std::sqrt(power[b]);
        const float unit = 1.0f, none = 0.0f;
        agc_analyze_spectrum(s, one.list.data(), kBinauralBandEdges, 1.0f, 1.0f, &unit, &none,
                             &azimuth);
    } else {
        const float* levels[1] = {power.data()};
        std::vector<float> scale(kAgcBands, 1.0f), azimuths(kAgcBands, azimuth), out(kAgcBands);
        agc_analyze_signal(s, levels, scale.data(), azimuths.data(), out.data(), 1.0f, 1.0f);
    }
}

// Band powers above the bass threshold and above each saturation range's threshold, from the
// front and from the side, in both analysis forms: each stage's gain drops at once to
// sqrt(threshold / power), then a quiet block releases it by its step towards 1.
TEST(AgcStages, LoudBandsAttackAtOnceAndReleaseByTheirSteps) {
    struct Case {
        const char* what;
        int from, to;  // bands at the loud power, the rest at the quiet one
    } cases[] = {
        {"bass", 0, 4},      {"range 0", 4, 20}, {"range 1", 20, 25},
        {"range 2", 25, 32}, {"all", 0, 32},
    };
    const float loud = 4e10f, quiet = 1e3f;
    const StageGains unity{1.0, {1.0, 1.0, 1.0}};
    for (const Case& c : cases)
        for (bool spectrum : {true, false})
            for (float azimuth : {0.0f, static_cast<float>(M_PI / 2)}) {
                SCOPED_TRACE(std::string(c.what) + (spectrum ? " spectrum" : " signal") +
                             " azimuth " + std::to_string(azimuth));
                Agc s = make_agc(1, kAgcSelectorMicrophoneArray, 1);
                ASSERT_TRUE(s);
                std::vector<float> power(kAgcBands, quiet);
                for (int b = c.from; b < c.to; ++b) power[b] = loud;
                const std::vector<float> silence(kAgcBands, 0.0f);
                const StageGains attack = expected_stage_gains(power, azimuth, spectrum, unity);
                const StageGains release = expected_stage_gains(silence, azimuth, spectrum, attack);
                bool attacked = attack.bass < 1.0;
                for (int k = 0; k < kAgcRanges; ++k) attacked |= attack.saturation[k] < 1.0;
                EXPECT_TRUE(attacked);  // every case has a stage to act on
                const std::pair<const std::vector<float>*, StageGains> blocks[] = {
                    {&power, attack}, {&silence, release}};
                for (const auto& [powers, want] : blocks) {
                    analyse(s.get(), *powers, azimuth, spectrum);
                    EXPECT_NEAR(s->bass.gain, want.bass, 1e-4 * want.bass);
                    for (int k = 0; k < kAgcRanges; ++k)
                        EXPECT_NEAR(s->sat.gain[k], want.saturation[k], 1e-4 * want.saturation[k])
                            << "range " << k;
                    // The gains reach the bands they cover.
                    EXPECT_NEAR(s->bandGain[0], 0.0078 * want.bass * want.saturation[0],
                                1e-4 * s->bandGain[0]);
                    EXPECT_NEAR(s->bandGain[31], 0.0078 * want.saturation[2],
                                1e-4 * s->bandGain[31]);
                }
            }
}

}  // namespace
}  // namespace vrprocessor
