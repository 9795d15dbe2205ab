/*
 * Circulates a pool of sample blocks between a free ring and a queued ring, and turns the blocks
 * given back into a clock position. allocateBlocks has to fill the free ring before pullBlocks can
 * do any work. A pulled block is in neither ring while it is filled and handed to consumeBlock;
 * queueBlock and then returnBlock bring it round again.
 */
#include "player/audio/audio_router.h"

namespace ZEL {

AudioRouter::AudioRouter(uint64_t blockCount, uint64_t maxQueued)
    : allocator_(currentAllocator()), blockCount_(blockCount), maxQueued_(maxQueued) {}

AudioRouter::~AudioRouter() {
    releaseBlocks();
}

void AudioRouter::freeBlock(Block* b) {
    freeNonNull(allocator_, b->samples);
    destroyObject(allocator_, b);
}

void AudioRouter::onOutputReady() {
    const int rate = renderer_ ? renderer_->outputSampleRate() : 0;
    // A rate of 0 or an unchanged one skips onFormat, yet the router still goes to running.
    if (rate > 0 && rate != sampleRate_) {
        sampleRate_ = rate;
        const float us = 1000000.0f / float(rate);
        microsecondsPerSample_ = us;
        onFormat(us);
    }
    setRouterState(kStateRunning);
}

int64_t AudioRouter::playbackPosition() {
    // Halving gives stereo frames: at 48000 Hz, 96000 played samples are 48000 frames of about
    // 20.83 us, roughly one second.
    return static_cast<int64_t>(float(playedSamples_.load() / 2) * microsecondsPerSample_.load());
}

void AudioRouter::allocateBlocks(uint64_t samples) {
    for (uint64_t i = 0; i < blockCount_; ++i) {
        Block* b = createObject<Block>(allocator_);
        if (!b) return;
        b->samples = static_cast<int16_t*>(allocateNonZero(allocator_, samples * 2, 8));
        b->capacity = b->samples ? samples : 0;
        std::lock_guard<std::mutex> lock(lock_);
        // A block the full ring refuses is still owned here, so it is freed.
        if (!free_.push(b)) {
            freeBlock(b);
            return;
        }
    }
}

void AudioRouter::releaseBlocks() {
    std::lock_guard<std::mutex> lock(lock_);
    while (Block* b = queued_.pop()) freeBlock(b);
    while (Block* b = free_.pop()) freeBlock(b);
}

bool AudioRouter::queueBlock(Block* block) {
    std::lock_guard<std::mutex> lock(lock_);
    return queued_.push(block);
}

bool AudioRouter::pullBlocks() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (free_.count == 0) return false;
    }
    bool consumed = false;
    while (renderer_) {
        const int state = routerState_.load();
        if (state != kStateRunning && state != kStateStarting) break;
        Block* b;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Tested before the pop, so a full queue costs no free block.
            if (uint64_t(queued_.count) >= maxQueued_) break;
            b = free_.pop();
        }
        if (!b) break;
        uint64_t got = 0;
        renderer_->readInt16(b->capacity, b->samples, &got);
        // The amount read decides, not the result code; ending the pass here avoids spinning on a
        // dry renderer.
        if (got == 0) {
            std::lock_guard<std::mutex> lock(lock_);
            free_.push(b);
            break;
        }
        b->size = got;
        if (consumeBlock(b, got)) consumed = true;
    }
    return consumed;
}

void AudioRouter::returnBlock(bool countPlayed) {
    std::lock_guard<std::mutex> lock(lock_);
    Block* b = queued_.pop();
    if (!b) return;
    // Counts the samples filled, not the capacity, so a short read advances the position only by
    // what it held.
    if (countPlayed) playedSamples_ += b->size;
    free_.push(b);
}

uint64_t AudioRouter::queuedCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return uint64_t(queued_.count);
}

uint64_t AudioRouter::freeCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return uint64_t(free_.count);
}

}  // namespace ZEL
