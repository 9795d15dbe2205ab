// WAV reading and writing: round trips, FFmpeg's headers, and files that must be refused.
#include "common/wav/wav_file.h"

#include "common/testing/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vekwav {
namespace {

// The test framework builds a fresh fixture for each test, so every test works in its own folder
// and equal file names such as "a.wav" in two tests cannot meet. The folder goes away with the
// fixture, also after a failed assertion.
class WavFileTest : public ::testing::Test {
protected:
    // An empty path means the folder could not be made; stopping here keeps the tests from
    // building names like "/f.wav" at the file system's root.
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
    std::string path(const char* name) const { return folder_.file(name); }

    vektesting::TempFolder folder_{"vek_wav"};
};

// Deterministic samples that differ between neighbouring channels, so swapped planes show up:
// frame 0 is -1000/1024 in channel 0 and 1/1024 in channel 1. Values stay within -1000/1024 to
// 999/1024, so 16-bit output never has to limit them, and each is a multiple of 1/1024, which both
// a float and a 16-bit sample hold exactly.
WavAudio ramp(int channels, int frames, int rate) {
    WavAudio a;
    a.sampleRate = rate;
    a.planes.assign(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            a.planes[c][i] = static_cast<float>((i * 37 + c * 1001) % 2000 - 1000) / 1024.0f;
    return a;
}

// A file that cannot be opened yields an empty vector, so callers check the size before they
// index.
std::vector<uint8_t> bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the bytes are there for the next reader.
void store(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(WavFileTest, FloatAndPcmRoundTrip) {
    for (int channels : {1, 2, 8}) {
        const WavAudio a = ramp(channels, 777, 48000);
        WavAudio f, p;
        WavEncoding encoding;
        std::string error;
        ASSERT_TRUE(write_wav_float(path("f.wav"), a, &error)) << error;
        ASSERT_TRUE(read_wav(path("f.wav"), &f, &error, &encoding)) << error;
        EXPECT_EQ(encoding, WavEncoding::kFloat32);
        EXPECT_EQ(f.sampleRate, 48000);
        EXPECT_EQ(f.planes, a.planes) << channels;  // float is exact
        ASSERT_TRUE(write_wav_pcm16(path("p.wav"), a, &error)) << error;
        ASSERT_TRUE(read_wav(path("p.wav"), &p, &error, &encoding)) << error;
        EXPECT_EQ(encoding, WavEncoding::kPcm16);
        ASSERT_EQ(p.channels(), channels);
        ASSERT_EQ(p.frames(), a.frames());
        // Rounding to the nearest 16-bit step is off by at most half a step, hence 0.5 / 32768.
        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < a.frames(); ++i)
                ASSERT_NEAR(p.planes[c][i], a.planes[c][i], 0.5 / 32768) << c << " " << i;
    }
}

// Written and read a slice at a time, in pieces that do not line up with the slices inside.
TEST_F(WavFileTest, StreamsInPieces) {
    // A frame is 3 x 4 = 12 bytes, so a 65536-byte slice holds 5461 frames and the 10000 frames
    // need two slices, the second with 4539.
    const WavAudio a = ramp(3, 10000, 48000);
    std::string error;
    WavWriter writer;
    ASSERT_TRUE(writer.open(path("s.wav"), 3, 48000, WavEncoding::kFloat32, &error)) << error;
    // The pieces are 4500, 4500 and 1000 frames. The second one fills the first slice after 961
    // frames and puts its other 3539 into the next, so one call crosses a slice boundary; close()
    // has to write out the rest.
    for (std::size_t start = 0; start < a.frames(); start += 4500) {
        const std::size_t n = std::min<std::size_t>(4500, a.frames() - start);
        const float* planes[3] = {&a.planes[0][start], &a.planes[1][start], &a.planes[2][start]};
        ASSERT_TRUE(writer.write(planes, n, &error)) << error;
    }
    ASSERT_TRUE(writer.close(&error)) << error;
    WavReader reader;
    ASSERT_TRUE(reader.open(path("s.wav"), &error)) << error;
    EXPECT_EQ(reader.frames(), a.frames());
    WavAudio b;
    b.planes.assign(3, std::vector<float>(a.frames()));
    std::size_t got = 0, n = 0;
    // Reads of 999 frames cross the boundary too: the sixth starts at frame 4995 and takes 466
    // frames from the first slice and 533 from the second. The loop stops once got reaches the
    // length, because the element addresses taken at its top need got to be a valid index.
    do {
        float* planes[3] = {&b.planes[0][got], &b.planes[1][got], &b.planes[2][got]};
        n = reader.read(planes, std::min<std::size_t>(999, a.frames() - got), &error);
        got += n;
    } while (n > 0 && got < a.frames());
    EXPECT_EQ(got, a.frames());
    // Null planes are fine here only because read() finds no frames left and returns before it
    // touches them.
    float* none[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(reader.read(none, 10, &error), 0u);  // at the end
    EXPECT_EQ(b.planes, a.planes);
    // Opened again, the same reader starts over (its stream and buffer replaced in order).
    ASSERT_TRUE(reader.open(path("s.wav"), &error)) << error;
    float first[3][5];
    float* firstPlanes[3] = {first[0], first[1], first[2]};
    ASSERT_EQ(reader.read(firstPlanes, 5, &error), 5u);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(std::equal(first[c], first[c] + 5, a.planes[c].begin())) << c;
}

// FFmpeg writes WAVE_FORMAT_EXTENSIBLE headers for more than two channels and may add chunks
// (LIST) before the data.
TEST_F(WavFileTest, ReadsFfmpegExtensibleFiles) {
    const WavAudio a = ramp(8, 1500, 48000);
    std::string error;
    ASSERT_TRUE(write_wav_float(path("in.wav"), a, &error)) << error;
    for (const char* codec : {"pcm_s16le", "pcm_f32le"}) {
        // Needs an ffmpeg program on the search path; without one the test fails rather than being
        // skipped. -y lets the second codec overwrite the first one's output, and -nostdin keeps
        // ffmpeg from taking the terminal's input.
        const std::string cmd = "ffmpeg -nostdin -v error -y -i " + path("in.wav") + " -c:a " +
                                codec + " " + path("ff.wav");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::vector<uint8_t> bytes = bytes_of(path("ff.wav"));
        // Guards the two indexes below. The format tag is at byte 20 when fmt is the first chunk:
        // 12 bytes of RIFF header and 8 of chunk header come before it.
        ASSERT_GT(bytes.size(), 22u);
        EXPECT_EQ(bytes[20] | (bytes[21] << 8), 0xFFFE) << codec;  // the case this test is for
        WavAudio r;
        ASSERT_TRUE(read_wav(path("ff.wav"), &r, &error)) << error;
        ASSERT_EQ(r.channels(), 8);
        ASSERT_EQ(r.frames(), a.frames());
        // A whole 16-bit step is allowed, twice the bound of the round trip above, since FFmpeg
        // does the conversion here.
        for (int c = 0; c < 8; ++c)
            for (std::size_t i = 0; i < a.frames(); ++i)
                ASSERT_NEAR(r.planes[c][i], a.planes[c][i], 1.0 / 32768) << codec << c << " " << i;
    }
}

// A valid two-channel 16-bit file, altered one way per case; each must be refused with a reason
// and never read out of bounds (the suite also runs under AddressSanitizer).
TEST_F(WavFileTest, RefusesBrokenFiles) {
    std::string error;
    ASSERT_TRUE(write_wav_pcm16(path("good.wav"), ramp(2, 10, 48000), &error));
    const std::vector<uint8_t> good = bytes_of(path("good.wav"));
    // 44 header bytes and 10 frames of 2 channels x 2 bytes. The byte offsets in the cases below
    // rely on this exact layout.
    ASSERT_EQ(good.size(), 44u + 40u);
    // A copy of the good file with v written over it from offset at; at + v.size() must stay
    // within the 84 bytes.
    auto with = [&](std::size_t at, std::vector<uint8_t> v) {
        std::vector<uint8_t> b = good;
        for (std::size_t i = 0; i < v.size(); ++i) b[at + i] = v[i];
        return b;
    };
    // reason is a piece of the expected message, so a file refused by the wrong check fails the
    // test. For instance, cutting 3 bytes leaves 37 after the data chunk's header where 40 are
    // declared, and renaming "data" to "datb" makes the reader skip that chunk and reach the end
    // at byte 84.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a RIFF WAVE"},
        {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), "not a RIFF WAVE"},
        {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 3), "past the end"},
        {"fmt size past the end", with(16, {0xF0, 0xFF, 0xFF, 0xFF}), "past the end"},
        {"24-bit samples", with(34, {24, 0}), "neither 16-bit PCM nor 32-bit float"},
        {"no channels", with(22, {0, 0}), "unsupported channel count"},
        {"float tag, 16 bits", with(20, {3, 0}), "neither 16-bit PCM nor 32-bit float"},
        {"data size not whole frames", with(40, {39, 0, 0, 0}), "whole number of frames"},
        {"partial frame", std::vector<uint8_t>(good.begin(), good.end() - 2), "past the end"},
        {"data before fmt", with(12, {'d', 'a', 't', 'a'}), "data chunk before fmt"},
        {"short fmt", with(16, {8, 0, 0, 0}), "malformed fmt"},
        {"no data chunk", with(36, {'d', 'a', 't', 'b'}), "no data chunk"},
    };
    for (const Case& c : cases) {
        store(path("bad.wav"), c.bytes);
        WavAudio a;
        // Otherwise a message left by the previous case could satisfy the search below.
        error.clear();
        EXPECT_FALSE(read_wav(path("bad.wav"), &a, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(a.channels(), 0) << c.what;
    }
    WavAudio a;
    EXPECT_FALSE(read_wav(path("missing.wav"), &a, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Only regular files are read. The FIFO is held open here for reading and writing, so that a
// reader that did open it would not wait for a writer but fail later for another reason.
TEST_F(WavFileTest, RefusesWhatIsNotARegularFile) {
    ASSERT_EQ(mkfifo(path("fifo.wav").c_str(), 0600), 0);
    const int held = ::open(path("fifo.wav").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    // "." names the test's folder itself, which open(2) accepts for reading, so the refusal has to
    // come from the check of the file type.
    for (const char* name : {"fifo.wav", "."}) {
        WavAudio a;
        std::string error;
        EXPECT_FALSE(read_wav(path(name), &a, &error)) << name;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << name << ": " << error;
    }
    ::close(held);
}

}  // namespace
}  // namespace vekwav
