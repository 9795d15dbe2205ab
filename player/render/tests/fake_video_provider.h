// A video provider for drawing without a file: the caller fills the track map, the available
// tracks and one texture set per track id; every frame is always due. Used by the renderer tests
// and the render benchmark on the thread that draws; not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "player/media/video_provider.h"

namespace ZEL {

class FakeVideoProvider : public VideoProvider {
public:
    TrackMap map;
    TrackIdList available;
    std::map<uint8_t, TextureSet> frames;  // by track id
    bool changed = true;                   // set to make the manager read the map again
    TrackSelection requested{};            // what the manager last asked for
    double rate = 25;                      // frames per second
    std::function<void()> onUpdateFrame;   // a picture taken in the frame, as a decoder's upload

    TrackMap* tracks() override {
        changed = false;
        return &map;
    }
    bool textureSet(uint8_t id, TextureSet* out) override {
        auto it = frames.find(id);
        if (it == frames.end()) return false;
        *out = it->second;
        return true;
    }
    bool hasSource() override { return true; }
    bool tracksChanged() override { return changed; }
    const TrackIdList* availableTracks() override { return &available; }
    int updateFrame() override {
        if (onUpdateFrame) onUpdateFrame();
        return 2;
    }
    void setRequestedTracks(const TrackSelection* s) override { requested = *s; }
    uint64_t presentationTimeMs() override { return 0; }
    void setAudioInputBuffer(AudioInput*) override {}
    int setObserver(VideoProviderObserver*) override { return 0; }
    void clearObserver() override {}
    int state() override { return kProviderPlaying; }
    int open(const char*) override { return 0; }
    int play() override { return 0; }
    int close() override { return 0; }
    int resume() override { return 0; }
    int pause() override { return 0; }
    int seek(uint64_t) override { return 0; }
    int seekToFrame(int) override { return 0; }
    int stepFrames(int) override { return 0; }
    uint64_t targetMs() override { return 0; }
    uint64_t durationMs() override { return 0; }
    uint64_t elapsedMs() override { return 0; }
    uint64_t currentFrameIndex() override { return 0; }
    uint64_t frameCount() override { return 0; }
    double frameRate() override { return rate; }
    void setViewOrientation(const VEK::Quaternion*) override {}
    int errorReason() override { return 0; }
};

}  // namespace ZEL
