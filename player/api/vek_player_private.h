// The player object: a thin switchboard behind the four public interfaces. Transport calls go to
// the video provider, drawing calls to the rendering manager and the render device, audio calls
// to the audio renderer; internal result codes and provider states are translated here, once;
// the provider's and the audio renderer's events go on to the host's observer and the selected
// audio output.
//
// Threads: takes no lock of its own; every forwarded call relies on its target's locking (see
// vek_player.h for which host thread calls what).
#pragma once

#include <atomic>
#include <shared_mutex>

#include "player/api/audio_seam.h"
#include "player/api/vek_player.h"
#include "player/media/video_provider.h"

namespace ZEL {
class LaunchLog;
class MemoryAllocator;
class RenderingManager;
}  // namespace ZEL

namespace VEK {

class VekPlayerPrivate : public IVekPlayer,
                         public IRenderer,
                         public IPlaybackControls,
                         public IAudio,
                         public ZEL::VideoProviderObserver,
                         public ZEL::AudioRendererObserver {
public:
    static constexpr Version kVersion = {1, 0, 1};

    VekPlayerPrivate();
    ~VekPlayerPrivate() override;

    // Null when it could not be allocated; the player works without it.
    const ZEL::LaunchLog* launchLog() const { return launchLog_; }

    // IVekPlayer
    Version version() override { return kVersion; }
    IAudio* audio() override { return this; }
    IPlaybackControls* playbackControls() override { return this; }
    IRenderer* renderer() override { return this; }
    uint32_t createRenderTarget(const NativeFramebuffer* framebuffer, uint16_t width,
                                uint16_t height) override;
    void destroyRenderTarget(uint32_t handle) override;
    uint32_t renderTargetNativeId(uint32_t handle) override;

    // IRenderer
    void beginFrame(const Quaternion* headOrientation) override;
    void render(const RenderView* view) override;
    void endFrame() override;

    // IPlaybackControls
    void setObserver(VideoPlaybackObserver* observer) override { observer_ = observer; }
    int state() override;
    int load(const char* uri) override;
    int play() override;
    int pause() override;
    int resume() override;
    int stop() override;
    int seek(uint64_t milliseconds) override;
    uint64_t elapsedTime() override;
    uint64_t duration() override;
    int errorReason() override;
    int stepFrames(int frames) override;
    uint64_t targetTime() override;
    double frameRate() override;

    // IAudio
    int initDefaultOutput() override;
    int initExternalOutput(AudioOutput* output, uint8_t channels, int outputMode,
                           int sampleFormat) override;
    int releaseOutput() override;
    int setVolume(float volume) override;
    int setOutputLatency(uint64_t microseconds) override;
    int readSamplesInt16(uint64_t count, int16_t* buffer, uint64_t* written) override;
    int readSamplesFloat(uint64_t count, float* buffer, uint64_t* written) override;
    int publishOutputLatency() override;
    void setListenerOrientation(const Quaternion* orientation) override;

    // ZEL::VideoProviderObserver
    void onStateChanged(int providerState) override;
    void onError(int resultCode) override;

    // ZEL::AudioRendererObserver
    void onOutputReady() override;
    void onSamplesAvailable() override;
    void onFlush() override;
    int64_t playbackPosition() override;
    void onStopped() override;
    bool isPlayingOut() override;

private:
    // The own output while it is the selected one, else null.
    ZEL::AudioBackend* ownOutput() const { return ownOutputInUse_ ? backend_.load() : nullptr; }
    // Runs call on the own output, when it is the selected one, while it cannot be released.
    template <typename Call>
    void withOwnOutput(Call call) {
        std::shared_lock<std::shared_mutex> use(outputUse_);
        if (ZEL::AudioBackend* own = ownOutput()) call(own);
    }
    bool hostOutputOnly() const { return audioInitialised_ && !ownOutputInUse_; }

    ZEL::MemoryAllocator* allocator_;
    ZEL::VideoProvider* provider_ = nullptr;
    ZEL::RenderingManager* renderingManager_ = nullptr;
    ZEL::AudioRenderer* audioRenderer_ = nullptr;
    ZEL::LaunchLog* launchLog_ = nullptr;
    // Read by the reader and audio threads when they route events; set by the host's threads.
    std::atomic<ZEL::AudioBackend*> backend_{nullptr};
    std::atomic<AudioOutput*> hostOutput_{nullptr};
    // Every call into an output holds this shared; releaseOutput holds it alone while it takes
    // the output away, so that no thread is inside an output as it is deleted or handed back.
    mutable std::shared_mutex outputUse_;
    std::atomic<VideoPlaybackObserver*> observer_{nullptr};
    std::atomic<bool> audioInitialised_{false};
    std::atomic<bool> ownOutputInUse_{false};
};

}  // namespace VEK
