#include "player/audio/audio_sample_buffer.h"

#include <algorithm>
#include <cstring>

#include "player/base/thread.h"

namespace ZEL {

void AudioBufferSemaphore::release(uint64_t n) {
    available_.store(available_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    consumed_ = consumed_ > n ? consumed_ - n : 0;
}

bool AudioBufferSemaphore::acquire(uint64_t n, int waitMs) {
    while (available() < n) {
        if (waitMs <= 0) return false;
        Thread::sleep(waitMs);
        waitMs = 0;
    }
    consumed_ += n;
    available_.store(available() - n, std::memory_order_relaxed);
    return true;
}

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
    ScopedLock data(&dataLock_);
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
    freeGate_.acquire(freeGate_.available(), 0);
    freeGate_.release(capacity_);
    filledGate_.acquire(filledGate_.available(), 0);
    totalWritten_ = 0;
    totalRead_ = totalDiscarded_ = writePos_ = readPos_ = 0;
    data.release();
    if (!samples_ && capacity != 0) return 100;
    ScopedLock stateLock(&stateLock_);
    initialised_ = true;
    return 0;
}

bool AudioSampleBuffer::writeLocked(const int16_t* source, uint64_t n, int waitMs) {
    if (n == 0) return true;
    if (!freeGate_.acquire(n, waitMs)) return false;
    while (n > 0) {
        const uint64_t k = std::min(n, capacity_ - writePos_);
        if (source) {
            std::memcpy(samples_ + writePos_, source, k * 2);
            source += k;
        } else {
            std::memset(samples_ + writePos_, 0, k * 2);
        }
        writePos_ = (writePos_ + k) % capacity_;
        totalWritten_ += k;
        filledGate_.release(k);
        n -= k;
    }
    return true;
}

bool AudioSampleBuffer::write(const int16_t* source, uint64_t n, int waitMs) {
    if (n != 0 && !source) return false;
    ScopedLock lock(&dataLock_);
    return writeLocked(source, n, waitMs);
}

bool AudioSampleBuffer::writeSilence(uint64_t n, int waitMs) {
    ScopedLock lock(&dataLock_);
    return writeLocked(nullptr, n, waitMs);
}

int AudioSampleBuffer::writeInRun(uint64_t run, const int16_t* source, uint64_t n) {
    ScopedLock lock(&dataLock_);
    if (run != run_) return kSampleWriteStale;
    return writeLocked(source, n, 0) ? kSampleWritten : kSampleWriteFull;
}

int AudioSampleBuffer::read(uint64_t want, int16_t* destination, uint64_t* got, int waitMs,
                            uint64_t* run) {
    *got = 0;
    int result = kSampleReadOk;
    ScopedLock lock(&dataLock_);
    if (run) *run = run_;
    if (!filledGate_.acquire(want, waitMs)) {
        const uint64_t available = filledGate_.available();
        result = kSampleReadShort;
        if (available == 0) return result;
        filledGate_.acquire(available, 0);
        want = available;
    }
    while (want > 0) {
        const uint64_t k = std::min(want, capacity_ - readPos_);
        std::memcpy(destination, samples_ + readPos_, k * 2);
        destination += k;
        readPos_ = (readPos_ + k) % capacity_;
        totalRead_ += k;
        *got += k;
        freeGate_.release(k);
        want -= k;
    }
    if (stepChangePointLocked()) result = kSampleReadCrossedChange;
    return result;
}

int AudioSampleBuffer::drainAll(uint64_t* count) {
    if (!isInitialised()) return kSampleReadOk;
    ScopedLock lock(&dataLock_);
    return drainLocked(count);
}

int AudioSampleBuffer::startRun(uint64_t run, uint64_t* count) {
    const bool initialised = isInitialised();
    ScopedLock lock(&dataLock_);
    run_ = run;
    return initialised ? drainLocked(count) : kSampleReadOk;
}

int AudioSampleBuffer::drainLocked(uint64_t* count) {
    if (filledGate_.available() == 0) return kSampleReadOk;
    const uint64_t n = totalWritten_ - totalRead_;
    if (!filledGate_.acquire(n, 0)) return kSampleDrainFailed;
    totalRead_ += n;
    readPos_ = capacity_ ? totalRead_ % capacity_ : 0;
    freeGate_.release(n);
    *count = n;
    totalDiscarded_ += n;
    return stepChangePointLocked() ? kSampleReadCrossedChange : kSampleReadOk;
}

bool AudioSampleBuffer::stepChangePointLocked() {
    ScopedLock meta(&metadataLock_);
    const uint64_t points = changes_.size();
    if (points == 0 || totalRead_ < lastChangeTotal_ || currentChange_ >= points - 1) return false;
    ++currentChange_;
    while (currentChange_ < points && totalRead_ > changes_[currentChange_].position) {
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
        lastChangeTotal_ = totalWritten_.load();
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
    return totalWritten_.load();
}
uint64_t AudioSampleBuffer::totalRead() {
    ScopedLock lock(&dataLock_);
    return totalRead_;
}
uint64_t AudioSampleBuffer::totalDiscarded() {
    ScopedLock lock(&dataLock_);
    return totalDiscarded_;
}
uint64_t AudioSampleBuffer::changeCount() {
    ScopedLock meta(&metadataLock_);
    return changes_.size();
}

}  // namespace ZEL
