#include "player/aac/aac_decode_queue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "player/aac/aac_restart_fade.h"
#include "player/aac/aac_unit_limits.h"

namespace ZEL {

using namespace dulaudiodecoder;

bool AacPacketRing::push(AacPacket* p) {
    if (count_ >= kAacQueueCapacity) return false;
    tail_ = (tail_ + 1) % kAacQueueCapacity;
    slots_[tail_] = p;
    ++count_;
    return true;
}

AacPacket* AacPacketRing::pop() {
    if (count_ == 0) return nullptr;
    AacPacket* p = slots_[head_];
    slots_[head_] = nullptr;
    head_ = (head_ + 1) % kAacQueueCapacity;
    --count_;
    return p;
}

AacDecodeQueue::AacDecodeQueue() {
    int modeAndSize[2] = {kAacModeDecode, 0};
    if (AacDecoderApi::create(&handle_, modeAndSize) == kAacApiOk) bufferSize_ = modeAndSize[1];
}

AacDecodeQueue::~AacDecodeQueue() {
    AacDecoderApi::close(handle_);
    while (AacPacket* p = free_.pop()) freePacket(p);
    while (AacPacket* p = filled_.pop()) freePacket(p);
}

int AacDecodeQueue::open(const uint8_t* config, int configSize, uint16_t* channels,
                         uint32_t* sampleRate) {
    AacStreamInfo info{};
    const int rc = handle_ ? AacDecoderApi::open(handle_, config, configSize, kAacKeyRaw, &info)
                           : kAacApiBadHandle;
    opened_ = true;
    // AAC-LC frames are 1024 samples a channel.
    frameSamples_ = rc == kAacApiOk ? uint64_t{1024} * info.channels : 0;
    faded_.resize(frameSamples_);
    if (channels) *channels = rc == kAacApiOk ? info.channels : 0;
    if (sampleRate) *sampleRate = rc == kAacApiOk ? info.sampleRate : 0;
    return rc == kAacApiOk ? kAacQueueOk : kAacQueueConfigRefused;
}

bool AacDecodeQueue::grow(AacPacket* packet, uint64_t size) {
    // Growing keeps nothing: the caller copies the new unit in right after.
    std::free(packet->data);
    packet->data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    packet->capacity = packet->data ? size : 0;
    return packet->data != nullptr;
}

void AacDecodeQueue::freePacket(AacPacket* packet) {
    std::free(packet->data);
    delete packet;
}

int AacDecodeQueue::push(const void* data, uint64_t size, uint64_t run) {
    return enqueue(data, size, run, 0);
}

int AacDecodeQueue::pushLost(uint64_t sampleCount, uint64_t run) {
    return enqueue(nullptr, 0, run, sampleCount > 0 ? sampleCount : 1);
}

void AacDecodeQueue::recycle(AacPacket* packet) {
    packet->size = 0;
    if (packet->capacity > kAacPacketKeptBytes) {
        std::free(packet->data);
        packet->data = nullptr;
        packet->capacity = 0;
    }
    free_.push(packet);
}

int AacDecodeQueue::enqueue(const void* data, uint64_t size, uint64_t run, uint64_t lostSamples) {
    if (!data && size > 0) return kAacQueueUnspecified;
    if (size > kAacMaxUnitBytes) {
        // Never copied: read whole, such units held hundreds of megabytes by the thousand.
        data = nullptr;
        size = 0;
        lostSamples = frameSamples_ > 0 ? frameSamples_ : 1;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (filled_.count() >= kAacQueueCapacity) return kAacQueueFull;
    if (filled_.count() > 0 && queuedBytes_ + size > kAacQueueMaxBytes) return kAacQueueFull;
    AacPacket* packet = free_.pop();
    if (packet) {
        if (packet->capacity < size && !grow(packet, size)) {
            free_.push(packet);
            return kAacQueueOutOfMemory;
        }
    } else {
        packet = new (std::nothrow) AacPacket;
        if (!packet) return kAacQueueOutOfMemory;
        const uint64_t capacity =
            size > static_cast<uint64_t>(bufferSize_) ? size : static_cast<uint64_t>(bufferSize_);
        if (!grow(packet, capacity)) {
            delete packet;
            return kAacQueueOutOfMemory;
        }
    }
    if (size > 0) std::memcpy(packet->data, data, size);
    packet->size = size;
    packet->run = run;
    packet->lostSamples = lostSamples;
    filled_.push(packet);
    queuedBytes_ += size;
    return kAacQueueOk;
}

const int16_t* AacDecodeQueue::decodeNext(int* sampleCount, int* status, uint64_t* run) {
    AacPacket* packet;
    {
        std::lock_guard<std::mutex> guard(lock_);
        packet = filled_.pop();
        if (packet) queuedBytes_ -= packet->size;
    }
    if (!packet) {
        if (status) *status = kAacQueueEmpty;
        return nullptr;
    }
    if (run) *run = packet->run;
    if (packet->lostSamples > 0) return takeLost(packet, sampleCount, status);
    if (decoderFlushPending_.exchange(false) && handle_ && handle_->core) {
        // Here, on the decoding thread, not in flush(): that may run on another thread.
        handle_->core->flush();
    }
    AacStreamInfo info{};
    const int rc =
        AacDecoderApi::decode(handle_, packet->data, static_cast<int>(packet->size), &info);
    {
        std::lock_guard<std::mutex> guard(lock_);
        recycle(packet);
    }
    if (rc == kAacApiOk) {
        lastSampleCount_ = info.sampleCount;
        if (sampleCount) *sampleCount = info.sampleCount;
        if (status) *status = kAacQueueOk;
        if (!fadeInPending_) return info.pcm;
        fadeInPending_ = false;
        return fadeIn(info.pcm, info.sampleCount, info.channels);
    }
    if (status) {
        *status = rc == kAacApiBadArguments || rc == kAacApiFrameError ? kAacQueueDecodeFailed
                  : rc == kAacApiOutOfMemory                           ? kAacQueueOutOfMemory
                                                                       : kAacQueueUnspecified;
    }
    if (sampleCount) *sampleCount = lastSampleCount_;
    return nullptr;
}

const int16_t* AacDecodeQueue::takeLost(AacPacket* packet, int* sampleCount, int* status) {
    // As long as the frames around it; the caller's count before any frame has decoded.
    const uint64_t count = lastSampleCount_ > 0 ? uint64_t(lastSampleCount_) : packet->lostSamples;
    packet->lostSamples = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        recycle(packet);
    }
    // The unit after the gap starts as the first of a stream: the overlap of the frame before
    // the gap belongs to sound that never came. Its frame lacks the overlap that cancels its
    // aliasing, and is faded in so as never to be louder than the sound.
    decoderFlushPending_ = true;
    fadeInPending_ = true;
    if (sampleCount) *sampleCount = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
    if (status) *status = kAacQueueUnitLost;
    return nullptr;
}

bool AacDecodeQueue::hasPackets() const {
    std::lock_guard<std::mutex> guard(lock_);
    return filled_.count() > 0;
}

uint32_t AacDecodeQueue::flush() {
    std::lock_guard<std::mutex> guard(lock_);
    // Each decoded frame begins with the end of the one decoded before it: after a flush that
    // was a frame of the old position (up to seconds past it, as far as the reader had fed),
    // and the first sound of the new one began with a slice of it.
    decoderFlushPending_ = true;
    uint32_t n = 0;
    while (AacPacket* p = filled_.pop()) {
        recycle(p);
        ++n;
    }
    queuedBytes_ = 0;
    return n;
}

const int16_t* AacDecodeQueue::fadeIn(const int16_t* pcm, int sampleCount, int channels) {
    if (!pcm || sampleCount <= 0 || channels <= 0) return pcm;
    // Sized at open for the stream's frames; a larger frame grows it once.
    if (faded_.size() < static_cast<size_t>(sampleCount)) faded_.resize(sampleCount);
    fadeInRestartedFrame(pcm, faded_.data(), sampleCount / channels, channels);
    return faded_.data();
}

}  // namespace ZEL
