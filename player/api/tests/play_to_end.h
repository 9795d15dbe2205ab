// Plays one file to its end through a player's public interface, as a host that links only the
// exported factory does: default output, load, resume once paused, frames until END_OF_FILE.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "player/api/vek_player.h"

namespace vektest {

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

// Expects the end of the file within the time and no error on the way.
inline void playToEnd(VEK::IVekPlayer* player, const std::string& uri,
                      std::chrono::seconds limit = std::chrono::seconds(10)) {
    EndObserver observer;
    player->playbackControls()->setObserver(&observer);
    const bool loaded = player->audio()->initDefaultOutput() == 0 &&
                        player->playbackControls()->load(uri.c_str()) == 0;
    EXPECT_TRUE(loaded) << uri;
    const VEK::Quaternion head{0, 0, 0, 1};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool resumed = false;
    while (loaded && !observer.ended && std::chrono::steady_clock::now() < deadline) {
        if (observer.paused && !resumed) resumed = player->playbackControls()->resume() == 0;
        player->renderer()->beginFrame(&head);
        player->renderer()->endFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(observer.ended);
    EXPECT_EQ(observer.errors, 0);
    player->playbackControls()->setObserver(nullptr);
}

}  // namespace vektest
