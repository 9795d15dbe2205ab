// The low-complexity spatial-capture engine part by part: configuration and band mapping, the
// channel selector, the analysis ring with its pair sweep, the mixer's matrices and the
// renderer's ramps, and the whole engine on silence, noise and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_lc_analysis.h"
#include "vrprocessor/spac/spac_lc_config.h"
#include "vrprocessor/spac/spac_lc_engine.h"
#include "vrprocessor/spac/spac_lc_mixer.h"
#include "vrprocessor/spac/spac_lc_renderer.h"
#include "vrprocessor/spac/spac_lc_selector.h"
#include "vrprocessor/tables/spac_array_tables.h"

namespace vrprocessor {
namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;
const float* bands() {
    return spac_tables::kBandFrequency;
}

struct ConfigDeleter {
    void operator()(SpacLcConfig* c) const { spac_lc_config_free(c); }
};
struct AnalysisDeleter {
    void operator()(SpacLcAnalysis* a) const { spac_lc_analysis_free(a); }
};
struct EngineDeleter {
    void operator()(SpacLcEngine* e) const { spac_lc_engine_free(e); }
};
using ConfigPtr = std::unique_ptr<SpacLcConfig, ConfigDeleter>;
using AnalysisPtr = std::unique_ptr<SpacLcAnalysis, AnalysisDeleter>;
using EnginePtr = std::unique_ptr<SpacLcEngine, EngineDeleter>;

ConfigPtr make_config(int channels, int block) {
    SpacLcConfig* c = nullptr;
    EXPECT_EQ(spac_lc_config_create(&c, channels, block, 32, bands(), kRate), 0);
    return ConfigPtr(c);
}

// The engine for `channels` transport channels spread evenly around the horizon (channel 0 to
// the left), diffuse gain 1.
EnginePtr make_engine(int channels, int block) {
    std::vector<float> az(channels), el(channels, 0.0f), gains(32, 1.0f);
    for (int i = 0; i < channels; ++i) az[i] = static_cast<float>(kPi / 2 + 2 * kPi * i / channels);
    SpacLcEngineSetup s{};
    s.transportChannels = channels;
    s.blockSize = block;
    s.sampleRate = kRate;
    s.bandFrequency = bands();
    s.diffuseGain = gains.data();
    s.channelAzimuth = az.data();
    s.channelElevation = el.data();
    SpacLcEngine* e = nullptr;
    EXPECT_EQ(spac_lc_engine_create(&e, s), 0);
    return EnginePtr(e);
}

// Band directions: every band from one direction with one ratio.
struct BandDirections {
    BandDirections(float az, float el, float ratio) : d(source_directions_create(32)) {
        for (int b = 0; b < 32; ++b) {
            d->azimuth[b] = az;
            d->elevation[b] = el;
            d->value[b] = ratio;
        }
    }
    ~BandDirections() { source_directions_free(d); }
    SourceDirections* d;
};

// Runs the engine over whole blocks of `channels` x frames and returns the two ears.
struct EarSignals {
    std::vector<float> left, right;
};
EarSignals run_engine(SpacLcEngine* e, const std::vector<std::vector<float>>& in, int block,
                      const SourceDirections* dirs, double yaw = 0.0, double pitch = 0.0) {
    EarSignals out;
    const int blocks = static_cast<int>(in[0].size()) / block;
    std::vector<float> l(block), r(block);
    float* planes[2] = {l.data(), r.data()};
    std::vector<const float*> inputs(in.size());
    for (int b = 0; b < blocks; ++b) {
        for (size_t c = 0; c < in.size(); ++c) inputs[c] = in[c].data() + b * block;
        spac_lc_engine_process(e, inputs.data(), dirs, yaw, pitch, 0.0, planes);
        out.left.insert(out.left.end(), l.begin(), l.end());
        out.right.insert(out.right.end(), r.begin(), r.end());
    }
    return out;
}

std::vector<std::vector<float>> noise(int channels, int frames, uint32_t seed, float rms = 0.1f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, rms);
    std::vector<std::vector<float>> x(channels, std::vector<float>(frames));
    for (auto& ch : x)
        for (float& v : ch) v = g(rng);
    return x;
}

// --- Configuration and bands ---------------------------------------------------------------

TEST(SpacLcConfig, RingSizesFollowTheBlock) {
    struct Case {
        int block, latency, window, ring, delay;
    } cases[] = {{512, 2, 8, 10, 128}, {1024, 1, 4, 5, 128}};
    for (const Case& k : cases) {
        ConfigPtr c = make_config(4, k.block);
        ASSERT_TRUE(c);
        SpacLcAnalysis* a = nullptr;
        ASSERT_EQ(spac_lc_analysis_create(&a, c.get(), 1), 0);
        AnalysisPtr hold(a);
        EXPECT_EQ(a->latencyBlocks, k.latency) << k.block;
        EXPECT_EQ(a->window, k.window) << k.block;
        EXPECT_EQ(a->ringLength, k.ring) << k.block;
        EXPECT_EQ(a->delayLength, k.delay) << k.block;
        EXPECT_EQ(c->slotsPerBlock, k.block / 128);
    }
}

TEST(SpacLcConfig, RefusesWhatItCannotRun) {
    SpacLcConfig* c = nullptr;
    EXPECT_EQ(spac_lc_config_create(&c, 4, 500, 32, bands(), kRate), 1);  // not whole slots
    EXPECT_EQ(spac_lc_config_create(&c, 1, 512, 32, bands(), kRate), 1);  // no pair
    EXPECT_EQ(spac_lc_config_create(&c, 4, 512, 16, bands(), kRate), 1);
    EXPECT_EQ(spac_lc_config_create(&c, 4, 512, 32, nullptr, kRate), 1);
    EXPECT_EQ(c, nullptr);
    ConfigPtr made = make_config(4, 512);
    SpacLcAnalysis* a = nullptr;
    EXPECT_EQ(spac_lc_analysis_create(&a, made.get(), 2), 1);
    EXPECT_EQ(a, nullptr);
}

TEST(SpacLcConfig, BandsTileTheSubbandsUpToHalfTheRate) {
    ConfigPtr c = make_config(4, 512);
    EXPECT_FLOAT_EQ(c->subbandFrequency[0], 0.0f);
    EXPECT_FLOAT_EQ(c->subbandFrequency[1], 0.75f / 128 * 24000);
    EXPECT_FLOAT_EQ(c->subbandFrequency[8], 4.25f / 128 * 24000);
    EXPECT_FLOAT_EQ(c->subbandFrequency[9], 5.0f / 128 * 24000);
    EXPECT_FLOAT_EQ(c->subbandFrequency[132], 24000.0f);
    EXPECT_EQ(c->lastSubband[31], 132);
    EXPECT_EQ(c->firstSubband[0], 0);
    int covered = 0;
    for (int b = 0; b < 32; ++b) {
        if (b > 0) {
            EXPECT_EQ(c->firstSubband[b], c->lastSubband[b - 1] + 1) << b;
        }
        covered += spac_lc_band_width(c.get(), b);
        // Every subband of a band lies below the band's frequency (the last band excepted).
        if (b < 31 && spac_lc_band_width(c.get(), b) > 0) {
            EXPECT_LT(c->subbandFrequency[c->lastSubband[b]], c->bandFrequency[b]) << b;
        }
    }
    EXPECT_EQ(covered, 133);
    // 47 and 94 Hz both lie below the first split subband (141 Hz): band 1 has none.
    EXPECT_EQ(spac_lc_band_width(c.get(), 0), 1);
    EXPECT_EQ(spac_lc_band_width(c.get(), 1), 0);
    EXPECT_FLOAT_EQ(c->bandCentre[0], 0.0f);
    EXPECT_FLOAT_EQ(c->bandCentre[1], (47.0f + 94.0f) / 2);
}

// --- Channel selector ----------------------------------------------------------------------

struct SelectorDeleter {
    void operator()(SpacLcChannelSelector* s) const { spac_lc_selector_free(s); }
};
using SelectorPtr = std::unique_ptr<SpacLcChannelSelector, SelectorDeleter>;

SelectorPtr make_selector(std::vector<float> azDeg, bool twoOnly = false) {
    std::vector<float> az, el(azDeg.size(), 0.0f);
    for (float a : azDeg) az.push_back(static_cast<float>(a * kPi / 180));
    SpacLcChannelSelector* s = nullptr;
    EXPECT_EQ(spac_lc_selector_create(&s, static_cast<int>(az.size()), az.data(), el.data(),
                                      twoOnly ? 1 : 0),
              0);
    return SelectorPtr(s);
}

TEST(SpacLcSelector, TheLeftmostChannelTakesOverOnlyWithAClearLead) {
    // Left, front, right, back.
    SelectorPtr s = make_selector({90, 0, -90, 180});
    EXPECT_EQ(s->selected, -1);
    spac_lc_selector_update(s.get(), 0, 0, 0);
    EXPECT_EQ(s->selected, 0);
    EXPECT_EQ(s->opposite, 2);
    // Turning 30 degrees to the right brings the front channel to 30 degrees left (y 0.5),
    // the left channel to 120 degrees (y 0.87): no switch.
    spac_lc_selector_update(s.get(), -30, 0, 0);
    EXPECT_EQ(s->selected, 0);
    // 70 degrees: front at y 0.94, left channel at y 0.34: the front channel leads by 0.6.
    spac_lc_selector_update(s.get(), -70, 0, 0);
    EXPECT_EQ(s->selected, 1);
    EXPECT_EQ(s->opposite, 3);
}

TEST(SpacLcSelector, TwoChannelsAlwaysFormAPairOfBoth) {
    for (auto dirs :
         {std::vector<float>{90, -90}, std::vector<float>{0, 0}, std::vector<float>{30, 20}}) {
        SelectorPtr s = make_selector(dirs);
        for (int yaw = -180; yaw <= 180; yaw += 15) {
            spac_lc_selector_update(s.get(), yaw, 0, 0);
            const bool pairOk =
                (s->selected == 0 && s->opposite == 1) || (s->selected == 1 && s->opposite == 0);
            EXPECT_TRUE(pairOk) << dirs[0] << " " << dirs[1] << " yaw " << yaw << ": "
                                << s->selected << "," << s->opposite;
        }
    }
    // twoOnly ignores every channel past the second.
    SelectorPtr s = make_selector({-90, 90, 0, 180}, true);
    EXPECT_EQ(s->channels, 2);
    spac_lc_selector_update(s.get(), 0, 0, 0);
    EXPECT_EQ(s->selected, 1);
    EXPECT_EQ(s->opposite, 0);
}

// --- Analysis ring and the pair sweep ------------------------------------------------------

TEST(SpacLcAnalysis, APairSwitchSweepsFourSlotsPerSubbandAndHoldsLaterChanges) {
    ConfigPtr c = make_config(4, 512);
    SpacLcAnalysis* a = nullptr;
    ASSERT_EQ(spac_lc_analysis_create(&a, c.get(), 1), 0);
    AnalysisPtr hold(a);
    BandDirections dirs(0, 0, 1);
    std::vector<std::vector<float>> in(4, std::vector<float>(512, 0.0f));
    const float* planes[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    const int first[2] = {2, 0};
    const int second[2] = {3, 1};

    spac_lc_analysis_process(a, c.get(), planes, dirs.d, first);
    EXPECT_EQ(a->target[0], 2);
    int slots = 4;
    // A new selection during the sweep waits.
    while (a->fadeIndex != 0) {
        spac_lc_analysis_process(a, c.get(), planes, dirs.d, second);
        slots += 4;
        ASSERT_LE(slots, 2000);
        if (a->fadeIndex != 0) {
            EXPECT_EQ(a->target[0], 2);
        }
    }
    EXPECT_EQ(slots, 133 * 4);
    EXPECT_EQ(a->current[0], 2);
    EXPECT_EQ(a->current[1], 0);
    // Once it has finished the waiting selection starts its own sweep.
    spac_lc_analysis_process(a, c.get(), planes, dirs.d, second);
    EXPECT_EQ(a->fadeIndex, 2);  // four slots per subband: one subband per 512-sample block
    EXPECT_EQ(a->target[0], 3);
    EXPECT_EQ(a->target[1], 1);
}

TEST(SpacLcAnalysis, TheSweepMovesUpThroughTheSubbands) {
    ConfigPtr c = make_config(2, 512);
    SpacLcAnalysis* a = nullptr;
    ASSERT_EQ(spac_lc_analysis_create(&a, c.get(), 1), 0);
    AnalysisPtr hold(a);
    BandDirections dirs(0, 0, 1);
    // Channel 0 is loud, channel 1 silent; the pair swaps, so member 0 fades to silence from the
    // bottom up.
    std::vector<std::vector<float>> in = noise(2, 512 * 40, 7);
    std::fill(in[1].begin(), in[1].end(), 0.0f);
    const int swap[2] = {1, 0};
    const float* planes[2];
    for (int b = 0; b < 40; ++b) {
        planes[0] = in[0].data() + b * 512;
        planes[1] = in[1].data() + b * 512;
        spac_lc_analysis_process(a, c.get(), planes, dirs.d, swap);
    }
    // After 40 blocks (160 slots) subbands below 39 carry channel 1 (silent) for member 0 and
    // those above 40 still channel 0.
    const SpacLcFrame& f = a->ring[(a->write + a->ringLength - 1) % a->ringLength];
    const float* last = f.subbands + 3 * 4 * 133;  // slot 3, member 0 real part
    for (int j = 0; j < 38; ++j) EXPECT_EQ(last[j], 0.0f) << j;
    double high = 0.0;
    for (int j = 41; j < 133; ++j) high += std::fabs(last[j]);
    EXPECT_GT(high, 0.0);
}

// --- Mixer ---------------------------------------------------------------------------------

TEST(SpacLcMixer, TheMatrixGivesTheEarsTheirTargetPowersAndCrossTermPhase) {
    using C = std::complex<double>;
    struct Case {
        double ea, eb, cr, ci, tl, tr, tqr, tqi;
        bool coherent;  // the right ear is fully coherent with the left: its cross term is exact
    } cases[] = {
        {1.0, 0.5, 0.1, 0.05, 0.8, 0.6, 0.2, 0.1, false},    // input 0 stronger
        {0.4, 1.2, -0.1, 0.2, 0.9, 0.5, 0.1, -0.15, false},  // input 1 stronger
        {1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, false},     // the inputs already fit
        {2.0, 1.5, 0.3, -0.2, 1.0, 2.0, -0.4, 0.3, false},   // the weaker ear must get louder
        {1.0, 0.3, 0.2, 0.1, 1.0, 0.25, 0.3, 0.4, true},
        {0.3, 1.0, 0.2, 0.1, 0.25, 1.0, -0.3, 0.4, true},
    };
    for (const Case& k : cases) {
        SpacLcMatrix m{};
        spac_lc_solve_band(k.ea, k.eb, k.cr, k.ci, k.tl, k.tr, k.tqr, k.tqi, &m, 3);
        const C x(k.cr, k.ci);  // E[in0 conj(in1)]
        const C cin[2][2] = {{k.ea, x}, {std::conj(x), k.eb}};
        C g[2][2];
        for (int o = 0; o < 2; ++o)
            for (int i = 0; i < 2; ++i) g[o][i] = C(m.re[o][i][3], m.im[o][i][3]);
        C out[2][2] = {};
        for (int o = 0; o < 2; ++o)
            for (int p = 0; p < 2; ++p)
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        out[o][p] += g[o][i] * cin[i][j] * std::conj(g[p][j]);
        EXPECT_NEAR(out[0][0].real(), k.tl, 1e-4) << k.ea << " " << k.eb;
        EXPECT_NEAR(out[1][1].real(), k.tr, 1e-4) << k.ea << " " << k.eb;
        const C target(k.tqr, k.tqi);
        if (std::abs(target) > 0) {
            EXPECT_NEAR(std::arg(out[0][1] / target), 0.0, 1e-3) << k.ea << " " << k.eb;
        }
        if (k.coherent) {
            EXPECT_NEAR(std::abs(out[0][1] - target), 0.0, 1e-4) << k.ea;
        }
    }
}

TEST(SpacLcMixer, NothingInGivesZeroMatrices) {
    SpacLcMatrix m{};
    m.re[0][0][0] = 5.0f;
    spac_lc_solve_band(0, 0, 0, 0, 0, 0, 0, 0, &m, 0);
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(m.re[o][i][0], 0.0f);
            EXPECT_EQ(m.im[o][i][0], 0.0f);
        }
    // Absurd statistics stay bounded.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    spac_lc_solve_band(1e-30, 1e-30, 0, 0, 1e30, 1e30, 1e30, nan, &m, 1);
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i) {
            EXPECT_LE(std::fabs(m.re[o][i][1]), 50.0f);
            EXPECT_LE(std::fabs(m.im[o][i][1]), 50.0f);
        }
}

// --- Renderer ------------------------------------------------------------------------------

TEST(SpacLcRenderer, MatricesMoveLinearlyOverTheBlock) {
    ConfigPtr c = make_config(2, 1024);
    SpacLcRenderer* r = nullptr;
    ASSERT_EQ(spac_lc_renderer_create(&r, c.get()), 0);
    std::unique_ptr<SpacLcRenderer, void (*)(SpacLcRenderer*)> hold(r, spac_lc_renderer_free);
    // Pair member 0 is 1 in every subband, member 1 silent: each ear's subband shows the
    // current matrix entry of input 0.
    std::vector<float> subbands(8 * 4 * 133, 0.0f);
    for (int s = 0; s < 8; ++s)
        std::fill(subbands.begin() + s * 4 * 133, subbands.begin() + s * 4 * 133 + 133, 1.0f);
    SpacLcFrame frame{};
    frame.subbands = subbands.data();
    SpacLcMatrix target{};
    const int band = 20;
    target.re[0][0][band] = 2.0f;
    target.im[1][0][band] = -1.0f;
    r->current.re[0][0][band] = 1.0f;
    spac_lc_renderer_begin_block(r, c.get(), target);
    const int j = c->firstSubband[band];
    for (int s = 0; s < 8; ++s) {
        spac_lc_renderer_mix_slot(r, frame, s);
        const float t = (s + 1) / 8.0f;
        EXPECT_NEAR(r->outputs[0].re[j], 1.0f + t, 1e-6) << s;
        EXPECT_NEAR(r->outputs[1].im[j], -t, 1e-6) << s;
        EXPECT_EQ(r->outputs[0].re[c->firstSubband[band - 1]], 0.0f);
    }
}

// --- The whole engine ----------------------------------------------------------------------

TEST(SpacLcEngine, SilenceInGivesZeroMatricesAndSilence) {
    EnginePtr e = make_engine(4, 512);
    BandDirections dirs(0.5f, 0.1f, 0.7f);
    std::vector<std::vector<float>> in(4, std::vector<float>(512 * 20, 0.0f));
    EarSignals out = run_engine(e.get(), in, 512, dirs.d, 30.0);
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 32; ++k) {
                EXPECT_EQ(e->mixer->matrix.re[o][i][k], 0.0f);
                EXPECT_EQ(e->mixer->matrix.im[o][i][k], 0.0f);
            }
}

TEST(SpacLcEngine, TheFirstBlocksAreSilentThenSoundComes) {
    // Nothing at all while the look-ahead fills (W / 2 blocks), then only the filterbank's
    // leading tail until the input delay has passed (Lb blocks more).
    struct Case {
        int block, lookAhead, latency;
    } cases[] = {{512, 4, 2}, {1024, 2, 1}};
    for (const Case& k : cases) {
        EnginePtr e = make_engine(4, k.block);
        BandDirections dirs(0.3f, 0.0f, 0.8f);
        std::vector<std::vector<float>> in = noise(4, k.block * 12, 3);
        EarSignals out = run_engine(e.get(), in, k.block, dirs.d);
        const auto peak = [&](int from, int to) {
            double m = 0.0;
            for (int i = from * k.block; i < to * k.block; ++i)
                m = std::max<double>(m, std::max(std::fabs(out.left[i]), std::fabs(out.right[i])));
            return m;
        };
        const int silent = k.lookAhead + k.latency;
        const double late = peak(silent, 12);
        EXPECT_EQ(peak(0, k.lookAhead), 0.0) << k.block;
        EXPECT_LT(peak(k.lookAhead, silent), 1e-3 * late) << k.block;
        EXPECT_GT(late, 0.1) << k.block;
    }
}

TEST(SpacLcEngine, NonFiniteInputAndMetadataLeaveTheOutputFinite) {
    EnginePtr e = make_engine(8, 1024);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> in = noise(8, 1024 * 16, 11);
    in[0][3000] = nan;
    in[3][5000] = inf;
    in[5][5001] = -inf;
    for (int i = 6000; i < 7000; ++i) in[2][i] = nan;
    BandDirections dirs(nan, nan, nan);
    EarSignals out = run_engine(e.get(), in, 1024, dirs.d);
    double energy = 0.0;
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
        energy += out.left[i] * out.left[i];
    }
    // Clean blocks afterwards still render sound, finite.
    BandDirections clean(0.2f, 0.0f, 0.5f);
    EarSignals after = run_engine(e.get(), noise(8, 1024 * 4, 12), 1024, clean.d);
    double afterEnergy = 0.0;
    for (float v : after.left) {
        ASSERT_TRUE(std::isfinite(v));
        afterEnergy += v * v;
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_GT(afterEnergy, 0.0);
}

TEST(SpacLcEngine, ABandWithoutSubbandsGathersNothing) {
    EnginePtr e = make_engine(2, 512);
    BandDirections dirs(0.0f, 0.0f, 1.0f);
    run_engine(e.get(), noise(2, 512 * 12, 5), 512, dirs.d);
    for (int i = 0; i < e->analysis->ringLength; ++i) {
        const SpacLcFrame& f = e->analysis->ring[i];
        EXPECT_EQ(f.totalPower[1], 0.0f);
        EXPECT_EQ(f.powerA[1], 0.0f);
        EXPECT_GT(f.totalPower[10], 0.0f);
    }
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i) EXPECT_EQ(e->mixer->matrix.re[o][i][1], 0.0f);
}

TEST(SpacLcEngine, HeadCuesFollowTheListener) {
    // Every band from the left: the cues favour the left ear until the listener faces the
    // source, then the window's entries hold balanced cues.
    EnginePtr e = make_engine(4, 512);
    BandDirections dirs(static_cast<float>(kPi / 2), 0.0f, 1.0f);
    const auto in = noise(4, 512 * 12, 9);
    run_engine(e.get(), in, 512, dirs.d, 0.0);
    const int band = 24;
    for (int i = 0; i < e->analysis->window; ++i) {
        const SpacLcFrame* f = spac_lc_analysis_window_frame(e->analysis, i);
        EXPECT_GT(f->cueLeft[band], 2.0f * f->cueRight[band]) << i;
    }
    run_engine(e.get(), noise(4, 512, 10), 512, dirs.d, 90.0);
    for (int i = 0; i < e->analysis->window; ++i) {
        const SpacLcFrame* f = spac_lc_analysis_window_frame(e->analysis, i);
        EXPECT_NEAR(f->cueLeft[band] / f->cueRight[band], 1.0f, 0.2f) << i;
    }
}

TEST(SpacLcEngine, AYawOnlyTurnSoundsAsTheGeneralRotation) {
    // A turn about the vertical axis alone shifts azimuths without the rotation matrix; a pitch
    // of a billionth of a degree takes the general path for the same directions. The ears must
    // agree to float rounding of the cues. Elevations reach past the pole in the second case.
    struct Case {
        float elevation;
        double yaw;
    };
    for (const Case& c : {Case{0.4f, 70.0}, Case{-1.2f, -135.0}, Case{2.0f, 30.0}}) {
        EnginePtr shortcut = make_engine(8, 512);
        EnginePtr general = make_engine(8, 512);
        SourceDirections* d = source_directions_create(32);
        for (int b = 0; b < 32; ++b) {
            d->azimuth[b] = -3.0f + 0.2f * b;
            d->elevation[b] = b % 3 == 0 ? c.elevation : 0.1f * (b % 5);
            d->value[b] = 0.8f;
        }
        const auto in = noise(8, 512 * 24, 21);
        const EarSignals a = run_engine(shortcut.get(), in, 512, d, c.yaw);
        const EarSignals b = run_engine(general.get(), in, 512, d, c.yaw, 1e-9);
        source_directions_free(d);
        double peak = 0.0, worst = 0.0;
        for (size_t i = 0; i < a.left.size(); ++i) {
            peak = std::max({peak, std::fabs(double{b.left[i]}), std::fabs(double{b.right[i]})});
            worst = std::max({worst, std::fabs(double{a.left[i]} - b.left[i]),
                              std::fabs(double{a.right[i]} - b.right[i])});
        }
        EXPECT_GT(peak, 0.01) << c.elevation;
        EXPECT_LT(worst, 1e-4 * peak) << c.elevation;
    }
}

}  // namespace
}  // namespace vrprocessor
