// Loudspeaker output of the spatial-capture engine: the microphone-array processor (kind 5) and
// the analysis processor feeding the loudspeaker synthesis processor in memory (kind 8 -> kind
// 10), with a named five-loudspeaker layout and a layout of the host's own, on plane waves from
// the array simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/processors/spac/ls_spac_processor.h"
#include "vrprocessor/processors/spac/ls_spac_synthesis_processor.h"
#include "vrprocessor/spac/spac_synthesis.h"
#include "vrprocessor/tests/spac_render_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::Planes;
using testing::spac_render_config;
using testing::SpacHarness;
namespace simulation = vrprocessor::simulation;

constexpr int kBlock = 512;
constexpr int kBlocks = 24;
constexpr int kSettle = 10;

struct Renderer {
    const char* name;
    int kind;
    bool throughSynthesis;  // kind 8 "tz1" -> kind 10
};
const Renderer kRenderers[] = {{"kind 5", kLsSpacProcessor, false},
                               {"kind 8 -> kind 10", kLsSpacSynthesisProcessor, true}};

struct Layout {
    const char* name;
    std::vector<double> azimuth, elevation;  // empty: the default for five outputs
};
// "five_dot_0_vek" is the default layout for five outputs, as the facade passes it.
const Layout kNamed = {"five_dot_0_vek", {}, {}};
const Layout kCustom = {"custom", {50, -20, 95, -100, 175}, {0, 0, 0, 0, 0}};

std::unique_ptr<SpacHarness> make(const Renderer& r, const Layout& layout) {
    const int count = static_cast<int>(layout.azimuth.size());
    ProcessorConfig config = spac_render_config(5, "tz1", count);
    for (int i = 0; i < count; ++i)
        config.outputSetup->SetPosition(i, layout.azimuth[i], layout.elevation[i]);
    auto h = std::make_unique<SpacHarness>(r.kind, config);
    EXPECT_EQ(h->result(), 0) << r.name << " " << layout.name;
    if (r.throughSynthesis) {
        EXPECT_TRUE(h->attach_analysis("tz1")) << r.name;
    }
    return h;
}

// Energy per output channel of the settled blocks, for a plane wave from the direction.
std::vector<double> channel_energies(const Renderer& r, const Layout& layout, double azimuthDeg,
                                     double elevationDeg, int* channels = nullptr) {
    const Planes mics = simulation::simulate_plane_wave(
        simulation::white_noise(kBlocks * kBlock, 0.1f, 5), 1, azimuthDeg, elevationDeg);
    auto h = make(r, layout);
    Planes out;
    h->render(mics, 0, kBlocks, &out);
    if (channels) *channels = static_cast<int>(h->block().size() / kBlock);
    std::vector<double> e;
    for (const auto& plane : out) {
        double sum = 0.0;
        for (std::size_t i = kSettle * kBlock; i < plane.size(); ++i) sum += plane[i] * plane[i];
        e.push_back(sum);
    }
    return e;
}

double share_db(const std::vector<double>& e, int channel) {
    double total = 0.0;
    for (double v : e) total += v;
    return 10.0 * std::log10(e[channel] / total);
}

TEST(SpacLoudspeakerRender, EachLoudspeakersOwnDirectionIsLoudestThere) {
    const double defaults[5] = {30, -30, 0, 110, -110};
    for (const Renderer& r : kRenderers)
        for (const Layout* layout : {&kNamed, &kCustom}) {
            for (int s = 0; s < 5; ++s) {
                const double azimuth = layout->azimuth.empty() ? defaults[s] : layout->azimuth[s];
                int channels = 0;
                const std::vector<double> e = channel_energies(r, *layout, azimuth, 0.0, &channels);
                EXPECT_EQ(channels, 5) << r.name;
                ASSERT_EQ(e.size(), 5u);
                EXPECT_EQ(std::max_element(e.begin(), e.end()) - e.begin(), s)
                    << r.name << ", " << layout->name << ", source at " << azimuth;
                for (double v : e) EXPECT_GT(v, 0.0) << r.name;  // the diffuse part everywhere
            }
        }
}

const SpacLoudspeakerEngine& engine_of(BaseProcessor& p) {
    if (auto* synthesis = dynamic_cast<LsSpacSynthesisProcessor*>(&p)) return synthesis->engine();
    return dynamic_cast<LsSpacProcessor&>(p).engine();
}

TEST(SpacLoudspeakerRender, LayoutOnTheHorizonIgnoresTheElevation) {
    // Within a degree of the horizon: a source's height does not move it between loudspeakers.
    const Layout flat = {"flat", {30, -30, 0, 110, -110}, {0.5, -0.8, 0, 0.9, -0.3}};
    const Layout raised = {"raised", {30, -30, 0, 110, -110}, {0.5, -0.8, 1.5, 0.9, -0.3}};
    for (const Renderer& r : kRenderers) {
        EXPECT_TRUE(engine_of(make(r, flat)->processor()).synthesis()->horizontalOnly) << r.name;
        EXPECT_FALSE(engine_of(make(r, raised)->processor()).synthesis()->horizontalOnly) << r.name;
        // Between loudspeakers 0 (30) and 3 (110): the pair shares the sound alike at any height.
        const std::vector<double> level = channel_energies(r, flat, 70.0, 0.0);
        const std::vector<double> high = channel_energies(r, flat, 70.0, 55.0);
        for (int c : {0, 3}) {
            EXPECT_NEAR(share_db(high, c), share_db(level, c), 0.5) << r.name << " " << c;
            EXPECT_GT(share_db(high, c), -4.0) << r.name << " " << c;
        }
    }
}

}  // namespace
}  // namespace vrprocessor
