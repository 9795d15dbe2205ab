// The spatial decoder wrapper's queues, reads, volume and orientation, over a stand-in spatial
// decoder whose output says which unit it came from.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "player/aac/aac_unit_limits.h"
#include "player/api/vek_player.h"
#include "player/audio/spatial_decoder_wrapper.h"
#include "player/audio/tests/audio_test_support.h"
#include "player/media/media_packet.h"

namespace {

constexpr uint32_t kUnitSamples = 2048;  // 1024 frames of two channels
constexpr uint8_t kFailingUnit = 0xEE;

// Decodes unit n (its first byte) into kUnitSamples samples of value n x 100 + i mod 50; a unit
// starting with kFailingUnit is refused.
class StandInDecoder : public vekaudiodecoder::VekAudioDecoder {
public:
    int initResult = 0;
    // Where the decoder notes itself as it is destroyed, when set.
    std::vector<StandInDecoder*>* destroyedInto = nullptr;
    double yaw = 0, pitch = 0, roll = 0;
    std::vector<int> metadataCounts;
    std::vector<uint8_t> decoderConfig, metadataConfig;  // as init was given them

    void destroy() override {
        if (destroyedInto) destroyedInto->push_back(this);
        delete this;
    }
    int init(vekaudiodecoder::SpatialDecoderConfig* config,
             vekaudiodecoder::SpatialDecodedAudio* info,
             vekaudiodecoder::AudioDecoder* coded) override {
        outputMode = config->outputMode;
        const auto& d = config->decoderConfig;
        decoderConfig.assign(d.data, d.data + d.size);
        const auto& m = config->metadataConfigs[0];
        metadataConfig.assign(m.data, m.data + m.size);
        info->channels = 8;
        info->sampleRate = 48000;
        return initResult;
    }
    int decode(vekaudiodecoder::SpatialDecodeInput* in,
               vekaudiodecoder::SpatialDecodedAudio* out) override {
        metadataCounts.push_back(in->metadataCount);
        if (in->size == 0 || in->data[0] == kFailingUnit)
            return vekaudiodecoder::kSpatialDecodeFailed;
        for (uint32_t i = 0; i < kUnitSamples; ++i)
            pcm_[i] = static_cast<int16_t>(in->data[0] * 100 + i % 50);
        out->data = pcm_;
        out->sampleCount = kUnitSamples;
        out->channels = 2;
        out->sampleRate = 48000;
        return 0;
    }
    int setOrientation(double y, double p, double r) override {
        yaw = y;
        pitch = p;
        roll = r;
        return 0;
    }
    const char* outputMode = nullptr;

private:
    int16_t pcm_[kUnitSamples];
};

class SpatialWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        decoder = new StandInDecoder;
        wrapper = std::make_unique<ZEL::VekAudioDecoder>(decoder);
        const uint8_t config[2] = {0x11, 0x90};
        uint16_t channels = 0;
        uint32_t rate = 0;
        ASSERT_EQ(wrapper->init(config, 2, config, 2, &channels, &rate, 2, 1), 0);
        EXPECT_EQ(channels, 8);
        EXPECT_EQ(rate, 48000u);
    }
    // Pushes unit `id` with `metadata` metadata samples waiting in its stream.
    int push(uint8_t id, int metadata = 2) {
        queue.add(metadata, 96);
        ZEL::TrellanMediaPacket packet(64, &queue);
        packet.data()[0] = id;
        packet.setSize(64);
        return wrapper->pushPacket(&packet);
    }
    std::vector<int16_t> read(uint64_t count) {
        std::vector<int16_t> out(count, 7);
        uint64_t got = 0;
        wrapper->readInt16(out.data(), count, &got);
        out.resize(got);
        return out;
    }

    StandInDecoder* decoder = nullptr;  // owned by the wrapper
    audiotest::MetadataQueue queue;
    std::unique_ptr<ZEL::VekAudioDecoder> wrapper;
};

TEST_F(SpatialWrapper, QueuesReadsAndFlushes) {
    int count = -1;
    // Nothing queued: 202 and nothing changes.
    EXPECT_EQ(wrapper->decodeNext(&count), ZEL::kSpatialNothingQueued);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(wrapper->decodedBlockCount(), 0u);
    EXPECT_TRUE(read(10).empty());

    // Six metadata samples: four travel with the unit, two stay in the stream.
    ASSERT_EQ(push(1, 6), 0);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(wrapper->decodeNext(&count), 0);
    EXPECT_EQ(count, int(kUnitSamples));
    EXPECT_EQ(decoder->metadataCounts.back(), 4);
    EXPECT_EQ(std::string(decoder->outputMode), "binaural");

    // A read of 5000 stops at the end of the block; the next one starts the next block.
    ASSERT_EQ(push(2, 0), 0);
    EXPECT_EQ(wrapper->decodeNext(&count), 0);
    EXPECT_EQ(wrapper->availableSamples(), 2 * kUnitSamples);
    EXPECT_EQ(read(5).back(), 104);
    const std::vector<int16_t> rest = read(5000);
    ASSERT_EQ(rest.size(), kUnitSamples - 5);
    EXPECT_EQ(rest.front(), 105);
    EXPECT_EQ(read(1).front(), 200);
    EXPECT_EQ(wrapper->availableSamples(), kUnitSamples - 1);

    // Volume 0 gives exact zeros and still consumes the block.
    EXPECT_TRUE(wrapper->setVolume(0.0));
    EXPECT_FALSE(wrapper->setVolume(0.0));
    const std::vector<int16_t> silent = read(5000);
    EXPECT_EQ(silent, std::vector<int16_t>(kUnitSamples - 1, 0));
    EXPECT_EQ(wrapper->decodedBlockCount(), 0u);

    // 1024 units wait; the 1025th is refused until one was decoded.
    queue.add(0, 96);
    for (int i = 0; i < ZEL::VekAudioDecoder::kPacketSlots; ++i) ASSERT_EQ(push(3, 0), 0) << i;
    EXPECT_EQ(push(4, 0), ZEL::kSpatialQueueFull);
    EXPECT_EQ(wrapper->decodeNext(&count), 0);
    EXPECT_EQ(push(4, 0), 0);

    // The flush drops the waiting units, counts them, and leaves nothing to read.
    EXPECT_EQ(wrapper->flush(), uint32_t(ZEL::VekAudioDecoder::kPacketSlots));
    EXPECT_EQ(wrapper->availableSamples(), 0u);
    EXPECT_FALSE(wrapper->hasPackets());
    EXPECT_EQ(wrapper->decodeNext(&count), ZEL::kSpatialNothingQueued);
}

TEST_F(SpatialWrapper, RefusedUnitKeepsItsTimeAsSilence) {
    int count = 0;
    ASSERT_EQ(push(kFailingUnit), 0);
    // Before any good unit the silence is one AAC frame on two channels.
    EXPECT_EQ(wrapper->decodeNext(&count), ZEL::kSpatialDecodeFailed);
    EXPECT_EQ(count, int(ZEL::VekAudioDecoder::kDefaultSilenceSamples));
    ASSERT_EQ(push(1), 0);
    ASSERT_EQ(push(kFailingUnit), 0);
    ASSERT_EQ(push(2), 0);
    for (int i = 0; i < 3; ++i) wrapper->decodeNext(&count);
    EXPECT_EQ(wrapper->decodedBlockCount(), 4u);
    EXPECT_EQ(read(5000), std::vector<int16_t>(ZEL::VekAudioDecoder::kDefaultSilenceSamples, 0));
    EXPECT_EQ(read(5000).front(), 100);
    EXPECT_EQ(read(5000), std::vector<int16_t>(kUnitSamples, 0));
    EXPECT_EQ(read(5000).front(), 200);
}

// A unit the file could not give (a lost packet, no bytes) is not a refusal: it is not decoded,
// and becomes silence as long as the last good unit (one AAC frame before any), status 0.
TEST_F(SpatialWrapper, LostUnitTakesItsTimeAsSilenceUndecoded) {
    auto pushLost = [&]() {
        ZEL::TrellanMediaPacket packet(64, &queue);
        packet.setLost(true);
        return wrapper->pushPacket(&packet);
    };
    int count = 0;
    ASSERT_EQ(pushLost(), 0);
    ASSERT_EQ(push(1, 0), 0);
    ASSERT_EQ(pushLost(), 0);
    ASSERT_EQ(push(2, 0), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrapper->decodeNext(&count), 0) << i;
    EXPECT_EQ(decoder->metadataCounts.size(), 2u) << "a lost unit went to the decoder";
    EXPECT_EQ(read(5000), std::vector<int16_t>(ZEL::VekAudioDecoder::kDefaultSilenceSamples, 0));
    EXPECT_EQ(read(5000).front(), 100);
    EXPECT_EQ(read(5000), std::vector<int16_t>(kUnitSamples, 0));
    EXPECT_EQ(read(5000).front(), 200);
}

// The input queue holds 1024 units or 4 MiB of them, whichever comes first; a unit larger than
// any AAC frame can be is damage, queued as lost without its bytes: silence, never decoded.
struct WrapperBoundCase {
    uint64_t unitBytes;
    int taken;  // units queued before the first refusal (203)
    bool lost;
};
const WrapperBoundCase kWrapperBoundCases[] = {
    {64, ZEL::VekAudioDecoder::kPacketSlots, false},
    {6144, 682, false},  // eight channels' largest frames: the bytes bound comes first
    {dulaudiodecoder::kAacMaxUnitBytes + 1, ZEL::VekAudioDecoder::kPacketSlots, true},
    {20u << 20, ZEL::VekAudioDecoder::kPacketSlots, true},  // as the damaged clip claims
};

TEST(SpatialWrapperQueue, QueuedUnitsAreBoundedByBytesAndOversizedUnitsAreLost) {
    audiotest::MetadataQueue queue;
    const uint8_t config[2] = {0x11, 0x90};
    for (const WrapperBoundCase& c : kWrapperBoundCases) {
        auto* decoder = new StandInDecoder;  // owned by the wrapper
        ZEL::VekAudioDecoder wrapper(decoder);
        ASSERT_EQ(wrapper.init(config, 2, config, 2, nullptr, nullptr, 2, 1), 0);
        ZEL::TrellanMediaPacket packet(c.unitBytes, &queue);
        packet.data()[0] = 1;
        packet.setSize(c.unitBytes);
        int taken = 0;
        while (taken <= ZEL::VekAudioDecoder::kPacketSlots && wrapper.pushPacket(&packet) == 0) {
            ++taken;
        }
        EXPECT_EQ(taken, c.taken) << c.unitBytes;
        EXPECT_EQ(wrapper.pushPacket(&packet), ZEL::kSpatialQueueFull) << c.unitBytes;
        int count = 0;
        EXPECT_EQ(wrapper.decodeNext(&count), 0) << c.unitBytes;
        EXPECT_EQ(decoder->metadataCounts.size(), c.lost ? 0u : 1u) << c.unitBytes;
        std::vector<int16_t> front(1, 7);
        uint64_t got = 0;
        wrapper.readInt16(front.data(), 1, &got);
        EXPECT_EQ(front[0], c.lost ? 0 : 100) << c.unitBytes;
        EXPECT_EQ(wrapper.pushPacket(&packet), 0) << c.unitBytes << ": after a decode";
        EXPECT_EQ(wrapper.flush(), uint32_t(c.taken)) << c.unitBytes;
        for (int i = 0; i < c.taken; ++i) {
            ASSERT_EQ(wrapper.pushPacket(&packet), 0) << c.unitBytes << ": after a flush";
        }
    }
}

TEST_F(SpatialWrapper, VolumeScalesAndOrientationReachesTheDecoder) {
    int count = 0;
    const struct {
        double volume;
        int16_t first, last;  // of unit 1: 100 .. 149 repeating
    } cases[] = {
        {1.0, 100, 147}, {0.5, 50, 74}, {NAN, 100, 147}, {400.0, 32767, 32767}, {-1.0, -100, -147},
    };
    for (const auto& c : cases) {
        wrapper->setVolume(c.volume);
        ASSERT_EQ(push(1), 0);
        ASSERT_EQ(wrapper->decodeNext(&count), 0);
        const std::vector<int16_t> samples = read(5000);
        ASSERT_EQ(samples.size(), kUnitSamples);
        EXPECT_EQ(samples.front(), c.first) << c.volume;
        EXPECT_EQ(samples.back(), c.last) << c.volume;  // 2047 mod 50 = 47
    }

    // Floats in the 16-bit range (sample format 1), scaled by the volume as well.
    wrapper->setVolume(0.5);
    ASSERT_EQ(push(1), 0);
    ASSERT_EQ(wrapper->decodeNext(&count), 0);
    std::vector<float> floats(5000);
    uint64_t got = 0;
    ASSERT_TRUE(wrapper->readFloat(floats.data(), floats.size(), &got));
    ASSERT_EQ(got, kUnitSamples);
    EXPECT_FLOAT_EQ(floats[0], 50.0f);
    EXPECT_FLOAT_EQ(floats[kUnitSamples - 1], 73.5f);

    // A head turned 70 degrees to the left (about the vertical axis) reaches the decoder with
    // the next unit.
    const double half = 70.0 * M_PI / 360.0;
    const VEK::Quaternion q{0.0f, float(std::sin(half)), 0.0f, float(std::cos(half))};
    wrapper->setHeadOrientation(&q);
    EXPECT_EQ(decoder->yaw, 0.0);
    ASSERT_EQ(push(1), 0);
    ASSERT_EQ(wrapper->decodeNext(&count), 0);
    EXPECT_NEAR(decoder->yaw, 70.0, 1e-3);
    EXPECT_NEAR(decoder->pitch, 0.0, 1e-3);
    EXPECT_NEAR(decoder->roll, 0.0, 1e-3);
}

// The decoders the runs after the first start with: stand-ins, written down as they are made and
// destroyed; the next `refuse` of them refuse the configuration.
struct StandIns {
    std::vector<StandInDecoder*> made;
    std::vector<StandInDecoder*> destroyed;
    int refuse = 0;
};

vekaudiodecoder::VekAudioDecoder* makeStandIn(void* context) {
    auto* standIns = static_cast<StandIns*>(context);
    auto* decoder = new StandInDecoder;
    decoder->destroyedInto = &standIns->destroyed;
    if (standIns->refuse > 0) {
        --standIns->refuse;
        decoder->initResult = vekaudiodecoder::kSpatialNotReady;
    }
    standIns->made.push_back(decoder);
    return decoder;
}

// The first unit of each run is decoded by decoders that have heard nothing: after a flush (a
// seek) that follows sound, decoders made anew and set up with the configuration the wrapper was
// first given (which the caller need not keep); else the ones at hand, which heard nothing yet.
// They are made by the flush, never by the decode (the audio thread's), and the ones let go are
// destroyed by the next flush or with the wrapper, never by the decode: making and destroying
// them plans FFTs under a process-wide lock. Nothing is made for an input being retired.
TEST(SpatialWrapperRuns, EachRunIsDecodedByDecodersThatHeardNothingMadeAndFreedByTheFlush) {
    struct Step {
        char op;                 // 'd' decodes a unit, 'f' flushes, 'r' retires
        int decoder;             // 'd': the decoder that decodes it, 0 the first, n the nth made
        size_t made, destroyed;  // decoders made and destroyed once the step is done
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"seeks after sound",
         {{'d', 0, 0, 0},
          {'f', 0, 1, 0},
          {'d', 1, 1, 0},
          {'d', 1, 1, 0},
          {'f', 0, 2, 1},
          {'d', 2, 2, 1}}},
        {"two seeks before the next unit",
         {{'d', 0, 0, 0}, {'f', 0, 1, 0}, {'f', 0, 1, 0}, {'d', 1, 1, 0}}},
        {"a seek before any sound",
         {{'f', 0, 0, 0}, {'d', 0, 0, 0}, {'f', 0, 1, 0}, {'d', 1, 1, 0}}},
        {"a retirement after a seek",
         {{'d', 0, 0, 0}, {'f', 0, 1, 0}, {'d', 1, 1, 0}, {'r', 0, 1, 0}}},
        {"a retirement after sound", {{'d', 0, 0, 0}, {'r', 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandIns standIns;
        auto* first = new StandInDecoder;
        first->destroyedInto = &standIns.destroyed;
        {
            ZEL::VekAudioDecoder wrapper(first, nullptr, {makeStandIn, nullptr, &standIns});
            std::vector<uint8_t> config = {0x11, 0x90}, spatial = {0x42, 0x43, 0x44};
            ASSERT_EQ(wrapper.init(config.data(), config.size(), spatial.data(), spatial.size(),
                                   nullptr, nullptr, 2, 1),
                      0);
            const std::vector<uint8_t> wantConfig = config, wantSpatial = spatial;
            config.assign(config.size(), 0);  // the caller's buffers change after init
            spatial.assign(spatial.size(), 0);
            audiotest::MetadataQueue queue;
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                SCOPED_TRACE("step " + std::to_string(i));
                if (step.op == 'd') {
                    ZEL::TrellanMediaPacket packet(64, &queue);
                    packet.data()[0] = 1;
                    packet.setSize(64);
                    ASSERT_EQ(wrapper.pushPacket(&packet), 0);
                    ASSERT_LE(size_t(step.decoder), standIns.made.size());
                    StandInDecoder* want =
                        step.decoder == 0 ? first : standIns.made[step.decoder - 1];
                    const size_t decodedBefore = want->metadataCounts.size();
                    int count = 0;
                    ASSERT_EQ(wrapper.decodeNext(&count), 0);
                    EXPECT_EQ(count, int(kUnitSamples));
                    EXPECT_EQ(want->metadataCounts.size(), decodedBefore + 1)
                        << "decoder " << step.decoder << " did not decode the unit";
                    uint64_t got = 0;
                    std::vector<int16_t> out(kUnitSamples);
                    ASSERT_TRUE(wrapper.readInt16(out.data(), out.size(), &got));
                } else if (step.op == 'f') {
                    wrapper.flush();
                } else {
                    wrapper.retire();
                }
                EXPECT_EQ(standIns.made.size(), step.made) << "decoders made";
                EXPECT_EQ(standIns.destroyed.size(), step.destroyed) << "decoders destroyed";
            }
            for (StandInDecoder* made : standIns.made) {
                EXPECT_EQ(made->decoderConfig, wantConfig);
                EXPECT_EQ(made->metadataConfig, wantSpatial);
            }
        }
        EXPECT_EQ(standIns.destroyed.size(), standIns.made.size() + 1)
            << "the wrapper left decoders behind";
    }
}

// Decoders made for a run that refuse the configuration (taken once; memory ran out) leave the
// run without a decoder: each of its units is silence as long as the last good unit, keeping
// the timeline, and answers 200. The next flush makes decoders again.
TEST(SpatialWrapperRuns, ARunWhoseDecodersCannotBeSetUpIsSilenceThatKeepsItsTime) {
    StandIns standIns;
    ZEL::VekAudioDecoder wrapper(new StandInDecoder, nullptr, {makeStandIn, nullptr, &standIns});
    const uint8_t config[2] = {0x11, 0x90};
    ASSERT_EQ(wrapper.init(config, 2, config, 2, nullptr, nullptr, 2, 1), 0);
    audiotest::MetadataQueue queue;
    // Decodes unit `id` and reads it out whole.
    auto decode = [&](uint8_t id, int wantStatus, std::vector<int16_t>* out) {
        ZEL::TrellanMediaPacket packet(64, &queue);
        packet.data()[0] = id;
        packet.setSize(64);
        ASSERT_EQ(wrapper.pushPacket(&packet), 0);
        int count = 0;
        ASSERT_EQ(wrapper.decodeNext(&count), wantStatus);
        ASSERT_EQ(count, int(kUnitSamples));
        out->assign(3 * kUnitSamples, 7);
        uint64_t got = 0;
        ASSERT_TRUE(wrapper.readInt16(out->data(), out->size(), &got));
        out->resize(got);
    };
    std::vector<int16_t> out;
    ASSERT_NO_FATAL_FAILURE(decode(1, 0, &out));
    standIns.refuse = 1;
    wrapper.flush();
    for (uint8_t id = 2; id <= 3; ++id) {
        ASSERT_NO_FATAL_FAILURE(decode(id, ZEL::kSpatialNoDecoder, &out));
        EXPECT_EQ(out, std::vector<int16_t>(kUnitSamples, 0)) << int(id);
    }
    wrapper.flush();
    ASSERT_NO_FATAL_FAILURE(decode(4, 0, &out));
    ASSERT_EQ(standIns.made.size(), 2u);
    EXPECT_EQ(standIns.made[1]->metadataCounts.size(), 1u);
    EXPECT_EQ(out.front(), 400);
}

// A busy machine can stop a thread in the middle of a copy of the spatial path for seconds: the
// output's reader copying samples out of a block, or the audio thread copying a decoded unit
// into one. Both copied under the queue lock, which a flush (a seek's, a rejoin's, a close's)
// takes too, and the flush stood behind them. Here each copy is held: the flush returns while it
// still is, counts exactly what it dropped (the samples under the read's copy among them), and
// the held copy's sound never comes out: the read delivers nothing, the unit is dropped, and the
// next run plays its own sound only.
TEST(SpatialWrapperRuns, AFlushWaitsForNoCopyAndCountsWhatItDroppedExactly) {
    struct Case {
        const char* where;
        ZEL::AudioPassPoint point;
        uint64_t wantDropped;  // decoded samples the flush drops
        uint32_t wantUnits;    // queued units it drops
    };
    // The read took 100 of the 2 x 2048 - 5 left; the unit under its copy is the decoder's own.
    const Case cases[] = {
        {"a read's copy", ZEL::AudioPassPoint::kSpatialSamplesCopied, 2 * kUnitSamples - 5, 1},
        {"a unit's copy into a block", ZEL::AudioPassPoint::kSpatialUnitCopied,
         2 * kUnitSamples - 5, 0},
    };
    // A flush that waits for the copy ends with the hold, and fails; it does not hang.
    constexpr int kHoldAtMostMs = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        audiotest::AudioThreadGate gate;
        StandIns standIns;
        ZEL::VekAudioDecoder wrapper(new StandInDecoder, nullptr,
                                     {makeStandIn, nullptr, &standIns});
        const uint8_t config[2] = {0x11, 0x90};
        ASSERT_EQ(wrapper.init(config, 2, config, 2, nullptr, nullptr, 2, 1), 0);
        audiotest::MetadataQueue queue;
        auto push = [&](uint8_t id) {
            ZEL::TrellanMediaPacket packet(64, &queue);
            packet.data()[0] = id;
            packet.setSize(64);
            return wrapper.pushPacket(&packet);
        };
        int count = 0;
        for (uint8_t id = 1; id <= 3; ++id) ASSERT_EQ(push(id), 0);
        ASSERT_EQ(wrapper.decodeNext(&count), 0);
        ASSERT_EQ(wrapper.decodeNext(&count), 0);
        std::vector<int16_t> chunk(100);
        uint64_t got = 0;
        ASSERT_TRUE(wrapper.readInt16(chunk.data(), 5, &got));  // a block begun

        gate.arm(c.point, kHoldAtMostMs);
        std::atomic<bool> delivered{true};
        std::atomic<uint64_t> heldGot{7};
        std::atomic<int> heldStatus{-1};
        std::thread held([&] {
            if (c.point == ZEL::AudioPassPoint::kSpatialSamplesCopied) {
                uint64_t n = 7;
                delivered = wrapper.readInt16(chunk.data(), chunk.size(), &n);
                heldGot = n;
            } else {
                int n = -1;
                heldStatus = wrapper.decodeNext(&n);
                heldGot = uint64_t(n);
            }
        });
        ASSERT_TRUE(gate.waitHeld());
        uint64_t dropped = 0;
        const uint32_t units = wrapper.flush(&dropped);
        // Still held: the flush did not wait for the copy.
        EXPECT_TRUE(gate.held()) << "the flush waited for the held copy";
        gate.release();
        held.join();
        EXPECT_EQ(dropped, c.wantDropped);
        EXPECT_EQ(units, c.wantUnits);
        if (c.point == ZEL::AudioPassPoint::kSpatialSamplesCopied) {
            EXPECT_FALSE(delivered.load()) << "the held read delivered after the flush";
        } else {
            EXPECT_EQ(heldStatus.load(), ZEL::kSpatialRunEnded);
        }
        EXPECT_EQ(heldGot.load(), 0u);
        EXPECT_EQ(wrapper.availableSamples(), 0u);
        EXPECT_EQ(wrapper.decodedBlockCount(), 0u);

        // The new run plays its own unit, whole, and nothing before it.
        ASSERT_EQ(push(4), 0);
        ASSERT_EQ(wrapper.decodeNext(&count), 0);
        std::vector<int16_t> after(3 * kUnitSamples);
        ASSERT_TRUE(wrapper.readInt16(after.data(), after.size(), &got));
        ASSERT_EQ(got, kUnitSamples);
        EXPECT_EQ(after[0], 400);
        EXPECT_EQ(after[kUnitSamples - 1], 400 + int((kUnitSamples - 1) % 50));
        EXPECT_EQ(wrapper.availableSamples(), 0u);
    }
}

TEST(SpatialWrapperSetup, RefusedConfigurationIs300) {
    auto* decoder = new StandInDecoder;
    decoder->initResult = vekaudiodecoder::kSpatialNotReady;
    ZEL::VekAudioDecoder wrapper(decoder);
    const uint8_t config[2] = {0x11, 0x90};
    uint16_t channels = 0;
    uint32_t rate = 0;
    EXPECT_EQ(wrapper.init(config, 2, config, 2, &channels, &rate, 2, 1),
              ZEL::kSpatialConfigRefused);
    // The real decoder refuses a configuration it cannot read the same way.
    ZEL::VekAudioDecoder real;
    EXPECT_EQ(real.init(config, 2, config, 2, &channels, &rate, 2, 1), ZEL::kSpatialConfigRefused);
}

}  // namespace
