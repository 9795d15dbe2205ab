// vek-spatial's spatial-capture commands as programs: simulate-array, and render with kind 8
// writing its directions and metadata bitstreams.
#include <gtest/gtest.h>

#include <cmath>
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
namespace simulation = vrprocessor::simulation;

// Runs the simulate-array and render commands and judges them by exit status, printed text and the
// files they leave. Apart from the help check, the tests first write a noise source; two of them
// turn it into an eight-channel array recording and feed that to a render of kind 8. The
// directions text is parsed into DirLine records, which then serve as the reference for the packed
// metadata bytes. Order matters within a test, because a render reads the file that the simulation
// before it wrote.
constexpr int kRate = 48000;
constexpr int kBlocks = 48;
// 48 * 512 = 24576 frames, about half a second. Being a whole number of blocks, it leaves no
// padded block, so the tests can demand exactly kBlocks blocks of directions.
constexpr int kFrames = kBlocks * 512;

class SpacToolTest : public SpatialToolTest {
protected:
    // A mono noise source as a float WAV.
    std::string write_source(const std::string& name, int rate = kRate, int channels = 1) {
        WavAudio a;
        a.sampleRate = rate;
        // Every plane is a copy of the same noise, and a different rate changes only the header.
        // The stereo and 44100 Hz files therefore differ from the valid source in one property
        // each.
        a.planes.assign(channels, simulation::white_noise(kFrames, 0.1f, 4));
        std::string error;
        EXPECT_TRUE(vekwav::write_wav_float(path(name), a, &error)) << error;
        return path(name);
    }
    WavAudio read(const std::string& file) {
        WavAudio a;
        std::string error;
        // ASSERT cannot be used in a function that returns a value, so after a failed read the
        // test goes on with whatever a holds.
        EXPECT_TRUE(vekwav::read_wav(file, &a, &error)) << error;
        return a;
    }
};

struct DirLine {
    int block, band;
    double azimuth, elevation, ratio;
};

std::vector<DirLine> parse_dir_lines(const std::string& text) {
    std::vector<DirLine> lines;
    std::istringstream in(text);
    std::string word;
    DirLine l;
    // Extraction stops at the first line that lacks a field or has a non-number in its place, and
    // the rest of the text is dropped. Callers must check the number of lines to notice that.
    while (in >> word >> l.block >> l.band >> l.azimuth >> l.elevation >> l.ratio) {
        EXPECT_EQ(word, "dir");
        lines.push_back(l);
    }
    return lines;
}

TEST_F(SpacToolTest, SimulatedArrayIsTheSimulatorsPlaneWave) {
    const std::string in = write_source("source.wav");
    const Result r =
        run({"simulate-array", "--device", "tz0", "--source", "-120,20", in, path("array.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const WavAudio out = read(path("array.wav"));
    ASSERT_EQ(out.channels(), 8);
    ASSERT_EQ(out.frames(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(out.sampleRate, kRate);
    // The reference starts from the samples read back from the source file, the same ones the tool
    // was given, so only the simulation itself can make a difference.
    const auto expected = simulation::simulate_plane_wave(read(in).planes[0], 0, -120.0, 20.0);
    // A step of 101 shares no factor with 512, so the 244 samples checked per channel fall at
    // changing places within the blocks.
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < kFrames; i += 101)
            ASSERT_NEAR(out.planes[c][i], expected[c][i], 1e-6) << c << " " << i;
}

TEST_F(SpacToolTest, DiffuseFieldIsIndependentNoiseAtTheSourceLevel) {
    const std::string in = write_source("source.wav");
    const Result r =
        run({"simulate-array", "--device", "tz1", "--diffuse", "--seed", "3", in, path("d.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const WavAudio out = read(path("d.wav"));
    ASSERT_EQ(out.channels(), 8);
    for (int c = 0; c < 8; ++c) {
        double energy = 0.0, cross = 0.0;
        for (int i = 0; i < kFrames; ++i) {
            energy += out.planes[c][i] * out.planes[c][i];
            // Each channel is paired with the next one, and the modulo pairs channel 7 with
            // channel 0.
            cross += out.planes[c][i] * out.planes[(c + 1) % 8][i];
        }
        EXPECT_NEAR(std::sqrt(energy / kFrames), 0.1, 0.005) << c;
        // For independent noise this ratio scatters by about 1 / sqrt(24576) = 0.006, so 0.05
        // leaves ample room, while a channel copied into its neighbour would give 1.
        EXPECT_LT(std::fabs(cross / energy), 0.05) << c;
    }
}

// Faults in the command line itself exit with 2; a well-formed command whose input file is missing
// or unsuitable exits with 1. The message must also name the culprit, so a refusal for another
// reason does not pass.
TEST_F(SpacToolTest, SimulateArrayRefusesWhatItCannotModel) {
    const std::string mono = write_source("mono.wav");
    const std::string stereo = write_source("stereo.wav", kRate, 2);
    const std::string slow = write_source("slow.wav", 44100);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"simulate-array", "--source", "0,0", mono, path("o.wav")}, 2, "--device"},
        {{"simulate-array", "--device", "tz2", "--source", "0,0", mono, path("o.wav")}, 2, "tz2"},
        {{"simulate-array", "--device", "tz1", mono, path("o.wav")}, 2, "--diffuse"},
        {{"simulate-array", "--device", "tz1", "--diffuse", "--source", "0,0", mono, path("o.wav")},
         2,
         "--diffuse"},
        {{"simulate-array", "--device", "tz1", "--source", "0", mono, path("o.wav")},
         2,
         "--source"},
        {{"simulate-array", "--device", "tz1", "--diffuse", mono}, 2, "OUT.wav"},
        {{"simulate-array", "--device", "tz1", "--diffuse", stereo, path("o.wav")}, 1, "mono"},
        {{"simulate-array", "--device", "tz1", "--diffuse", slow, path("o.wav")}, 1, "48000"},
        {{"simulate-array", "--device", "tz1", "--diffuse", path("missing.wav"), path("o.wav")},
         1,
         "missing.wav"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(SpacToolTest, HelpPrintsTheArrayModel) {
    const Result r = run({"simulate-array", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"343 m/s", "0.035 m", "0.5 + 0.5 cos", "5, 1, 4, 0, 7, 3, 6, 2"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    const Result render = run({"render", "--help"});
    for (const char* text : {"--directions-out", "dir <block> <band>", "PREFIX.config.bin"})
        EXPECT_NE(render.out.find(text), std::string::npos) << text;
}

TEST_F(SpacToolTest, KindEightWritesDirectionsAndMetadata) {
    const std::string in = write_source("source.wav");
    ASSERT_EQ(
        run({"simulate-array", "--device", "tz1", "--source", "-120,20", in, path("array.wav")})
            .status,
        0);
    const Result r =
        run({"render", "--kind", "8", "--device", "tz1", "--outputs", "8", "--directions-out",
             path("dirs.txt"), "--metadata-out", path("meta"), path("array.wav"), path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;

    // Eight outputs are the microphones themselves.
    const WavAudio array = read(path("array.wav"));
    const WavAudio out = read(path("out.wav"));
    ASSERT_EQ(out.channels(), 8);
    // Compared without a tolerance: with eight outputs the samples must come through unchanged.
    EXPECT_EQ(out.planes, array.planes);

    const std::vector<DirLine> lines = parse_dir_lines(slurp(path("dirs.txt")));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kBlocks * 32));
    for (const DirLine& l : lines) {
        EXPECT_EQ(l.block, static_cast<int>(&l - lines.data()) / 32);
        EXPECT_EQ(l.band, static_cast<int>(&l - lines.data()) % 32);
        // The source direction is checked only from block 30 on and in bands 3 to 20; elsewhere
        // only the numbering of the lines is.
        if (l.block >= 30 && l.band >= 3 && l.band <= 20) {
            EXPECT_NEAR(l.azimuth, -120.0, 5.0) << l.block << " " << l.band;
            EXPECT_NEAR(l.elevation, 20.0, 5.0) << l.block << " " << l.band;
            EXPECT_GE(l.ratio, 0.9);
        }
    }

    const std::string config = slurp(path("meta.config.bin"));
    // The sum is 489 bytes. The 32 twelve-byte records start at offset 7 and end before offset
    // 391, which is why the next two single bytes are read at 391 and 392.
    ASSERT_EQ(config.size(), 8u + 12 * 32 + 1 + 12 * 8);
    EXPECT_EQ(static_cast<uint8_t>(config[0]), 0x02);  // block length 512
    EXPECT_EQ(static_cast<uint8_t>(config[6]), 32);    // bands
    EXPECT_EQ(static_cast<uint8_t>(config[7 + 384]), 1);
    EXPECT_EQ(static_cast<uint8_t>(config[7 + 385]), 8);

    const std::string blocks = slurp(path("meta.blocks.bin"));
    // Three bytes per band make 96 per block and 4608 for the 48 blocks.
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kBlocks * 3 * 32));
    // The last block's band 10 against its text line, to the quantisers' steps.
    const std::size_t at = (kBlocks - 1) * 96 + 10 * 3;
    // The first two bytes form a big-endian 16-bit word: azimuth in the upper 9 bits, elevation in
    // the lower 7. Both are two's complement and need their sign restored by hand.
    const unsigned bits =
        static_cast<uint8_t>(blocks[at]) << 8 | static_cast<uint8_t>(blocks[at + 1]);
    // For example, -120 degrees is about code -171, stored as 512 - 171 = 341. Since 341 is at
    // least 256, 512 is subtracted again, and -171 * 180 / 256 gives -120.2 degrees.
    const int azimuthCode = (bits >> 7) >= 256 ? int(bits >> 7) - 512 : int(bits >> 7);
    const int elevationCode = (bits & 0x7F) >= 64 ? int(bits & 0x7F) - 128 : int(bits & 0x7F);
    const DirLine& line = lines[(kBlocks - 1) * 32 + 10];
    // A full step of tolerance, about 0.7 degrees here, accepts either neighbouring code, so the
    // check does not depend on how the value was rounded.
    EXPECT_NEAR(azimuthCode * 180.0 / 256, line.azimuth, 180.0 / 256);
    EXPECT_NEAR(elevationCode * 90.0 / 63, line.elevation, 90.0 / 63);
    EXPECT_NEAR(static_cast<uint8_t>(blocks[at + 2]) / 255.0, line.ratio, 1.0 / 255);
}

TEST_F(SpacToolTest, DirectionsGoToStandardOutputAndNeedAnAnalysisProcessor) {
    const std::string in = write_source("source.wav");
    ASSERT_EQ(run({"simulate-array", "--device", "tz0", "--diffuse", in, path("array.wav")}).status,
              0);
    const Result r = run({"render", "--kind", "8", "--device", "tz0", "--outputs", "2",
                          "--directions-out", "-", path("array.wav"), path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The directions must come first on standard output: any other text ahead of them would end
    // the parse early and fail the count.
    const std::vector<DirLine> lines = parse_dir_lines(r.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kBlocks * 32));
    // Two outputs: the first block publishes the front, fully direct.
    EXPECT_EQ(lines[5].azimuth, 0.0);
    EXPECT_EQ(lines[5].ratio, 1.0);
    EXPECT_EQ(read(path("out.wav")).channels(), 2);

    const Result wrongKind =
        run({"render", "--kind", "1", "--directions-out", "-", path("array.wav"), path("o.wav")});
    EXPECT_EQ(wrongKind.status, 2);
    EXPECT_NE(wrongKind.err.find("kind 8"), std::string::npos) << wrongKind.err;
    // The folder does not exist, so the options are valid and the failure comes from opening the
    // file: status 1, not 2.
    const Result unwritable =
        run({"render", "--kind", "8", "--device", "tz0", "--outputs", "2", "--metadata-out",
             path("no/such/folder/meta"), path("array.wav"), path("o.wav")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("meta.config.bin"), std::string::npos) << unwritable.err;
}

}  // namespace
