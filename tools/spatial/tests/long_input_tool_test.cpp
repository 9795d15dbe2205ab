// vek-spatial on WAV files far longer than the tests could afford to write: sparse files whose
// headers claim up to a gigabyte of samples. What can be told from a header is told at once, and
// a file that is rendered is streamed, so the tool's memory does not grow with its input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "common/wav/wav_file.h"
#include "tools/spatial/tests/tool_runner.h"

namespace vekspatial::testing {
namespace {

// Far below what any of these inputs would take whole, far above a few blocks of it.
constexpr long kMemoryBoundKb = 160 * 1024;
// Every refusal below is known from the header: the tool reads the header, its own libraries'
// headers and little else, while the inputs hold 500 MB and more. A tool that reads past this
// is stopped there; the deadline only keeps a stuck one from running on.
constexpr uint64_t kRefusalReadBound = 16 * 1024 * 1024;
constexpr int kRefusalDeadlineSeconds = 60;

class LongInputTest : public SpatialToolTest {
protected:
    // A 16-bit PCM WAV of `frames` frames of silence that takes no room on disk.
    std::string sparse_wav(const std::string& name, int channels, uint64_t frames,
                           int rate = 48000) {
        const std::string file = path(name);
        const uint64_t dataBytes = frames * channels * 2;
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                         ' ', 16,  0,   0,   0,  1, 0,   0,   0,   0,   0,   0,   0,   0,   0,
                         0,   0,   0,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
        auto put = [&](int at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(4, static_cast<uint32_t>(36 + dataBytes), 4);
        put(22, static_cast<uint32_t>(channels), 2);
        put(24, static_cast<uint32_t>(rate), 4);
        put(28, static_cast<uint32_t>(rate * channels * 2), 4);
        put(32, static_cast<uint32_t>(channels * 2), 2);
        put(40, static_cast<uint32_t>(dataBytes), 4);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(h), sizeof h);
        EXPECT_EQ(truncate(file.c_str(), static_cast<off_t>(44 + dataBytes)), 0);
        return file;
    }
};

// A gigabyte of 16-bit mono: two float channels of as many frames cannot be a WAV file, and a
// stereo file is no input for the mono stages.
TEST_F(LongInputTest, RefusesFromTheHeaderBeforeReading) {
    const std::string mono = sparse_wav("mono.wav", 1, 540000000);
    const std::string stereo = sparse_wav("stereo.wav", 2, 250000000);
    const std::string out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"render", "--kind", "2", mono, out}, "too long for WAV"},
        {{"render", "--kind", "1", mono, out}, "too long for WAV"},
        {{"reverb", mono, out}, "too long for WAV"},
        {{"lcfb", "--variant", "0", stereo, out}, "must be mono"},
        {{"reverb", stereo, out}, "must be mono"},
        {{"simulate-array", "--device", "tz1", "--diffuse", stereo, out}, "must be mono"},
        {{"simulate-array", "--device", "tz1", "--diffuse", mono, out}, "too long for WAV"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args, kRefusalDeadlineSeconds, kRefusalReadBound);
        EXPECT_FALSE(r.timedOut) << c.args[0] << " " << c.says;
        EXPECT_FALSE(r.readTooMuch) << c.args[0] << " " << c.says << ": read " << r.bytesRead
                                    << " bytes before the refusal";
        EXPECT_LT(r.bytesRead, kRefusalReadBound) << c.args[0] << " " << c.says;
        EXPECT_GT(r.bytesRead, 0u) << "the count of bytes read is missing";
        EXPECT_EQ(r.status, 1) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LT(r.maxRssKb, kMemoryBoundKb) << c.args[0] << " " << c.says;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "OUT written for " << c.says;
    }
}

// 320 MB of eight channels rendered whole (bypass to one output), and two such files compared:
// only blocks of them are ever in memory, and the output has every frame.
TEST_F(LongInputTest, StreamsLongInputsInBoundedMemory) {
    const uint64_t frames = 20000000;
    const std::string eight = sparse_wav("eight.wav", 8, frames);
    const std::string out = path("out.wav");
    const Result render = run({"render", "--kind", "0", "--outputs", "1", eight, out});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_LT(render.maxRssKb, kMemoryBoundKb);
    vekwav::WavReader written;
    std::string error;
    ASSERT_TRUE(written.open(out, &error)) << error;
    EXPECT_EQ(written.frames(), frames);
    EXPECT_EQ(written.channels(), 1);

    const Result match = run({"match-channels", eight, eight});
    EXPECT_FALSE(match.timedOut);
    EXPECT_EQ(match.status, 1) << match.err;  // silence correlates with nothing
    EXPECT_NE(match.err.find("do not each match"), std::string::npos) << match.err;
    EXPECT_LT(match.maxRssKb, kMemoryBoundKb);
}

}  // namespace
}  // namespace vekspatial::testing
