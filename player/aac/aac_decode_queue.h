#pragma once
// ZEL::AacDecodeQueue: the plain AAC path between the file reader and the AAC decoder. The
// reader thread copies each access unit in (push); the "AudioRenderer" thread takes the oldest
// one out, decodes it and gets interleaved 16-bit PCM (decodeNext).
//
// Threads: one producer (push) and one consumer (decodeNext); flush and forgetDecodedFrames from
// either. One lock guards both packet rings; decoding runs outside it, so the reader can push
// or flush while a unit decodes. Packets
// are recycled through the free ring; after the first units nothing is allocated unless a
// larger unit arrives. Packet storage comes from the C heap (8-byte aligned).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/aac/aac_decoder_api.h"

namespace ZEL {

// Result codes of the queue (the playback library's ZEL::ResultCode values).
constexpr int kAacQueueOk = 0;
constexpr int kAacQueueOutOfMemory = 100;
constexpr int kAacQueueUnspecified = 101;
constexpr int kAacQueueEmpty = 1;  // decodeNext status: nothing queued
// decodeNext status: a unit pushed as lost; its time passes as silence (no PCM).
constexpr int kAacQueueUnitLost = 2;
constexpr int kAacQueueConfigRefused = 201;
constexpr int kAacQueueFull = 203;
constexpr int kAacQueueDecodeFailed = 301;

// Access units the queue holds at most.
constexpr uint32_t kAacQueueCapacity = 1024;
// Bytes of queued units at most (a unit is always taken into an empty queue). A second of
// 48 kHz stereo at 256 kbit/s is 32 KB, and the largest frames of eight channels fill 1024
// units with 6 MB: the reader's lead of a few seconds fits with room to spare, while units of
// damaged files can no longer hold memory by the count alone.
constexpr uint64_t kAacQueueMaxBytes = 4u << 20;
// Packets keep at most this much storage for reuse; a larger unit's storage is given back
// when it has been decoded.
constexpr uint64_t kAacPacketKeptBytes = 6144;

// One access unit.
struct AacPacket {
    uint64_t capacity = 0;  // bytes allocated
    uint64_t size = 0;      // bytes used
    uint8_t* data = nullptr;
    uint64_t run = 0;          // the pusher's run of sound (see push)
    uint64_t lostSamples = 0;  // not 0: a lost unit (see pushLost)
};

// Fixed ring of packet pointers: push into a full ring does nothing.
class AacPacketRing {
public:
    bool push(AacPacket* p);
    AacPacket* pop();
    uint32_t count() const { return count_; }

private:
    AacPacket* slots_[kAacQueueCapacity] = {};
    uint32_t head_ = 0;
    uint32_t tail_ = kAacQueueCapacity - 1;
    uint32_t count_ = 0;
};

class AacDecodeQueue {
public:
    AacDecodeQueue();
    ~AacDecodeQueue();

    // Opens the decoder with a raw AudioSpecificConfig. channels and sampleRate receive the
    // stream's values (zeros on failure). 0, or 201 when the configuration is refused. The
    // queue counts as opened either way; a queue whose open failed reports 101 per decode.
    int open(const uint8_t* config, int configSize, uint16_t* channels, uint32_t* sampleRate);
    // Reader thread: copies one access unit in. 0, 203 when 1024 units or kAacQueueMaxBytes
    // are queued, 100 when memory runs out. A unit larger than any AAC frame can be
    // (kAacMaxUnitBytes, player/aac/aac_unit_limits.h) is damage: its bytes are not copied and
    // it is queued as lost (see pushLost), a frame of the stream's channels long. `run` travels
    // with the unit and comes back from decodeNext: the caller's count of flushes, so that a unit
    // taken out before a flush and decoded after it can be told from the units pushed after it.
    int push(const void* data, uint64_t size, uint64_t run = 0);
    // Reader thread: queues a unit the file could not give. decodeNext answers it with status 2,
    // no PCM and as many samples as the last decoded frame had (`sampleCount` while none has),
    // for silence in its place, and the unit after it decodes as the first of a stream, faded
    // in (aac_restart_fade.h). Results as push.
    int pushLost(uint64_t sampleCount, uint64_t run = 0);
    // Audio thread: decodes the oldest unit. Returns its PCM (sampleCount values, interleaved,
    // valid until the next decodeNext) with status 0; null with status 1 when nothing is queued,
    // 2 for a lost unit (see pushLost), or 301 / 100 / 101 when decoding failed (sampleCount then
    // repeats the last good count).
    // `run` receives the unit's run (untouched when nothing was queued).
    const int16_t* decodeNext(int* sampleCount, int* status, uint64_t* run = nullptr);
    // Whether units are queued (a snapshot: the reader may push right after).
    bool hasPackets() const;
    // Drops every queued unit; returns how many. The decoder forgets the frames it decoded
    // before (its overlap), so the next unit decodes as the first of a stream.
    uint32_t flush();
    // The decoder forgets the frames it decoded before its next unit, as after a flush, without
    // dropping any queued unit: a unit decoded after the flush it belonged before left its
    // overlap behind.
    void forgetDecodedFrames() { decoderFlushPending_ = true; }

    bool opened() const { return opened_; }
    int bufferSize() const { return bufferSize_; }

    AacDecodeQueue(const AacDecodeQueue&) = delete;
    AacDecodeQueue& operator=(const AacDecodeQueue&) = delete;

private:
    int enqueue(const void* data, uint64_t size, uint64_t run, uint64_t lostSamples);
    const int16_t* takeLost(AacPacket* packet, int* sampleCount, int* status);
    static bool grow(AacPacket* packet, uint64_t size);
    // Lock held: back to the free ring, its storage given back when larger than kept.
    void recycle(AacPacket* packet);
    const int16_t* fadeIn(const int16_t* pcm, int sampleCount, int channels);
    static void freePacket(AacPacket* packet);

    dulaudiodecoder::AacDecoderHandle* handle_ = nullptr;
    bool opened_ = false;
    AacPacketRing free_;
    AacPacketRing filled_;
    mutable std::mutex lock_;
    int lastSampleCount_ = 0;
    uint64_t queuedBytes_ = 0;    // bytes of the units in filled_ (lock)
    uint64_t frameSamples_ = 0;   // samples of one frame over all channels, from open
    bool fadeInPending_ = false;  // the next decoded frame follows a lost unit (audio thread)
    std::vector<int16_t> faded_;  // that frame faded in (audio thread)
    // Set by flush; the decoding thread clears the decoder's state before its next unit.
    std::atomic<bool> decoderFlushPending_{false};
    int bufferSize_ = 0;
};

}  // namespace ZEL
