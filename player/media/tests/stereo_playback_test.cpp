// One track per eye played through the video provider with real decoders and real OpenGL
// (Mesa, surfaceless EGL), under CPU load, on a clock the test steps by hand. Each eye's picture
// carries its frame number in its luma (make_playback_fixtures.sh, stereo_2LR.mp4), read back
// from the textures the provider publishes: the test sees which moment each eye shows.
#include <gtest/gtest.h>

#include <GL/glcorearb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "player/media/silent_audio_input.h"
#include "player/media/synchronizer.h"
#include "player/media/tests/playback_test_support.h"
#include "player/media/texture_set.h"
#include "player/media/track_id_list.h"
#include "player/media/video_provider.h"
#include "player/media/video_provider_private.h"

namespace ZEL {
namespace {

// The ids the "_2LR." layout gives the left and the right track.
constexpr uint8_t kLeft = 0;
constexpr uint8_t kRight = 1;
// The fixture: luma 16 + 4 x N in the upper half of frame N, 640 x 320, 25 fps, 50 frames.
constexpr int kWidth = 640;
constexpr int kHeight = 320;
constexpr int kLumaBase = 16;
constexpr int kLumaStep = 4;
// The clock moves on by this much per drawn frame: a 125 Hz display, so that both decoders
// must keep up with several pictures per real frame interval while the CPU is busy.
constexpr uint64_t kStepUs = 20000;
// How long a held clock waits for the slower decoder to deliver the picture on screen.
constexpr auto kCatchUpLimit = std::chrono::seconds(5);
constexpr auto kPlayLimit = std::chrono::seconds(60);

std::atomic<uint64_t> gNowUs{1000000};
uint64_t virtualNow() {
    return gNowUs.load();
}

// Busy loops on every core for the life of the object.
class CpuLoad {
public:
    explicit CpuLoad(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            workers_.emplace_back([this] {
                volatile uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
        }
    }
    ~CpuLoad() {
        stop_ = true;
        for (auto& t : workers_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

bool listHas(const TrackIdList* list, uint8_t id) {
    if (!list) return false;
    for (uint64_t i = 0; i < list->count && i < TrackIdList::kMaxIds; ++i) {
        if (list->ids[i] == id) return true;
    }
    return false;
}

class StereoPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl_ = vekheadless::GlContext::create(&error);
        ASSERT_TRUE(gl_) << error;
        getTexImage_ =
            reinterpret_cast<GetTexImage>(vekheadless::GlContext::procAddress("glGetTexImage"));
        bindTexture_ =
            reinterpret_cast<BindTexture>(vekheadless::GlContext::procAddress("glBindTexture"));
        ASSERT_TRUE(getTexImage_ && bindTexture_);
        Synchronizer::setTimeSource(virtualNow);
        provider_ = std::make_unique<VideoProviderPrivate>();
        provider_->setAudioInputBuffer(&input_);
    }
    void TearDown() override {
        provider_.reset();  // the decoders free their textures: the context is still current
        Synchronizer::setTimeSource(nullptr);
        gl_.reset();
    }

    // The frame number an eye shows: -1 while it has no picture.
    int frameShown(uint8_t id) {
        TextureSet set;
        set.init();
        if (!provider_->textureSet(id, &set) || set.format == kPixelFormatNone) return -1;
        // Without a render device a texture handle is the OpenGL name (texture_handles.h).
        bindTexture_(GL_TEXTURE_2D, set.textures[1]);
        getTexImage_(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, luma_.data());
        bindTexture_(GL_TEXTURE_2D, 0);
        // A row in the upper quarter, away from the noise of the right picture's lower half.
        const uint8_t* row = &luma_[size_t(kHeight / 4) * kWidth];
        long sum = 0;
        for (int x = 0; x < kWidth; ++x) sum += row[x];
        const double level = double(sum) / kWidth;
        return static_cast<int>(std::lround((level - kLumaBase) / kLumaStep));
    }

    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
    using BindTexture = void (*)(GLenum, GLuint);
    GetTexImage getTexImage_ = nullptr;
    BindTexture bindTexture_ = nullptr;
    std::vector<uint8_t> luma_ = std::vector<uint8_t>(size_t(kWidth) * kHeight);
    std::unique_ptr<vekheadless::GlContext> gl_;
    SilentAudioInput input_;
    std::unique_ptr<VideoProviderPrivate> provider_;
};

TEST_F(StereoPlaybackTest, BothEyesShowOneMomentEveryFrameUnderLoad) {
    const std::string uri = "file://" + vektest::fixturePath("stereo_2LR.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    // What the rendering manager asks for a stereo pair: each eye's front track.
    TrackSelection request;
    request.first.ids[request.first.count++] = kLeft;
    request.first.ids[request.first.count++] = kRight;

    CpuLoad load(2);
    bool bothShown = false;
    int frames = 0, framesSinceBoth = 0;
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < kPlayLimit) {
        // The manager asks again every frame until it can show the pair.
        if (!bothShown) provider_->setRequestedTracks(&request);
        const int result = provider_->updateFrame();
        if (result == kFrameEnded && provider_->state() == kProviderEndOfStream) break;
        ++frames;
        const TrackIdList* available = provider_->availableTracks();
        const bool both = listHas(available, kLeft) && listHas(available, kRight);
        const int left = frameShown(kLeft);
        int right = frameShown(kRight);
        // A track keeps its last picture on screen, so a pair with pictures can be shown even
        // when only one of them took a new picture in this call.
        if (left >= 0 && right >= 0) {
            ASSERT_TRUE(both) << "pictures not offered at frame " << frames;
        }
        if (bothShown) {
            // Once the pair was shown, no drawn frame may lose an eye.
            ++framesSinceBoth;
            ASSERT_TRUE(both) << "an eye went black at frame " << frames;
            ASSERT_GE(left, 0);
            ASSERT_GE(right, 0);
        }
        bothShown = bothShown || both;

        // When the eyes show different moments, one decoder runs behind: hold the clock there.
        // Once the late decoder has decoded the moment on screen it must join the other eye
        // at once, with the frame of the same time, not wait for the next due picture.
        if (bothShown && left != right) {
            const int front = std::max(left, right);
            const auto holdStart = std::chrono::steady_clock::now();
            int nowLeft = left;
            while ((nowLeft != front || right != front) &&
                   std::chrono::steady_clock::now() - holdStart < kCatchUpLimit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (provider_->updateFrame() == kFrameEnded) break;
                nowLeft = frameShown(kLeft);
                right = frameShown(kRight);
            }
            // The last frames may end the file before the slower decoder delivers them.
            if (provider_->state() != kProviderEndOfStream) {
                ASSERT_EQ(nowLeft, front) << "the left eye did not join at frame " << front;
                ASSERT_EQ(right, front) << "the right eye did not join at frame " << front;
            }
        }
        gNowUs += kStepUs;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_TRUE(bothShown);
    EXPECT_EQ(provider_->state(), kProviderEndOfStream);
    EXPECT_GT(framesSinceBoth, 50);  // the clip lasts 100 steps of the clock
}

}  // namespace
}  // namespace ZEL
