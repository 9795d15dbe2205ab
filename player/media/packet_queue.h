#pragma once

// The packet-queue side of a media stream, as consumers see it: a ring of filled packets waiting
// for the decoder or audio input, and a ring of free packets to fill. No lock of its own: the
// reader thread owns both rings; the file provider's stream lock covers flushes from elsewhere.

#include <cstdint>

namespace ZEL {

class TrellanMediaPacket;

class TrellanMediaPacketQueue {
public:
    virtual ~TrellanMediaPacketQueue() = default;
    virtual bool hasPackets() const = 0;
    // The oldest filled packet, removed; null when none.
    virtual TrellanMediaPacket* pop() = 0;
    // The oldest filled packet, left in place; null when none.
    virtual TrellanMediaPacket* peek() = 0;
    // Removes the oldest filled packet (the caller keeps it); false when there is none.
    virtual bool dropFront() = 0;
    // Appends a filled packet; a full ring deletes it.
    virtual void push(TrellanMediaPacket* packet) = 0;
    // A packet to fill: the oldest free one, or a new one; null when none can be had.
    virtual TrellanMediaPacket* acquirePacket() = 0;
    // Empties the packet and keeps it for reuse; a full free ring deletes it.
    virtual void releasePacket(TrellanMediaPacket* packet) = 0;
    // Releases every filled packet back to the free ring.
    virtual void flush() = 0;
};

// A fixed ring of packet pointers; does not own what it holds.
class PacketRing {
public:
    // Rings never hold more than this; a packet that does not fit is deleted by its stream.
    static constexpr uint32_t kCapacity = 100;

    bool push(TrellanMediaPacket* packet) {
        if (count_ == kCapacity) return false;
        slots_[tail_] = packet;
        tail_ = (tail_ + 1) % kCapacity;
        ++count_;
        return true;
    }
    TrellanMediaPacket* front() const { return count_ ? slots_[head_] : nullptr; }
    TrellanMediaPacket* pop() {
        if (!count_) return nullptr;
        TrellanMediaPacket* p = slots_[head_];
        head_ = (head_ + 1) % kCapacity;
        --count_;
        return p;
    }
    uint32_t count() const { return count_; }

private:
    TrellanMediaPacket* slots_[kCapacity] = {};
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    uint32_t count_ = 0;
};

}  // namespace ZEL
