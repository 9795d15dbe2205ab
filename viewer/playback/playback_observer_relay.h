// Carries player reports from the player's threads to the video item, and stops carrying them
// the moment the item goes, so a report that races the item's destruction reaches nobody
// instead of a freed object. The player keeps the relay until the player itself is destroyed.
//
// Threads: forwarding runs on any player thread; detach() on the GUI thread. One mutex.
#pragma once

#include <mutex>

#include "player/api/vek_player.h"

namespace VEK {

class PlaybackObserverRelay : public VideoPlaybackObserver {
public:
    explicit PlaybackObserverRelay(VideoPlaybackObserver* target) : target_(target) {}

    void onStateChanged(int state) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (target_) target_->onStateChanged(state);
    }
    void onErrorOccurred(int error) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (target_) target_->onErrorOccurred(error);
    }
    void detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    VideoPlaybackObserver* target_;
};

}  // namespace VEK
