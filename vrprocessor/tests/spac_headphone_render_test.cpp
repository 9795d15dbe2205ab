// Direction over headphones: plane waves of white noise from the array simulator rendered by the
// microphone-array processor (kind 3, "tz0" and "tz1") and by the analysis processor feeding the
// synthesis processor in memory (kind 8 -> kind 9), as a listener hears them: level and arrival
// order at the ears, and how both follow the head.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vrprocessor/dsp/direct_binaural_filter.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/stft_ear_filter.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/processors/spac/spac_processor.h"
#include "vrprocessor/processors/spac/spac_synthesis_processor.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tables/stored_tables.h"
#include "vrprocessor/tests/binaural_test_support.h"
#include "vrprocessor/tests/spac_render_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::Planes;
using testing::spac_render_config;
using testing::SpacHarness;
namespace simulation = vrprocessor::simulation;

constexpr int kBlock = 512;
// Each half of a render: the head still for kHalf blocks, measured after kSettle of them (the
// analysis and the gain smoothing settle within about ten blocks).
constexpr int kHalf = 24;
constexpr int kSettle = 10;
// The interaural cues are read in the band where the head shadows most.
constexpr double kShadowFromHz = 2000.0;
constexpr double kShadowToHz = 8000.0;
// Arrival order from the cross-spectrum below 1.5 kHz, lags up to 1 ms.
constexpr double kItdBelowHz = 1500.0;
constexpr int kMaxItdLag = 48;

struct Renderer {
    const char* name;
    int kind;
    const char* device;     // of kind 3, or of the analysis in front of kind 9
    bool throughSynthesis;  // kind 8 -> kind 9
};

struct Direction {
    double azimuth, elevation;
};

// The seven directions on the horizon and 20 drawn over the sphere with a fixed seed.
std::vector<Direction> test_directions() {
    std::vector<Direction> d = {{45, 0},  {-45, 0},  {90, 0}, {-90, 0},
                                {135, 0}, {-135, 0}, {180, 0}};
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> azimuth(-180, 180), height(-1, 1);
    for (int i = 0; i < 20; ++i) d.push_back({azimuth(rng), std::asin(height(rng)) * 180 / M_PI});
    return d;
}

std::unique_ptr<SpacHarness> make(const Renderer& r) {
    auto h = std::make_unique<SpacHarness>(
        r.kind, spac_render_config(2, r.throughSynthesis ? "" : r.device));
    EXPECT_EQ(h->result(), 0) << r.name;
    if (r.throughSynthesis) {
        EXPECT_TRUE(h->attach_analysis(r.device)) << r.name;
    }
    return h;
}

int tuning_of(const Renderer& r) {
    return std::string(r.device) == "tz0" ? 0 : 1;
}

// The convolver of the diffuse virtual loudspeakers inside a headphone processor.
const VirtualSpeakerConvolver* diffuse_renderer_of(BaseProcessor& p) {
    if (auto* synthesis = dynamic_cast<SpacSynthesisProcessor*>(&p))
        return synthesis->engine().diffuseRenderer();
    if (auto* array = dynamic_cast<SpacProcessor*>(&p)) return array->engine().diffuseRenderer();
    return nullptr;
}

// Interaural level difference (left minus right, dB) in the shadow band and the arrival lead of
// the left ear (samples) of samples [from, to) of a stereo render.
struct EarCues {
    double ild, itd;
};
EarCues ear_cues(const Planes& out, int fromBlock, int toBlock) {
    const std::vector<float> left(out[0].begin() + fromBlock * kBlock,
                                  out[0].begin() + toBlock * kBlock);
    const std::vector<float> right(out[1].begin() + fromBlock * kBlock,
                                   out[1].begin() + toBlock * kBlock);
    const testing::StereoSpectra s = testing::measure(left, right, 0);
    return {testing::band_level_db(s.leftPower, kShadowFromHz, kShadowToHz) -
                testing::band_level_db(s.rightPower, kShadowFromHz, kShadowToHz),
            testing::itd_samples(s, kItdBelowHz, kMaxItdLag)};
}

class HeadphoneDirection : public ::testing::TestWithParam<Renderer> {};

TEST_P(HeadphoneDirection, EarsHearTheSourceSideAndTheHeadTurnsTowardsIt) {
    const Renderer& r = GetParam();
    uint32_t seed = 1;
    for (const Direction& d : test_directions()) {
        SCOPED_TRACE(::testing::Message() << r.name << " at " << d.azimuth << ", " << d.elevation);
        const Planes mics = simulation::simulate_plane_wave(
            simulation::white_noise(2 * kHalf * kBlock, 0.1f, seed++), tuning_of(r), d.azimuth,
            d.elevation);
        auto h = make(r);
        Planes out;
        h->render(mics, 0, kHalf, &out);
        // Then the listener faces the source.
        h->processor().GetListenerControl()->SetYaw(d.azimuth);
        h->processor().GetListenerControl()->SetPitch(d.elevation);
        h->render(mics, kHalf, kHalf, &out);

        const EarCues still = ear_cues(out, kSettle, kHalf);
        const EarCues facing = ear_cues(out, kHalf + kSettle, 2 * kHalf);
        const double side = std::fabs(d.azimuth);
        if (side >= 45.0 && side <= 135.0 && std::fabs(d.elevation) < 45.0) {
            const double sign = d.azimuth > 0 ? 1.0 : -1.0;  // left is positive
            EXPECT_GE(sign * still.ild, 6.0);
            EXPECT_GT(sign * still.itd, 0.0);
        }
        EXPECT_LT(std::fabs(facing.ild), 2.0);
    }
}

// ILD in the shadow band with the head turned still by yawDeg, the source at azimuth 45.
double still_ild(const Renderer& r, const Planes& mics, double yawDeg) {
    auto h = make(r);
    h->processor().GetListenerControl()->SetYaw(yawDeg);
    Planes out;
    h->render(mics, 0, 2 * kSettle, &out);
    return ear_cues(out, kSettle, 2 * kSettle).ild;
}

// The source at the front left, the head turning left by 90 degrees within one second, past it.
TEST_P(HeadphoneDirection, YawSweepSwitchesTheDiffuseSpeakersAndMovesTheImage) {
    const Renderer& r = GetParam();
    constexpr int kSweepBlocks = 94;  // one second
    constexpr int kWindow = 10;
    constexpr double kLagBlocks = 4.0;  // see below
    const Planes mics = simulation::simulate_plane_wave(
        simulation::white_noise((kSweepBlocks + 2 * kSettle) * kBlock, 0.1f, 9), tuning_of(r), 45.0,
        0.0);
    auto h = make(r);
    const VirtualSpeakerConvolver* diffuse = diffuse_renderer_of(h->processor());
    ASSERT_NE(diffuse, nullptr);
    Planes out;
    h->render(mics, 0, kSettle, &out);
    int switches = 0;
    auto yaw_at = [&](double sweepBlock) { return 90.0 * sweepBlock / kSweepBlocks; };
    for (int b = 0; b < kSweepBlocks; ++b) {
        h->processor().GetListenerControl()->SetYaw(yaw_at(b + 1));
        h->render(mics, kSettle + b, 1, &out);
        // A loudspeaker cross-fades exactly in the block where its stored direction changes.
        for (int c = 0; c < diffuse->speakers; ++c) {
            const bool moved = diffuse->current[c] != diffuse->previous[c];
            EXPECT_EQ(diffuse->crossfade[c] != 0, moved) << "block " << b << " speaker " << c;
            switches += moved;
        }
    }
    // Each of the eight loudspeakers passes two or three stored directions in 90 degrees.
    EXPECT_GE(switches, 8);
    // The image moves from the left ear past the front to the right: in every window the ILD is
    // what a head held still hears at the yaw of the window's middle, less the lag of the gain
    // smoothing (its coefficients in the shadow band, about 0.25 a block while the head turns
    // less than 1.5 degrees a block, follow within about four blocks).
    for (int w = 0; w + kWindow <= kSweepBlocks; w += 2 * kWindow) {
        const double moving = ear_cues(out, kSettle + w, kSettle + w + kWindow).ild;
        const double still = still_ild(r, mics, yaw_at(w + kWindow / 2.0 - kLagBlocks));
        EXPECT_NEAR(moving, still, 2.0) << "window from sweep block " << w;
    }
    EXPECT_GE(ear_cues(out, 0, kSettle).ild, 6.0);
    EXPECT_LE(ear_cues(out, kSweepBlocks, kSweepBlocks + kSettle).ild, -6.0);
}

// Direction d's spectrum of the block the array processor just rendered: in every band, the
// beam times the direction's gain, plus the transients of the diffuse channels feeding d.
void direction_spectra(const SpacBinauralEngine& engine, std::vector<std::vector<float>>* re,
                       std::vector<std::vector<float>>* im) {
    const SpacSynthesisState& s = *engine.synthesis();
    const std::vector<int32_t>& edges = engine.model()->bandEdge;
    for (int d = 0; d < s.directionCount; ++d) {
        std::fill((*re)[d].begin(), (*re)[d].end(), 0.0f);
        std::fill((*im)[d].begin(), (*im)[d].end(), 0.0f);
        for (int b = 0, k = 0; b < s.bandCount; ++b) {
            const float g = s.directionGains[static_cast<std::size_t>(d) * s.bandCount + b];
            for (; k <= edges[b]; ++k) {
                (*re)[d][k] = g * s.directRe[k];
                (*im)[d][k] = g * s.directIm[k];
            }
        }
    }
    for (int c = 0; c < engine.diffuseCount(); ++c) {
        const int d = engine.diffuseRenderer()->current[c];
        for (int k = 0; k < s.binCount; ++k) {
            (*re)[d][k] += engine.transients()[c].re[k];
            (*im)[d][k] += engine.transients()[c].im[k];
        }
    }
}

// Energy of a - b relative to b, dB.
double difference_db(const std::vector<float>& a, const std::vector<float>& b) {
    double signal = 0.0, error = 0.0;
    for (std::size_t f = 0; f < b.size(); ++f) {
        signal += static_cast<double>(b[f]) * b[f];
        error += std::pow(static_cast<double>(a[f]) - b[f], 2.0);
    }
    EXPECT_GT(signal, 0.0);
    return 10.0 * std::log10(error / signal);
}

// The array processor filters its direct part in the STFT domain: per band, the beam times the
// gain-weighted sum of the directions' ear responses, plus the transients through those of their
// directions, summed per ear before the synthesis: a circular convolution within the frame. The
// linear reference filters every direction's overlap-added block with the same responses. On
// the blocks the processor renders for three sources, a diffuse field and a turning head, both
// agree within 0.5 dB in every third-octave band of either ear, and the waveforms differ by far
// less than the signal.
TEST(HeadphoneEarFilters, SpectralFilteringMatchesFilteringTheDirectionBlocks) {
    constexpr int kDirections = 36;
    constexpr int kBins = 513;
    constexpr int kBlocks = 120;
    const std::size_t frames = static_cast<std::size_t>(kBlocks) * kBlock;
    Planes mics = simulation::simulate_diffuse_field(frames, 0.03f, 4);
    const Direction sources[] = {{30, 10}, {-100, -5}, {160, 30}};
    uint32_t seed = 11;
    for (const Direction& d : sources) {
        const Planes wave = simulation::simulate_plane_wave(
            simulation::white_noise(frames, 0.1f, seed++), 1, d.azimuth, d.elevation);
        for (int c = 0; c < 8; ++c)
            for (std::size_t f = 0; f < frames; ++f) mics[c][f] += wave[c][f];
    }

    DirectBinauralFilter* filter = nullptr;
    StftSynthesis* perDirection = nullptr;
    StftEarFilter* byBand = nullptr;
    ASSERT_EQ(binaural_direct_create(&filter, kDirections, 1024, kBlock), 0);
    ASSERT_EQ(stft_synthesis_create(&perDirection, 1024, kBlock, kDirections, 0), 0);
    float azimuths[kDirections], elevations[kDirections];
    load_direction_band_tables(filter->left, filter->right, kBins, kDirections, azimuths,
                               elevations);
    ASSERT_EQ(
        stft_ear_filter_create(&byBand, kDirections, 1024, kBlock, filter->left, filter->right), 0);
    std::vector<std::vector<float>> re(kDirections, std::vector<float>(kBins)), im = re;
    std::vector<Spectrum> spectra;
    for (int d = 0; d < kDirections; ++d) spectra.push_back({re[d].data(), im[d].data()});
    Planes directionPlanes(kDirections, std::vector<float>(kBlock));
    std::vector<float*> directionPointers;
    for (auto& p : directionPlanes) directionPointers.push_back(p.data());
    Planes linear(2), perBand(2);
    std::vector<float> left(kBlock), right(kBlock);
    auto append = [&](Planes* out) {
        (*out)[0].insert((*out)[0].end(), left.begin(), left.end());
        (*out)[1].insert((*out)[1].end(), right.begin(), right.end());
    };

    SpacHarness h(kSpacProcessor, spac_render_config(2, "tz1"));
    ASSERT_EQ(h.result(), 0);
    const SpacBinauralEngine& engine = dynamic_cast<SpacProcessor&>(h.processor()).engine();
    for (int b = 0; b < kBlocks; ++b) {
        h.processor().GetListenerControl()->SetYaw(90.0 * b / kBlocks);
        ASSERT_EQ(h.process(mics, b), 0);
        direction_spectra(engine, &re, &im);
        stft_synthesis_process(perDirection, spectra.data(), directionPointers.data(), kDirections,
                               nullptr, nullptr, 0);
        binaural_direct_process(filter, directionPointers.data(), left.data(), right.data());
        append(&linear);
        int bandStart[33] = {0};
        for (int band = 0; band < 32; ++band)
            bandStart[band + 1] = engine.model()->bandEdge[band] + 1;
        const SpacSynthesisState& s = *engine.synthesis();
        stft_ear_filter_process_bands(
            byBand,
            Spectrum{const_cast<float*>(s.directRe.data()), const_cast<float*>(s.directIm.data())},
            s.directionGains.data(), bandStart, 32, engine.transients(),
            engine.diffuseRenderer()->current, engine.diffuseCount(), left.data(), right.data());
        append(&perBand);
    }

    const testing::StereoSpectra reference = testing::measure(linear[0], linear[1], 0);
    const testing::StereoSpectra filtered = testing::measure(perBand[0], perBand[1], 0);
    for (double lo = 100.0; lo < 16000.0; lo *= std::cbrt(2.0)) {
        const double hi = lo * std::cbrt(2.0);
        SCOPED_TRACE(::testing::Message() << "third octave from " << lo << " Hz");
        EXPECT_NEAR(testing::band_level_db(filtered.leftPower, lo, hi),
                    testing::band_level_db(reference.leftPower, lo, hi), 0.5);
        EXPECT_NEAR(testing::band_level_db(filtered.rightPower, lo, hi),
                    testing::band_level_db(reference.rightPower, lo, hi), 0.5);
    }
    for (int ear = 0; ear < 2; ++ear) {
        EXPECT_LT(difference_db(perBand[ear], linear[ear]), -25.0) << "ear " << ear;
    }
    stft_synthesis_free(perDirection);
    stft_ear_filter_free(byBand);
    binaural_direct_free(filter);
}

const Renderer kRenderers[] = {
    {"kind 3 tz0", kSpacProcessor, "tz0", false},
    {"kind 3 tz1", kSpacProcessor, "tz1", false},
    {"analysis tz0 to synthesis", kSpacSynthesisProcessor, "tz0", true},
};

INSTANTIATE_TEST_SUITE_P(Renderers, HeadphoneDirection, ::testing::ValuesIn(kRenderers),
                         [](const ::testing::TestParamInfo<Renderer>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
}  // namespace vrprocessor
