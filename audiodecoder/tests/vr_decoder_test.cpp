// The metadata renderer: which processor it builds for which output, the configurations it
// refuses, and blocks whose metadata cannot be read.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "audiodecoder/base_decoder.h"
#include "audiodecoder/tests/spac_stream_fixture.h"
#include "audiodecoder/vraudio/vr_spac_meta_decoder.h"
#include "vrprocessor/framework/processor_kinds.h"

namespace vraudio {
namespace {

using spacdec_testing::analyse_plane_wave;
using spacdec_testing::kBlock;

const spacdec_testing::SpacStream& stream() {
    static const auto s = analyse_plane_wave(40, 0, 8, 3);
    return s;
}

// The analysed configuration cut to `channels` transport channels, written with 32 bands.
std::vector<uint8_t> config_bytes(int channels, int bands = 32, int blockLength = kBlock) {
    vrprocessor::SpacMetadataConfig c = stream().metadataConfig;
    c.transportChannels = channels;
    c.bandCount = bands;
    for (auto* v : {&c.bandFrequency, &c.diffuseGain, &c.directGain}) v->resize(bands, 1.0f);
    for (auto* v : {&c.channelAzimuth, &c.channelElevation, &c.channelDistance})
        v->resize(channels);
    std::vector<uint8_t> out;
    std::string error;
    // The writer refuses block length 0; the field is patched afterwards.
    EXPECT_TRUE(vekspatial::write_spac_config(c, blockLength ? blockLength : kBlock, &out, &error))
        << error;
    if (blockLength == 0) out[0] = out[1] = 0;
    return out;
}

// One group of n channels -> groups of the given sizes (same channels in the same order).
std::vector<uint8_t> regroup(const std::vector<uint8_t>& oneGroup, int bands,
                             const std::vector<int>& sizes) {
    const std::size_t groupAt = 7 + 12u * bands;
    std::vector<uint8_t> out(oneGroup.begin(), oneGroup.begin() + groupAt);
    out.push_back(static_cast<uint8_t>(sizes.size()));
    std::size_t at = groupAt + 2;  // past the single group's count and its channel count
    for (int n : sizes) {
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), oneGroup.begin() + at, oneGroup.begin() + at + 12u * n);
        at += 12u * n;
    }
    return out;
}

struct Renderer {
    std::unique_ptr<VRDecoder> owner{createVRDecoder(0)};
    VRSpacMetaDecoder* d = dynamic_cast<VRSpacMetaDecoder*>(owner.get());
    int blockLength = -1;

    int init(const std::vector<uint8_t>& config, int transport, int outputs, int loudspeakers,
             const char* layout = nullptr) {
        VRDecoderConfig c;
        c.sampleRate = 48000;
        c.transportChannels = transport;
        c.outputChannels = outputs;
        c.layoutName = layout;
        c.loudspeakers = loudspeakers;
        c.metadataConfig = config.data();
        c.metadataConfigLength = static_cast<int>(config.size());
        return d->init(c, &blockLength);
    }
};

TEST(VrDecoder, OnlyIdZeroExists) {
    EXPECT_NE(std::unique_ptr<VRDecoder>(createVRDecoder(0)), nullptr);
    EXPECT_EQ(createVRDecoder(1), nullptr);
    EXPECT_EQ(createVRDecoder(-1), nullptr);
}

TEST(VrDecoder, ChoosesTheProcessorByOutputAndTransport) {
    struct Case {
        const char* what;
        int transport, outputs, loudspeakers;
        int kind;
        bool listener;
    };
    const Case cases[] = {
        {"8 channels on headphones", 8, 2, 0, vrprocessor::kSpacSynthesisProcessor, true},
        {"4 channels on headphones", 4, 2, 0, vrprocessor::kSpacSynthesisProcessorLC, true},
        {"2 channels on headphones", 2, 2, 0, vrprocessor::kSpacSynthesisProcessorLC, true},
        {"8 channels on quad", 8, 4, 1, vrprocessor::kLsSpacSynthesisProcessor, false},
    };
    for (const Case& c : cases) {
        Renderer r;
        ASSERT_EQ(r.init(config_bytes(c.transport), c.transport, c.outputs, c.loudspeakers), kVrOk)
            << c.what;
        EXPECT_EQ(r.blockLength, kBlock);
        ASSERT_NE(r.d->processor(), nullptr);
        EXPECT_EQ(r.d->processor()->kind(), c.kind) << c.what;
        EXPECT_EQ(r.d->setOrientation(20, 0, 0), c.listener) << c.what;
        if (c.kind == vrprocessor::kSpacSynthesisProcessorLC) {
            int mode = -1;
            r.d->processor()->GetAgcControl()->GetMode(&mode);
            EXPECT_EQ(mode, 1) << c.what;
        }
    }
}

// A renderer initialised again for the same processor shape keeps its processor and takes the
// new configuration; another shape, or a refused configuration, builds or releases it.
TEST(VrDecoder, InitialisedAgainKeepsAProcessorOfTheSameShape) {
    Renderer r;
    ASSERT_EQ(r.init(config_bytes(8), 8, 2, 0), kVrOk);
    const vrprocessor::BaseProcessor* first = r.d->processor();
    std::vector<uint8_t> other = config_bytes(8);
    other[7 + 12 * 3 + 11] ^= 0x01;  // band 3's direct gain, a little different
    ASSERT_EQ(r.init(other, 8, 2, 0), kVrOk);
    EXPECT_EQ(r.d->processor(), first);
    const uint32_t gainAt = 7 + 12 * 3 + 8;
    const uint32_t bits = uint32_t(other[gainAt]) << 24 | uint32_t(other[gainAt + 1]) << 16 |
                          uint32_t(other[gainAt + 2]) << 8 | other[gainAt + 3];
    EXPECT_EQ(r.d->codedConfig().directGain[3], bits);
    ASSERT_EQ(r.init(config_bytes(8), 8, 4, 1, "quad"), kVrOk);
    EXPECT_EQ(r.d->processor()->kind(), vrprocessor::kLsSpacSynthesisProcessor);
    std::vector<uint8_t> damaged = config_bytes(8);
    damaged[7 + 12 * 3 + 8] = 0x7F;  // exponent all ones: NaN or infinity
    damaged[7 + 12 * 3 + 9] = 0xC0;
    EXPECT_EQ(r.init(damaged, 8, 4, 1, "quad"), kVrConfigUnreadable);
    EXPECT_EQ(r.d->processor(), nullptr);
}

TEST(VrDecoder, RefusedConfigurations) {
    struct Case {
        const char* what;
        std::vector<uint8_t> config;
        int transport, outputs, loudspeakers;
        const char* layout;
        int expected;
    };
    const Case cases[] = {
        {"block length 0", config_bytes(8, 32, 0), 8, 2, 0, nullptr, kVrBlockLengthZero},
        // The synthesis processors have 32-band tables: another count would overrun them or
        // leave the renderer unbuilt and silent.
        {"16 bands", config_bytes(8, 16), 8, 2, 0, nullptr, kVrConfigUnreadable},
        {"33 bands", config_bytes(8, 33), 8, 2, 0, nullptr, kVrConfigUnreadable},
        {"channels differ from the transport", config_bytes(8), 4, 2, 0, nullptr,
         kVrConfigUnreadable},
        {"6 loudspeakers: no layout of that count", config_bytes(8), 8, 6, 1, nullptr, kVrNoLayout},
        {"\"5.0\" with 7 outputs", config_bytes(8), 8, 7, 1, "5.0", kVrNoLayout},
        {"unknown layout", config_bytes(8), 8, 5, 1, "5.1", kVrNoLayout},
        {"block length 256", config_bytes(8, 32, 256), 8, 2, 0, nullptr, kVrNotReady},
    };
    for (const Case& c : cases) {
        Renderer r;
        EXPECT_EQ(r.init(c.config, c.transport, c.outputs, c.loudspeakers, c.layout), c.expected)
            << c.what;
        std::vector<float> in(static_cast<std::size_t>(kBlock) * c.transport), out(kBlock * 8);
        const auto& block = stream().blocks[0];
        EXPECT_EQ(r.d->process(in.data(), out.data(), block.data(), int(block.size())), kVrNotReady)
            << c.what;
    }
    Renderer quad;
    ASSERT_EQ(quad.init(config_bytes(8), 8, 4, 1), kVrOk);  // no name, 4 outputs: "quad"
    double azimuth = 0, elevation = 0;
    quad.d->processor()->GetConfig()->outputSetup->GetPosition(2, azimuth, elevation);
    EXPECT_NEAR(azimuth, 135.0, 1e-9);
}

// Random transport and block metadata through two renderers built from the same channels, once
// as one group of four and once as two groups of two.
TEST(VrDecoder, GroupsOnlyPartitionTheChannels) {
    const std::vector<uint8_t> one = config_bytes(4);
    const std::vector<uint8_t> two = regroup(one, 32, {2, 2});
    ASSERT_EQ(two.size(), one.size() + 1);
    Renderer a, b;
    ASSERT_EQ(a.init(one, 4, 2, 0), kVrOk);
    ASSERT_EQ(b.init(two, 4, 2, 0), kVrOk);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<float> in(static_cast<std::size_t>(kBlock) * 4), outA(2 * kBlock), outB(2 * kBlock);
    std::vector<uint8_t> metadata(a.d->codedConfig().timeSlots * 32 * 3);
    float loudest = 0.0f;
    for (int block = 0; block < 12; ++block) {
        for (float& v : in) v = noise(rng);
        for (uint8_t& v : metadata) v = static_cast<uint8_t>(byte(rng));
        ASSERT_EQ(a.d->process(in.data(), outA.data(), metadata.data(), int(metadata.size())),
                  kVrOk);
        ASSERT_EQ(b.d->process(in.data(), outB.data(), metadata.data(), int(metadata.size())),
                  kVrOk);
        ASSERT_EQ(outA, outB) << "block " << block;
        for (float v : outA) loudest = std::max(loudest, std::fabs(v));
    }
    EXPECT_GT(loudest, 0.001f);
}

// A block whose metadata cannot be read keeps its own audio (rendered with the previous
// directions) and the decode still succeeds, so the output's timeline holds; the decoder counts it.
TEST(VrDecoder, UnreadableBlockMetadataStillRendersTheBlock) {
    using namespace vekaudiodecoder;
    VekAudioDecoder* d = VekAudioDecoder::create("spac-raw");
    auto* base = dynamic_cast<VekAudioBaseDecoder*>(d);
    ASSERT_NE(base, nullptr);
    const auto& s = stream();
    const std::vector<uint8_t> header = {0x00, 0x00, 0xBB, 0x80, 0x00, 0x08};
    CodecConfigBlob metadataConfig{s.config.data(), uint32_t(s.config.size())};
    SpatialDecoderConfig config{
        kSpatialPcmFloat32, 2, nullptr,        kSpatialPcmFloat32, "binaural",
        {header.data(), 6}, 1, &metadataConfig};
    SpatialDecodedAudio info{};
    ASSERT_EQ(d->init(&config, &info, nullptr), kSpatialOk);
    std::vector<float> previous;
    for (std::size_t b = 0; b < s.blocks.size(); ++b) {
        // The middle block's metadata is one byte short; its audio is silence.
        const bool cut = b == 1;
        std::vector<float> in = s.transport[b];
        if (cut) std::fill(in.begin(), in.end(), 0.0f);
        CodecConfigBlob metadata{s.blocks[b].data(), uint32_t(s.blocks[b].size() - (cut ? 1 : 0))};
        SpatialDecodeInput input{reinterpret_cast<const uint8_t*>(in.data()),
                                 uint32_t(in.size() * sizeof(float)), 1, &metadata};
        SpatialDecodedAudio out{};
        ASSERT_EQ(d->decode(&input, &out), kSpatialOk) << b;
        const auto* f = static_cast<const float*>(out.data);
        std::vector<float> now(f, f + out.sampleCount);
        if (cut) {
            EXPECT_NE(now, previous);  // not the previous block repeated
        }
        previous = now;
    }
    EXPECT_EQ(base->unreadableMetadataBlocks(), 1);
    VekAudioDecoder::destroy(d);
}

}  // namespace
}  // namespace vraudio
