#pragma once
// ZEL::AudioRouter: an abstract output that forwards the renderer's sound elsewhere instead of
// playing it. It pulls 16-bit interleaved samples in whole blocks, hands each filled block to
// the consumer a derived class provides, and counts the blocks the consumer gives back as
// played, which is the position the playback clock follows. Nothing in the player makes one;
// it is the base for outputs that stream audio on.
//
// Derived classes provide onSamplesAvailable, onFlush, onFormat, consumeBlock and
// setRouterState; they queue consumed blocks in the queued ring (queueBlock) and give each back
// with returnBlock once their consumer is done with it.
// Threads: pullBlocks runs where the derived class calls it (usually onSamplesAvailable, on the
// audio thread); returnBlock on the consumer's thread; playbackPosition on the clock's. The
// lock guards only the two rings and is never held while calling the renderer or the derived
// class.
// Units: block sizes in samples (single int16 values, two per stereo frame).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "player/api/audio_seam.h"
#include "player/audio/block_ring.h"
#include "player/base/memory_allocator.h"

namespace ZEL {

class AudioRouter : public AudioBackend {
public:
    static constexpr int kRingSlots = 100;
    // Router states in which the renderer is pulled.
    static constexpr int kStateRunning = 1;
    static constexpr int kStateStarting = 2;
    static constexpr int kStatePaused = 4;
    static constexpr int kStateStopped = 5;

    struct Block {
        uint64_t capacity = 0;  // samples
        uint64_t size = 0;      // samples filled
        int16_t* samples = nullptr;
    };

    AudioRouter(uint64_t blockCount, uint64_t maxQueued);
    ~AudioRouter() override;

    // Reads the renderer's rate; on a change tells the derived class (onFormat). Then state 1.
    void onOutputReady() override;
    // Microseconds of the samples given back as played (two channels).
    int64_t playbackPosition() override;
    void onError(int) override {}
    void onStopped() override {}
    void attach(AudioRenderer* renderer) override { renderer_ = renderer; }
    void start() override { setRouterState(kStateRunning); }
    void pause() override { setRouterState(kStatePaused); }
    void stop() override { setRouterState(kStateStopped); }
    virtual void reset() { releaseBlocks(); }

    // Makes blockCount blocks of `samples` capacity (at most 100 are kept).
    void allocateBlocks(uint64_t samples);
    void releaseBlocks();
    // While fewer than maxQueued blocks are queued and the state is 1 or 2: fills a free block
    // from the renderer and hands it to consumeBlock. False without a free block; otherwise
    // whether any consumeBlock returned true.
    bool pullBlocks();
    // Pops the oldest queued block back to the free ring; with countPlayed its samples count
    // as played.
    void returnBlock(bool countPlayed);

    int routerState() const { return routerState_.load(); }
    uint64_t queuedCount();
    uint64_t freeCount();

protected:
    virtual void onFormat(float microsecondsPerSample) = 0;
    // Takes the block just filled with `samples` samples.
    virtual bool consumeBlock(Block* block, uint64_t samples) = 0;
    virtual void setRouterState(int state) = 0;
    // For derived classes: stores the state they decided on.
    void storeRouterState(int state) { routerState_ = state; }
    // Appends a consumed block to the queued ring (false when full).
    bool queueBlock(Block* block);

private:
    using Ring = BlockRing<Block, kRingSlots>;
    void freeBlock(Block* b);

    MemoryAllocator* allocator_;
    AudioRenderer* renderer_ = nullptr;
    std::mutex lock_;
    const uint64_t blockCount_;
    const uint64_t maxQueued_;
    Ring free_;
    Ring queued_;
    std::atomic<int> routerState_{0};
    int sampleRate_ = 0;
    std::atomic<float> microsecondsPerSample_{0.0f};
    std::atomic<uint64_t> playedSamples_{0};
};

}  // namespace ZEL
