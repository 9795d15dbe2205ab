// The player object: a thin switchboard behind the four public interfaces. Transport calls go to
// the video provider, drawing calls to the rendering manager and the render device, audio calls
// to the audio renderer; internal result codes and provider states are translated here, once;
// the provider's and the audio renderer's events go on to the host's observer and the selected
// audio output.
//
// Threads: every forwarded call relies on its target's locking (see vek_player.h for which host
// thread calls what). The calls into the selected output are the player's own concern: the own
// output (the default one) is pinned by each call into it and freed by its last user once
// released, so releaseOutput never waits for a call inside it, the audio thread's pump among
// them; a host's output is called under a shared lock that releaseOutput takes alone, because
// the host may delete it as soon as releaseOutput returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "player/api/audio_seam.h"
#include "player/api/vek_player.h"
#include "player/base/pinned_entries.h"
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
    // The player's own outputs. Each lives in an entry of its own (ZEL::PinnedEntries), and the
    // entries live as long as the player: a released output may still be in use. A call into the
    // selected output pins its entry for as long as it runs, with no lock; release unlists the
    // entry and returns at once, and whoever lets go of it last once it is unlisted frees the
    // output: the release itself when no call is inside it, else the last call as it comes out
    // (the pump on the audio thread, which a busy machine can stop in the middle of a pass for
    // seconds). Only calls made with no lock held may free (the host's transport calls, the
    // pump); the others, which may come under another's lock (the clock's reads under the
    // provider's state lock, the output notes, state and error reports), leave the free to the
    // next select or release, or to the player's end.
    // Threads: select and release on the host's threads (one at a time, under their own lock,
    // which no call takes); Use on any thread, never waiting.
    class OwnOutputs {
        struct FreeBackend {
            void operator()(ZEL::AudioBackend* backend) const;
        };
        using Owned = std::unique_ptr<ZEL::AudioBackend, FreeBackend>;
        using Entries = ZEL::PinnedEntries<Owned>;

    public:
        // A pin of the selected output for the life of the Use; get() is null when none is
        // selected. `mayFree`: this use frees the output when it lets go of it last.
        class Use {
        public:
            Use(OwnOutputs& outputs, bool mayFree);
            ~Use();
            ZEL::AudioBackend* get() const { return backend_; }
            Use(const Use&) = delete;
            Use& operator=(const Use&) = delete;

        private:
            Entries::Pin pin_;
            ZEL::AudioBackend* backend_ = nullptr;
            bool mayFree_;
        };

        OwnOutputs() = default;
        // Selects `backend`, owned from now on; false (not taken) when no entry can be had.
        bool select(ZEL::AudioBackend* backend);
        // Deselects the selected output; never waits for a call inside it.
        void release();
        OwnOutputs(const OwnOutputs&) = delete;
        OwnOutputs& operator=(const OwnOutputs&) = delete;

    private:
        // Frees every released output nothing pins. Any thread; takes no lock.
        void freeUnused();

        std::mutex changeLock_;  // select and release only
        std::atomic<Entries::Entry*> selected_{nullptr};
        // After every thread that calls an output has ended, the outputs left go with it.
        Entries entries_;
    };

    // Runs call on the own output when it is the selected one; true when it did.
    template <typename Call>
    bool withOwnOutput(Call call, bool mayFree) {
        OwnOutputs::Use own(ownOutputs_, mayFree);
        if (!own.get()) return false;
        call(own.get());
        return true;
    }
    // Runs call on the host's output when it is the selected one, which releaseOutput then
    // waits for; true when it did.
    template <typename Call>
    bool withHostOutput(Call call) {
        std::shared_lock<std::shared_mutex> use(hostUse_);
        AudioOutput* host = hostOutput_.load();
        if (!host) return false;
        call(host);
        return true;
    }
    bool hostOutputOnly() const { return audioInitialised_ && !ownOutputInUse_; }

    ZEL::MemoryAllocator* allocator_;
    ZEL::VideoProvider* provider_ = nullptr;
    ZEL::RenderingManager* renderingManager_ = nullptr;
    ZEL::AudioRenderer* audioRenderer_ = nullptr;
    ZEL::LaunchLog* launchLog_ = nullptr;
    OwnOutputs ownOutputs_;
    // Read by the reader and audio threads when they route events; set by the host's threads.
    std::atomic<AudioOutput*> hostOutput_{nullptr};
    // Every call into the host's output holds this shared; releaseOutput holds it alone while
    // it takes that output away, so that no thread is inside it as it is handed back.
    mutable std::shared_mutex hostUse_;
    std::atomic<VideoPlaybackObserver*> observer_{nullptr};
    std::atomic<bool> audioInitialised_{false};
    std::atomic<bool> ownOutputInUse_{false};
};

}  // namespace VEK
