// The H.264 decoder as the file provider gets it from the decoder pool, with gates in the reader
// thread's path: a test arms a gate, and the reader thread stops in its next call there until the
// test releases it. The window the test wants (a host drawing while a seek's picture is on its
// way, a control call while the reader is inside a seek) is then as wide as it likes, however
// busy the machine. Every picture uploaded is written down (uploads run on the host's thread).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/base/memory_allocator.h"
#include "player/media/decoder_pool.h"
#include "player/media/video_decoder_h264.h"

namespace vektest {

// Holds the reader thread in its next pass once armed, until released.
class ReaderGate {
public:
    static constexpr auto kLimit = std::chrono::seconds(60);

    void arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
    }
    // Reader thread.
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!armed_) return;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
    }
    // True once the reader is held (within kLimit).
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kLimit, [this] { return held_; });
    }
    bool isHeld() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
};

// Where the gates stand: the decoder's flush (inside the reader's seek, under its feed and
// stream locks), its decode (the reader's feeding, under the feed lock only) and its clean-up
// call (made on every turn after the look for a seek).
inline ReaderGate gFlushGate;
inline ReaderGate gDecodeGate;
inline ReaderGate gStaleGate;

class GatedDecoder : public ZEL::VideoDecoder {
public:
    explicit GatedDecoder(const ZEL::MediaFormat* format);
    ~GatedDecoder() override;
    int flush() override {
        gFlushGate.pass();
        return inner_.flush();
    }
    bool decode(ZEL::TrellanMediaPacket* packet) override {
        gDecodeGate.pass();
        return inner_.decode(packet);
    }
    void drain() override { inner_.drain(); }
    bool endReached() override { return inner_.endReached(); }
    bool releaseFramesUpTo(int64_t timeUs) override { return inner_.releaseFramesUpTo(timeUs); }
    void discardStale(int64_t timeUs) override {
        gStaleGate.pass();
        inner_.discardStale(timeUs);
    }
    int64_t firstReadyTimeUs(int64_t timeUs) override { return inner_.firstReadyTimeUs(timeUs); }
    bool takeRoomMade() override { return inner_.takeRoomMade(); }
    bool reservedQuery() override { return inner_.reservedQuery(); }
    bool canAccept() override { return inner_.canAccept(); }
    bool uploadFrame(int64_t timeUs, int64_t* startUs, int64_t* durationUs) override {
        int64_t start = 0, duration = 0;
        if (!inner_.uploadFrame(timeUs, &start, &duration)) return false;
        uploads.push_back(start);
        if (startUs) *startUs = start;
        if (durationUs) *durationUs = duration;
        return true;
    }
    ZEL::TextureSet textureSet() override { return inner_.textureSet(); }
    bool hasFailed() const override { return inner_.hasFailed(); }
    ZEL::DecoderFailure failure() const override { return inner_.failure(); }

    std::vector<int64_t> uploads;  // host's thread only
    ZEL::VideoDecoderH264 inner_;
};

// The decoder made last (one video track per test file), null once it is gone.
inline std::atomic<GatedDecoder*> gGatedDecoder{nullptr};

inline GatedDecoder::GatedDecoder(const ZEL::MediaFormat* format) : inner_(format) {
    gGatedDecoder = this;
}

inline GatedDecoder::~GatedDecoder() {
    GatedDecoder* self = this;
    gGatedDecoder.compare_exchange_strong(self, nullptr);
}

inline ZEL::VideoDecoder* makeGatedDecoder(const ZEL::MediaFormat* format) {
    return ZEL::createObject<GatedDecoder>(ZEL::currentAllocator(), format);
}

// Installs the gated decoder for the life of the object; every gate is let go at the end.
struct GatedDecoders {
    GatedDecoders() { ZEL::DecoderPool::setFactory(makeGatedDecoder); }
    ~GatedDecoders() {
        releaseAll();
        ZEL::DecoderPool::setFactory(nullptr);
    }
    // The provider joins its reader thread on destruction: let it go first.
    static void releaseAll() {
        gFlushGate.release();
        gDecodeGate.release();
        gStaleGate.release();
    }
};

}  // namespace vektest
