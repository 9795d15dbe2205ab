// The end of a clip and the sound handed on before it: the file provider does not say the clip
// ended while its audio input still plays sound, since a host tears the output down (or loops
// back) when it hears of the end. The clock runs on a time source the test steps by hand, the
// audio input is scripted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "player/media/silent_audio_input.h"
#include "player/media/synchronizer.h"
#include "player/media/tests/gated_decoder.h"
#include "player/media/tests/playback_test_support.h"
#include "player/media/video_provider.h"
#include "player/media/video_provider_private.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(60);
// "withaudio.mp4": 25 fps, 1 s; its last picture starts at 0.96 s and ends at 1 s.
constexpr int64_t kLastPictureUs = 960000;
constexpr int64_t kLastPictureEndUs = 1000000;
// Time past the end the test looks at: far more than a device period, less than the half second
// the provider waits at most for sound it handed on.
constexpr int64_t kPastTheEndUs = 100000;
constexpr uint64_t kStepUs = 5000;

std::atomic<uint64_t> gNowUs{1000000};
uint64_t virtualNow() {
    return gNowUs.load();
}

// Never ready (the clock runs on its time source), and says whether sound it took is still to
// be heard as the test scripts it.
class PlayingOutInput : public ZEL::SilentAudioInput {
public:
    bool soundStillPlaying() override { return playing.load(); }
    std::atomic<bool> playing{true};
};

class ProviderSoundEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl_ = vekheadless::GlContext::create(&error);
        ASSERT_TRUE(gl_) << error;
        ZEL::Synchronizer::setTimeSource(virtualNow);
        gated_ = std::make_unique<vektest::GatedDecoders>();
        provider_ = std::make_unique<ZEL::VideoProviderPrivate>();
        provider_->setAudioInputBuffer(&input_);
    }
    void TearDown() override {
        vektest::GatedDecoders::releaseAll();
        provider_.reset();  // the decoders free their textures: the context is still current
        gated_.reset();
        ZEL::Synchronizer::setTimeSource(nullptr);
        gl_.reset();
    }
    // Draws until `done` holds (false after kLimit). The clock moves on while the file plays,
    // but only once the decoder has the next picture ready or the last one is up: a reader
    // thread starved by a busy machine holds the clock instead of letting pictures pass.
    template <typename Condition>
    bool drawUntil(Condition done) {
        const auto started = Clock::now();
        while (!done()) {
            if (Clock::now() - started > kLimit) return false;
            provider_->updateFrame();
            vektest::GatedDecoder* decoder = vektest::gGatedDecoder.load();
            const bool ready =
                decoder &&
                (decoder->inner_.firstReadyTimeUs(INT64_MAX) >= 0 ||
                 (!decoder->uploads.empty() && decoder->uploads.back() >= kLastPictureUs));
            if (provider_->state() == ZEL::kProviderPlaying && ready) gNowUs += kStepUs;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<vekheadless::GlContext> gl_;
    std::unique_ptr<vektest::GatedDecoders> gated_;
    PlayingOutInput input_;
    std::unique_ptr<ZEL::VideoProviderPrivate> provider_;
};

// Past the last picture's end, a clip whose sound is still being heard has not ended; it ends
// as soon as the sound has played out. Ended on the clock alone, which may run a few
// milliseconds ahead of what the device took, a host that tore the output down at the end lost
// the sound's last device period.
TEST_F(ProviderSoundEnd, TheEndWaitsForTheSoundHandedOnToBeHeard) {
    const std::string uri = "file://" + vektest::fixturePath("withaudio.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    ASSERT_TRUE(drawUntil([&] { return provider_->state() == ZEL::kProviderPlaying; }));
    const uint64_t startUs = gNowUs.load();
    ASSERT_TRUE(drawUntil([&] {
        return gNowUs.load() - startUs >= uint64_t(kLastPictureEndUs + kPastTheEndUs) ||
               provider_->state() == ZEL::kProviderEndOfStream;
    })) << "the clip did not play to its end";
    EXPECT_EQ(provider_->state(), ZEL::kProviderPlaying)
        << "the clip ended while its sound was still to be heard";

    input_.playing = false;
    EXPECT_TRUE(drawUntil([&] { return provider_->state() == ZEL::kProviderEndOfStream; }))
        << "the clip did not end once its sound had played out";
}

}  // namespace
