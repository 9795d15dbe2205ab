#pragma once

// One compressed sample on its way from the container parser, through its stream's packet queue,
// to the video decoder or the audio input. Made by a stream's acquirePacket() with the default
// allocator and reused through the stream's free ring.
// Not thread-safe: a packet belongs to one thread at a time (the reader thread, or the consumer
// it was handed to). Times are microseconds.

#include <cstdint>
#include <utility>

#include "player/base/memory_allocator.h"
#include "player/media/sample_entry_record.h"

namespace ZEL {

class TrellanMediaPacketQueue;

class TrellanMediaPacket {
public:
    // A buffer of `capacity` bytes when capacity is not 0. When the buffer cannot be had the
    // packet has no buffer and capacity 0. `metadataQueue` is the metadata stream of the stream
    // that made the packet, or null; not owned.
    TrellanMediaPacket(uint64_t capacity, TrellanMediaPacketQueue* metadataQueue);
    virtual ~TrellanMediaPacket();

    TrellanMediaPacket(const TrellanMediaPacket&) = delete;
    TrellanMediaPacket& operator=(const TrellanMediaPacket&) = delete;

    // Drops the contents and the buffer and allocates `capacity` bytes anew; size becomes 0.
    // Returns 0 (on allocation failure the packet is left with no buffer and capacity 0).
    virtual int reallocate(uint64_t capacity);
    virtual uint8_t* data() { return buffer_; }
    virtual const uint8_t* data() const { return buffer_; }
    virtual uint64_t capacity() const { return capacity_; }
    virtual uint64_t size() const { return size_; }
    // The size is clamped to the capacity: a packet never claims bytes it does not hold.
    virtual void setSize(uint64_t size) { size_ = size <= capacity_ ? size : capacity_; }
    virtual int tag() const { return tag_; }
    virtual void setTag(int tag) { tag_ = tag; }
    virtual uint64_t readTimeUs() const { return readTimeUs_; }
    virtual void setReadTimeUs(uint64_t us) { readTimeUs_ = us; }
    virtual int64_t durationUs() const { return durationUs_; }
    virtual void setDurationUs(int64_t us) { durationUs_ = us; }
    virtual void setConfigChanged(bool changed) { configChanged_ = changed ? 1 : 0; }
    // The sample starts a new sample description; the stream's format now holds its
    // configuration.
    virtual bool configChanged() const { return configChanged_ != 0; }
    // A picture the track's edit does not present: the decoder decodes it (a presented picture
    // refers to it) and shows nothing of it.
    virtual void setDecodeOnly(bool decodeOnly) { decodeOnly_ = decodeOnly ? 1 : 0; }
    virtual bool isDecodeOnly() const { return decodeOnly_ != 0; }
    // A sound sample the file cannot give (its bytes lie past the end, or the read failed): the
    // packet holds no bytes, and its time passes in silence, so that the sound after it keeps
    // its place against the pictures.
    virtual void setLost(bool lost) { lost_ = lost ? 1 : 0; }
    virtual bool isLost() const { return lost_ != 0; }
    virtual void setSyncSample(bool sync) { syncSample_ = sync ? 1 : 0; }
    virtual bool isSyncSample() const { return syncSample_ != 0; }
    virtual int64_t presentationTimeUs() const { return presentationTimeUs_; }
    virtual void setPresentationTimeUs(int64_t us) { presentationTimeUs_ = us; }
    virtual int sampleId() const { return sampleId_; }
    virtual void setSampleId(int id) { sampleId_ = id; }
    virtual TrellanMediaPacketQueue* metadataQueue() const { return metadataQueue_; }
    // A video sample's: the configuration record of the sample entry it was stored with (null
    // for other packets, and where nobody said).
    void setEntryRecord(SampleEntryRecord record) { entryRecord_ = std::move(record); }
    const SampleEntryRecord& entryRecord() const { return entryRecord_; }
    // Copies min(size - offset, maximum) bytes from `offset` into `destination`; 0 when offset is
    // at or past the size. Returns the bytes copied.
    virtual uint64_t copyOut(uint64_t offset, void* destination, uint64_t maximum) const;

private:
    MemoryAllocator* allocator_;
    uint64_t readTimeUs_ = ~uint64_t{0};
    int64_t durationUs_ = -1;
    int syncSample_ = 0;
    int decodeOnly_ = 0;
    int lost_ = 0;
    uint64_t capacity_ = 0;
    uint64_t size_ = 0;
    int tag_ = -1;
    int64_t presentationTimeUs_ = 0;
    int sampleId_ = 0;
    uint8_t* buffer_ = nullptr;
    int configChanged_ = 0;
    SampleEntryRecord entryRecord_;
    TrellanMediaPacketQueue* metadataQueue_;
};

}  // namespace ZEL
