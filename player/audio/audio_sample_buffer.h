#pragma once
// ZEL::AudioSampleBuffer: the audio renderer's store of decoded input. Five seconds of
// interleaved 16-bit samples in a ring, written by the decode side (decoded AAC frames, raw PCM
// packets, silence for frames that failed) and read block by block by the post-processing side.
// It also carries the track's audio metadata through time: each change is recorded with the
// sample position from which it applies, and a read reports when it has passed one. The first
// change point recorded is what starts the renderer's AAC and PCM paths.
//
// Threads: one writer at a time (the audio thread for decoded AAC, the reader thread for raw
// PCM), one reader (the audio thread: read, currentMetadata), and one thread at a time that
// begins a run (the renderer's flush, under its input lock): the reader thread, or a host's
// thread at a close. addMetadataChange comes from the reader thread; init before the ring is
// shared.
// Locks: none on the samples. The writer and the reader copy with no lock held and publish
// what they copied with one compare-and-swap each, on the word that a new run also changes, so
// that a run begun during a copy makes the copy count for nothing; startRun never waits for a
// copy under way, which a busy machine can stop for seconds on the audio thread. metadataLock
// (change points) is taken by the reader after a read and by addMetadataChange; stateLock
// (observers, initialised) is never held with it. Observers are called with no lock held.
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

// Results of read and drainAll.
constexpr int kSampleReadOk = 0;
constexpr int kSampleReadShort = 2;          // fewer than asked (possibly none)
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

    // All or nothing: false (nothing written) when n samples do not fit. In the current run.
    bool write(const int16_t* source, uint64_t n);
    bool writeSilence(uint64_t n);
    // Runs: the renderer's count of flushes. The ring is in one run at a time (startRun); sound
    // of another run is refused, and a write whose run ends while it copies publishes nothing,
    // so a writer held up between its own check of the run and its write cannot put sound of
    // before a flush after it, however many runs begin meanwhile. Runs never go back, and once
    // the ring is shared each run begun is less than 65,536 after the run before it (the
    // renderer begins them one by one): the ends of the ring carry only a run's low 16 bits.
    // Writes n samples of run `run` (silence when source is null), all or nothing. Never waits.
    int writeInRun(uint64_t run, const int16_t* source, uint64_t n);
    // Reads up to `want` samples: 0 all delivered, 2 fewer (what there was; none while a new
    // run is beginning), 4 a change point was crossed (whatever was delivered). `got` receives
    // the count, `run` (when given) the run they belong to: a run that ended since they were
    // read is possible, and their reader drops them then. A run begun during the read's copy
    // makes it read again from the new run.
    int read(uint64_t want, int16_t* destination, uint64_t* got, uint64_t* run = nullptr);
    // Discards everything filled: 0. `count` receives the samples discarded (untouched when
    // not initialised or nothing was filled). A change point passed so is reported by the next
    // read.
    int drainAll(uint64_t* count);
    // Begins run `run` and discards everything filled, as drainAll does, in one step as far as
    // writers and the reader are concerned: never waits for either, even in the middle of a
    // copy; what they copy meanwhile is of the run before and counts for nothing (the reader's
    // copy is read again, the writer's is refused as stale). Always 0.
    int startRun(uint64_t run, uint64_t* count);
    // Lock-free hints for the audio thread; the steps re-check.
    bool hasData() const { return filledNow() > 0; }
    bool hasRoomFor(uint64_t n) const {
        const uint64_t filled = filledNow();
        return filled <= capacity_ && capacity_ - filled >= n;
    }

    // Records a change point at time `timeUs` (all ones: no position) with a deep copy of the
    // map. An empty map records nothing. Always true.
    bool addMetadataChange(const AudioMetadataMap* map, uint64_t timeUs);
    // The map of the change point in force for the reader, or null. Owned by the ring; valid
    // until the next init or the ring's destruction.
    AudioMetadataMap* currentMetadata();
    bool hasMetadata();

    uint64_t capacity() const { return capacity_; }
    // For tests and accounting: samples published, taken (read or discarded) and discarded
    // since init. Exact while no run is beginning.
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

    // The two ends of the ring are each one word: a position (low kTotalBits) and the run it is
    // in (its low kTagBits above). head_: where the writer's published samples end; tail_:
    // where the samples taken by the reader or discarded by a new run end. A position counts
    // samples, and one more for each run that begins a new turn of the tags (skipped_): so
    // neither end ever takes a value it had before, and a compare-and-swap of a thread held
    // across any number of runs fails. A new run re-tags head_ (writes of the old run then fail
    // to publish) and then moves tail_ to head_'s position with the new tag (the reader's claim
    // of old samples then fails). 48 bits of positions are 23 years of eight channels at 48 kHz.
    static constexpr int kTotalBits = 48;
    static constexpr int kTagBits = 64 - kTotalBits;
    static constexpr uint64_t kTotalMask = (uint64_t(1) << kTotalBits) - 1;
    static constexpr uint64_t kTagMask = (uint64_t(1) << kTagBits) - 1;
    static constexpr uint64_t kNotReading = ~uint64_t{0};
    static uint64_t totalOf(uint64_t end) { return end & kTotalMask; }
    static uint64_t tagOf(uint64_t end) { return end >> kTotalBits; }
    static uint64_t tagOfRun(uint64_t run) { return run & kTagMask; }
    static uint64_t endWord(uint64_t total, uint64_t tag) {
        return (tag << kTotalBits) | (total & kTotalMask);
    }

    uint64_t filledNow() const;
    // The oldest sample still in use: the tail, or where the reader's copy under way began when
    // a new run moved the tail past it. The writer never writes over it.
    uint64_t oldestInUse() const;
    // Samples up to a position: the position less the runs' skips.
    uint64_t samplesBefore(uint64_t position) const;
    void copyIn(uint64_t at, const int16_t* source, uint64_t n);
    void copyOut(uint64_t at, int16_t* destination, uint64_t n);
    // The change-point step after a read that brought the taken total to `taken`; true on a
    // crossing. Takes metadataLock.
    bool stepChangePoint(uint64_t taken);
    void deleteChangesLocked();
    AudioMetadataMap* copyMap(const AudioMetadataMap* map);

    MemoryAllocator* allocator_;
    int16_t* samples_ = nullptr;
    uint64_t capacity_ = 0;
    int sampleRate_ = 48000;
    int channels_ = 2;
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
    // The total the reader is copying from (kNotReading: none): the writer does not overwrite
    // it even when a new run discarded it meanwhile.
    std::atomic<uint64_t> readingFrom_{kNotReading};
    std::atomic<uint64_t> run_{0};      // the whole run (the ends keep its low bits)
    std::atomic<uint64_t> skipped_{0};  // positions skipped by runs, holding no sound
    std::atomic<uint64_t> totalDiscarded_{0};
    CriticalSection metadataLock_;
    std::vector<MetadataChange> changes_;
    uint64_t lastChangeTotal_ = kNoPosition;
    uint64_t currentChange_ = 0;
    CriticalSection stateLock_;
    std::vector<AudioSampleBufferObserver*> observers_;
    bool initialised_ = false;
};

}  // namespace ZEL
