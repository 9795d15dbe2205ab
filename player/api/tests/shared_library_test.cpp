// The shared library as a host links it: only the two exported functions and the public header.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/api/vek_player.h"

namespace {

class EndObserver : public VEK::VideoPlaybackObserver {
public:
    void onStateChanged(int s) override {
        if (s == VEK::PlaybackState::PAUSED) paused = true;
        if (s == VEK::PlaybackState::END_OF_FILE) ended = true;
    }
    void onErrorOccurred(int) override { errors++; }
    std::atomic<bool> paused{false};
    std::atomic<bool> ended{false};
    std::atomic<int> errors{0};
};

TEST(VekPlayerLibrary, PlaysAFileThroughTheExportedFactory) {
    auto gl = vekheadless::GlContext::create();
    ASSERT_TRUE(gl);
    auto target = vekheadless::HostFramebuffer::create(128, 64);
    ASSERT_TRUE(target);
    target->bind();
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    VEK::IVekPlayer* player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    ASSERT_NE(player, nullptr);
    EndObserver observer;
    player->playbackControls()->setObserver(&observer);
    ASSERT_EQ(player->audio()->initDefaultOutput(), 0);
    const std::string uri = std::string("file://") + VEK_PLAYBACK_FIXTURES + "/tiny.mp4";
    ASSERT_EQ(player->playbackControls()->load(uri.c_str()), 0);
    const VEK::Quaternion head{0, 0, 0, 1};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool resumed = false;
    while (!observer.ended && std::chrono::steady_clock::now() < deadline) {
        if (observer.paused && !resumed) resumed = player->playbackControls()->resume() == 0;
        player->renderer()->beginFrame(&head);
        player->renderer()->endFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(observer.ended);
    EXPECT_EQ(observer.errors, 0);
    player->playbackControls()->setObserver(nullptr);
    VEK::IVekPlayer::destroy(player);
}

}  // namespace
