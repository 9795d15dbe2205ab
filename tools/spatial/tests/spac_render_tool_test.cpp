// vek-spatial render with the spatial-capture renderers as a program: microphone arrays to
// headphones, loudspeakers and first-order spherical harmonics (kinds 3, 5 and 6) with named
// and listed layouts and their band directions, and the analysis feeding the synthesis processors
// (kinds 9 and 10) in memory; compared with the processors driven directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "tools/spatial/tests/tool_runner.h"
#include "vrprocessor/tests/spac_render_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace {

using vekspatial::testing::Result;
using vekspatial::testing::SpatialToolTest;
using vekwav::WavAudio;
using vrprocessor::testing::Planes;
using vrprocessor::testing::spac_render_config;
using vrprocessor::testing::SpacHarness;
namespace simulation = vrprocessor::simulation;

// The runs below pass no --block, so the expected 20 * 32 direction rows hold only while the
// tool's default block is this long.
constexpr int kBlock = 512;
constexpr int kBlocks = 20;

// Equal up to float rounding: the tool and the test measure their FFT plans apart, and two plans
// of one transform may round differently.
bool same_sound(const Planes& a, const Planes& b) {
    if (a.size() != b.size()) return false;
    float peak = 0.0f, worst = 0.0f;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return false;
        for (std::size_t i = 0; i < a[c].size(); ++i) {
            peak = std::max(peak, std::fabs(a[c][i]));
            worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
        }
    }
    // Requiring a peak above zero keeps two silent results from passing as equal.
    return peak > 0.0f && worst <= 1e-4f * peak;
}

class SpacRenderToolTest : public SpatialToolTest {
protected:
    // The array's eight signals for a plane wave of noise from the direction, as IN.wav.
    std::string write_array(const std::string& name, int tuning, double azimuthDeg,
                            double elevationDeg) {
        // The planes written to the file are also kept in array_, so that direct() renders the
        // same samples the tool reads.
        array_ = simulation::simulate_plane_wave(simulation::white_noise(kBlocks * kBlock, 0.1f, 6),
                                                 tuning, azimuthDeg, elevationDeg);
        WavAudio a;
        a.sampleRate = 48000;
        a.planes = array_;
        std::string error;
        EXPECT_TRUE(vekwav::write_wav_float(path(name), a, &error)) << error;
        return path(name);
    }
    Planes read(const std::string& name) {
        WavAudio a;
        std::string error;
        EXPECT_TRUE(vekwav::read_wav(path(name), &a, &error)) << error;
        return a.planes;
    }
    // What the processor of `kind` renders from the array when driven directly.
    Planes direct(int kind, const vrprocessor::ProcessorConfig& config,
                  const std::string& analysisDevice = "") {
        SpacHarness h(kind, config);
        EXPECT_EQ(h.result(), 0);
        if (!analysisDevice.empty()) {
            EXPECT_TRUE(h.attach_analysis(analysisDevice));
        }
        Planes out;
        h.render(array_, 0, kBlocks, &out);
        return out;
    }

    // Holds the planes of the latest write_array() call. direct() must run after the write it is
    // compared with and before the next one.
    Planes array_;
};

TEST_F(SpacRenderToolTest, LoudspeakerLayoutsByNameAndByDirections) {
    // Tuning 1 simulates the array named "tz1", and -30 degrees is 30 to the right, where the
    // second loudspeaker listed below stands.
    const std::string in = write_array("array.wav", 1, -30.0, 0.0);
    Result r = run({"render", "--kind", "5", "--device", "tz1", "--layout", "five_dot_0_vek", in,
                    path("named.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_sound(read("named.wav"),
                           direct(vrprocessor::kLsSpacProcessor, spac_render_config(5, "tz1", 5))));

    r = run({"render", "--kind", "5", "--device", "tz1", "--speakers",
             "50,0;-30,0;95,0;-100,0;175,0", in, path("listed.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    vrprocessor::ProcessorConfig listed = spac_render_config(5, "tz1", 5);
    const double azimuths[] = {50, -30, 95, -100, 175};
    // These azimuths must stay the same as those in the --speakers text, in the same order, or the
    // tool and the direct run describe different layouts.
    for (int i = 0; i < 5; ++i) listed.outputSetup->SetPosition(i, azimuths[i], 0.0);
    const Planes out = read("listed.wav");
    EXPECT_TRUE(same_sound(out, direct(vrprocessor::kLsSpacProcessor, listed)));
    // The source stands at loudspeaker 1.
    std::vector<double> energy;
    for (const auto& plane : out) {
        double e = 0.0;
        for (float v : plane) e += v * v;
        energy.push_back(e);
    }
    // The index counts from zero, so 1 is the loudspeaker at -30 degrees and not the first in the
    // list.
    EXPECT_EQ(std::max_element(energy.begin(), energy.end()) - energy.begin(), 1);
}

TEST_F(SpacRenderToolTest, AnalysisFeedsTheSynthesisInMemory) {
    std::string in = write_array("tz0.wav", 0, 120.0, 10.0);
    Result r = run({"render", "--kind", "9", "--from-analysis", "tz0", in, path("hp.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The synthesis configuration names no device; the array is given only to the attached
    // analysis, as --from-analysis does for the tool.
    EXPECT_TRUE(same_sound(read("hp.wav"), direct(vrprocessor::kSpacSynthesisProcessor,
                                                  spac_render_config(2, ""), "tz0")));

    in = write_array("tz1.wav", 1, 120.0, 10.0);
    // The second write_array() has replaced array_ with the "tz1" signals, so this run is compared
    // with a direct one on the new input.
    r = run({"render", "--kind", "10", "--from-analysis", "tz1", "--layout", "seven_dot_0_vek", in,
             path("ls.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_sound(read("ls.wav"), direct(vrprocessor::kLsSpacSynthesisProcessor,
                                                  spac_render_config(7, "", 7), "tz1")));
}

TEST_F(SpacRenderToolTest, ArraysToSphericalHarmonics) {
    for (int tuning : {0, 1}) {
        const std::string device = tuning ? "tz1" : "tz0";
        const std::string in = write_array(device + ".wav", tuning, 100.0, 0.0);
        Planes four;
        for (int outputs : {4, 1}) {
            const std::string out = path(device + "-" + std::to_string(outputs) + ".wav");
            const Result r = run({"render", "--kind", "6", "--device", device, "--outputs",
                                  std::to_string(outputs), in, out});
            ASSERT_EQ(r.status, 0) << r.err;
            // read() adds the test's directory itself, so it gets the bare name again and not the
            // full path in out.
            const Planes written = read(device + "-" + std::to_string(outputs) + ".wav");
            ASSERT_EQ(written.size(), static_cast<std::size_t>(outputs));
            EXPECT_TRUE(same_sound(written, direct(vrprocessor::kLsSpacShProcessor,
                                                   spac_render_config(outputs, device))))
                << device << ", " << outputs << " outputs";
            if (outputs == 4) four = written;
        }
        // W alone is the W of the four channels; in those, W, Y, Z, X in that order place the
        // source on the left (Y) and somewhat behind (X).
        EXPECT_TRUE(same_sound({four[0]}, read(device + "-1.wav"))) << device;
        // For a plane wave, W times Y summed over time goes with the sine of the azimuth and W
        // times X with its cosine, so atan2 gives the angle and their common gain drops out. At
        // 100 degrees that is about 0.98 and -0.17. Channels 1 and 3 are Y and X. The sums leave
        // out the first four blocks, 2048 frames.
        double wy = 0.0, wx = 0.0;
        for (std::size_t f = 4 * kBlock; f < four[0].size(); ++f) {
            wy += four[0][f] * four[1][f];
            wx += four[0][f] * four[3][f];
        }
        // Anything from 80 to 120 degrees passes; exchanged Y and X, or a wrong sign of Y, would
        // fall well outside.
        EXPECT_NEAR(std::atan2(wy, wx) * 180.0 / M_PI, 100.0, 20.0) << device;
    }
    // Uses the file the last pass of the loop above wrote, so that loop must still include tuning
    // 1.
    const std::string in = path("tz1.wav");
    // These counts parse as options but are turned down when the processor is configured, hence
    // status 1 and "configure 1" instead of the 2 for bad options.
    for (const char* outputs : {"2", "14"}) {
        const Result r = run({"render", "--kind", "6", "--device", "tz1", "--outputs", outputs, in,
                              path("refused.wav")});
        EXPECT_EQ(r.status, 1) << outputs;
        EXPECT_NE(r.err.find("configure 1"), std::string::npos) << r.err;
    }
}

TEST_F(SpacRenderToolTest, BandDirectionsBeforeRotation) {
    const std::string in = write_array("array.wav", 1, 60.0, -20.0);
    const Result r = run({"render", "--kind", "5", "--device", "tz1", "--layout", "four_dot_0_vek",
                          "--directions-out", "-", in, path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string word;
    int block = 0, band = 0, count = 0;
    double azimuth = 0, elevation = 0, ratio = 0;
    while (lines >> word >> block >> band >> azimuth >> elevation >> ratio) {
        // Rows come block by block with 32 bands each, so row 70 must say block 2, band 6. A
        // missing or repeated row shifts every later one and is seen here.
        EXPECT_EQ(block, count / 32);
        EXPECT_EQ(band, count % 32);
        // The accuracy is checked only from the eleventh block on and for bands 3 to 20; the other
        // rows count towards the total but their angles may be anything.
        if (block >= 10 && band >= 3 && band <= 20) {
            EXPECT_NEAR(azimuth, 60.0, 6.0) << block << " " << band;
            EXPECT_NEAR(elevation, -20.0, 6.0) << block << " " << band;
        }
        ++count;
    }
    EXPECT_EQ(count, kBlocks * 32);

    // On headphones the listener's turn does not move the directions written.
    const Result turned = run({"render", "--kind", "3", "--device", "tz1", "--yaw", "90",
                               "--directions-out", path("dirs.txt"), in, path("hp.wav")});
    ASSERT_EQ(turned.status, 0) << turned.err;
    // This time the rows go to a file instead of standard output. The parsing variables are
    // reused, so count has to start again from zero.
    std::istringstream turnedLines(slurp(path("dirs.txt")));
    count = 0;
    while (turnedLines >> word >> block >> band >> azimuth >> elevation >> ratio) {
        if (block >= 10 && band >= 3 && band <= 20) {
            EXPECT_NEAR(azimuth, 60.0, 6.0) << block;
        }
        ++count;
    }
    EXPECT_EQ(count, kBlocks * 32);
    EXPECT_EQ(read("hp.wav").size(), 2u);
}

TEST_F(SpacRenderToolTest, RefusesWhatTheRenderersCannotTake) {
    const std::string in = write_array("array.wav", 1, 0.0, 0.0);
    WavAudio stereo;
    stereo.sampleRate = 48000;
    // One block of two channels is enough, since the case that uses it is refused for not having
    // eight.
    stereo.planes.assign(2, std::vector<float>(kBlock));
    std::string error;
    ASSERT_TRUE(vekwav::write_wav_float(path("stereo.wav"), stereo, &error));
    const std::string out = path("o.wav");
    // IN and OUT are part of each row because one case needs the stereo file.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 goes with options or inputs the tool rejects itself, status 1 with a layout that
    // only fails when the processor is configured. The message counts loudspeakers from 1, so
    // azimuth 200 in the first entry is reported as loudspeaker 1. A third number in an entry, as
    // in "30,0,2", is a distance and is refused.
    const Case cases[] = {
        {{"--kind", "9", "--from-analysis", "tz2", in, out}, 2, "tz0 or tz1"},
        {{"--kind", "3", "--device", "tz1", "--from-analysis", "tz1", in, out},
         2,
         "kind 9, 10 or 12"},
        {{"--kind", "9", "--from-analysis", "tz1", path("stereo.wav"), out}, 2, "eight"},
        {{"--kind", "5", "--device", "tz1", "--layout", "nine_dot_9", in, out}, 2, "nine_dot_9"},
        {{"--kind", "5", "--device", "tz1", "--layout", "custom", in, out}, 2, "--speakers"},
        {{"--kind", "5", "--layout", "two_dot_0_vek", "--speakers", "30,0;-30,0", in, out},
         2,
         "exclude"},
        {{"--kind", "5", "--speakers", "200,0;-30,0", in, out}, 2, "loudspeaker 1"},
        {{"--kind", "5", "--speakers", "30,0,2;-30,0", in, out}, 2, "distance"},
        {{"--kind", "9", "--directions-out", "-", in, out}, 2, "kinds 3, 5, 6, 8"},
        {{"--kind", "5", "--device", "tz1", "--metadata-out", path("m"), in, out}, 2, "kind 8"},
        // Six loudspeakers all in front: no panner results.
        {{"--kind", "5", "--speakers", "0,0;0,0;0,0;0,0;0,0;0,0", in, out}, 1, "configure 1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        // The text is searched for in the error output, so a case that fails with the right status
        // for another reason is still caught.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
