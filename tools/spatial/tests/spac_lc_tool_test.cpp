// vek-spatial render with the small-array processors: the mobile analysis (kind 11) writing its
// directions and metadata bitstreams, and microphone arrays through the low-complexity renderer
// (kind 4).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "tools/spatial/tests/tool_runner.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace {

using vekspatial::testing::Result;
using vekspatial::testing::SpatialToolTest;
using vekwav::WavAudio;

// The 12 blocks make 12288 frames, a whole number of blocks at both lengths used below (24 of 512
// or 12 of 1024), so row and byte counts can be checked exactly.
constexpr int kBlock = 1024;
constexpr int kBlocks = 12;
constexpr int kFrames = kBlock * kBlocks;
constexpr int kLag = 8;  // input 1 hears the source this many samples after input 0

class SmallArrayToolTest : public SpatialToolTest {
protected:
    // Three microphones of one noise: input 1 late by kLag samples (the source to the left),
    // input 2 level with input 0.
    std::string write_pair(const std::string& name) {
        const std::vector<float> a = vrprocessor::simulation::white_noise(kFrames, 0.1f, 8);
        std::vector<float> late(kFrames, 0.0f);
        // Starting at kLag keeps a[i - kLag] in range; the first eight samples of the late input
        // stay zero.
        for (int i = kLag; i < kFrames; ++i) late[i] = a[i - kLag];
        WavAudio w;
        w.sampleRate = 48000;
        w.planes = {a, late, a};
        std::string error;
        // A fatal ASSERT can only stand in a function returning void, so a failed write is
        // recorded here and the path is still returned.
        EXPECT_TRUE(vekwav::write_wav_float(path(name), w, &error)) << error;
        return path(name);
    }
    // Returns -1 when the file cannot be opened, so a file that was never written fails the size
    // checks instead of passing for an empty one.
    long file_size(const std::string& file) {
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return -1;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        return size;
    }
};

TEST_F(SmallArrayToolTest, MobileAnalysisWritesDirectionsAndMetadata) {
    const std::string in = write_pair("pair.wav");
    // The "-" sends the direction rows to standard output, which is parsed from r.out below, while
    // --metadata-out takes a prefix to which the tool adds .config.bin and .blocks.bin.
    const Result r =
        run({"render", "--kind", "11", "--device", "marlo10", "--block", "1024", "--directions-out",
             "-", "--metadata-out", path("m"), in, path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string word;
    int block, band, left = 0, rows = 0;
    double azimuth, elevation, ratio;
    // Reading stops at the first row that is not a word, two integers and three numbers, so a
    // malformed row shows up as a short count.
    while (lines >> word >> block >> band >> azimuth >> elevation >> ratio) {
        ++rows;
        // Only the last block counts, which leaves eleven blocks before it. Bands 13 to 29 are 17
        // bands, so the 15 asked for below tolerate two that point elsewhere; positive azimuths
        // are to the left.
        if (block == kBlocks - 1 && band >= 13 && band <= 29 && azimuth > 20.0) ++left;
    }
    EXPECT_EQ(rows, kBlocks * 32);
    EXPECT_GE(left, 15);
    // One configuration; per block three bytes per band.
    EXPECT_GT(file_size(path("m.config.bin")), 0);
    // 12 blocks of 32 bands at three bytes each make 1152 bytes, with no room for a header or
    // padding.
    EXPECT_EQ(file_size(path("m.blocks.bin")), kBlocks * 3 * 32);
    // The transport is the first two microphones.
    WavAudio out;
    std::string error;
    ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &out, &error)) << error;
    ASSERT_EQ(out.channels(), 2);
    // Frame 6144 of the second channel must equal frame 6136 of the first exactly. Swapped,
    // filtered or rescaled transport channels would break this.
    EXPECT_EQ(out.planes[1][kFrames / 2], out.planes[0][kFrames / 2 - kLag]);
}

TEST_F(SmallArrayToolTest, MicrophoneArraysRenderThroughTheLowComplexityEngine) {
    const std::string in = write_pair("pair.wav");
    for (const char* block : {"512", "1024"}) {
        const Result r = run({"render", "--kind", "4", "--device", "marlo10", "--block", block, in,
                              path("ears.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        WavAudio out;
        std::string error;
        ASSERT_TRUE(vekwav::read_wav(path("ears.wav"), &out, &error)) << error;
        ASSERT_EQ(out.channels(), 2);
        ASSERT_EQ(out.frames(), static_cast<std::size_t>(kFrames));
        double energy = 0.0;
        for (float v : out.planes[0]) energy += v * v;
        // This asks only that the left ear is not silent. A NaN in the output fails it too, since
        // comparisons with NaN are false.
        EXPECT_GT(energy, 0.0) << block;
    }
    // Its band directions, from the mobile encoder: the source to the left.
    const Result dirs = run({"render", "--kind", "4", "--device", "marlo10", "--block", "1024",
                             "--directions-out", "-", in, path("ears.wav")});
    ASSERT_EQ(dirs.status, 0) << dirs.err;
    std::istringstream lines(dirs.out);
    std::string word;
    int block, band, rows = 0, left = 0;
    double azimuth, elevation, ratio;
    while (lines >> word >> block >> band >> azimuth >> elevation >> ratio) {
        ++rows;
        if (block == kBlocks - 1 && band >= 13 && band <= 29 && azimuth > 20.0) ++left;
    }
    EXPECT_EQ(rows, kBlocks * 32);
    EXPECT_GE(left, 15);
    // The cube arrays' analysis needs all eight microphones.
    const Result refused =
        run({"render", "--kind", "4", "--device", "tz1", "--block", "512", in, path("x.wav")});
    EXPECT_NE(refused.status, 0);
}

// Left-ear energy over right-ear energy in dB, after the engine's start-up.
double level_difference_db(const WavAudio& ears) {
    double left = 0.0, right = 0.0;
    for (std::size_t i = ears.frames() / 2; i < ears.frames(); ++i) {
        left += ears.planes[0][i] * ears.planes[0][i];
        right += ears.planes[1][i] * ears.planes[1][i];
    }
    return 10.0 * std::log10((left + 1e-30) / (right + 1e-30));
}

TEST_F(SmallArrayToolTest, AnalysisFeedsTheLowComplexitySynthesisInMemory) {
    // A "tz1" array hears noise from the left; kind 8 analyses it into 2 or 8 transport
    // channels, kind 12 renders them.
    WavAudio array;
    array.sampleRate = 48000;
    // Tuning 1 is the array the tool calls "tz1", and azimuth 90 is straight to the left; the two
    // must agree with the options passed below.
    array.planes = vrprocessor::simulation::simulate_plane_wave(
        vrprocessor::simulation::white_noise(512 * 40, 0.1f, 3), 1, 90.0, 0.0);
    std::string error;
    ASSERT_TRUE(vekwav::write_wav_float(path("tz1.wav"), array, &error)) << error;
    for (const char* transport : {"2", "8"}) {
        const Result r = run({"render", "--kind", "12", "--from-analysis", "tz1", "--transport",
                              transport, path("tz1.wav"), path("ears.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        WavAudio ears;
        ASSERT_TRUE(vekwav::read_wav(path("ears.wav"), &ears, &error)) << error;
        ASSERT_EQ(ears.channels(), 2);
        // 3 dB is about twice the energy in the left ear, so swapped ears or a centred image fail
        // for either transport.
        EXPECT_GT(level_difference_db(ears), 3.0) << transport;
    }
    // Each row breaks one rule: kind 9 with two transport channels, kind 12 with a count that is
    // neither 2 nor 8, and --transport without an analysis to produce it.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"--kind", "9", "--from-analysis", "tz1", "--transport", "2"}, "eight transport"},
        {{"--kind", "12", "--from-analysis", "tz1", "--transport", "4"}, "2 or 8"},
        {{"--kind", "12", "--transport", "2"}, "--from-analysis"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(path("tz1.wav"));
        args.push_back(path("x.wav"));
        const Result r = run(args);
        // Status 2 is expected for options that do not fit together, and the message must name the
        // rule that was broken.
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
