// A seek asked for while the reader thread is busy elsewhere: until the reader carries it out,
// the decoder still holds pictures of the old position, and none of them may reach the screen
// after the seek was asked for. The reader is held at a point of its own loop (the decoder's
// clean-up call, which it makes on every turn after looking for a seek) while the host keeps
// drawing on a clock the test steps by hand, so the window is as wide as the test wants it,
// however busy the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "player/base/memory_allocator.h"
#include "player/media/decoder_pool.h"
#include "player/media/silent_audio_input.h"
#include "player/media/synchronizer.h"
#include "player/media/tests/playback_test_support.h"
#include "player/media/video_decoder_h264.h"
#include "player/media/video_provider.h"
#include "player/media/video_provider_private.h"

namespace ZEL {
namespace {

constexpr auto kLimit = std::chrono::seconds(60);
// The clock moves on by this much per drawn frame while the clip plays.
constexpr uint64_t kStepUs = 10000;

std::atomic<uint64_t> gNowUs{1000000};
uint64_t virtualNow() {
    return gNowUs.load();
}

// Holds the reader thread in its next call of discardStale once armed, until released.
class ReaderGate {
public:
    void arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
    }
    // Reader thread.
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!armed_) return;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kLimit, [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
};

ReaderGate gGate;

// The H.264 decoder as the provider gets it, with the gate in the reader's path and every
// uploaded picture's time written down (uploads run on the test's thread).
class GatedDecoder : public VideoDecoder {
public:
    explicit GatedDecoder(const MediaFormat* format) : inner_(format) {}
    int flush() override { return inner_.flush(); }
    bool decode(TrellanMediaPacket* packet) override { return inner_.decode(packet); }
    void drain() override { inner_.drain(); }
    bool endReached() override { return inner_.endReached(); }
    bool releaseFramesUpTo(int64_t timeUs) override { return inner_.releaseFramesUpTo(timeUs); }
    void discardStale(int64_t timeUs) override {
        gGate.pass();
        inner_.discardStale(timeUs);
    }
    int64_t firstReadyTimeUs(int64_t timeUs) override { return inner_.firstReadyTimeUs(timeUs); }
    bool reservedQuery() override { return inner_.reservedQuery(); }
    bool canAccept() override { return inner_.canAccept(); }
    bool uploadFrame(int64_t timeUs, int64_t* startUs, int64_t* durationUs) override {
        int64_t start = 0, duration = 0;
        if (!inner_.uploadFrame(timeUs, &start, &duration)) return false;
        uploads.push_back(start);
        if (startUs) *startUs = start;
        if (durationUs) *durationUs = duration;
        return true;
    }
    TextureSet textureSet() override { return inner_.textureSet(); }
    DecoderFailure failure() const override { return inner_.failure(); }

    std::vector<int64_t> uploads;
    VideoDecoderH264 inner_;
};

std::atomic<GatedDecoder*> gDecoder{nullptr};

VideoDecoder* makeGatedDecoder(const MediaFormat* format) {
    GatedDecoder* decoder = createObject<GatedDecoder>(currentAllocator(), format);
    gDecoder = decoder;
    return decoder;
}

class ProviderSeekTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl_ = vekheadless::GlContext::create(&error);
        ASSERT_TRUE(gl_) << error;
        Synchronizer::setTimeSource(virtualNow);
        DecoderPool::setFactory(makeGatedDecoder);
        provider_ = std::make_unique<VideoProviderPrivate>();
        provider_->setAudioInputBuffer(&input_);
    }
    void TearDown() override {
        gGate.release();    // the provider joins its reader thread
        provider_.reset();  // the decoders free their textures: the context is still current
        gDecoder = nullptr;
        DecoderPool::setFactory(nullptr);
        Synchronizer::setTimeSource(nullptr);
        gl_.reset();
    }

    // Draws frames until the condition holds. The clock moves on by `stepUs` after a frame only
    // while the decoder has a picture ready that was not shown yet: a reader thread starved by
    // a busy machine holds the clock instead of letting it run to the end of the clip.
    template <typename Condition>
    bool drawUntil(Condition done, uint64_t stepUs) {
        const auto started = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - started > kLimit) return false;
            provider_->updateFrame();
            GatedDecoder* decoder = gDecoder.load();
            if (decoder && decoder->inner_.firstReadyTimeUs(INT64_MAX) >= 0) gNowUs += stepUs;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the reader's turn
        }
        return true;
    }

    std::unique_ptr<vekheadless::GlContext> gl_;
    SilentAudioInput input_;
    std::unique_ptr<VideoProviderPrivate> provider_;
};

// "noaudio.mp4": 25 fps, 2 s, a key frame at the start and at 1 s.
TEST_F(ProviderSeekTest, NoPictureOfTheOldPositionBeforeTheReaderTakesTheSeek) {
    const std::string uri = "file://" + vektest::fixturePath("noaudio.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    auto uploads = [] {
        return gDecoder.load() ? gDecoder.load()->uploads : std::vector<int64_t>();
    };
    ASSERT_TRUE(drawUntil([&] { return !uploads().empty(); }, kStepUs));
    const int64_t firstUs = uploads().front();
    ASSERT_TRUE(drawUntil([&] { return uploads().back() >= firstUs + 1200000; }, kStepUs))
        << "the clip did not play to 1.2 s";
    ASSERT_EQ(provider_->state(), kProviderPlaying);
    GatedDecoder* decoder = gDecoder.load();
    const int64_t shownUs = decoder->uploads.back();

    // With the clock standing, the reader decodes ahead: the next picture of the old position
    // is ready in the decoder, due as soon as the clock moves on.
    const auto started = std::chrono::steady_clock::now();
    while (decoder->inner_.firstReadyTimeUs(INT64_MAX) <= shownUs) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, kLimit) << "no picture decoded ahead";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gGate.arm();
    ASSERT_TRUE(gGate.waitHeld()) << "the reader did not come round";

    // Back to 0.2 s while the reader is held past its look for a seek. The host draws on as
    // the clock passes the next pictures' times.
    const size_t before = decoder->uploads.size();
    ASSERT_EQ(provider_->seek(200), 0);
    for (int frame = 0; frame < 5; ++frame) {
        gNowUs += 40000;
        provider_->updateFrame();
    }
    const std::vector<int64_t> meanwhile(decoder->uploads.begin() + before, decoder->uploads.end());
    EXPECT_TRUE(meanwhile.empty())
        << "a picture at " << (meanwhile.empty() ? -1 : meanwhile.front())
        << " us was shown after the seek to 0.2 s was asked for, with " << shownUs
        << " us on screen";

    // Once the reader carries the seek out, the first picture shown is the target's.
    gGate.release();
    ASSERT_TRUE(drawUntil([&] { return decoder->uploads.size() > before; }, kStepUs / 10))
        << "no picture after the seek";
    EXPECT_EQ(decoder->uploads[before], firstUs + 200000);
}

}  // namespace
}  // namespace ZEL
