/*
 * Hands out video decoders against a fixed limit and holds on to them until all are destroyed
 * together. acquire makes a decoder and lists it as active, release moves it to the pending list,
 * and only destroyAll empties both lists and so frees their places. The lists live in one
 * process-wide state, and its lock is held whenever they are read or changed.
 */
#include "player/media/decoder_pool.h"

#include <atomic>

#include "player/base/critical_section.h"
#include "player/base/memory_allocator.h"
#include "player/media/video_decoder_h264.h"

namespace ZEL {
namespace {

// Both lists are packed: the entries below each count are the ones in use.
struct PoolState {
    CriticalSection lock;
    VideoDecoder* active[DecoderPool::kMaxDecoders] = {};
    int activeCount = 0;
    VideoDecoder* pending[DecoderPool::kMaxDecoders] = {};
    int pendingCount = 0;
};

PoolState& pool() {
    static PoolState state;
    return state;
}

// Atomic because setFactory stores it without taking the pool's lock.
std::atomic<DecoderPool::Factory> gFactory{nullptr};

VideoDecoder* makeH264(const MediaFormat* format) {
    return createObject<VideoDecoderH264>(currentAllocator(), format);
}

}  // namespace

int DecoderPool::startup() {
    return 0;
}

void DecoderPool::setFactory(Factory factory) {
    gFactory = factory;
}

VideoDecoder* DecoderPool::acquire(const MediaFormat* format) {
    PoolState& p = pool();
    ScopedLock lock(&p.lock);
    // With one decoder active and one pending, 1 + 1 reaches the limit of 2 and the request is
    // refused. The check also keeps the append below inside the array.
    if (p.activeCount + p.pendingCount >= kMaxDecoders) return nullptr;
    Factory factory = gFactory.load();
    VideoDecoder* decoder = factory ? factory(format) : makeH264(format);
    // A failed allocation takes no place: it would block a decoder until the file closes.
    if (!decoder) return nullptr;
    p.active[p.activeCount++] = decoder;
    return decoder;
}

void DecoderPool::release(VideoDecoder* decoder) {
    if (!decoder) return;
    PoolState& p = pool();
    ScopedLock lock(&p.lock);
    for (int i = 0; i < p.activeCount; ++i) {
        if (p.active[i] != decoder) continue;
        // Closes the gap so the list stays packed: releasing A from [A, B] leaves [B, null].
        for (int j = i + 1; j < p.activeCount; ++j) p.active[j - 1] = p.active[j];
        p.active[--p.activeCount] = nullptr;
        break;
    }
    for (int i = 0; i < p.pendingCount; ++i) {
        if (p.pending[i] == decoder) return;  // released twice: keep it once
    }
    if (p.pendingCount < kMaxDecoders) p.pending[p.pendingCount++] = decoder;
}

void DecoderPool::destroyAll() {
    PoolState& p = pool();
    ScopedLock lock(&p.lock);
    for (int i = 0; i < p.activeCount; ++i) {
        destroyObject(currentAllocator(), p.active[i]);
        p.active[i] = nullptr;
    }
    p.activeCount = 0;
    for (int i = 0; i < p.pendingCount; ++i) {
        destroyObject(currentAllocator(), p.pending[i]);
        p.pending[i] = nullptr;
    }
    p.pendingCount = 0;
}

int DecoderPool::activeCount() {
    ScopedLock lock(&pool().lock);
    return pool().activeCount;
}

int DecoderPool::pendingCount() {
    ScopedLock lock(&pool().lock);
    return pool().pendingCount;
}

}  // namespace ZEL
