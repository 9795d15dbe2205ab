// Configurations damaged in their values, not their length: a gain whose exponent bit flipped,
// a NaN, microphones that span no triangulation. Each is refused at init as an unreadable one
// is, on every renderer; what is still accepted renders finite sound near the intact level.
// Float transport with damaged samples does too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audiodecoder/tests/spac_stream_fixture.h"
#include "vekaudiodecoder/vek_audio_decoder.h"

namespace {

using namespace vekaudiodecoder;
using spacdec_testing::analyse_plane_wave;
using spacdec_testing::kBlock;
using spacdec_testing::SpacStream;

constexpr int kBands = 32;
constexpr int kBlocks = 24;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Byte offsets in a one-group configuration of 32 bands.
std::size_t diffuse_at(int band) {
    return 7 + 12u * band + 4;
}
std::size_t direct_at(int band) {
    return 7 + 12u * band + 8;
}
std::size_t channel_at(int channel, int field) {  // field 0 azimuth, 1 elevation, 2 distance
    return 7 + 12u * kBands + 2 + 12u * channel + 4u * field;
}

void put_float(std::vector<uint8_t>* bytes, std::size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
}

// The renderers: kind 9 (eight channels, headphones), kind 10 (eight channels, "5.0") and kind
// 12 (two channels, headphones).
struct Output {
    const char* name;
    int transport;
    const char* mode;
    int outputs;
    const char* layout;
};
const Output kOutputs[] = {{"headphones, 8", 8, "binaural", 2, nullptr},
                           {"loudspeakers, 8", 8, "loudspeakers", 5, "5.0"},
                           {"headphones, 2", 2, "binaural", 2, nullptr}};

const SpacStream& stream(int transport) {
    static const SpacStream eight = analyse_plane_wave(50, 10, 8, kBlocks);
    static const SpacStream two = analyse_plane_wave(50, 10, 2, kBlocks);
    return transport == 8 ? eight : two;
}

struct Render {
    int init = -100;
    std::vector<float> samples;
};

// Every this many transport samples, a damaged one when render() is given a value for it.
constexpr std::size_t kPoisonEvery = 101;

Render render(const Output& o, const std::vector<uint8_t>& config, const float* poison = nullptr) {
    const SpacStream& s = stream(o.transport);
    Render r;
    VekAudioDecoder* d = VekAudioDecoder::create("spac-raw");
    if (!d) return r;
    const auto c = static_cast<uint8_t>(o.transport);
    const uint8_t header[6] = {0, 0, 0xBB, 0x80, 0, c};  // 48000 Hz
    CodecConfigBlob metadataConfig{config.data(), static_cast<uint32_t>(config.size())};
    SpatialDecoderConfig dc{kSpatialPcmFloat32,
                            static_cast<uint16_t>(o.outputs),
                            o.layout,
                            kSpatialPcmFloat32,
                            o.mode,
                            {header, sizeof header},
                            1,
                            &metadataConfig};
    SpatialDecodedAudio info{};
    r.init = d->init(&dc, &info, nullptr);
    for (std::size_t b = 0; r.init == kSpatialOk && b < s.transport.size(); ++b) {
        CodecConfigBlob metadata{s.blocks[b].data(), static_cast<uint32_t>(s.blocks[b].size())};
        std::vector<float> transport = s.transport[b];
        if (poison)
            for (std::size_t i = b % kPoisonEvery; i < transport.size(); i += kPoisonEvery)
                transport[i] = *poison;
        SpatialDecodeInput input{reinterpret_cast<const uint8_t*>(transport.data()),
                                 static_cast<uint32_t>(transport.size() * sizeof(float)), 1,
                                 &metadata};
        SpatialDecodedAudio out{};
        if (d->decode(&input, &out) != kSpatialOk) break;
        const auto* f = static_cast<const float*>(out.data);
        r.samples.insert(r.samples.end(), f, f + out.sampleCount);
    }
    VekAudioDecoder::destroy(d);
    return r;
}

// RMS in dB over the second half, past the renderers' start-up; -inf for silence, NaN when any
// sample is not finite.
double level_db(const std::vector<float>& samples) {
    double sum = 0.0;
    for (std::size_t i = samples.size() / 2; i < samples.size(); ++i) {
        if (!std::isfinite(samples[i])) return kNaN;
        sum += double(samples[i]) * samples[i];
    }
    return 10.0 * std::log10(sum / double(samples.size() - samples.size() / 2));
}

struct Patch {
    std::string what;
    std::vector<std::pair<std::size_t, float>> writes;
};

Patch every_band(const std::string& what, std::size_t (*at)(int), float value) {
    Patch p{what, {}};
    for (int b = 0; b < kBands; ++b) p.writes.push_back({at(b), value});
    return p;
}

Patch both(const std::string& what, const Patch& a, const Patch& b) {
    Patch p{what, a.writes};
    p.writes.insert(p.writes.end(), b.writes.begin(), b.writes.end());
    return p;
}

Patch every_channel(const std::string& what, int transport, int field,
                    float (*value)(int channel)) {
    Patch p{what, {}};
    for (int i = 0; i < transport; ++i) p.writes.push_back({channel_at(i, field), value(i)});
    return p;
}

std::vector<uint8_t> patched(const std::vector<uint8_t>& config, const Patch& p) {
    std::vector<uint8_t> out = config;
    for (const auto& w : p.writes) put_float(&out, w.first, w.second);
    return out;
}

// Every gain 0 but one band's direct gain, diffuse gain or both, which are `value`.
Patch only_band(const std::string& what, int band, float value, bool direct, bool diffuse) {
    Patch p = both(what, every_band("", direct_at, 0.0f), every_band("", diffuse_at, 0.0f));
    if (direct) p.writes.push_back({direct_at(band), value});
    if (diffuse) p.writes.push_back({diffuse_at(band), value});
    return p;
}

// Refused: what no capture device writes, and gains that together let no sound through (the
// renderer would play silence as success): 0 or denormal everywhere, or every band silent but
// one at a faint gain, which renders a transport at an ordinary level under one 16-bit step
// (the RMS over the bands of the gains the renderer plays, under 1e-3). The low-complexity
// renderer (two channels) plays a band only at its diffuse gain. Accepted and rendered as finite
// sound, not silence, within 12 dB of the intact clip: the largest gains still accepted, zero or
// denormal for one kind of gain where the renderer plays the other, one band at the smallest
// gain a device writes, every band at 1e-3, one faint band among intact ones, and one band alone
// just loud enough for an RMS of 1e-3 (0.0057 x sqrt(1/32) = 1.008e-3; 0.0056 gives 0.990e-3).
TEST(SpacDamagedInput, GainsNoDeviceWritesAreRefusedOnEveryRenderer) {
    const std::vector<Patch> refused = {
        {"direct 22 = 9.66e37 (one flipped exponent bit)", {{direct_at(22), 9.66e37f}}},
        {"direct 22 = 100", {{direct_at(22), 100.0f}}},
        {"direct 22 = NaN", {{direct_at(22), kNaN}}},
        {"direct 22 = +Inf", {{direct_at(22), kInf}}},
        {"direct 0 = -Inf", {{direct_at(0), -kInf}}},
        {"direct 5 = -0.5", {{direct_at(5), -0.5f}}},
        {"diffuse 22 = NaN", {{diffuse_at(22), kNaN}}},
        {"diffuse 31 = +Inf", {{diffuse_at(31), kInf}}},
        {"diffuse 3 = 100", {{diffuse_at(3), 100.0f}}},
        {"direct 10 = 1.5", {{direct_at(10), 1.5f}}},
        {"diffuse 10 = 2.2", {{diffuse_at(10), 2.2f}}},
        both("every direct and every diffuse gain 0", every_band("", direct_at, 0.0f),
             every_band("", diffuse_at, 0.0f)),
        both("every direct and every diffuse gain 1e-45 (denormal)",
             every_band("", direct_at, 1e-45f), every_band("", diffuse_at, 1e-45f)),
        both("every direct gain 1e-30, every diffuse gain 9e-7", every_band("", direct_at, 1e-30f),
             every_band("", diffuse_at, 9e-7f)),
        both("every gain 5e-4", every_band("", direct_at, 5e-4f),
             every_band("", diffuse_at, 5e-4f)),
        only_band("every gain 0 but direct and diffuse 16 = 0.001", 16, 0.001f, true, true),
        only_band("every gain 0 but direct and diffuse 0 = 0.001", 0, 0.001f, true, true),
        only_band("every gain 0 but direct and diffuse 31 = 0.001", 31, 0.001f, true, true),
        only_band("every gain 0 but diffuse 27 = 0.0056", 27, 0.0056f, false, true),
    };
    // Silent on the low-complexity renderer only.
    const std::vector<Patch> diffuseSilenced = {
        every_band("every diffuse gain 0", diffuse_at, 0.0f),
        every_band("every diffuse gain 1e-45", diffuse_at, 1e-45f),
        only_band("every gain 0 but direct 27 = 0.0675", 27, 0.0675f, true, false),
        only_band("every gain 0 but direct 16 = 0.0057", 16, 0.0057f, true, false),
    };
    const std::vector<Patch> accepted = {
        {"direct 22 = 1.4", {{direct_at(22), 1.4f}}},
        {"diffuse 22 = 2.0", {{diffuse_at(22), 2.0f}}},
        every_band("every direct gain 0", direct_at, 0.0f),
        every_band("every direct gain 1e-45", direct_at, 1e-45f),
        only_band("every gain 0 but diffuse 27 = 0.0675", 27, 0.0675f, false, true),
        both("every gain 0.001", every_band("", direct_at, 0.001f),
             every_band("", diffuse_at, 0.001f)),
        {"direct and diffuse 16 = 0.001, the others intact",
         {{direct_at(16), 0.001f}, {diffuse_at(16), 0.001f}}},
        only_band("every gain 0 but diffuse 27 = 0.0057", 27, 0.0057f, false, true),
    };
    for (const Output& o : kOutputs) {
        const std::vector<uint8_t>& intact = stream(o.transport).config;
        ASSERT_FALSE(intact.empty());
        const Render reference = render(o, intact);
        ASSERT_EQ(reference.init, kSpatialOk) << o.name;
        const double referenceDb = level_db(reference.samples);
        ASSERT_TRUE(std::isfinite(referenceDb)) << o.name;
        const bool eightChannels = o.transport == 8;
        std::vector<Patch> refusedHere = refused, acceptedHere = accepted;
        for (const Patch& p : diffuseSilenced)
            (eightChannels ? acceptedHere : refusedHere).push_back(p);
        for (const Patch& p : refusedHere)
            EXPECT_EQ(render(o, patched(intact, p)).init, kSpatialNotReady)
                << o.name << ": " << p.what;
        for (const Patch& p : acceptedHere) {
            const Render r = render(o, patched(intact, p));
            ASSERT_EQ(r.init, kSpatialOk) << o.name << ": " << p.what;
            ASSERT_EQ(r.samples.size(), reference.samples.size());
            const double db = level_db(r.samples);
            EXPECT_FALSE(std::isnan(db)) << o.name << ": " << p.what << ": a sample not finite";
            EXPECT_TRUE(db > -kInf) << o.name << ": " << p.what << ": silence";
            EXPECT_LE(db, referenceDb + 12.0) << o.name << ": " << p.what;
        }
    }
}

TEST(SpacDamagedInput, MicrophonesThatSpanNoTriangulationAreRefusedNotSilent) {
    const auto spread = [](int i) { return -3.0f + 0.75f * static_cast<float>(i); };
    const auto zero = [](int) { return 0.0f; };
    const auto tilted = [](int) { return 0.5f; };
    const auto nan = [](int) { return kNaN; };
    const std::vector<Patch> degenerate = {
        every_channel("every azimuth 0", 8, 0, zero),
        every_channel("every azimuth 0.5", 8, 0, tilted),
        every_channel("every elevation 0", 8, 1, zero),
        every_channel("every elevation 0.5", 8, 1, tilted),
        every_channel("every distance 0", 8, 2, zero),
        every_channel("every distance NaN", 8, 2, nan),
        {"channel 3 azimuth NaN", {{channel_at(3, 0), kNaN}}},
        {"channel 5 elevation +Inf", {{channel_at(5, 1), kInf}}},
        {"channel 0 distance -Inf", {{channel_at(0, 2), -kInf}}},
    };
    for (const Output& o : kOutputs) {
        if (o.transport != 8) continue;
        const std::vector<uint8_t>& intact = stream(o.transport).config;
        for (const Patch& p : degenerate)
            EXPECT_EQ(render(o, patched(intact, p)).init, kSpatialNotReady)
                << o.name << ": " << p.what;
        // Spread azimuths on one ring above the horizon are still no triangulation; spread
        // over two rings they are.
        Patch rings = every_channel("azimuths spread", 8, 0, spread);
        for (int i = 0; i < 8; ++i)
            rings.writes.push_back({channel_at(i, 1), i % 2 ? 0.6f : -0.6f});
        const Render r = render(o, patched(intact, rings));
        ASSERT_EQ(r.init, kSpatialOk) << o.name;
        EXPECT_TRUE(std::isfinite(level_db(r.samples))) << o.name << ": silent or not finite";
    }
    // Two transport channels need no triangulation, only finite angles.
    const Output& two = kOutputs[2];
    const std::vector<uint8_t>& intact = stream(2).config;
    EXPECT_EQ(render(two, patched(intact, every_channel("azimuth 0", 2, 0, zero))).init,
              kSpatialOk);
    EXPECT_EQ(render(two, patched(intact, {"NaN", {{channel_at(1, 0), kNaN}}})).init,
              kSpatialNotReady);
}

// Float transport from a damaged stream: NaN, infinities and values far beyond full scale
// among the samples render as finite sound near the intact level on every renderer.
TEST(SpacDamagedInput, DamagedFloatTransportRendersFiniteSound) {
    for (const Output& o : kOutputs) {
        const std::vector<uint8_t>& config = stream(o.transport).config;
        const double intactDb = level_db(render(o, config).samples);
        ASSERT_TRUE(std::isfinite(intactDb)) << o.name;
        for (const float poison : {kNaN, kInf, -kInf, 1e30f, -3e38f}) {
            const Render r = render(o, config, &poison);
            ASSERT_EQ(r.init, kSpatialOk);
            const double db = level_db(r.samples);
            EXPECT_FALSE(std::isnan(db)) << o.name << ", " << poison << ": a sample not finite";
            EXPECT_LE(db, intactDb + 12.0) << o.name << ", " << poison;
        }
    }
}

}  // namespace
