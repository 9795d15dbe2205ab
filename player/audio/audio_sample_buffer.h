#pragma once
// ZEL::AudioSampleBuffer: the audio renderer's store of decoded input. Five seconds of
// interleaved 16-bit samples in a ring, written by the decode side (decoded AAC frames, raw PCM
// packets, silence for frames that failed) and read block by block by the post-processing side.
// It also carries the track's audio metadata through time: each change is recorded with the
// sample position from which it applies, and a read reports when it has passed one. The first
// change point recorded is what starts the renderer's AAC and PCM paths.
//
// Threads: writers are the reader thread (raw PCM) and the audio thread (decoded AAC); reader,
// drainer and currentMetadata are the audio thread; addMetadataChange the reader thread.
// Locks: dataLock (ring, gates, totals, positions) is taken before metadataLock (change points);
// stateLock (observers, initialised) is never held with dataLock. Observers are called with no
// lock held. Nobody waits inside the ring in the player: every caller passes a wait of 0.
// Units: samples are single int16 values (a stereo frame is two samples).

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/base/critical_section.h"
#include "player/base/memory_allocator.h"
#include "player/media/metadata_maps.h"

namespace ZEL {

// Told when the ring records its first metadata change point.
class AudioSampleBufferObserver {
public:
    virtual ~AudioSampleBufferObserver() = default;
    virtual void onMetadataAvailable() = 0;
};

// A pair of sample counters without a lock of their own (the ring's dataLock guards them).
class AudioBufferSemaphore {
public:
    virtual ~AudioBufferSemaphore() = default;
    // available grows by n; consumed shrinks by n, to 0 at least.
    void release(uint64_t n);
    // While fewer than n are available: false when waitMs <= 0, else sleep waitMs once.
    // Then consumed grows and available shrinks by n; true.
    bool acquire(uint64_t n, int waitMs);
    uint64_t available() const { return available_.load(std::memory_order_relaxed); }
    uint64_t consumed() const { return consumed_; }

private:
    // Atomic only so that the lock-free hints (hasData, hasRoomFor) read a whole value.
    std::atomic<uint64_t> available_{0};
    uint64_t consumed_ = 0;
};

// Results of read and drainAll.
constexpr int kSampleReadOk = 0;
constexpr int kSampleReadShort = 2;  // fewer than asked (possibly none)
constexpr int kSampleDrainFailed = 3;
constexpr int kSampleReadCrossedChange = 4;  // a metadata change point was passed
// Results of writeInRun.
constexpr int kSampleWritten = 0;
constexpr int kSampleWriteFull = 1;
constexpr int kSampleWriteStale = 2;  // the unit's run ended: nothing written

class AudioSampleBuffer {
public:
    // Five seconds of storage per input.
    static constexpr int kCapacityMs = 5000;
    static constexpr uint64_t kNoPosition = ~uint64_t{0};

    AudioSampleBuffer();
    virtual ~AudioSampleBuffer();

    bool addObserver(AudioSampleBufferObserver* observer);
    bool hasObservers();

    // Stores the format, drops every change point, allocates sampleRate x channels x 5 s of
    // storage and empties the ring. 0, or 100 when the storage cannot be had (not initialised).
    int init(int channels, int sampleRate);
    bool isInitialised();

    // All or nothing: false (nothing written) when n samples do not fit.
    bool write(const int16_t* source, uint64_t n, int waitMs);
    bool writeSilence(uint64_t n, int waitMs);
    // Runs: the renderer's count of flushes. The ring is in one run at a time (startRun); sound
    // of another run is refused under the lock that the run changes under, so a writer held up
    // between its own check of the run and its write cannot put sound of before a flush after it.
    // Writes n samples of run `run` (silence when source is null), all or nothing.
    int writeInRun(uint64_t run, const int16_t* source, uint64_t n);
    // Reads up to `want` samples: 0 all delivered, 2 fewer (what there was), 4 a change point
    // was crossed (whatever was delivered). `got` receives the count, `run` (when given) the run
    // they belong to.
    int read(uint64_t want, int16_t* destination, uint64_t* got, int waitMs,
             uint64_t* run = nullptr);
    // Discards everything filled: 0 (also when nothing was filled or not initialised), 4 when a
    // change point was crossed, 3 when the filled count could not be taken. `count` receives
    // the samples discarded (untouched when not initialised or nothing was filled).
    int drainAll(uint64_t* count);
    // Begins run `run` and discards everything filled, as drainAll does, in one step.
    int startRun(uint64_t run, uint64_t* count);
    // Lock-free hints for the audio thread; the steps re-check under the lock.
    bool hasData() const { return filledGate_.available() > 0; }
    bool hasRoomFor(uint64_t n) const { return freeGate_.available() >= n; }

    // Records a change point at time `timeUs` (all ones: no position) with a deep copy of the
    // map. An empty map records nothing. Always true.
    bool addMetadataChange(const AudioMetadataMap* map, uint64_t timeUs);
    // The map of the change point in force for the reader, or null. Owned by the ring; valid
    // until the next init or the ring's destruction.
    AudioMetadataMap* currentMetadata();
    bool hasMetadata();

    uint64_t capacity() const { return capacity_; }
    // For tests and accounting; under dataLock.
    uint64_t totalWritten();
    uint64_t totalRead();
    uint64_t totalDiscarded();
    uint64_t changeCount();

    AudioSampleBuffer(const AudioSampleBuffer&) = delete;
    AudioSampleBuffer& operator=(const AudioSampleBuffer&) = delete;

private:
    struct MetadataChange {
        uint64_t position;
        AudioMetadataMap* map;
    };

    bool writeLocked(const int16_t* source, uint64_t n, int waitMs);
    int drainLocked(uint64_t* count);
    // The change-point step after a read or drain; dataLock held. True on a crossing.
    bool stepChangePointLocked();
    void deleteChangesLocked();
    AudioMetadataMap* copyMap(const AudioMetadataMap* map);

    MemoryAllocator* allocator_;
    int16_t* samples_ = nullptr;
    uint64_t capacity_ = 0;
    AudioBufferSemaphore freeGate_;
    AudioBufferSemaphore filledGate_;
    CriticalSection dataLock_;
    int sampleRate_ = 48000;
    int channels_ = 2;
    std::atomic<uint64_t> totalWritten_{0};  // read by addMetadataChange without dataLock
    uint64_t totalRead_ = 0;
    uint64_t totalDiscarded_ = 0;
    uint64_t writePos_ = 0;
    uint64_t readPos_ = 0;
    uint64_t run_ = 0;  // dataLock
    CriticalSection metadataLock_;
    std::vector<MetadataChange> changes_;
    uint64_t lastChangeTotal_ = kNoPosition;
    uint64_t currentChange_ = 0;
    CriticalSection stateLock_;
    std::vector<AudioSampleBufferObserver*> observers_;
    bool initialised_ = false;
};

}  // namespace ZEL
