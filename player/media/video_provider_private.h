// The one long-lived video provider of a player: filters file names, owns at most one file
// provider at a time (made in open, deleted in close or by the next open after a failed one),
// keeps the observer and the audio input across files, and a cached copy of the track map that
// the renderers read. Threads: see video_provider.h; it takes no lock of its own.
#pragma once

#include <atomic>
#include <cstddef>

#include "player/media/result_codes.h"
#include "player/media/video_provider.h"

namespace ZEL {

class TrellanProviderPrivate;

class VideoProviderPrivate : public VideoProvider {
public:
    VideoProviderPrivate();
    ~VideoProviderPrivate() override;

    TrackMap* tracks() override;
    bool textureSet(uint8_t trackId, TextureSet* out) override;
    uint64_t presentationTimeMs() override;
    bool hasSource() override { return file_.load() != nullptr; }
    bool tracksChanged() override;
    const TrackIdList* availableTracks() override;
    int updateFrame() override;
    void setAudioInputBuffer(AudioInput* input) override;
    void setRequestedTracks(const TrackSelection* selection) override;
    int setObserver(VideoProviderObserver* observer) override;
    void clearObserver() override;
    int state() override;
    int open(const char* uri) override;
    int play() override;
    int close() override;
    int resume() override;
    int pause() override;
    int seek(uint64_t milliseconds) override;
    int seekToFrame(int frameIndex) override;
    int stepFrames(int frames) override;
    uint64_t targetMs() override;
    uint64_t durationMs() override;
    uint64_t elapsedMs() override;
    uint64_t currentFrameIndex() override;
    uint64_t frameCount() override;
    double frameRate() override;
    void setViewOrientation(const VEK::Quaternion* orientation) override;
    int errorReason() override;

    // The name filters: 0 when the name may be opened, else the result open() gives for it,
    // with its ErrorReasonCode in *reason when given. Extensions match in any letter case and
    // anywhere in the name. Only plain files are opened: a folder, a FIFO (whose open would
    // wait for a writer) or a device is refused with 400, as is a name of kUriCapacity bytes or
    // more.
    static int checkName(const char* uri, int* reason = nullptr);

    // Longest name + 1: the file provider's capacity, which a longer name would be cut to.
    static constexpr size_t kUriCapacity = 1024;

private:
    // Written by open/close (host threads) and read by the rendering manager (OpenGL thread).
    std::atomic<TrellanProviderPrivate*> file_{nullptr};
    TrackMap cachedTracks_;
    AudioInput* audioInput_ = nullptr;
    VideoProviderObserver* observer_ = nullptr;
    std::atomic<bool> openPending_{false};
    std::atomic<int> loadReason_{kReasonNone};  // why the last open was refused at once
    std::atomic<bool> loadRefused_{false};
    TrackIdList noTracks_;
};

}  // namespace ZEL
