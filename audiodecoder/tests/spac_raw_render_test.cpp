// "spac-raw" through the exported interface, on streams analysed from a simulated "tz1" array
// with a plane wave from one side: the rendered sound comes from that side, turns with the head,
// lands on the nearest loudspeaker, and does not depend on the boundary sample formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audiodecoder/tests/spac_stream_fixture.h"
#include "vekaudiodecoder/vek_audio_decoder.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace {

using namespace vekaudiodecoder;
using spacdec_testing::analyse_plane_wave;
using spacdec_testing::kBlock;
using spacdec_testing::SpacStream;

// Blocks per render, and the first block measured: the analysis and the renderers' gain smoothing
// settle within about ten blocks.
constexpr int kBlocks = 40;
// Measurement starts at frame 12 x 512 = 6144, so a stream must be longer than 12 blocks to leave
// anything to measure.
constexpr int kSettleBlocks = 12;
// The head shadows most in this band; the interaural level difference is read there.
constexpr double kShadowFromHz = 2000.0;
constexpr double kShadowToHz = 8000.0;

// One render request. The defaults describe 16-bit binaural output with the head left unturned, so
// a test sets only the fields it varies.
struct RawRun {
    const char* mode = "binaural";
    int outputs = 2;
    const char* layout = nullptr;
    int inFormat = kSpatialPcmInt16;
    int outFormat = kSpatialPcmInt16;
    // yawDeg is applied only when this is set. Setting it with yaw 0 still calls setOrientation,
    // which is how the loudspeaker test obtains its return code.
    bool turn = false;
    double yawDeg = 0.0;
};

struct RawResult {
    // Stays at this value when the decoder could not be created, so a test's check of init fails
    // instead of reading an empty result.
    int init = -100;
    int orientation = 0;
    int channels = 0;
    // Interleaved output in 16-bit units (int24 / 256, float x 32768).
    std::vector<double> samples;
};

// The codec header is big-endian, four bytes of sample rate and two of channel count: 48000 Hz
// with 8 channels is 00 00 BB 80 00 08.
std::vector<uint8_t> header(uint32_t rate, int16_t channels) {
    const auto c = static_cast<uint16_t>(channels);
    return {static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16),
            static_cast<uint8_t>(rate >> 8),  static_cast<uint8_t>(rate),
            static_cast<uint8_t>(c >> 8),     static_cast<uint8_t>(c)};
}

// The transport block as 16-bit samples in the input format: the same values in every format.
std::vector<uint8_t> encode(const std::vector<float>& block, int format) {
    std::vector<uint8_t> bytes;
    for (float f : block) {
        // Every format starts from this 16-bit value, so the inputs are identical and not merely
        // close. A sample of 1.0 rounds to 32768 and is clamped to 32767; -1.0 fits as -32768.
        const auto s = static_cast<int16_t>(std::clamp(std::lround(f * 32768.0f), -32768L, 32767L));
        if (format == kSpatialPcmInt16) {
            const auto* p = reinterpret_cast<const uint8_t*>(&s);
            bytes.insert(bytes.end(), p, p + 2);
        } else if (format == kSpatialPcmInt24BE) {
            const auto u = static_cast<uint16_t>(s);
            // The 16-bit value fills the upper two bytes and the lowest is zero, which multiplies
            // it by 256 without changing its level.
            bytes.insert(bytes.end(), {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u), 0});
        } else {
            // Dividing by a power of two is exact in float, so no precision is lost here.
            const float v = s / 32768.0f;
            const auto* p = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), p, p + 4);
        }
    }
    return bytes;
}

// Reads interleaved sample i and scales it to 16-bit units, which lets outputs of different
// formats be compared directly.
double sample_at(const SpatialDecodedAudio& out, int format, uint32_t i) {
    const auto* p = static_cast<const uint8_t*>(out.data);
    if (format == kSpatialPcmInt16) {
        int16_t s;
        std::memcpy(&s, p + 2 * i, 2);
        return s;
    }
    if (format == kSpatialPcmInt24BE) {
        const uint8_t* b = p + 3 * i;
        // The three bytes go into the top of the word so that their sign bit becomes bit 31. The
        // value is then 256 times the 24-bit sample, and 65536 = 256 x 256 brings it to 16-bit
        // units: FF FF 00 gives -65536 and thus -1.
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                                            static_cast<uint32_t>(b[1]) << 16 | b[2] << 8);
        return v / 65536.0;
    }
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f * 32768.0;
}

// Takes a stream through the decoder's whole life: create, init, optional orientation, one decode
// per block, destroy. It records init and orientation codes for the caller to judge, whereas a
// failed decode is reported here.
RawResult run(const SpacStream& s, const RawRun& r) {
    RawResult result;
    VekAudioDecoder* d = VekAudioDecoder::create("spac-raw");
    if (!d) return result;
    const std::vector<uint8_t> h = header(48000, static_cast<int16_t>(s.transportChannels));
    CodecConfigBlob metadataConfig{s.config.data(), static_cast<uint32_t>(s.config.size())};
    SpatialDecoderConfig config{r.inFormat, static_cast<uint16_t>(r.outputs),
                                r.layout,   r.outFormat,
                                r.mode,     {h.data(), static_cast<uint32_t>(h.size())},
                                1,          &metadataConfig};
    SpatialDecodedAudio info{};
    result.init = d->init(&config, &info, nullptr);
    // Set before the first block, so the whole output is rendered with one head position. A
    // refusal is only recorded, and decoding continues.
    if (result.init == kSpatialOk && r.turn) result.orientation = d->setOrientation(r.yawDeg, 0, 0);
    // With init refused the loop never runs, leaving samples empty and channels at 0.
    for (std::size_t b = 0; result.init == kSpatialOk && b < s.transport.size(); ++b) {
        const std::vector<uint8_t> in = encode(s.transport[b], r.inFormat);
        // Each block travels with its own metadata; both vectors must stay alive until decode
        // returns because the input structures hold only pointers.
        CodecConfigBlob metadata{s.blocks[b].data(), static_cast<uint32_t>(s.blocks[b].size())};
        SpatialDecodeInput input{in.data(), static_cast<uint32_t>(in.size()), 1, &metadata};
        SpatialDecodedAudio out{};
        EXPECT_EQ(d->decode(&input, &out), kSpatialOk) << "block " << b;
        result.channels = out.channels;
        // sampleCount counts samples over all channels, not frames. They are copied out before the
        // next decode and before the decoder is destroyed.
        for (uint32_t i = 0; i < out.sampleCount; ++i)
            result.samples.push_back(sample_at(out, r.outFormat, i));
    }
    VekAudioDecoder::destroy(d);
    return result;
}

// Picks every channels-th sample starting at c and scales it back to full scale 1.0. A run refused
// at init has no samples, so its zero stride is never used.
std::vector<float> channel_of(const RawResult& r, int c) {
    std::vector<float> v;
    for (std::size_t i = c; i < r.samples.size(); i += r.channels)
        v.push_back(static_cast<float>(r.samples[i] / 32768.0));
    return v;
}

// Left minus right level in the head-shadow band, dB, after the settling blocks.
double ild_db(const RawResult& r) {
    const auto s =
        vrprocessor::testing::measure(channel_of(r, 0), channel_of(r, 1), kSettleBlocks * kBlock);
    // Positive when the left ear is louder, which is the case for sources at positive azimuth.
    return vrprocessor::testing::band_level_db(s.leftPower, kShadowFromHz, kShadowToHz) -
           vrprocessor::testing::band_level_db(s.rightPower, kShadowFromHz, kShadowToHz);
}

double rms_from(const std::vector<float>& v, std::size_t first) {
    double sum = 0.0;
    for (std::size_t i = first; i < v.size(); ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - first + 1));
}

// Eight transport channels render through the full synthesis, two through the low-complexity
// one, which keeps less of the direction (hence the smaller margin).
TEST(SpacRawRender, SourceSideIsLouderAndTurningTowardsItCentresIt) {
    struct Case {
        int transport;
        double minIldDb;
    };
    for (const Case c : {Case{8, 6.0}, Case{2, 4.0}}) {
        SCOPED_TRACE(c.transport);
        // Testing both sides catches swapped ears and a constant bias towards one of them.
        for (double azimuth : {70.0, -70.0}) {
            const SpacStream s = analyse_plane_wave(azimuth, 0, c.transport, kBlocks);
            ASSERT_FALSE(s.config.empty());
            const RawResult still = run(s, RawRun{});
            ASSERT_EQ(still.init, kSpatialOk);
            ASSERT_EQ(still.channels, 2);
            const double ild = ild_db(still);
            // The sign is flipped for the source on the right, so one minimum serves both sides.
            EXPECT_GE(azimuth > 0 ? ild : -ild, c.minIldDb) << "azimuth " << azimuth;
            if (c.transport != 8) continue;
            RawRun facing;
            facing.turn = true;
            // Yaw equal to the source's azimuth brings the source straight ahead, where both ears
            // should get nearly the same level.
            facing.yawDeg = azimuth;
            const RawResult turned = run(s, facing);
            ASSERT_EQ(turned.orientation, kSpatialOk);
            EXPECT_LT(std::fabs(ild_db(turned)), 2.0) << "azimuth " << azimuth;
        }
    }
}

TEST(SpacRawRender, LoudspeakersPutTheSourceOnTheNearestChannel) {
    // "5.0": 30, -30, 0, 110, -110 degrees.
    struct Case {
        // Each source sits exactly at a loudspeaker's angle; nearest is that loudspeaker's index
        // in the output's channel order.
        double azimuth;
        int nearest;
    };
    for (const Case c : {Case{30, 0}, Case{-30, 1}, Case{0, 2}, Case{110, 3}, Case{-110, 4}}) {
        // 24 blocks leave 12 to measure once the settling blocks are dropped.
        const SpacStream s = analyse_plane_wave(c.azimuth, 0, 8, 24);
        RawRun r;
        r.mode = "loudspeakers";
        r.outputs = 5;
        r.layout = "5.0";
        r.turn = true;
        const RawResult out = run(s, r);
        ASSERT_EQ(out.init, kSpatialOk);
        EXPECT_EQ(out.orientation, kSpatialDecodeFailed);  // no head to turn on loudspeakers
        ASSERT_EQ(out.channels, 5);
        int loudest = -1;
        // Below any possible RMS, so channel 0 is always taken first; a later channel has to be
        // strictly louder to replace it.
        double best = -1.0;
        for (int ch = 0; ch < 5; ++ch) {
            const double level = rms_from(channel_of(out, ch), kSettleBlocks * kBlock);
            if (level > best) best = level, loudest = ch;
        }
        EXPECT_EQ(loudest, c.nearest) << "azimuth " << c.azimuth;
    }
}

TEST(SpacRawRender, SampleFormatsAgreeWithinOneLeastSignificantBit) {
    const SpacStream s = analyse_plane_wave(45, 0, 8, 16);
    RawRun reference;
    const RawResult int16 = run(s, reference);
    ASSERT_EQ(int16.init, kSpatialOk);
    // The nine combinations include the reference's own, which also checks that a second decoder
    // repeats the same output.
    for (int in : {kSpatialPcmInt16, kSpatialPcmInt24BE, kSpatialPcmFloat32}) {
        for (int outFormat : {kSpatialPcmInt16, kSpatialPcmInt24BE, kSpatialPcmFloat32}) {
            RawRun r;
            r.inFormat = in;
            r.outFormat = outFormat;
            const RawResult other = run(s, r);
            ASSERT_EQ(other.init, kSpatialOk);
            // Needed before the loop, which indexes both results by the same i.
            ASSERT_EQ(other.samples.size(), int16.samples.size());
            double worst = 0.0, loudest = 0.0;
            for (std::size_t i = 0; i < other.samples.size(); ++i) {
                worst = std::max(worst, std::fabs(other.samples[i] - int16.samples[i]));
                loudest = std::max(loudest, std::fabs(int16.samples[i]));
            }
            // Both results are in 16-bit units, so 1.0 is one step of the 16-bit output. Finer
            // output formats may differ from the reference by its rounding.
            EXPECT_LE(worst, 1.0) << "in " << in << " out " << outFormat;
            // Without this, two silent renders would agree perfectly and pass.
            EXPECT_GT(loudest, 100.0);  // something was rendered
        }
    }
}

}  // namespace
