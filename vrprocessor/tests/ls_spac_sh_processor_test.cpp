// Kind 6 (a microphone array to first-order spherical harmonics) made through the registry and
// fed simulated array signals: how the 14 virtual loudspeakers are encoded, and the direction its
// W, Y, X channels show for a plane wave. Its configurations and controls are checked with the
// other microphone-array renderers (spac_render_processors_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/processors/spac/ls_spac_processor.h"
#include "vrprocessor/tests/spac_render_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::Planes;
using testing::spac_render_config;
using testing::SpacHarness;
namespace simulation = vrprocessor::simulation;

constexpr int kBlock = 512;
constexpr int kSpeakers = 14;

Planes plane_wave(int tuning, int blocks, double azimuthDeg, double elevationDeg) {
    return simulation::simulate_plane_wave(simulation::white_noise(blocks * kBlock, 0.1f, 11),
                                           tuning, azimuthDeg, elevationDeg);
}

// Each output channel is 0.7 x master gain x the loudspeaker planes weighted by the first-order
// vectors of the default 14-loudspeaker directions; with one output, W is their plain sum.
TEST(LsSpacShProcessor, OutputsEncodeTheFourteenLoudspeakerPlanes) {
    float az[kSpeakers], el[kSpeakers];
    default_loudspeaker_positions(az, el, kSpeakers);
    const double masterGain = 0.5;
    const Planes mics = plane_wave(1, 4, 70.0, 20.0);
    for (int outputs : {1, 4}) {
        SpacHarness h(kLsSpacShProcessor, spac_render_config(outputs, "tz1"));
        ASSERT_EQ(h.result(), 0) << outputs;
        h.processor().GetOutputControl()->SetMasterGain(masterGain);
        const auto& renderer = dynamic_cast<const LsSpacProcessor&>(h.processor());
        double energy = 0.0;
        for (int b = 0; b < 4; ++b) {
            ASSERT_EQ(h.process(mics, b), 0);
            const float* const* planes = renderer.engine().loudspeakerPlanes();
            ASSERT_EQ(renderer.engine().speakerCount(), kSpeakers);
            for (int f = 0; f < kBlock; ++f)
                for (int k = 0; k < outputs; ++k) {
                    double expected = 0.0;
                    for (int s = 0; s < kSpeakers; ++s) {
                        const double ce = std::cos(el[s]);
                        const double v[4] = {1.0, ce * std::sin(az[s]), std::sin(el[s]),
                                             ce * std::cos(az[s])};
                        expected += v[k] * planes[s][f];
                    }
                    expected *= 0.7 * masterGain;
                    const float got = h.block()[f * outputs + k];
                    ASSERT_NEAR(got, expected, 1e-5 + 1e-4 * std::fabs(expected))
                        << outputs << " outputs, block " << b << " frame " << f << " channel " << k;
                    energy += got * got;
                }
        }
        EXPECT_GT(energy, 1e-3) << outputs << " outputs: nothing rendered";
    }
}

// A plane wave shows its horizontal direction in the W-weighted dipoles: atan2(<WY>, <WX>).
TEST(LsSpacShProcessor, PlaneWaveDirectionShowsInTheDipoles) {
    constexpr int kBlocks = 24, kSettle = 4;
    for (int tuning : {1, 0}) {
        for (double azimuth : {0.0, 60.0, 135.0, -90.0, -160.0}) {
            SpacHarness h(kLsSpacShProcessor, spac_render_config(4, tuning ? "tz1" : "tz0"));
            ASSERT_EQ(h.result(), 0);
            Planes out;
            h.render(plane_wave(tuning, kBlocks, azimuth, 10.0), 0, kBlocks, &out);
            double wy = 0.0, wx = 0.0, ww = 0.0;
            for (std::size_t f = kSettle * kBlock; f < out[0].size(); ++f) {
                wy += out[0][f] * out[1][f];
                wx += out[0][f] * out[3][f];
                ww += out[0][f] * out[0][f];
            }
            ASSERT_GT(ww, 1e-3) << "tuning " << tuning << " azimuth " << azimuth;
            const double found = std::atan2(wy, wx) * 180.0 / M_PI;
            const double error = std::remainder(found - azimuth, 360.0);
            EXPECT_LT(std::fabs(error), 20.0)
                << "tuning " << tuning << " azimuth " << azimuth << " found " << found;
        }
    }
}

}  // namespace
}  // namespace vrprocessor
