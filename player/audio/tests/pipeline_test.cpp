// The whole sound path as the player wires it: AAC packets into the renderer, its thread, the
// post-processor (copy path or vekaudioprocessor's binaural renderer) and the default output on
// SDL's disk driver, which writes exactly what the device would have played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "player/aac/aac_decode_queue.h"
#include "player/aac/aac_decoder.h"
#include "player/audio/audio_renderer.h"
#include "player/audio/sound_output.h"
#include "player/audio/tests/audio_test_support.h"
#include "player/audio/tests/output_relay.h"

namespace {

using audiotest::AdtsStream;
using audiotest::MetadataMap;
using Clock = std::chrono::steady_clock;

uint32_t fixedSeed() {
    return 777;
}

// Plays an ADTS fixture to the end and returns the interleaved samples the device played
// (leading device silence removed); `silenceBytes` receives the silence the device counted as
// played for want of data (a renderer or pump kept away by a busy machine).
std::vector<int16_t> playToDisk(const char* fixture, MetadataMap metadata, int* channelsOut,
                                uint64_t* silenceBytes = nullptr) {
    const std::string file =
        "/tmp/vek_pipeline_" + std::to_string(getpid()) + "_" + fixture + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    AdtsStream stream;
    EXPECT_TRUE(audiotest::readAdts(audiotest::fixture(fixture), &stream));
    if (channelsOut) *channelsOut = stream.channels;
    {
        audiotest::OutputRelay relay;
        ZEL::DSoundBackend backend;
        EXPECT_TRUE(backend.hasBuffer()) << backend.deviceError();
        relay.backend = &backend;
        ZEL::AudioRendererPrivate renderer(&relay);
        backend.attach(&renderer);
        EXPECT_EQ(renderer.configure(2, 1, 2), 0);
        EXPECT_EQ(renderer.initAac(0, stream.config.data(), stream.config.size()), 0);
        renderer.addMetadataChange(0, metadata.get());
        EXPECT_TRUE(renderer.isReady());
        backend.start();
        renderer.setState(ZEL::kAudioRunning);
        size_t next = 0;
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (next < stream.units.size() && Clock::now() < until) {
            const auto& u = stream.units[next];
            if (renderer.pushData(0, u.data(), u.size()) == 0) {
                ++next;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        renderer.setState(ZEL::kAudioDraining);
        while (renderer.state() != ZEL::kAudioStopped && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        renderer.close();
        if (silenceBytes) *silenceBytes = backend.deviceSilenceBytes();
    }
    const std::vector<uint8_t> bytes = audiotest::readFile(file);
    unlink(file.c_str());
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    const size_t n = bytes.size() / 2;
    size_t start = 0;
    while (start < n && s[start] == 0) ++start;
    start -= start % 2;  // whole frames: keep left and right in their places
    return std::vector<int16_t>(s + start, s + n);
}

TEST(AudioPipeline, StereoAacPlaysAsDecodedAfterTheStartUpSilence) {
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    int channels = 0;
    uint64_t silenceBytes = 0;
    const std::vector<int16_t> played =
        playToDisk("stereo.aac", MetadataMap::cameraRecord(0), &channels, &silenceBytes);
    ASSERT_EQ(channels, 2);

    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    ZEL::AacDecodeQueue q;
    uint16_t ch = 0;
    uint32_t rate = 0;
    ASSERT_EQ(q.open(stream.config.data(), int(stream.config.size()), &ch, &rate), 0);
    std::vector<int16_t> decoded;
    for (const auto& u : stream.units) {
        q.push(u.data(), u.size());
        int count = 0, status = 0;
        const int16_t* d = q.decodeNext(&count, &status);
        if (d) decoded.insert(decoded.end(), d, d + count);
    }
    // The decoder's first output is the encoder's priming silence: align on the first sample
    // that is not 0 in both.
    size_t first = 0;
    while (first < decoded.size() && decoded[first] == 0) ++first;
    first -= first % 2;
    ASSERT_LT(first, decoded.size());
    // The end of the clip may be cut where the drain stops the device: compare what played,
    // which must be nearly all of it.
    size_t end = played.size();
    while (end > 0 && played[end - 1] == 0) --end;
    end -= end % 2;
    // After the last data the device plays silence, never older audio again. A busy machine may
    // keep the renderer away longer than the buffer lasts: the device then plays silence and
    // counts it, so a silent frame that does not match is taken as that silence (zero frames are
    // alike, so matching them first loses nothing), and the total must be what it counted.
    size_t next = first;
    uint64_t silentFrames = 0;
    for (size_t i = 0; i < end && next + 1 < decoded.size(); i += 2) {
        if (played[i] == decoded[next] && played[i + 1] == decoded[next + 1]) {
            next += 2;
            continue;
        }
        ASSERT_TRUE(played[i] == 0 && played[i + 1] == 0)
            << "frame " << (next - first) / 2 << " played " << played[i] << "," << played[i + 1]
            << " decoded " << decoded[next] << "," << decoded[next + 1];  // the copy path is exact
        ++silentFrames;
    }
    EXPECT_GT(next - first, (decoded.size() - first) * 9 / 10);
    EXPECT_LE(silentFrames * 4, silenceBytes);
}

double rms(const std::vector<int16_t>& s, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < s.size(); i += 2, ++n) sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST(AudioPipeline, SixChannelBedIsRenderedBinaurallyTowardsItsLoudestChannel) {
    struct Case {
        const char* fixture;
        bool leftLouder;
    };
    const Case cases[] = {{"bed_left.aac", true}, {"bed_right.aac", false}};
    for (const Case& c : cases) {
        int channels = 0;
        // No channel layout: the six AAC channels route by their count (5.0 plus LFE).
        const std::vector<int16_t> played =
            playToDisk(c.fixture, MetadataMap::cameraRecord(0), &channels);
        ASSERT_EQ(channels, 6);
        ASSERT_GT(played.size(), 48000u * 2);
        const double l = rms(played, 0), r = rms(played, 1);
        ASSERT_GT(l + r, 100.0) << c.fixture;
        // A source 30 degrees to one side: the near ear is clearly louder.
        if (c.leftLouder) {
            EXPECT_GT(l, 1.5 * r) << c.fixture << " L " << l << " R " << r;
        } else {
            EXPECT_GT(r, 1.5 * l) << c.fixture << " L " << l << " R " << r;
        }
    }
}

}  // namespace
