#include "player/audio/audio_sample_buffer.h"

#include <algorithm>
#include <cstring>

#include "player/audio/audio_pass_hook.h"

namespace ZEL {

AudioSampleBuffer::AudioSampleBuffer() : allocator_(currentAllocator()) {}

AudioSampleBuffer::~AudioSampleBuffer() {
    {
        ScopedLock lock(&metadataLock_);
        deleteChangesLocked();
    }
    freeNonNull(allocator_, samples_);
}

bool AudioSampleBuffer::addObserver(AudioSampleBufferObserver* observer) {
    ScopedLock lock(&stateLock_);
    observers_.push_back(observer);
    return true;
}

bool AudioSampleBuffer::hasObservers() {
    ScopedLock lock(&stateLock_);
    return !observers_.empty();
}

bool AudioSampleBuffer::isInitialised() {
    ScopedLock lock(&stateLock_);
    return initialised_;
}

void AudioSampleBuffer::deleteChangesLocked() {
    for (MetadataChange& c : changes_) {
        if (!c.map) continue;
        for (auto it = c.map->begin(); it != c.map->end(); it = c.map->next(it)) {
            destroyObject(allocator_, it.value());
        }
        destroyObject(allocator_, c.map);
    }
    changes_.clear();
    lastChangeTotal_ = kNoPosition;
    currentChange_ = 0;
}

int AudioSampleBuffer::init(int channels, int sampleRate) {
    {
        ScopedLock stateLock(&stateLock_);
        initialised_ = false;
    }
    {
        ScopedLock meta(&metadataLock_);
        channels_ = channels;
        sampleRate_ = sampleRate;
        deleteChangesLocked();
    }
    const uint64_t capacity = channels > 0 && sampleRate > 0
                                  ? uint64_t(sampleRate) * uint64_t(channels) * kCapacityMs / 1000
                                  : 0;
    freeNonNull(allocator_, samples_);
    samples_ = static_cast<int16_t*>(allocateNonZero(allocator_, capacity * 2, 8));
    capacity_ = samples_ ? capacity : 0;
    const uint64_t tag = tagOfRun(run_.load());
    head_ = endWord(0, tag);
    tail_ = endWord(0, tag);
    skipped_ = 0;
    readingFrom_ = kNotReading;
    totalDiscarded_ = 0;
    if (!samples_ && capacity != 0) return 100;
    ScopedLock stateLock(&stateLock_);
    initialised_ = true;
    return 0;
}

uint64_t AudioSampleBuffer::filledNow() const {
    const uint64_t tail = totalOf(tail_.load());
    const uint64_t head = totalOf(head_.load());
    return head > tail ? head - tail : 0;
}

uint64_t AudioSampleBuffer::oldestInUse() const {
    // The reader publishes where it copies from before it checks that the tail still stands
    // there: a tail read before that publication is no later than where the reader copies.
    const uint64_t tail = totalOf(tail_.load());
    const uint64_t reading = readingFrom_.load();
    return reading < tail ? reading : tail;
}

void AudioSampleBuffer::copyIn(uint64_t at, const int16_t* source, uint64_t n) {
    uint64_t position = at % capacity_;
    while (n > 0) {
        const uint64_t k = std::min(n, capacity_ - position);
        if (source) {
            std::memcpy(samples_ + position, source, k * 2);
            source += k;
        } else {
            std::memset(samples_ + position, 0, k * 2);
        }
        position = (position + k) % capacity_;
        n -= k;
    }
}

void AudioSampleBuffer::copyOut(uint64_t at, int16_t* destination, uint64_t n) {
    uint64_t position = at % capacity_;
    while (n > 0) {
        const uint64_t k = std::min(n, capacity_ - position);
        std::memcpy(destination, samples_ + position, k * 2);
        destination += k;
        position = (position + k) % capacity_;
        n -= k;
    }
}

int AudioSampleBuffer::writeInRun(uint64_t run, const int16_t* source, uint64_t n) {
    const uint64_t head = head_.load();
    // The whole run, not only its tag in the head: a tag comes back every 65,536 runs. A run
    // begun after this load makes the publication below fail.
    if (tagOf(head) != tagOfRun(run) || run_.load() != run) return kSampleWriteStale;
    if (n == 0) return kSampleWritten;
    const uint64_t written = totalOf(head);
    // What lies in use can exceed the ring: a reader that found its start before a new run and a
    // refill notes it late, more than a ring behind; its re-check then fails and it reads again
    // from the new read end. Until then that note still counts, so the ring is full: the room
    // must not wrap round to all of it. (A read end past `written` means a new run began since
    // the head was loaded; the publication below fails then.)
    const uint64_t oldest = oldestInUse();
    const uint64_t inUse = written > oldest ? written - oldest : 0;
    if (capacity_ == 0 || inUse >= capacity_ || n > capacity_ - inUse) return kSampleWriteFull;
    copyIn(written, source, n);
    audioPassReached(AudioPassPoint::kRingWriteCopied);
    // Against a new run begun since the check above: it changed the head, which never takes a
    // value it had before, and the copy, of the run before, is not published (the next write of
    // the new run overwrites it).
    uint64_t expected = head;
    if (!head_.compare_exchange_strong(expected, endWord(written + n, tagOf(head)))) {
        return kSampleWriteStale;
    }
    return kSampleWritten;
}

bool AudioSampleBuffer::write(const int16_t* source, uint64_t n) {
    if (n != 0 && !source) return false;
    return writeInRun(run_.load(), source, n) == kSampleWritten;
}

bool AudioSampleBuffer::writeSilence(uint64_t n) {
    return writeInRun(run_.load(), nullptr, n) == kSampleWritten;
}

int AudioSampleBuffer::read(uint64_t want, int16_t* destination, uint64_t* got, uint64_t* run) {
    *got = 0;
    for (;;) {
        // The whole run before the tail: the tail belongs to it when the tags agree and the run
        // is still the same after the re-check below (a run of the same tag is 65,536 runs on).
        const uint64_t current = run_.load();
        const uint64_t tail = tail_.load();
        audioPassReached(AudioPassPoint::kRingReadFound);
        // Both sequentially consistent: the re-check's load must not be done before this store
        // is seen (a store followed by a load of another word, which release and acquire order
        // allow to pass each other, and x86's store buffer does). A writer that does not yet see
        // the note then loaded the tail before the re-check did, no later than this start.
        readingFrom_.store(totalOf(tail), std::memory_order_seq_cst);
        audioPassReached(AudioPassPoint::kRingReadNoted);
        // Noted too late: a new run moved the tail before the writer could see where this copy
        // begins.
        if (tail_.load(std::memory_order_seq_cst) != tail) continue;
        // After the tail: a skip of the run that moved it is counted by now (startRun counts it
        // before it moves the ends); one of a later run only once that run is noted, below.
        const uint64_t skipped = skipped_.load();
        if (run_.load() != current) continue;
        const uint64_t head = head_.load();
        const uint64_t from = totalOf(tail);
        // A new run in the middle of its steps (the run noted, the head re-tagged, the tail not
        // yet moved): what lies between is of either run; the next pass reads it once the tail
        // has moved.
        const bool ofThisRun = tagOf(tail) == tagOfRun(current) && tagOf(head) == tagOf(tail);
        const uint64_t filled = ofThisRun && totalOf(head) > from ? totalOf(head) - from : 0;
        if (filled == 0 || capacity_ == 0) {
            readingFrom_ = kNotReading;
            return kSampleReadShort;
        }
        const uint64_t n = std::min(want, filled);
        copyOut(from, destination, n);
        audioPassReached(AudioPassPoint::kRingReadCopied);
        uint64_t expected = tail;
        const bool claimed =
            tail_.compare_exchange_strong(expected, endWord(from + n, tagOf(tail)));
        readingFrom_ = kNotReading;
        // A new run discarded what was copied (and counted it): read again from where it left
        // the tail.
        if (!claimed) continue;
        *got = n;
        if (run) *run = current;
        if (stepChangePoint(from + n - skipped)) return kSampleReadCrossedChange;
        return n < want ? kSampleReadShort : kSampleReadOk;
    }
}

int AudioSampleBuffer::drainAll(uint64_t* count) {
    if (!isInitialised()) return kSampleReadOk;
    return startRun(run_.load(), count);
}

int AudioSampleBuffer::startRun(uint64_t run, uint64_t* count) {
    const uint64_t before = run_.exchange(run);
    const uint64_t tag = tagOfRun(run);
    // A run in another turn of the tags than the run before moves both ends one position on,
    // past every value they had: a writer held across a whole turn (its tag back, nothing
    // written meanwhile) then fails to publish. The position holds no sound; the totals leave it
    // out. Counted after the run is noted and before the ends move (see read).
    const uint64_t skip = (run >> kTagBits) != (before >> kTagBits) ? 1 : 0;
    if (skip != 0) skipped_ += skip;
    // First the head: from here no write of an earlier run is published. A loop, not a store:
    // a write published between the load and the store would be lost, uncounted.
    uint64_t head = head_.load();
    while (!head_.compare_exchange_weak(head, endWord(totalOf(head) + skip, tag))) {
    }
    const uint64_t written = totalOf(head);
    // Then the tail, to everything published before: the reader's claim of any of it fails. A
    // loop too: a claim between the load and the move would leave the tail in the run before,
    // where the reader finds nothing of the new run, until the next one.
    uint64_t tail = tail_.load();
    uint64_t discarded;
    do {
        discarded = written > totalOf(tail) ? written - totalOf(tail) : 0;
    } while (!tail_.compare_exchange_weak(tail, endWord(totalOf(tail) + discarded + skip, tag)));
    if (discarded > 0) {
        *count = discarded;
        totalDiscarded_ += discarded;
    }
    return kSampleReadOk;
}

bool AudioSampleBuffer::stepChangePoint(uint64_t taken) {
    ScopedLock meta(&metadataLock_);
    const uint64_t points = changes_.size();
    if (points == 0 || taken < lastChangeTotal_ || currentChange_ >= points - 1) return false;
    ++currentChange_;
    while (currentChange_ < points && taken > changes_[currentChange_].position) {
        ++currentChange_;
    }
    --currentChange_;
    return true;
}

AudioMetadataMap* AudioSampleBuffer::copyMap(const AudioMetadataMap* source) {
    auto* map = createObject<AudioMetadataMap>(allocator_, allocator_,
                                               AudioMetadataMap::kDefaultBucketCount);
    if (!map) return nullptr;
    auto* from = const_cast<AudioMetadataMap*>(source);
    for (auto it = from->begin(); it != from->end(); it = from->next(it)) {
        const AudioMetadataContainer* original = it.value();
        if (!original) continue;
        auto* copy = createObject<AudioMetadataContainer>(allocator_, *original);
        if (!copy) continue;
        // A key already present keeps its first container; the copy is not needed then.
        if (!map->insert(copy->channelLayout().index, copy).isValid()) {
            destroyObject(allocator_, copy);
        }
    }
    return map;
}

bool AudioSampleBuffer::addMetadataChange(const AudioMetadataMap* map, uint64_t timeUs) {
    if (!map || map->isEmpty()) return true;
    bool notify = false;
    {
        ScopedLock meta(&metadataLock_);
        auto* from = const_cast<AudioMetadataMap*>(map);
        // The kind of the record under key 0 decides; a map without key 0 is judged by its
        // first entry, which is what every later reader of the map looks at too.
        AudioMetadataContainer* const* first = from->findValue(0);
        if (!first) {
            auto it = from->begin();
            first = it != from->end() ? &it.value() : nullptr;
        }
        const int kind = first && *first ? (*first)->kind() : AudioMetadataContainer::kEmpty;
        if (kind == AudioMetadataContainer::kCameraRecord ||
            kind == AudioMetadataContainer::kChannelLayout ||
            kind == AudioMetadataContainer::kCameraRecordFlagged) {
            uint64_t position = kNoPosition;
            const uint64_t ns = timeUs * 1000;
            if (ns != kNoPosition) {
                position = uint64_t(channels_) * (uint64_t(sampleRate_) * ns / 1000000000ull);
            }
            AudioMetadataMap* copy = copyMap(map);
            if (copy) changes_.push_back({position, copy});
        }
        lastChangeTotal_ = totalWritten();
        notify = currentChange_ == 0 && changes_.size() == 1;
    }
    if (notify) {
        std::vector<AudioSampleBufferObserver*> observers;
        {
            ScopedLock lock(&stateLock_);
            observers = observers_;
        }
        for (AudioSampleBufferObserver* o : observers) o->onMetadataAvailable();
    }
    return true;
}

AudioMetadataMap* AudioSampleBuffer::currentMetadata() {
    ScopedLock meta(&metadataLock_);
    if (changes_.empty()) return nullptr;
    return changes_[currentChange_].map;
}

bool AudioSampleBuffer::hasMetadata() {
    ScopedLock meta(&metadataLock_);
    return !changes_.empty();
}

uint64_t AudioSampleBuffer::totalWritten() {
    return samplesBefore(totalOf(head_.load()));
}
uint64_t AudioSampleBuffer::totalRead() {
    return samplesBefore(totalOf(tail_.load()));
}
uint64_t AudioSampleBuffer::samplesBefore(uint64_t position) const {
    // Exact once no run is beginning; while one is, the skip may be counted before it is made.
    const uint64_t skipped = skipped_.load();
    return position > skipped ? position - skipped : 0;
}
uint64_t AudioSampleBuffer::totalDiscarded() {
    return totalDiscarded_.load();
}
uint64_t AudioSampleBuffer::changeCount() {
    ScopedLock meta(&metadataLock_);
    return changes_.size();
}

}  // namespace ZEL
