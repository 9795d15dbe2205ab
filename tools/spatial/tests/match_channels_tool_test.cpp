// vek-spatial match-channels: which reference channel each decoded channel carries, and the
// configuration's channel records put in that order.
#include <cstdint>
#include <fstream>
#include <random>

#include "common/wav/wav_file.h"
#include "tools/spatial/tests/tool_runner.h"

namespace vekspatial::testing {
namespace {

class MatchChannels : public SpatialToolTest {
protected:
    // Four independent noise channels of 1.5 s.
    vekwav::WavAudio reference() {
        vekwav::WavAudio a;
        a.sampleRate = 48000;
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 0.1f);
        a.planes.assign(4, std::vector<float>(72000));
        for (auto& plane : a.planes)
            for (float& v : plane) v = noise(random);
        return a;
    }
    void write(const std::string& name, const vekwav::WavAudio& a) {
        std::string error;
        ASSERT_TRUE(vekwav::write_wav_float(path(name), a, &error)) << error;
    }
    // A configuration of one band and one group of four channel records, record i filled with
    // byte i + 1.
    std::vector<uint8_t> configuration() {
        std::vector<uint8_t> c = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
        c.insert(c.end(), 12, 0xAA);
        c.push_back(1);
        c.push_back(4);
        for (int i = 0; i < 4; ++i) c.insert(c.end(), 12, uint8_t(i + 1));
        return c;
    }
};

TEST_F(MatchChannels, FindsTheOrderAndReordersTheConfiguration) {
    const vekwav::WavAudio ref = reference();
    write("ref.wav", ref);
    // Decoded: channels in the order 2, 0, 3, 1, delayed by a priming of 1024 frames, with a
    // little coding noise.
    vekwav::WavAudio decoded = ref;
    const int order[4] = {2, 0, 3, 1};
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.005f);
    for (int j = 0; j < 4; ++j) {
        decoded.planes[j].assign(1024, 0.0f);
        for (float v : ref.planes[order[j]]) decoded.planes[j].push_back(v + noise(random));
    }
    write("decoded.wav", decoded);
    const std::vector<uint8_t> config = configuration();
    std::ofstream(path("config.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()), std::streamsize(config.size()));

    Result r = run({"match-channels", path("ref.wav"), path("decoded.wav"), "--config",
                    path("config.bin"), "--config-out", path("out.bin")});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("order 2 0 3 1\n"), std::string::npos) << r.out;
    std::ifstream in(path("out.bin"), std::ios::binary);
    const std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(out.size(), config.size());
    EXPECT_TRUE(std::equal(config.begin(), config.begin() + 21, out.begin()));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(out[21 + 12 * j], order[j] + 1) << j;

    // Coding noise as loud as the signal: below the 0.99 asked for, refused.
    for (int j = 0; j < 4; ++j)
        for (float& v : decoded.planes[j]) v += 4 * noise(random) * 20;
    write("noisy.wav", decoded);
    r = run({"match-channels", path("ref.wav"), path("noisy.wav")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("do not each match"), std::string::npos) << r.err;

    // A configuration that does not describe four channels is refused.
    write("same.wav", ref);
    std::vector<uint8_t> shorter = config;
    shorter.resize(shorter.size() - 12);
    std::ofstream(path("short.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(shorter.data()), std::streamsize(shorter.size()));
    r = run({"match-channels", path("ref.wav"), path("same.wav"), "--config", path("short.bin"),
             "--config-out", path("out2.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a spatial metadata configuration"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vekspatial::testing
