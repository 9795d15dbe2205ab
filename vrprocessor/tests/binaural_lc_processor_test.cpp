// The low-complexity binaural processor (kind 2) and its engine: the configuration it accepts,
// how mutes and gains reach the engine, how its filters move, what the ears hear for sources at
// the sides, and that a failed set-up never leaves a half-built renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/hrtf_grid.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_processor.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor {
namespace {

using testing::band_level_db;
using testing::binaural_config;
using testing::BinauralLcHarness;
using testing::itd_samples;
using testing::kBlock;
using testing::kRate;
using testing::measure;
using testing::Noise;

// One row of the configuration table: an edit applied to a configuration that is accepted as it
// stands, and the result Configure must then return, 0 for accepted and 1 for refused. The edits
// capture nothing, which is what lets a lambda convert to this plain function pointer.
struct ConfigCase {
    const char* what;
    void (*change)(ProcessorConfig&);
    int expected;
};
// Each row changes at most one field, so an unexpected result points at that field. The first row
// changes nothing and shows that the starting configuration is itself accepted.
const ConfigCase kConfigCases[] = {
    {"one input", [](ProcessorConfig&) {}, 0},
    {"its device name", [](ProcessorConfig& c) { c.deviceName = "binauralprocessorlc"; }, 0},
    {"any device name: not examined", [](ProcessorConfig& c) { c.deviceName = "tz0"; }, 0},
    {"32 inputs", [](ProcessorConfig& c) { c.inputChannels = 32; }, 0},
    {"block 1024", [](ProcessorConfig& c) { c.blockSize = 1024; }, 1},
    {"block 256", [](ProcessorConfig& c) { c.blockSize = 256; }, 1},
    {"44.1 kHz", [](ProcessorConfig& c) { c.sampleRate = 44100; }, 1},
    {"no inputs", [](ProcessorConfig& c) { c.inputChannels = 0; }, 1},
    {"one output", [](ProcessorConfig& c) { c.outputChannels = 1; }, 1},
    {"sample format", [](ProcessorConfig& c) { c.formatOk = 0; }, 1},
    {"reserved set", [](ProcessorConfig& c) { c.reservedSet = 1; }, 1},
};

TEST(BinauralProcessorLC, AcceptsItsConfigurationsWhateverTheDeviceName) {
    for (const auto& c : kConfigCases) {
        // Processor and configuration are made anew for each row, so neither an edit nor a refused
        // set-up carries over into the next one.
        BinauralProcessorLC p;
        ProcessorConfig config = binaural_config(1);
        c.change(config);
        EXPECT_EQ(p.Configure(config), c.expected) << c.what;
        EXPECT_EQ(p.configured(), c.expected == 0) << c.what;
        // The controls are asked for only after an accepted configuration; a refused row ends
        // here.
        if (c.expected != 0) continue;
        EXPECT_TRUE(p.HasInputSpatialControl()) << c.what;
        EXPECT_TRUE(p.HasListenerControl()) << c.what;
        EXPECT_FALSE(p.HasAgcControl()) << c.what;
        EXPECT_EQ(p.GetAgcControl(), nullptr) << c.what;
    }
}

// Fills both planes of a two-object harness with the same noise for both harnesses.
void fill(BinauralLcHarness& h, Noise& noise, int inputs) {
    // Planes are filled whole, one after the other. Two harnesses therefore get equal samples only
    // if their generators start from the same seed and are drawn from equally often.
    for (int c = 0; c < inputs; ++c)
        for (float& v : h.plane(c)) v = noise.next();
}

TEST(BinauralProcessorLC, MasterMuteSilencesAtOnceWhileTheReverberationRunsOn) {
    BinauralLcHarness muted(2), reference(2);
    ASSERT_TRUE(muted.configured() && reference.configured());
    for (auto* h : {&muted, &reference}) {
        h->place_object(0, 40, 0, 3);
        h->place_object(1, -100, 10, 1);
    }
    // Two generators with one seed rather than one shared generator: each harness draws its own
    // copy of the same sequence, which the exact comparisons below depend on.
    Noise a(21), b(21);
    for (int block = 0; block < 30; ++block) {
        fill(muted, a, 2);
        fill(reference, b, 2);
        // The mute is set before the block is rendered, so blocks 10 to 14 are silent and block 15
        // is the first one heard again.
        muted.processor().GetOutputControl()->SetMasterMute(block >= 10 && block < 15);
        std::vector<float> l, r, refL, refR;
        muted.render(&l, &r);
        reference.render(&refL, &refR);
        for (int i = 0; i < kBlock; ++i) {
            if (block >= 10 && block < 15) {
                // Exact zero from the first sample of block 10: the master mute has no ramp,
                // unlike the channel mute tested next.
                ASSERT_EQ(l[i], 0.0f) << block;
                ASSERT_EQ(r[i], 0.0f) << block;
            } else {
                // The engine and its reverberation kept running under the mute: once unmuted the
                // output is exactly that of a processor that was never muted.
                ASSERT_EQ(l[i], refL[i]) << block;
                ASSERT_EQ(r[i], refR[i]) << block;
            }
        }
    }
}

// The mute is proved by independence from the input rather than by silence, because the
// reverberation of earlier blocks may still sound after the channel has faded.
TEST(BinauralProcessorLC, MutedChannelFadesOutOverOneBlock) {
    // Two processors hear the same object; both mute it at block 20. One keeps receiving noise,
    // the other silence: from the block after the mute on, what the input does no longer matters.
    BinauralLcHarness fed(1), silenced(1);
    ASSERT_TRUE(fed.configured() && silenced.configured());
    fed.place_object(0, 60, 0, 1);
    silenced.place_object(0, 60, 0, 1);
    Noise a(4), b(4);
    double peak = 0.0, worst = 0.0;
    for (int block = 0; block < 40; ++block) {
        fill(fed, a, 1);
        fill(silenced, b, 1);
        // The noise is drawn first and then overwritten, and only after block 20. Block 20 itself
        // has the same input in both harnesses, since the fade still lets some of it through.
        if (block > 20) std::fill(silenced.plane(0).begin(), silenced.plane(0).end(), 0.0f);
        if (block == 20) {
            fed.processor().GetInputControl()->SetChannelMute(0, true);
            silenced.processor().GetInputControl()->SetChannelMute(0, true);
        }
        std::vector<float> l1, r1, l2, r2;
        fed.render(&l1, &r1);
        silenced.render(&l2, &r2);
        for (int i = 0; i < kBlock; ++i) {
            peak = std::max(peak, static_cast<double>(std::fabs(l1[i])));
            // Block 20 carries the fade and is left out; differences count from block 21 on, when
            // the gain must have reached zero.
            if (block > 20) worst = std::max(worst, static_cast<double>(std::fabs(l1[i] - l2[i])));
        }
    }
    // Shows that the source was audible at all, so that the relative bound on the next line has a
    // meaningful scale.
    EXPECT_GT(peak, 1e-3);
    EXPECT_LT(worst, 1e-5 * peak);
    // The engine state must agree with what was heard: the diffuse gain and the direct filters of
    // input 0 have ramped down to zero. Filters 0 and 1 are its left and right ear.
    const BinauralLcEngine* engine = fed.processor().engine();
    EXPECT_LT(std::fabs(engine->diffuseGain[0]), 1e-6f);
    for (int k = 0; k < kLcBins; ++k) {
        EXPECT_LT(std::fabs(engine->filter[0].re[k]), 1e-6f) << k;
        EXPECT_LT(std::fabs(engine->filter[1].im[k]), 1e-6f) << k;
    }
}

TEST(BinauralProcessorLC, BedChannelAtTheDefaultRatioReachesTheEngineAtUnitGains) {
    BinauralLcHarness h(2);
    ASSERT_TRUE(h.configured());
    IInputSpatialControl* spatial = h.processor().GetInputSpatialControl();
    const float azimuths[] = {30.0f, -110.0f};
    for (int c = 0; c < 2; ++c) {
        spatial->SetChannelMode(c, 1);
        spatial->SetPosition(c, azimuths[c], 0.0, 1.0);
    }
    Noise noise(2);
    // One block is enough, because the filters complete their ramp to new targets within the block
    // that follows the change.
    h.render_noise(1, noise, nullptr, nullptr);
    const BinauralLcEngine* e = h.processor().engine();
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(e->diffuseGain[c], 1.0f, 1e-6f) << c;
        for (int k = 0; k < kLcBins; ++k) {
            // Indexed by ear, then by real and imaginary part, in the order in which the lookup
            // writes its four results.
            float target[2][2];
            hrtf_grid_lookup(e->grid, k, deg_to_rad(azimuths[c]), 0.0f, &target[0][0],
                             &target[0][1], &target[1][0], &target[1][1]);
            for (int ear = 0; ear < 2; ++ear) {
                // Filters are stored in pairs, left then right, for each input: the right ear of
                // input 1 is filter 2 * 1 + 1 = 3.
                const Spectrum& f = e->filter[2 * c + ear];
                const float re = e->equaliser[k] * target[ear][0];
                // The last bin is expected to be purely real, whatever imaginary part the grid
                // lookup returns for it.
                const float im = k == kLcBins - 1 ? 0.0f : e->equaliser[k] * target[ear][1];
                // The engine's whole-spectrum lookup and the single-bin one agree to the single-
                // precision rounding of the phase (up to about 75 radians).
                const float tol = 1e-5f * (1.0f + std::hypot(re, im));
                EXPECT_NEAR(f.re[k], re, tol) << c << " " << k;
                EXPECT_NEAR(f.im[k], im, tol) << c << " " << k;
            }
        }
    }
}

// Lets a unique_ptr own the engine, so that it is also freed when a failing ASSERT leaves the test
// early.
struct EngineDeleter {
    void operator()(BinauralLcEngine* e) const { binaural_lc_engine_free(e); }
};

TEST(BinauralLcEngine, FiltersReachTheirTargetsOverTheFourSubBlocksOfABlock) {
    BinauralLcEngine* raw = nullptr;
    ASSERT_EQ(binaural_lc_engine_create(&raw, kRate, kBlock, 1), 0);
    std::unique_ptr<BinauralLcEngine, EngineDeleter> e(raw);
    // The input stays silent: the ramps are driven by the targets and not by the signal, and only
    // the engine's state is examined.
    std::vector<float> in(kBlock, 0.0f), left(kBlock), right(kBlock);
    const float* planes[] = {in.data()};
    float* const outs[] = {left.data(), right.data()};

    struct Move {
        float azimuth, elevation, direct, diffuse;
    };
    // The second move starts from the filters the first one left behind, so the ramp is checked
    // from a start that is not zero as well.
    for (const Move& m : {Move{30, 10, 1.5f, 0.7f}, Move{-60, -20, 0.5f, 0.2f}}) {
        // The values must be copied before the engine runs, as processing overwrites the filters
        // in place. The second index is 0 for real and 1 for imaginary parts.
        std::vector<float> before[2][2];
        for (int ear = 0; ear < 2; ++ear) {
            before[ear][0].assign(e->filter[ear].re, e->filter[ear].re + kLcBins);
            before[ear][1].assign(e->filter[ear].im, e->filter[ear].im + kLcBins);
        }
        // Setting a source only supplies targets; the filters move during the process call that
        // follows.
        binaural_lc_engine_set_source(e.get(), 0, m.azimuth, m.elevation, m.direct, m.diffuse);
        binaural_lc_engine_process(e.get(), planes, 1, outs);
        for (int k = 0; k < kLcBins; ++k) {
            float t[2][2];
            hrtf_grid_lookup(e->grid, k, deg_to_rad(m.azimuth), deg_to_rad(m.elevation), &t[0][0],
                             &t[0][1], &t[1][0], &t[1][1]);
            for (int ear = 0; ear < 2; ++ear) {
                const float re = m.direct * e->equaliser[k] * t[ear][0];
                // In the last bin the imaginary part is not ramped, so the value from before the
                // move is expected there. In the other bins it is the direct gain times equaliser
                // times grid value, like the real part.
                const float im =
                    k == kLcBins - 1 ? before[ear][1][k] : m.direct * e->equaliser[k] * t[ear][1];
                // Phase rounding of the single-bin lookup, as above.
                const float tol = 1e-5f * (1.0f + std::fabs(re) + std::fabs(im));
                EXPECT_NEAR(e->filter[ear].re[k], re, tol) << k;
                EXPECT_NEAR(e->filter[ear].im[k], im, tol) << k;
                // Four equal steps of a quarter of the way.
                EXPECT_NEAR(e->filterStep[ear].re[k] * 4.0f, re - before[ear][0][k], tol) << k;
            }
        }
        EXPECT_NEAR(e->diffuseGain[0], m.diffuse, 1e-6f);
        // A block without new targets leaves the filters where they are.
        const float held = e->filter[0].re[10];
        binaural_lc_engine_process(e.get(), planes, 1, outs);
        EXPECT_EQ(e->filter[0].re[10], held);
    }
}

// Filters and diffuse gains land exactly on their targets, so the same targets set again (what
// the processor does every block for still sources) move nothing and are skipped; an input left
// out of a block did not move and ramps when set again.
TEST(BinauralLcEngine, SameTargetsAgainHoldTheFiltersExactly) {
    BinauralLcEngine* raw = nullptr;
    ASSERT_EQ(binaural_lc_engine_create(&raw, kRate, kBlock, 2), 0);
    std::unique_ptr<BinauralLcEngine, EngineDeleter> e(raw);
    std::vector<float> in(kBlock), left(kBlock), right(kBlock);
    for (int t = 0; t < kBlock; ++t) in[t] = std::sin(0.37f * static_cast<float>(t));
    const float* planes[] = {in.data(), in.data()};
    float* const outs[] = {left.data(), right.data()};

    // Both inputs get targets, but the process call below runs only one input, which leaves the
    // targets of input 1 pending.
    binaural_lc_engine_set_source(e.get(), 0, 30, 10, 1.5f, 0.7f);
    binaural_lc_engine_set_source(e.get(), 1, -60, -20, 0.5f, 0.2f);
    binaural_lc_engine_process(e.get(), planes, 1, outs);
    // Filters 0 and 1 are the two ears of input 0, the one input that was processed. Equality is
    // exact, because a rounding remainder would make the same targets look like a change.
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < kLcBins; ++k) {
            EXPECT_EQ(e->filter[f].re[k], e->filterTarget[f].re[k]) << f << " " << k;
            EXPECT_EQ(e->filter[f].im[k], e->filterTarget[f].im[k]) << f << " " << k;
        }
    EXPECT_EQ(e->diffuseGain[0], 0.7f);

    const std::vector<float> held(e->filter[0].re, e->filter[0].re + kLcBins);
    binaural_lc_engine_set_source(e.get(), 0, 30, 10, 1.5f, 0.7f);
    // The flag stays 0 because direction, direct gain and diffuse gain all match what input 0
    // already holds.
    EXPECT_EQ(e->updated[0], 0);
    binaural_lc_engine_set_source(e.get(), 1, -60, -20, 0.5f, 0.2f);
    EXPECT_EQ(e->updated[1], 1);  // input 1 was left out of the last block
    binaural_lc_engine_set_source(e.get(), 0, 30, 10, 1.5f, 0.6f);
    EXPECT_EQ(e->updated[0], 1);  // any change ramps
    binaural_lc_engine_process(e.get(), planes, 2, outs);
    // Only the diffuse gain changed, from 0.7 to 0.6. The ramp ran for this input, yet its direct
    // filter has to come out bit for bit the same.
    EXPECT_EQ(std::vector<float>(e->filter[0].re, e->filter[0].re + kLcBins), held);
    EXPECT_EQ(e->diffuseGain[0], 0.6f);
}

TEST(BinauralLcEngine, RefusesBlocksItCannotRun) {
    for (int block : {0, 64, 600, 8192}) {
        // A marker that is not null and is never dereferenced: finding null afterwards proves that
        // the failed create call cleared the pointer itself.
        BinauralLcEngine* e = reinterpret_cast<BinauralLcEngine*>(1);
        EXPECT_NE(binaural_lc_engine_create(&e, kRate, block, 2), 0) << block;
        EXPECT_EQ(e, nullptr) << block;
    }
    BinauralLcEngine* e = reinterpret_cast<BinauralLcEngine*>(1);
    // Here the block size is one the engine accepts, so the refusal comes from the input count of
    // zero.
    EXPECT_NE(binaural_lc_engine_create(&e, kRate, kBlock, 0), 0);
    EXPECT_EQ(e, nullptr);
}

// Noise from one side: what each ear hears.
testing::StereoSpectra render_side(double azimuthDeg, double yawDeg) {
    BinauralLcHarness h(1);
    // EXPECT and not ASSERT, because the gtest ASSERT macros return without a value and do not
    // compile in a function that has a result.
    EXPECT_TRUE(h.configured());
    h.place_object(0, azimuthDeg, 0, 1);
    h.processor().GetListenerControl()->SetYaw(yawDeg);
    Noise noise(9);
    std::vector<float> left, right;
    h.render_noise(80, noise, &left, &right);
    // The first 4 blocks are skipped while the filters and the filterbank settle, which leaves 76
    // of the 80 rendered blocks to measure.
    return measure(left, right, 4 * kBlock);
}

TEST(BinauralProcessorLC, SourcesAtTheSidesAreLouderAndEarlierOnTheirSide) {
    // The grid is built here only for its delays, which serve as the reference for the measured
    // lead, so a single frequency is enough.
    HrtfGrid* grid = nullptr;
    const float f = 1000.0f;
    ASSERT_EQ(hrtf_grid_create(&grid, 1, &f), 0);
    for (double azimuth : {90.0, -90.0}) {
        SCOPED_TRACE(azimuth);
        const testing::StereoSpectra s = render_side(azimuth, 0.0);
        const double ild =
            band_level_db(s.leftPower, 2000, 8000) - band_level_db(s.rightPower, 2000, 8000);
        // Positive azimuth is to the left, so the level difference, left minus right, changes sign
        // for the source at -90 degrees.
        EXPECT_GE(azimuth > 0 ? ild : -ild, 6.0);
        // Positive when the left ear leads; the grid's delay (left minus right, seconds x 1.3)
        // at the direction, by the same bilinear rule.
        const double itdMs = itd_samples(s, 1500.0, 72) * 1000.0 / kRate;
        const HrtfGridPosition p = hrtf_grid_locate(deg_to_rad(static_cast<float>(azimuth)), 0.0f);
        // The delay table holds 37 elevations for each azimuth. Only azimuth is interpolated and
        // only row e0 is read, which fits the elevation of 0 used here but not an arbitrary one.
        const double tau =
            (1.0 - p.fa) * grid->delays[p.a0 * 37 + p.e0] + p.fa * grid->delays[p.a1 * 37 + p.e0];
        const double leadMs = azimuth > 0 ? itdMs : -itdMs;
        EXPECT_GE(leadMs, 0.5);
        EXPECT_LE(leadMs, 1.0);
        // The signs are opposite: the grid delay is left minus right, so a tau of -0.0007 s means
        // that the left ear leads by 0.7 ms.
        EXPECT_NEAR(itdMs, -tau * 1000.0, 0.1);
    }
    // Reached even if a check above fails, since EXPECT does not return. An ASSERT added inside
    // the loop would skip this call and leak the grid.
    hrtf_grid_free(grid);
}

TEST(BinauralProcessorLC, TurningToFaceTheSourceBalancesTheEars) {
    for (double azimuth : {90.0, -90.0}) {
        // With the yaw equal to the azimuth the source lies straight ahead of the turned head, so
        // both ears should hear nearly the same level.
        const testing::StereoSpectra s = render_side(azimuth, azimuth);
        const double ild =
            band_level_db(s.leftPower, 2000, 8000) - band_level_db(s.rightPower, 2000, 8000);
        EXPECT_LT(std::fabs(ild), 1.5) << azimuth;
    }
}

TEST(BinauralProcessorLC, EveryFailedAllocationFailsTheConfigurationAndRendersNothing) {
    std::vector<float> plane(kBlock, 0.25f), out(2 * kBlock);
    float* planes[] = {plane.data(), plane.data()};
    float* outPtr = out.data();
    bool configured = false;
    long limit = 0;
    // Each pass lets Configure get a little further before an allocation fails, until it succeeds.
    // The bound of 5000 ends the walk if it never does.
    for (; limit < 5000 && !configured; ++limit) {
        BinauralProcessorLC p;
        set_aligned_allocation_limit(limit);
        const int result = p.Configure(binaural_config(2));
        // The limit is global to the allocator, so it is lifted straight after Configure, before
        // anything else can run into it.
        set_aligned_allocation_limit(-1);
        configured = result == 0;
        if (configured) break;
        EXPECT_FALSE(p.configured()) << limit;
        EXPECT_EQ(p.engine(), nullptr) << limit;
        p.SetInput(planes);
        p.SetOutput(&outPtr);
        // Filled with a value the renderer would not produce by chance, to show that a refused
        // Process call leaves the output untouched.
        std::fill(out.begin(), out.end(), 7.0f);
        EXPECT_EQ(p.Process(), 1) << limit;
        EXPECT_EQ(out[0], 7.0f) << limit;
    }
    EXPECT_TRUE(configured);
    EXPECT_GT(limit, 10);  // the walk went through the engine's allocations
}

}  // namespace
}  // namespace vrprocessor
