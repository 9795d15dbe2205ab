// The renderer's spatial-audio input with the real spatial decoder: a stereo AAC transport with
// direction metadata written by the tools' metadata writer, pushed as the file provider pushes
// it, decoded on the audio thread and read as a host output reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "player/audio/audio_renderer.h"
#include "player/audio/tests/audio_test_support.h"
#include "player/audio/tests/held_renderer_support.h"
#include "player/media/synchronizer.h"
#include "tools/spatial/spac_metadata_writer.h"

namespace {

using audiotest::MetadataQueue;
using audiotest::PullOnceOutput;
using audiotest::waitFor;
using Clock = std::chrono::steady_clock;

constexpr int kBands = 32;
constexpr int kBlock = 512;
constexpr uint64_t kUnitSamples = 2 * 1024;  // one AAC unit, binaural

std::atomic<uint64_t> gNowUs{0};
uint64_t steppedNow() {
    return gNowUs.load();
}

class SpatialRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
        vrprocessor::SpacMetadataConfig config(kBands, 1, 2);
        for (int b = 0; b < kBands; ++b) {
            config.bandFrequency[b] = 24000.0f * b / kBands;
            config.diffuseGain[b] = 1.0f;
            config.directGain[b] = 1.0f;
        }
        config.channelAzimuth = {0.5f, -0.5f};
        config.channelElevation = {0.0f, 0.0f};
        config.channelDistance = {0.01f, 0.01f};
        std::string error;
        ASSERT_TRUE(vekspatial::write_spac_config(config, kBlock, &spatialConfig, &error)) << error;
        vrprocessor::SpacBlockMetadata block(kBands, 1);
        for (int b = 0; b < kBands; ++b) {
            block.azimuth[0][b] = 1.2f;
            block.ratio[0][b] = 0.9f;
        }
        ASSERT_TRUE(vekspatial::write_spac_block(block, &blockBytes, &error)) << error;
        renderer.addObserver(audiotest::unowned(&events));
        ASSERT_EQ(renderer.configure(2, 1, 2), 0);
    }
    void TearDown() override {
        renderer.removeObserver(&events);
        renderer.close();
    }
    // Unit i with its two metadata blocks; the renderer's answer.
    int push(size_t i) {
        metadata.add(2, blockBytes);
        const auto& u = stream.units[i % stream.units.size()];
        ZEL::TrellanMediaPacket packet(u.size(), &metadata);
        std::copy(u.begin(), u.end(), packet.data());
        packet.setSize(u.size());
        return renderer.pushPacket(0, &packet);
    }
    // Reads until `count` samples came or nothing more comes within `seconds`.
    std::vector<int16_t> read(uint64_t count, int seconds = 1) {
        return readFrom(&renderer, count, seconds);
    }
    static std::vector<int16_t> readFrom(ZEL::AudioRendererPrivate* from, uint64_t count,
                                         int seconds) {
        std::vector<int16_t> out, chunk(1000);
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (out.size() < count && Clock::now() < until) {
            uint64_t got = 0;
            const uint64_t want = std::min<uint64_t>(chunk.size(), count - out.size());
            if (from->readInt16(want, chunk.data(), &got) == ZEL::kReadDelivered) {
                out.insert(out.end(), chunk.begin(), chunk.begin() + got);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return out;
    }

    audiotest::AudioThreadGate gate;  // first made, last gone: it outlives the audio thread
    audiotest::AdtsStream stream;
    std::vector<uint8_t> spatialConfig, blockBytes;
    MetadataQueue metadata;
    PullOnceOutput output;
    audiotest::RecordingInputObserver events;
    ZEL::AudioRendererPrivate renderer{&output};
};

TEST_F(SpatialRenderer, PlaysFollowsVolumeAndMuteAndFlushes) {
    ASSERT_EQ(renderer.initSpatial(0, stream.config.data(), stream.config.size(),
                                   spatialConfig.data(), spatialConfig.size()),
              0);
    EXPECT_EQ(renderer.inputKind(), ZEL::AudioInputKind::SPATIAL);
    EXPECT_TRUE(renderer.isReady());
    EXPECT_EQ(output.outputReady, 1);
    EXPECT_EQ(renderer.inputChannels(), 2);  // the transport's
    renderer.setState(ZEL::kAudioRunning);

    // Every unit takes its two metadata blocks and gives one binaural unit.
    for (size_t i = 0; i < 8; ++i) ASSERT_EQ(push(i), 0) << i;
    EXPECT_EQ(metadata.size(), 0u);
    const std::vector<int16_t> sound = read(8 * kUnitSamples);
    ASSERT_EQ(sound.size(), 8 * kUnitSamples);
    double energy = 0;
    for (int16_t s : sound) energy += double(s) * s;
    EXPECT_GT(std::sqrt(energy / sound.size()), 100.0);
    EXPECT_TRUE(events.errorList().empty());
    // A host reading from its own thread is told of every unit played.
    EXPECT_TRUE(waitFor([&] { return events.consumed >= 8; }, 1000)) << events.consumed;

    // Volume 0, and mute at full volume: exact zeros, and the blocks are still used up.
    for (int step = 0; step < 2; ++step) {
        if (step == 0) renderer.setVolume(0.0);
        if (step == 1) {
            renderer.setVolume(1.0);
            renderer.setMute(true);
        }
        ASSERT_EQ(push(0), 0);
        const std::vector<int16_t> quiet = read(kUnitSamples);
        ASSERT_EQ(quiet.size(), kUnitSamples) << step;
        EXPECT_EQ(quiet, std::vector<int16_t>(kUnitSamples, 0)) << step;
    }
    renderer.setMute(false);

    // A flush while suspended drops what waits and counts it as played: one report per unit
    // queued or decoded.
    renderer.setState(ZEL::kAudioSuspending);
    const int consumedBefore = events.consumed;
    for (size_t i = 0; i < 5; ++i) ASSERT_EQ(push(i), 0);
    EXPECT_EQ(renderer.flush(), 0);
    EXPECT_EQ(events.consumed - consumedBefore, 5);
    EXPECT_EQ(renderer.pendingWork(), 0);
    uint64_t got = 7;
    int16_t sample;
    EXPECT_EQ(renderer.readInt16(1, &sample, &got), ZEL::kReadNothing);
    EXPECT_EQ(got, 0u);
}

// A seek while a thread of the spatial path is held (a busy machine) with sound of the old
// position in hand: the audio thread with a unit rendered and not yet queued, or inside its copy
// of that unit into a block; the output's reader (the audio thread for the player's own output)
// inside its copy of a block's samples. Both copies ran under the wrapper's queue lock, which the
// seek's flush takes too, and the flush waited for them. The flush does not wait, what was held is
// never heard, what was dropped is reported as played, once, and the new position's sound is what a
// spatial decoder set up anew renders from the new units. The decoder's filters and overlaps, kept
// across the seek, began the new sound with a slice of the old one.
class SpatialRendererHeld : public SpatialRenderer,
                            public ::testing::WithParamInterface<ZEL::AudioPassPoint> {
protected:
    int initSpatial() {
        return renderer.initSpatial(0, stream.config.data(), stream.config.size(),
                                    spatialConfig.data(), spatialConfig.size());
    }
    // A spatial input playing, its audio thread held at the test's point (at most holdAtMostMs)
    // with sound of `oldUnits` units pushed. Call under ASSERT_NO_FATAL_FAILURE.
    void holdWithOldUnits(size_t oldUnits, int holdAtMostMs) {
        ASSERT_EQ(initSpatial(), 0);
        renderer.setState(ZEL::kAudioRunning);
        gate.arm(GetParam(), holdAtMostMs);
        // The read's copy is held in the output's one pull, on the audio thread (a host's output
        // reading from its own thread takes the renderer's input lock, and a flush waits for
        // that).
        if (GetParam() == ZEL::AudioPassPoint::kSpatialSamplesCopied) output.pullFrom = &renderer;
        for (size_t i = 0; i < oldUnits; ++i) ASSERT_EQ(push(i), 0) << i;
        ASSERT_TRUE(gate.waitHeld()) << "the held point was not reached";
    }
    // The sound of units [from, from + count) through a renderer that never played anything
    // else: what the renderer under test must give after a seek or a new input.
    std::vector<int16_t> freshRendering(size_t from, size_t count) {
        MetadataQueue freshMetadata;
        audiotest::RecordingOutput freshOutput;
        ZEL::AudioRendererPrivate fresh(&freshOutput);
        EXPECT_EQ(fresh.configure(2, 1, 2), 0);
        EXPECT_EQ(fresh.initSpatial(0, stream.config.data(), stream.config.size(),
                                    spatialConfig.data(), spatialConfig.size()),
                  0);
        fresh.setState(ZEL::kAudioRunning);
        for (size_t i = from; i < from + count; ++i) {
            freshMetadata.add(2, blockBytes);
            const auto& u = stream.units[i];
            ZEL::TrellanMediaPacket packet(u.size(), &freshMetadata);
            std::copy(u.begin(), u.end(), packet.data());
            packet.setSize(u.size());
            EXPECT_EQ(fresh.pushPacket(0, &packet), 0);
        }
        std::vector<int16_t> want = readFrom(&fresh, count * kUnitSamples, 20);
        fresh.close();
        return want;
    }
    // Whether `heard` is `want` to the sample; `what` names the sound in the message.
    static void expectSameSound(const std::vector<int16_t>& heard, const std::vector<int16_t>& want,
                                size_t units, const char* what) {
        ASSERT_EQ(want.size(), units * kUnitSamples);
        ASSERT_EQ(heard.size(), want.size());
        size_t first = 0;
        while (first < want.size() && heard[first] == want[first]) ++first;
        EXPECT_EQ(first, want.size()) << "sample " << first << " " << what << " differs (unit "
                                      << first / kUnitSamples << ")";
    }
};

TEST_P(SpatialRendererHeld, ASeekStartsTheDecoderAfreshAndDropsWhatTheThreadHeld) {
    // A flush that waits for the held thread ends with the hold, and fails; it does not hang.
    constexpr int kHoldAtMostMs = 10000;
    constexpr int kOldUnits = 10;
    const bool heldRead = GetParam() == ZEL::AudioPassPoint::kSpatialSamplesCopied;
    ASSERT_NO_FATAL_FAILURE(holdWithOldUnits(kOldUnits, kHoldAtMostMs));
    const auto t0 = Clock::now();
    renderer.setState(ZEL::kAudioStopped);
    EXPECT_EQ(renderer.flush(), 0);
    const double seekMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_TRUE(gate.held()) << "the seek waited for the held thread (" << seekMs << " ms)";
    constexpr size_t kTarget = 60, kUnits = 12;
    for (size_t i = kTarget; i < kTarget + kUnits; ++i) ASSERT_EQ(push(i), 0) << i;
    renderer.setState(ZEL::kAudioRunning);
    gate.release();
    if (heldRead) {
        // The pull whose copy was held began before the flush: it delivers nothing.
        EXPECT_TRUE(waitFor([&] { return output.pulled.load(); }, 20000));
        EXPECT_EQ(output.delivered.load(), 0u) << "the read held at the seek delivered old sound";
    }
    const std::vector<int16_t> heard = read(kUnits * kUnitSamples, 20);
    // Every old unit is reported once, held or dropped, and every new one as it is heard.
    EXPECT_TRUE(waitFor([&] { return events.consumed >= int(kOldUnits + kUnits); }, 20000));
    EXPECT_EQ(events.consumed.load(), int(kOldUnits + kUnits));

    // The same units through a renderer that never played anything else.
    expectSameSound(heard, freshRendering(kTarget, kUnits), kUnits, "after the seek");
}

// The next file's spatial input set up while a thread of the one before is held as above: the
// init used to join the old audio thread. It returns at once, the new input renders the new
// units as a decoder that never heard anything else does while the old thread is still held, and
// once that thread runs again it hands nothing on, reports to nobody, ends and is freed.
TEST_P(SpatialRendererHeld, ANewInputNeitherWaitsForTheHeldThreadNorSharesAnythingWithIt) {
    constexpr int kHoldAtMostMs = 10000;  // an init that waits ends with the hold, and fails
    constexpr int kOldUnits = 10;
    ASSERT_NO_FATAL_FAILURE(holdWithOldUnits(kOldUnits, kHoldAtMostMs));

    const auto t0 = Clock::now();
    ASSERT_EQ(initSpatial(), 0);
    renderer.setState(ZEL::kAudioRunning);
    const double initMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_TRUE(gate.held()) << "the init waited for the held thread (" << initMs << " ms)";
    constexpr size_t kTarget = 60, kUnits = 12;
    for (size_t i = kTarget; i < kTarget + kUnits; ++i) ASSERT_EQ(push(i), 0) << i;
    const std::vector<int16_t> heard = read(kUnits * kUnitSamples, 20);
    EXPECT_TRUE(gate.held()) << "the new input played only once the old thread ran";
    EXPECT_EQ(renderer.retiredInputsLeft(), 1) << "the old input went while its thread ran";

    audiotest::expectTheRetiredInputEndsUnheard(renderer, gate, events, output);

    // The same units through a renderer that never played anything else.
    expectSameSound(heard, freshRendering(kTarget, kUnits), kUnits, "of the new input");
}

INSTANTIATE_TEST_SUITE_P(HeldAt, SpatialRendererHeld,
                         ::testing::Values(ZEL::AudioPassPoint::kUnitDecoded,
                                           ZEL::AudioPassPoint::kSpatialUnitCopied,
                                           ZEL::AudioPassPoint::kSpatialSamplesCopied),
                         [](const ::testing::TestParamInfo<ZEL::AudioPassPoint>& info) {
                             switch (info.param) {
                                 case ZEL::AudioPassPoint::kSpatialUnitCopied:
                                     return std::string("TheUnitsCopy");
                                 case ZEL::AudioPassPoint::kSpatialSamplesCopied:
                                     return std::string("TheReadsCopy");
                                 default:
                                     return std::string("TheRenderedUnit");
                             }
                         });

// A close retires the input with a flush of its own, whose run never plays: nothing is set up for
// it. A channel bed's processing chain and a spatial input's decoders for a run's first sound are
// set up by the flush that begins the run (a seek's here, taken up by the sound after it); the
// close's flush set up another for nothing, milliseconds of FFT planning on the closing thread.
// The old input's thread is held as it closes, so that the input is still there to look at.
TEST_F(SpatialRenderer, ACloseSetsNothingUpForARunThatNeverPlays) {
    constexpr int kHoldAtMostMs = 10000;
    audiotest::AdtsStream bed;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("bed_left.aac"), &bed));
    for (const bool spatial : {true, false}) {
        SCOPED_TRACE(spatial ? "a spatial input" : "a channel bed");
        audiotest::RecordingOutput heldOutput;
        ZEL::AudioRendererPrivate r(&heldOutput);
        ASSERT_EQ(r.configure(2, 1, 2), 0);
        audiotest::MetadataMap map = audiotest::MetadataMap::cameraRecord(0);
        if (spatial) {
            ASSERT_EQ(r.initSpatial(0, stream.config.data(), stream.config.size(),
                                    spatialConfig.data(), spatialConfig.size()),
                      0);
        } else {
            ASSERT_EQ(r.initAac(0, bed.config.data(), bed.config.size()), 0);
            r.addMetadataChange(0, map.get());
            ASSERT_EQ(r.inputChannels(), 6);
        }
        r.setState(ZEL::kAudioRunning);
        size_t next = 0;
        auto pushUnits = [&](size_t n) {
            for (size_t i = 0; i < n; ++i, ++next) {
                if (spatial) {
                    metadata.add(2, blockBytes);
                    const auto& u = stream.units[next];
                    ZEL::TrellanMediaPacket packet(u.size(), &metadata);
                    std::copy(u.begin(), u.end(), packet.data());
                    packet.setSize(u.size());
                    ASSERT_EQ(r.pushPacket(0, &packet), 0);
                } else {
                    ASSERT_EQ(r.pushData(0, bed.units[next].data(), bed.units[next].size()), 0);
                }
            }
        };
        // Sound before the seek and after it, every unit heard (so that the thread decodes the
        // next one at once): the sound after the seek is rendered by what its flush set up.
        for (int run = 0; run < 2; ++run) {
            if (run == 1) {
                ASSERT_EQ(r.flush(), 0);
            }
            ASSERT_NO_FATAL_FAILURE(pushUnits(4));
            ASSERT_EQ(readFrom(&r, 4 * kUnitSamples, 10).size(), 4 * kUnitSamples) << "run " << run;
        }
        gate.arm(ZEL::AudioPassPoint::kUnitDecoded, kHoldAtMostMs);
        ASSERT_NO_FATAL_FAILURE(pushUnits(2));
        ASSERT_TRUE(gate.waitHeld());
        r.close();
        const ZEL::AudioRendererPrivate::RetiredInputs left = r.retiredInputs();
        EXPECT_EQ(left.held, 1);
        EXPECT_EQ(left.setUpsWaiting, 0) << "the close set up for a run that never plays";
        gate.release();
        EXPECT_TRUE(waitFor([&] { return r.retiredInputsLeft() == 0; }, 20000));
        EXPECT_FALSE(gate.timedOut());
    }
}

// After a seek the picture lands on a key frame and the sound starts at the first audio unit from
// there, up to a unit later; the sound's start is the clock's origin. The file provider hands a
// spatial track's (empty) channel map as it does any track's; the input is still ready to drive
// the clock, or every picture would show up to a unit away from its sound.
TEST_F(SpatialRenderer, DrivesThePlaybackClockFromTheSoundsStart) {
    ASSERT_EQ(renderer.initSpatial(0, stream.config.data(), stream.config.size(),
                                   spatialConfig.data(), spatialConfig.size()),
              0);
    ZEL::AudioMetadataMap noChannelRecords(ZEL::currentAllocator());
    renderer.addMetadataChange(0, &noChannelRecords);
    renderer.setState(ZEL::kAudioRunning);

    gNowUs = 1000000;
    ZEL::Synchronizer::setTimeSource(steppedNow, true);
    ZEL::Synchronizer clock;
    clock.setAudioInput(&renderer);
    const int64_t landedUs = 2000000;
    const int64_t soundStartUs = landedUs + 17000;
    clock.setTime(landedUs);
    clock.setAudioStartTime(soundStartUs);
    clock.start(true);
    // No picture before the output starts; then the clock is the sound's file time.
    EXPECT_FALSE(clock.isDue(nullptr));
    EXPECT_EQ(clock.currentTime(), soundStartUs);
    clock.onOutputLatency(0);
    output.position = 100000;
    gNowUs += 100000;
    EXPECT_EQ(clock.currentTime(), soundStartUs + 100000);
    ZEL::Synchronizer::setTimeSource(nullptr);
}

TEST_F(SpatialRenderer, RefusedConfigurationReports300AndTakesNoPackets) {
    std::vector<uint8_t> cut = spatialConfig;
    cut.pop_back();
    EXPECT_EQ(
        renderer.initSpatial(0, stream.config.data(), stream.config.size(), cut.data(), cut.size()),
        ZEL::kRendererNotSupported);
    EXPECT_EQ(events.errorList(), std::vector<int>{ZEL::kRendererNotSupported});
    EXPECT_FALSE(renderer.isReady());
    EXPECT_EQ(push(0), ZEL::kRendererNotReady);
}

}  // namespace
