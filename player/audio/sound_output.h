#pragma once
// ZEL::DSoundBackend: the player's default audio output. Pulls 16-bit interleaved samples from
// the audio renderer into a 100 ms looping buffer (our SDL2 layer in place of a DirectSound
// secondary buffer) and reports how much has been played, which drives the playback clock.
// Without a usable buffer (no sound device, an unknown SDL driver) it keeps time by the clock
// alone and discards what it pulls at the real-time rate.
//
// Threads: the pump (onSamplesAvailable) runs on the renderer's audio thread (the audio thread
// of an input the renderer retired may still finish a pump it began); onFlush and onStopped on
// the thread that flushes or stops the renderer's input (the reader thread, a host's control
// thread, the host's GL thread at the end of a clip); onOutputReady on the thread that sets the
// input up; start, pause, stop and reset on the host's threads; playbackPosition on the
// thread that reads the playback clock (it reads the device's cursor there and then, so the
// position moves with the device, not only when the pump runs).
// Locks: one lock, the output's, guards its state. It is held only for the output's own
// bookkeeping (a few counters, the device's cursor looked at, room reserved in the buffer or a
// copy committed there), never across a call out, a copy of sound or the opening of a device: it
// is let go around every call into the renderer (readInt16, publishOutputLatency), so the
// renderer's locks never nest inside it, and no pass point of the audio thread lies inside it.
// So a thread stopped by a busy machine in its pump, a retired input's or the current one's,
// keeps nobody waiting. Its controls (start, pause, stop, reset, onFlush, onStopped) are
// requests posted to a mailbox: carried out at once when the lock is free, else by the thread
// that holds it, in the order posted, before that thread lets the lock go; playbackPosition and
// isPlayingOut answer from what was last published rather than wait. None of them waits for the
// pump. The next input's set-up (onOutputReady) is carried out by the thread that sets the input
// up, in order with those requests; a device opened anew for another rate is opened and closed
// with no lock held (a second lock keeps set-ups apart, which no pump takes).
// Pumps: each pump pulls into a staging area of its own (on its thread's stack), reserves room
// after the data in the buffer, copies its pull there and commits it, taking the lock only to
// reserve and to commit, and only while the output has not been flushed, reset or set up for the
// next input since the pump began (its generation, read without the lock first): otherwise the
// pull is dropped. The copy goes to memory the reservation keeps for it alone: a flush, a reset
// or a set-up meanwhile moves the buffer on to memory of its own, so a retired input's pump
// stopped in its copy writes where nothing plays, and its commit adds nothing. Pumps never wait
// for each other's pulls or copies, so the audio thread of a retired input, which a busy machine
// can stop anywhere in its pump (in its pull, inside the renderer's conversion or a report to the
// clock, at its generation check, inside its copy), neither keeps the current input's thread from
// the device nor holds a lock that thread, the set-up or the controls need; what it pulled is
// dropped by the next input's set-up. Only the current input's thread has anything to pull (a
// retired input's parts deliver nothing), so the sound is published in the order it was pulled. A
// pull in flight when the input's stop or a pause came is still appended, as it was when the stop
// waited for it, and after it the pump pulls nothing more: a pause is no flush and leaves the
// generation as it is. onStopped lets the data already written play out (at most the buffer's 100
// ms) and stops the buffer where the data ends; pause, stop, reset and flush stop it at once. After
// onStopped the pump starts nothing until start or a flush: the renderer's thread may still be
// finishing a pass when the input stops, and its late pump must not set the stopped buffer playing
// again. A pump later than the data written lasts costs silence: the buffer holds the device at the
// end of the data, so what comes next follows on in order and the position does not count the
// silence. Units: bytes of the buffer; positions in microseconds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "player/api/audio_seam.h"
#include "player/audio/request_mailbox.h"

namespace vekplatform {
class LoopingSoundBuffer;
}

namespace ZEL {

class DSoundBackend : public AudioBackend {
public:
    static constexpr int kDefaultSampleRate = 48000;
    static constexpr int kChannels = 2;
    // The buffer holds a tenth of a second.
    static constexpr int kBufferDivisor = 10;
    // Playback starts once a sixtieth of the buffer is written (1.7 ms): small start latency.
    static constexpr int kPrefillDivisor = 60;
    // Samples per pull from the renderer.
    static constexpr uint64_t kPullSamples = 1024;
    // The latency the output tells the renderer (one 60 Hz picture).
    static constexpr uint64_t kOutputLatencyUs = 16666;

    DSoundBackend();
    ~DSoundBackend() override;

    // ---- AudioRendererObserver ----
    void onOutputReady() override;
    void onSamplesAvailable() override;
    void onFlush() override;
    int64_t playbackPosition() override;
    void onError(int code) override {}
    void onStopped() override;
    // The buffer plays and holds sound not yet played.
    bool isPlayingOut() override;

    // ---- AudioBackend ----
    void attach(AudioRenderer* renderer) override;
    // Requests: none of these waits for the pump (see Locks above).
    void start() override;
    void pause() override;
    void stop() override;
    void reset();

    // Whether a sound buffer exists (false: the simulated clock runs).
    bool hasBuffer();
    int bufferBytes();
    // Bytes written into the buffer so far and the current write offset (for tests).
    uint64_t bytesWritten();
    // Bytes the device has taken while playing, the buffer's data and the silence it played for
    // want of data (for tests).
    uint64_t deviceBytesTaken();
    // Bytes of silence the device played while playing because the data had run out (for tests).
    uint64_t deviceSilenceBytes();
    int writeOffset();
    bool isPlaying();
    // Why the last attempt to open the sound device failed ("" when it did not).
    std::string deviceError();

    DSoundBackend(const DSoundBackend&) = delete;
    DSoundBackend& operator=(const DSoundBackend&) = delete;

private:
    using Lock = std::unique_lock<std::mutex>;
    // The lock, with the requests posted meanwhile carried out before it is let go.
    class Held : public Lock {
    public:
        explicit Held(DSoundBackend* owner);
        Held(DSoundBackend* owner, std::try_to_lock_t);
        ~Held();

    private:
        DSoundBackend* owner_;
    };
    enum Request : uint32_t {
        kRequestStart = 1,
        kRequestPause,
        kRequestReset,
        kRequestFlush,
        kRequestInputStopped,
    };
    // Any thread: never waits for the lock.
    void post(Request request);
    void applyRequestsLocked();
    // Carries out what is pending and lets the lock go; takes it again for what comes meanwhile
    // when it is free.
    void release(Lock& lock);
    void inputStoppedLocked();
    // Opens a device for `rate` and `channels` (null when none can be opened, `error` set); no
    // lock held.
    static std::unique_ptr<vekplatform::LoopingSoundBuffer> openBuffer(int rate, int channels,
                                                                       std::string* error);
    // Takes `buffer` (which may be null) as the output's device for `rate` and `channels`, emptied
    // and stopped; lock held. The device it had is handed back, to be closed with no lock held.
    std::unique_ptr<vekplatform::LoopingSoundBuffer> adoptLocked(
        std::unique_ptr<vekplatform::LoopingSoundBuffer> buffer, int rate, int channels,
        std::string error);
    void resetLocked();
    // The lock taken again by a pump of `generation`, the requests posted meanwhile carried out;
    // false, with the lock not held, when the output was flushed, reset or set up anew since (a
    // retired input's pump, which then never waits for the lock).
    bool relock(Lock& lock, uint64_t generation);
    // Pulls up to `want` samples into `staging` with the lock let go. True, with the lock held
    // again, when sound came and `generation` is still the output's; else false with the lock not
    // held (the pull, if any, dropped).
    bool pull(Lock& lock, AudioRenderer* renderer, uint64_t generation, uint64_t want,
              int16_t* staging, uint64_t* got);
    // Appends `count` samples to the buffer: room reserved and committed under the lock, the copy
    // made with it let go. True with the lock held; false, with it not held, when the output was
    // flushed, reset or set up anew since `generation` (nothing appended). Lock held on entry.
    bool publish(Lock& lock, uint64_t generation, const int16_t* samples, uint64_t count);
    void pumpSimulated(Lock& lock);
    void pumpBuffer(Lock& lock);
    // Counts what the device played from the buffer since it was last looked at.
    void advancePlayedLocked();
    // No buffer: counts the time since the simulated start as played.
    void advanceSimulatedLocked();
    // The position played so far, also stored for readers that find the lock taken.
    int64_t publishPositionLocked();

    std::mutex lock_;
    // Keeps set-ups apart while a device is opened with lock_ let go; taken by nothing else.
    std::mutex setUpLock_;
    // A set-up is opening a device for another rate: pumps pull nothing until it is in place (a
    // pull then, the next input's first sound, would be dropped by the set-up).
    bool settingUp_ = false;
    int bufferBytes_ = 0;
    std::unique_ptr<vekplatform::LoopingSoundBuffer> buffer_;
    std::string deviceError_;
    int writeOffset_ = 0;
    int lastPlayCursor_ = 0;  // no buffer: the simulated cursor
    uint64_t lastConsumed_ = 0;
    uint64_t bytesPlayed_ = 0;
    std::atomic<int64_t> publishedPositionUs_{0};  // written under the lock, read without
    uint64_t bytesWritten_ = 0;
    bool firstStart_ = true;
    int sampleRate_ = 0;
    int channels_ = 0;
    AudioRenderer* renderer_ = nullptr;
    bool playing_ = false;
    bool started_ = false;
    bool inputStopped_ = false;  // onStopped came, and no start or flush since
    int64_t simulatedStartMs_ = 0;
    // The start above belongs to the current play (the pump sets it after telling the renderer).
    bool simulatedStartSet_ = false;
    // Grows with every reset (a flush, a stop, the next input's set-up): a pump that finds it
    // changed after a pull drops what it pulled. Written under the lock; a pump reads it without
    // first, so that a retired input's pump leaves without taking the lock.
    std::atomic<uint64_t> generation_{0};
    RequestMailbox requests_;
};

}  // namespace ZEL
