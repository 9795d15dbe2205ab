/*
 * Keeps a sample's bytes in one buffer, obtained and freed through the allocator current at
 * construction, and copies ranges out of it.
 */
#include "player/media/media_packet.h"

#include "player/base/memory.h"

namespace ZEL {

TrellanMediaPacket::TrellanMediaPacket(uint64_t capacity, TrellanMediaPacketQueue* metadataQueue)
    : allocator_(currentAllocator()), metadataQueue_(metadataQueue) {
    reallocate(capacity);
}

TrellanMediaPacket::~TrellanMediaPacket() {
    freeNonNull(allocator_, buffer_);
}

int TrellanMediaPacket::reallocate(uint64_t capacity) {
    freeNonNull(allocator_, buffer_);
    buffer_ = static_cast<uint8_t*>(allocateNonZero(allocator_, capacity, 1));
    // With no buffer, capacity 0 makes setSize() clamp to 0, so copyOut() returns before it reads
    // buffer_.
    capacity_ = buffer_ ? capacity : 0;
    size_ = 0;
    return 0;
}

uint64_t TrellanMediaPacket::copyOut(uint64_t offset, void* destination, uint64_t maximum) const {
    if (offset >= size_ || !destination) return 0;
    // Cannot wrap, since offset is below size_ here: size 10 and offset 7 leave 3.
    uint64_t count = size_ - offset;
    if (count > maximum) count = maximum;
    Memory::copy(destination, buffer_ + offset, count);
    return count;
}

}  // namespace ZEL
