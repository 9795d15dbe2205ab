// vek-spatial render as a program: exit status, messages, OUT's format, and each option against
// the same processor driven directly through its controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "tools/spatial/tests/tool_runner.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"

namespace {

using vekspatial::testing::Result;
using vekspatial::testing::SpatialToolTest;
using vekwav::WavAudio;
using vrprocessor::BaseProcessor;

// Runs the render, lcfb and reverb commands on generated noise and checks exit status, messages
// and the audio written. Where a reference is needed, the test drives the processor or the reverb
// directly, block by block, and compares the two results sample by sample within a small
// tolerance. Other tests rely on properties of the signal instead, such as which ear is louder, a
// known delay or exact silence. The noise fits 16-bit files exactly, so the samples kept in memory
// are those the tool reads.
constexpr int kRate = 48000;
constexpr int kBlock = 512;

// Deterministic noise, `channels` planes of `frames` samples at `amplitude`; every sample is a
// multiple of 1/32768 so that a 16-bit file holds it exactly.
WavAudio noise(int channels, int frames, float amplitude, int rate = kRate) {
    WavAudio a;
    a.sampleRate = rate;
    a.planes.assign(channels, std::vector<float>(frames));
    // One generator state runs on through the planes, so channels differ from each other, while a
    // repeated call with the same arguments gives the same audio.
    uint32_t state = 7;
    for (auto& plane : a.planes)
        for (float& s : plane) {
            // The unsigned 32-bit product wraps modulo 2^32 by definition, so the sequence is the
            // same on every platform.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly and map to [-1, 1). The first state is
            // 1025555898; shifted it is 4006077, which gives about -0.5224.
            const float u = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
            // With amplitude 0.1 that first value becomes -1711.9, is rounded to -1712 and stored
            // as -1712 / 32768. Callers use amplitudes up to 0.5, so rounding cannot reach +1.0,
            // which 16-bit PCM cannot hold.
            s = std::round(amplitude * u * 32768.0f) / 32768.0f;
        }
    return a;
}

// The return value stands for the file's content only if the samples are multiples of 1/32768
// within the 16-bit range, as noise() makes them. Other audio would be rounded on writing and
// differ from the copy.
WavAudio write_and_keep(const std::string& file, const WavAudio& a) {
    std::string error;
    EXPECT_TRUE(vekwav::write_wav_pcm16(file, a, &error)) << error;
    return a;
}

// Renders `in` with a processor of `kind` (1 by default) set up by `setup`, block by block as the
// tool does (last block zero-padded, exactly in.frames() frames kept).
WavAudio render_direct(const WavAudio& in, const std::function<void(BaseProcessor&)>& setup,
                       int kind = 1) {
    vrprocessor::ProcessorRegistry::Initialize();
    // The owner keeps the processor alive for the whole render; p is only a borrowed view of it
    // with the control accessors.
    std::unique_ptr<vrprocessor::IProcessor> owner(vrprocessor::ProcessorRegistry::Create(kind));
    auto* p = dynamic_cast<BaseProcessor*>(owner.get());
    vrprocessor::ProcessorConfig c;
    c.inputChannels = in.channels();
    // Fixed at two, as is the interleaved buffer below, so this reference serves only kinds that
    // render to two channels.
    c.outputChannels = 2;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = kBlock;
    c.sampleRate = kRate;
    WavAudio out;
    out.sampleRate = kRate;
    out.planes.assign(2, {});
    // A missing processor or a refused configuration yields two empty planes. The comparison then
    // fails on the frame count instead of this function crashing.
    if (!p || p->Configure(c) != 0) return out;
    // The controls are set after Configure has succeeded and before the first block, so the
    // settings apply from frame 0.
    setup(*p);
    std::vector<std::vector<float>> planes(in.channels(), std::vector<float>(kBlock));
    std::vector<float*> pointers;
    // These pointers stay valid because the planes are refilled in place and never resized.
    for (auto& pl : planes) pointers.push_back(pl.data());
    std::vector<float> block(2 * kBlock);
    float* outPointer = block.data();
    // Input is planar, with one pointer per channel, but output is a single interleaved buffer of
    // left and right samples. SetOutput gets the address of outPointer, so that variable must live
    // as long as the loop runs.
    p->SetOutput(&outPointer);
    for (std::size_t start = 0; start < in.frames(); start += kBlock) {
        // For 1000 frames the blocks start at 0 and 512, and n is 512, then 488.
        const std::size_t n = std::min<std::size_t>(kBlock, in.frames() - start);
        for (int ch = 0; ch < in.channels(); ++ch) {
            // Clearing first keeps the previous block's samples out of the tail of a short last
            // block.
            std::fill(planes[ch].begin(), planes[ch].end(), 0.0f);
            std::copy_n(in.planes[ch].begin() + start, n, planes[ch].begin());
        }
        p->SetInput(pointers.data());
        p->Process();
        // Only n frames are kept, so the padding adds nothing to the length, and whatever the
        // processor still holds after the last frame is dropped.
        for (std::size_t i = 0; i < n; ++i) {
            out.planes[0].push_back(block[2 * i]);
            out.planes[1].push_back(block[2 * i + 1]);
        }
    }
    return out;
}

// Sum of squares of v[from, to); to = 0 means to the end.
// The transforms' plans are measured per process, so two runs agree to rounding, not to the bit:
// every sample within 1e-5 of the larger signal's peak.
void expect_same_audio(const WavAudio& got, const WavAudio& want, const std::string& what) {
    // These two checks must come first, since the loops index both signals by the size of got. A
    // failed ASSERT leaves only this helper, and the calling test continues.
    ASSERT_EQ(got.channels(), want.channels()) << what;
    ASSERT_EQ(got.frames(), want.frames()) << what;
    double peak = 0.0, worst = 0.0;
    for (int c = 0; c < got.channels(); ++c)
        for (std::size_t i = 0; i < got.frames(); ++i) {
            peak = std::max(
                {peak, std::fabs(double(got.planes[c][i])), std::fabs(double(want.planes[c][i]))});
            worst = std::max(worst, std::fabs(double(got.planes[c][i]) - want.planes[c][i]));
        }
    // Two silent renders would agree perfectly, so silence is refused. With a peak of 0.2 the
    // limit below is 2e-6.
    EXPECT_GT(peak, 0.0) << what;
    EXPECT_LE(worst, 1e-5 * peak) << what;
}

// Squares are summed in double so that long signals lose no precision. Both bounds must lie within
// v; an empty range gives 0.
double energy(const std::vector<float>& v, std::size_t from = 0, std::size_t to = 0) {
    const auto end = v.begin() + static_cast<std::ptrdiff_t>(to == 0 ? v.size() : to);
    double e = 0.0;
    for (auto it = v.begin() + static_cast<std::ptrdiff_t>(from); it < end; ++it)
        e += double(*it) * *it;
    return e;
}

// The input is a valid mono file, so cases that depend on its channel count, such as two
// directions for one input, reach their own check instead of failing on the file. Directions are
// numbered from 1 in the messages, and an empty one between semicolons still counts.
TEST_F(SpatialToolTest, UsageErrorsExitTwo) {
    write_and_keep(path("in.wav"), noise(1, 600, 0.1f));
    const std::string in = path("in.wav"), out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "usage"},
        {{"transmogrify", in, out}, "unknown command"},
        {{"render", in}, "needs IN.wav and OUT.wav"},
        {{"render", "--frobnicate", in, out}, "unknown option --frobnicate"},
        {{"render", in, out, "--yaw"}, "--yaw needs a value"},
        {{"render", "--yaw", "left", in, out}, "--yaw takes a number"},
        {{"render", "--kind", "1.5", in, out}, "--kind takes a whole number"},
        {{"render", "--block", "0", in, out}, "--block takes a whole number"},
        {{"render", "--bed=yes", in, out}, "--bed takes no value"},
        {{"render", "--kind", "13000", in, out}, "no processor of kind 13000"},
        {{"render", "--positions", "10,0;20,0", in, out}, "2 directions for 1 inputs"},
        {{"render", "--positions", "10", in, out}, "direction 1 ('10')"},
        {{"render", "--positions", "1,2;;", in, out}, "direction 2"},
        {{"render", "--positions", "0,0", "--bed", in, out}, "exclude each other"},
        {{"render", "--kind", "0", "--outputs", "1", "--yaw", "5", in, out}, "has no listener"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The processor's code, and the setting it cannot take with the kind's accepted values.
TEST_F(SpatialToolTest, RefusedConfigurationsExitOneWithTheirCodeAndCause) {
    write_and_keep(path("in.wav"), noise(1, 600, 0.1f));
    // Holds the same samples as in.wav, so the rate in the header is the only cause for refusal.
    write_and_keep(path("in44.wav"), noise(1, 600, 0.1f, 44100));
    const std::string in = path("in.wav"), out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"render", "--block", "1024", in, out}, "blocks of 1024 frames; kind 1 takes 512"},
        {{"render", "--block", "64", in, out}, "blocks of 64 frames; kind 1 takes 512"},
        {{"render", "--outputs", "3", in, out}, "3 output channels; kind 1 takes 2"},
        {{"render", "--device", "tz0", in, out}, "device 'tz0'; kind 1 takes no device"},
        {{"render", path("in44.wav"), out}, "a rate of 44100 Hz; kind 1 takes 48000 Hz only"},
        {{"render", "--kind", "7", "--outputs", "2", in, out},
         "2 output channels; kind 7 takes 1 or 4"},
        {{"render", "--kind", "3", "--device", "tz1", in, out}, "1 input channel; kind 3 takes 8"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.err.find("configure 1: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    const Result missing = run({"render", path("missing.wav"), out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

// OUT is float, two channels, as many frames as IN (1000: the second block zero-padded), the
// same for a 16-bit and a float IN holding the same values.
TEST_F(SpatialToolTest, RendersEveryFrameOfInAsFloat) {
    const WavAudio in = write_and_keep(path("in16.wav"), noise(1, 1000, 0.3f));
    std::string error;
    ASSERT_TRUE(vekwav::write_wav_float(path("inf.wav"), in, &error)) << error;
    ASSERT_EQ(run({"render", path("in16.wav"), path("a.wav")}).status, 0);
    ASSERT_EQ(run({"render", path("inf.wav"), path("b.wav")}).status, 0);
    WavAudio a, b;
    vekwav::WavEncoding encoding;
    // The encoding is requested for the output of the 16-bit input, which shows that float output
    // does not depend on the input's format.
    ASSERT_TRUE(vekwav::read_wav(path("a.wav"), &a, &error, &encoding)) << error;
    ASSERT_TRUE(vekwav::read_wav(path("b.wav"), &b, &error)) << error;
    EXPECT_EQ(encoding, vekwav::WavEncoding::kFloat32);
    EXPECT_EQ(a.sampleRate, kRate);
    ASSERT_EQ(a.channels(), 2);
    EXPECT_EQ(a.frames(), 1000u);
    EXPECT_GT(energy(a.planes[0]), 0.0);
    expect_same_audio(a, b, "16-bit against float");
}

// Each set of options renders what the processor renders when its controls are set by
// hand the same way.
TEST_F(SpatialToolTest, OptionsDriveTheProcessorsControls) {
    // Three channels match the three directions of the positions case. 4000 frames are seven
    // blocks and 416 frames, so the padded last block is compared too.
    const WavAudio in = write_and_keep(path("in.wav"), noise(3, 4000, 0.2f));
    struct Case {
        std::vector<std::string> options;
        std::function<void(BaseProcessor&)> setup;
    } cases[] = {
        {{}, [](BaseProcessor&) {}},
        {{"--positions", "-63,7,1;90,0;10,-20,3", "--yaw", "-63", "--pitch", "10", "--roll", "-5"},
         [](BaseProcessor& p) {
             // The second direction is given as 90,0 without a distance, and the reference uses 1
             // for it: that is the default under test.
             const double d[3][3] = {{-63, 7, 1}, {90, 0, 1}, {10, -20, 3}};
             for (int c = 0; c < 3; ++c) {
                 // Explicit positions go with channel mode 0, the bed case below with mode 1. The
                 // mode is set for each channel along with its position.
                 p.GetInputSpatialControl()->SetChannelMode(c, 0);
                 p.GetInputSpatialControl()->SetPosition(c, d[c][0], d[c][1], d[c][2]);
             }
             p.GetListenerControl()->SetYaw(-63);
             p.GetListenerControl()->SetPitch(10);
             p.GetListenerControl()->SetRoll(-5);
         }},
        {{"--bed", "--gain=0.25", "--agc", "2"},
         [](BaseProcessor& p) {
             float az[3], el[3];
             // The layout comes in radians while SetPosition takes degrees, hence the conversion.
             // The distance is 1 throughout the bed.
             vrprocessor::default_loudspeaker_positions(az, el, 3);
             for (int c = 0; c < 3; ++c) {
                 p.GetInputSpatialControl()->SetChannelMode(c, 1);
                 p.GetInputSpatialControl()->SetPosition(c, vrprocessor::rad_to_deg(az[c]),
                                                         vrprocessor::rad_to_deg(el[c]), 1.0);
             }
             // The option is written as --gain=0.25, so this case also covers the form with an
             // equals sign.
             p.GetOutputControl()->SetMasterGain(0.25);
             p.GetAgcControl()->SetMode(2);
         }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path("in.wav"));
        args.push_back(path("out.wav"));
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        WavAudio got;
        std::string error;
        ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &got, &error)) << error;
        // The reference is built from the in-memory noise with the same block size, so a
        // difference points to how the tool read the file or applied the options.
        const WavAudio want = render_direct(in, c.setup);
        expect_same_audio(got, want, c.options.empty() ? "no options" : c.options[0]);
    }
}

// A source ahead, heard with the head turned 90 degrees to the left, lies on the right; a source
// at azimuth +90 lies on the left.
TEST_F(SpatialToolTest, PositiveYawTurnsTheHeadToTheLeft) {
    write_and_keep(path("in.wav"), noise(1, 8 * kBlock, 0.2f));
    struct Case {
        const char* azimuth;
        const char* yaw;
        bool leftLouder;
    } cases[] = {{"0,0", "90", false}, {"0,0", "-90", true}, {"90,0", "0", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(run({"render", "--positions", c.azimuth, "--yaw", c.yaw, path("in.wav"),
                       path("out.wav")})
                      .status,
                  0);
        WavAudio out;
        std::string error;
        ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &out, &error)) << error;
        // Level difference in decibels, positive when the left channel has more energy. The sign
        // is flipped for cases that expect the right, so one threshold serves both: 3 dB means
        // about twice the energy.
        const double ild = 10 * std::log10(energy(out.planes[0]) / energy(out.planes[1]));
        EXPECT_GT(c.leftLouder ? ild : -ild, 3.0) << c.azimuth << " yaw " << c.yaw;
    }
}

// Kind 7 writes W, Y, Z, X in that order (or W alone): a source on the left gives Y = W, one
// ahead X = W, and neither leaks into Z. From the second block on the gains are steady.
TEST_F(SpatialToolTest, SphericalHarmonicOutputsComeInTheOrderWYZX) {
    const WavAudio in = write_and_keep(path("in.wav"), noise(1, 4 * kBlock, 0.2f));
    struct Case {
        const char* outputs;
        const char* position;
        int equalToW;  // the channel that carries the same signal as W, -1 for none
    } cases[] = {{"4", "90,0", 1}, {"4", "0,0", 3}, {"4", "0,90", 2}, {"1", "90,0", -1}};
    // Channel indices follow the order in the name: 0 is W, 1 is Y, 2 is Z and 3 is X. With a
    // single output the inner loop does not run, so only the level of W is checked.
    for (const Case& c : cases) {
        ASSERT_EQ(run({"render", "--kind", "7", "--outputs", c.outputs, "--positions", c.position,
                       path("in.wav"), path("out.wav")})
                      .status,
                  0)
            << c.position;
        WavAudio out;
        std::string error;
        ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &out, &error)) << error;
        ASSERT_EQ(out.channels(), std::atoi(c.outputs)) << c.position;
        // The first block is left out because its gains may still be moving towards their targets.
        for (std::size_t i = kBlock; i < out.frames(); ++i) {
            ASSERT_NEAR(out.planes[0][i], in.planes[0][i] / std::sqrt(2.0f), 1e-6f) << i;
            for (int k = 1; k < out.channels(); ++k) {
                // The channel named by the case must match W sample by sample, and the remaining
                // ones must be silent, so a swapped order or a leak into another axis fails.
                const float want = k == c.equalToW ? out.planes[0][i] : 0.0f;
                ASSERT_NEAR(out.planes[k][i], want, 1e-6f) << c.position << " channel " << k;
            }
        }
    }
}

// Kind 13 takes W, Y, Z, X and renders two ears that follow --yaw: a wave from the left is
// louder on the left, and balanced once the head turns towards it.
TEST_F(SpatialToolTest, SphericalHarmonicStreamsRenderToTheEarsWithYaw) {
    const WavAudio mono = noise(1, 16 * kBlock, 0.2f);
    WavAudio sh;
    sh.sampleRate = kRate;
    // The planes must be in the order W, Y, Z, X. The wave is encoded by hand, with equal W and Y
    // and nothing in the other two, so the test does not depend on the encoder of kind 7.
    sh.planes = {mono.planes[0], mono.planes[0], std::vector<float>(mono.frames()),
                 std::vector<float>(mono.frames())};  // azimuth 90: Y = W, Z = X = 0
    write_and_keep(path("sh.wav"), sh);
    // Bounds in decibels on the left-to-right level difference. Unturned, the left must lead by
    // more than 3 dB; turned 90 degrees towards the wave, the ears must agree within 1.5 dB.
    const struct {
        const char* yaw;
        double lowIld, highIld;
    } cases[] = {{"0", 3.0, 40.0}, {"90", -1.5, 1.5}};
    for (const auto& c : cases) {
        ASSERT_EQ(
            run({"render", "--kind", "13", "--yaw", c.yaw, path("sh.wav"), path("out.wav")}).status,
            0);
        WavAudio out;
        std::string error;
        ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &out, &error)) << error;
        ASSERT_EQ(out.channels(), 2);
        // The first two blocks are skipped so that the start of the render does not weigh on the
        // balance; 14 blocks remain.
        const double ild =
            10 * std::log10(energy(out.planes[0], 2 * kBlock) / energy(out.planes[1], 2 * kBlock));
        EXPECT_GT(ild, c.lowIld) << c.yaw;
        EXPECT_LT(ild, c.highIld) << c.yaw;
    }
}

// --mute-at 100: blocks from the first one starting at or after 100 ms (block 10, frame 5120)
// are muted; the output fades out over the renderer's tails (under ten blocks) and is silent
// after them.
TEST_F(SpatialToolTest, MuteAtSilencesTheOutputFromThatTimeOn) {
    write_and_keep(path("in.wav"), noise(1, 40 * kBlock, 0.2f));
    // 100 ms is frame 4800, which lies inside block 9 (frames 4608 to 5119). Muting works on whole
    // blocks, so it takes hold at block 10.
    ASSERT_EQ(run({"render", "--mute-at", "100", path("in.wav"), path("out.wav")}).status, 0);
    WavAudio out;
    std::string error;
    ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &out, &error)) << error;
    // Block 9 began before the mute time and must still sound. This catches a mute applied a block
    // early.
    EXPECT_GT(energy(out.planes[0], 9 * kBlock, 10 * kBlock), 1e-3);
    // From frame 10240 on, ten blocks after the mute, both channels must be exactly zero. Energies
    // cannot be negative, so the sum is zero only if each one is.
    EXPECT_EQ(energy(out.planes[0], 20 * kBlock) + energy(out.planes[1], 20 * kBlock), 0.0);
}

// --trace-prefix P: the processor's traces are written after every block under P; empty kinds
// open nothing.
TEST_F(SpatialToolTest, TracesAreWrittenUnderThePrefix) {
    // 10140 frames leave the last of the 20 blocks 100 frames short, so the tests below can tell
    // whole traced blocks from the input's own length.
    const WavAudio in = write_and_keep(path("in.wav"), noise(2, 20 * kBlock - 100, 0.2f));
    ASSERT_EQ(
        run({"render", "--agc", "3", "--trace-prefix", path("t"), path("in.wav"), path("out.wav")})
            .status,
        0);
    WavAudio fast, inputs;
    std::string error;
    ASSERT_TRUE(vekwav::read_wav(path("t.agc.fast.gain.wav"), &fast, &error)) << error;
    EXPECT_EQ(fast.frames(), 20u);  // one value per block
    // Compared exactly: it is the gain value traced for the first block.
    EXPECT_EQ(fast.planes[0][0], 0.0078f);
    ASSERT_TRUE(vekwav::read_wav(path("t.meta.inputchannels.wav"), &inputs, &error)) << error;
    ASSERT_EQ(inputs.channels(), 2);
    ASSERT_EQ(inputs.frames(), 20u * kBlock);  // whole blocks, the last one zero-padded
    // Only the 10140 frames of the input are compared; the 100 padding frames after them count
    // towards the length check alone.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(in.planes[c].begin(), in.planes[c].end(), inputs.planes[c].begin()));

    // The prefix differs from the first run's, so files left over from that run cannot be mistaken
    // for this one's.
    ASSERT_EQ(run({"render", "--trace-prefix", path("u"), "--trace-kinds", "", path("in.wav"),
                   path("out.wav")})
                  .status,
              0);
    // A stream on a file that was not created is not good, so this tests for its absence.
    EXPECT_FALSE(std::ifstream(path("u.agc.fast.gain.wav")).good());
    // Choosing kinds without saying where to write them is a usage error, even though the pattern
    // itself is accepted elsewhere with a prefix.
    const Result r = run({"render", "--trace-kinds", "*", path("in.wav"), path("out.wav")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--trace-kinds needs --trace-prefix"), std::string::npos) << r.err;
}

// The listed phrases are matched literally, so a rewording of the help text has to be carried over
// here.
TEST_F(SpatialToolTest, HelpDocumentsTheFormatsAndExitStatus) {
    const Result r = run({"render", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"32-bit float WAV", "16-bit PCM or 32-bit float", "--mute-at MS",
                             "exit status", "configure", "P.agc.fast.gain.wav"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    const Result list = run({"--help"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("render"), std::string::npos);
}

// --- The low-complexity renderer and its stages ------------------------------------------------

TEST_F(SpatialToolTest, RenderKindTwoIsTheLowComplexityRenderer) {
    const WavAudio in = write_and_keep(path("in.wav"), noise(2, 12 * kBlock, 0.2f));
    // The first direction omits its distance and the second gives 2, which the reference mirrors
    // as 1 and 2. The device is passed only to the tool; the direct render configures none.
    const Result r = run({"render", "--kind", "2", "--device", "binauralprocessorlc", "--positions",
                          "30,0;-100,10,2", "--yaw", "15", path("in.wav"), path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    WavAudio got;
    std::string error;
    ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &got, &error)) << error;
    const WavAudio want = render_direct(
        in,
        [](BaseProcessor& p) {
            const double d[2][3] = {{30, 0, 1}, {-100, 10, 2}};
            for (int c = 0; c < 2; ++c) {
                p.GetInputSpatialControl()->SetChannelMode(c, 0);
                p.GetInputSpatialControl()->SetPosition(c, d[c][0], d[c][1], d[c][2]);
            }
            p.GetListenerControl()->SetYaw(15);
        },
        2);
    expect_same_audio(got, want, "kind 2");
    // Kind 2 has no gain control to set.
    EXPECT_EQ(run({"render", "--kind", "2", "--agc", "1", path("in.wav"), path("out.wav")}).status,
              2);
}

struct LcfbCase {
    std::vector<std::string> options;
    // How far the output lags behind the input; each test case compares the two at this offset.
    int delay;  // frames
};

TEST_F(SpatialToolTest, LcfbGivesTheInputBackAtTheFilterbanksDelay) {
    // 40 * 128 + 77 = 5197 frames, not a multiple of 128, so the tool must handle a short last
    // block and still return the full length.
    const WavAudio in = write_and_keep(path("in.wav"), noise(1, 40 * 128 + 77, 0.3f));
    const LcfbCase cases[] = {
        {{"--variant", "0"}, 1152},
        {{"--variant=1"}, 512},
        {{"--variant", "0", "--split"}, 1536},
    };
    // The option is placed before the file names, and both --variant 0 and --variant=1 are used,
    // so the two spellings of a value are covered.
    for (const LcfbCase& c : cases) {
        std::vector<std::string> args = {"lcfb"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path("in.wav"));
        args.push_back(path("out.wav"));
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        WavAudio out;
        std::string error;
        vekwav::WavEncoding encoding;
        ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &out, &error, &encoding)) << error;
        EXPECT_EQ(encoding, vekwav::WavEncoding::kFloat32);
        ASSERT_EQ(out.channels(), 1);
        // The length stays that of the input despite the delay, so the last c.delay input frames
        // never appear in the output.
        ASSERT_EQ(out.frames(), in.frames());
        // Silent while the filterbank fills, then the input at the delay.
        double signal = 0.0, noisePower = 0.0;
        // Starting 128 frames after the delay leaves out the onset. For a delay of 1152 the sums
        // run from frame 1280 to 5196.
        for (std::size_t t = c.delay + 128; t < out.frames(); ++t) {
            const double ref = in.planes[0][t - c.delay];
            // The input shifted by the delay is the signal, and whatever the output adds to it is
            // noise. A wrong delay would make the noise about as strong as the signal, because
            // white noise does not resemble its shifted self.
            signal += ref * ref;
            noisePower += (out.planes[0][t] - ref) * (out.planes[0][t] - ref);
        }
        // 40 dB means the error power stays below a ten-thousandth of the signal's, so
        // near-perfect reconstruction is enough. An error of exactly zero gives infinity, which
        // passes too.
        EXPECT_GT(10.0 * std::log10(signal / noisePower), 40.0) << c.options[0];
    }
}

TEST_F(SpatialToolTest, ReverbWritesTheRenderersReverberation) {
    const WavAudio in = write_and_keep(path("in.wav"), noise(1, 20 * kBlock + 100, 0.5f));
    const Result r = run({"reverb", path("in.wav"), path("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    WavAudio got;
    std::string error;
    ASSERT_TRUE(vekwav::read_wav(path("out.wav"), &got, &error)) << error;
    ASSERT_EQ(got.channels(), 2);
    ASSERT_EQ(got.frames(), in.frames());
    // 40 ms at 48 kHz is 1920 frames, and these must be exactly zero: no direct sound may reach
    // the output.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(energy(got.planes[c], 0, 1920), 0.0) << "the 40 ms pre-delay, channel " << c;

    vrprocessor::LateReverb* reverb = nullptr;
    // On success the test owns the reverb and must free it. No ASSERT stands between here and
    // late_reverb_free, so no early exit can leak it.
    ASSERT_EQ(vrprocessor::binaural_lc_reverb_create(&reverb, kRate, kBlock), 0);
    WavAudio want;
    want.sampleRate = kRate;
    want.planes.assign(2, {});
    std::vector<float> block(kBlock), left(kBlock), right(kBlock);
    // One mono input feeds two separate output planes, unlike the interleaved output of
    // render_direct.
    const float* ins[] = {block.data()};
    float* outs[] = {left.data(), right.data()};
    // The same instance runs through the whole signal, in order, because the tail of earlier
    // blocks lives in its state.
    for (std::size_t start = 0; start < in.frames(); start += kBlock) {
        const std::size_t n = std::min<std::size_t>(kBlock, in.frames() - start);
        std::fill(block.begin(), block.end(), 0.0f);
        std::copy_n(in.planes[0].begin() + start, n, block.begin());
        vrprocessor::late_reverb_process(reverb, ins, outs);
        // Both ears keep n frames, which is 100 in the last block, so the reference has the
        // input's length of 10340 frames.
        want.planes[0].insert(want.planes[0].end(), left.begin(), left.begin() + n);
        want.planes[1].insert(want.planes[1].end(), right.begin(), right.begin() + n);
    }
    vrprocessor::late_reverb_free(reverb);
    expect_same_audio(got, want, "reverb");
}

// The stage commands follow the same rule as render: 2 for a wrong command line, 1 for an input
// file that cannot be used. The stereo and 44100 Hz files each break a single requirement, so the
// expected message shows that the right check refused them.
TEST_F(SpatialToolTest, StageCommandsRefuseWhatTheyCannotRun) {
    write_and_keep(path("in.wav"), noise(1, 600, 0.1f));
    write_and_keep(path("stereo.wav"), noise(2, 600, 0.1f));
    write_and_keep(path("in44.wav"), noise(1, 600, 0.1f, 44100));
    const std::string in = path("in.wav"), out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"lcfb", in, out}, 2, "--variant is required"},
        {{"lcfb", "--variant", "2", in, out}, 2, "--variant takes 0 or 1"},
        {{"lcfb", "--variant", "0", "--split=yes", in, out}, 2, "--split takes no value"},
        {{"lcfb", "--variant", "0", in}, 2, "needs IN.wav and OUT.wav"},
        {{"lcfb", "--variant", "0", path("stereo.wav"), out}, 1, "must be mono"},
        {{"reverb", "--wet", in, out}, 2, "unknown option --wet"},
        {{"reverb", path("stereo.wav"), out}, 1, "must be mono"},
        {{"reverb", path("in44.wav"), out}, 1, "44100 Hz"},
        {{"reverb", path("missing.wav"), out}, 1, "cannot open"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Asking for help succeeds without the otherwise required --variant or file names.
    const Result help = run({"lcfb", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"32-bit float WAV", "1152", "--split"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // The general help must list both stage commands, so that they can be found without knowing
    // their names.
    const Result list = run({"--help"});
    for (const char* text : {"lcfb", "reverb"})
        EXPECT_NE(list.out.find(text), std::string::npos) << text;
}

}  // namespace
