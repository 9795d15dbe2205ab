#pragma once

// One track of the open file as the reader thread sees it: a cursor over the track's sample
// table, the track's timestamps, and two rings of packets (free packets to fill, filled packets
// waiting for a consumer). MediaStream itself serves timed-metadata tracks; AudioStream and
// VideoStream (video_stream.h) derive from it.
//
// Threads: everything runs on the reader thread; no lock of its own (the parser's lock covers
// sample reads, the file provider's stream lock covers flushes and list walks).
// Times: milliseconds where the container gives them (timestamps, start time).

#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/media/media_format.h"
#include "player/media/media_packet.h"
#include "player/media/packet_queue.h"
#include "trellan/include/trellan/trellan_types.h"

namespace TRELLAN {
class TrellanFileReaderInterface;
}

namespace ZEL {

// Stream index of a stream that has none yet (camera raw files assign them from metadata).
constexpr uint8_t kNoStreamIndex = 255;
// Track id of a stream with no track attached.
constexpr uint32_t kNoTrackId = 0xFFFFFFFFu;

// Results of the cursor operations.
constexpr int kStreamOk = 0;
constexpr int kStreamEnd = 4;

class MediaStream : public TrellanMediaPacketQueue {
public:
    // Takes ownership of `format` (may be null for an alternate group, which forwards to its
    // members).
    explicit MediaStream(MediaFormat* format);
    ~MediaStream() override;

    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    // Packet queue.
    bool hasPackets() const override;
    // Filled packets waiting; at most PacketRing::kCapacity.
    uint32_t queuedPackets() const { return filled_.count(); }
    TrellanMediaPacket* pop() override;
    TrellanMediaPacket* peek() override;
    bool dropFront() override;
    void push(TrellanMediaPacket* packet) override;
    // Null while no track is attached. New packets get the track's largest sample size, or the
    // stream's sample bound when that is smaller.
    TrellanMediaPacket* acquirePacket() override;
    void releasePacket(TrellanMediaPacket* packet) override;
    void flush() override;

    virtual int start();
    virtual void stop();
    virtual bool isStarted() const { return started_; }
    virtual uint32_t trackId() const { return trackId_; }
    virtual MediaFormat* format() const { return format_; }
    // Sample description index at the cursor; 0 without a track or at the end.
    virtual uint32_t currentDecoderConfigIndex() const;
    virtual void setStreamIndex(uint8_t index) { streamIndex_ = index; }
    virtual uint8_t streamIndex() const { return streamIndex_; }
    // Takes ownership; an earlier metadata stream is deleted.
    virtual void setMetadataStream(MediaStream* stream);
    virtual MediaStream* metadataStream() const { return metadataStream_; }
    virtual int64_t startTimeMs() const { return startTimeMs_; }
    virtual void setStartTimeMs(int64_t ms) { startTimeMs_ = ms; }
    // GetTrackTimestamps into the timestamp list. The first successful non-empty load sets the
    // start time. Returns the reader's result.
    virtual int loadTimestamps(TRELLAN::TrellanFileReaderInterface* reader);
    virtual uint32_t maxSampleSize() const;
    // Attaches (or, with null, detaches) the parser's record of this track; not owned. The
    // cursor is carried over by segment (see the .cpp).
    virtual void setTrackInformation(const TRELLAN::TrackInformation* info);
    const TRELLAN::TrackInformation* trackInformation() const { return trackInfo_; }

    // Cursor: each answers kStreamOk or kStreamEnd.
    virtual int currentSampleId(uint32_t* sampleId) const;
    virtual int currentTimestamp(TRELLAN::TimestampIDPair* pair) const;
    // Moves to the next sample. configChanged: the sample's description index differs from the
    // format's (then *configIndex is the new one). segmentChanged: it starts a new segment.
    virtual int nextSample(uint32_t* sampleId, bool* configChanged, uint32_t* configIndex,
                           bool* segmentChanged);
    // Like nextSample over the timestamp list.
    virtual int nextTimestamp(TRELLAN::TimestampIDPair* pair);
    // The pair with the earliest time at or after `ms` (the first such in decoding order when
    // several share it) among the samples the track's edit presents; for a track without
    // reordering, the first such pair at or after `ms`.
    virtual bool findTimestamp(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const;
    // When `ms` lies after the last picture's start but within its time on screen (one frame
    // period, the gap between the last two pictures, or a millisecond more up to the track's
    // end, the end itself included): that last pair. A time there belongs to the clip, and a
    // seek to it shows the last picture.
    virtual bool findLastShowingAt(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const;
    // The pair with the latest time before `ms`: the picture shown just before one at `ms`.
    // Both, as findTimestamp, go by the samples the track's edit presents.
    virtual bool findTimestampBefore(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const;
    virtual bool sampleIdAt(uint32_t index, uint32_t* sampleId) const;
    // Puts the cursor on the table entry with that sample id; an unknown id changes nothing.
    virtual void seekToSample(uint32_t sampleId);
    // Moves the cursor back by up to `count` samples, never into an earlier segment.
    void stepBack(uint32_t count);
    // Puts the cursor past the last sample (nothing more to read until the next seek).
    virtual void moveToEnd();
    virtual uint32_t segmentOffset() const { return currentSegment_ - firstSegment_; }
    virtual uint32_t sampleCount() const;
    virtual uint32_t samplesRead() const { return samplesRead_; }
    virtual bool isAtEnd() const;
    virtual bool isVideo() const { return isVideo_; }
    virtual bool isAudio() const { return isAudio_; }
    uint32_t timestampCount() const { return static_cast<uint32_t>(timestamps_.size()); }
    // The reader's code for a video sample it could not read (0: none). Set by the parser, which
    // reads nothing more of the stream until the provider clears it at a seek: the pictures
    // stop there, and the stream has not ended.
    int readFailure() const { return readFailure_; }
    void setReadFailure(int code) { readFailure_ = code; }
    // The most bytes a sample of this stream can usefully hold, where its description says so
    // (a spatial-audio metadata track: one block for its configuration); 0 for no bound. The
    // parser refuses a larger sample by its stated size, unread, and no packet is made larger.
    uint64_t sampleBytesBound() const { return sampleBytesBound_; }
    void setSampleBytesBound(uint64_t bytes) { sampleBytesBound_ = bytes; }

protected:
    MemoryAllocator* allocator_;
    MediaFormat* format_;
    bool isAudio_ = false;
    bool isVideo_ = false;
    bool started_ = false;

private:
    // The table row of a sample id, or the table's size when there is none.
    uint64_t tableIndexOf(uint32_t sampleId) const;
    // Whether the track's edit presents the sample (true without a table, or for an id the
    // table does not list).
    bool presented(uint32_t sampleId) const;
    void deletePacket(TrellanMediaPacket* packet);

    uint8_t streamIndex_ = kNoStreamIndex;
    uint32_t currentSegment_ = 0;
    uint32_t samplesInSegment_ = 0;
    uint32_t firstSegment_ = 0;
    uint32_t cursor_ = 0;
    const TRELLAN::TrackInformation* trackInfo_ = nullptr;
    uint32_t trackId_ = kNoTrackId;
    TRELLAN::DynArray<TRELLAN::TimestampIDPair> timestamps_;
    PacketRing free_;
    PacketRing filled_;
    int64_t startTimeMs_ = -1;
    MediaStream* metadataStream_ = nullptr;
    uint32_t samplesRead_ = 0;
    int readFailure_ = 0;
    uint64_t sampleBytesBound_ = 0;
};

// An audio track. Counts packets handed to the audio input and not yet reported consumed.
class AudioStream : public MediaStream {
public:
    explicit AudioStream(MediaFormat* format) : MediaStream(format) { isAudio_ = true; }

    uint32_t packetsInFlight() const { return packetsInFlight_; }
    void onPacketQueued() { ++packetsInFlight_; }
    // Never goes below 0: a late report after a flush must not wrap the count.
    void onPacketConsumed() {
        if (packetsInFlight_ > 0) --packetsInFlight_;
    }
    void resetPacketsInFlight() { packetsInFlight_ = 0; }
    bool isSpatial() const { return spatial_; }
    void setSpatial(bool spatial) { spatial_ = spatial; }
    // The spatial sound was given up: the track plays its transport channels as plain sound.
    void dropSpatialSound() {
        spatial_ = false;
        metadataSamplesPerPacket_ = 0;
        playsTransport_ = true;
    }
    bool playsTransport() const { return playsTransport_; }
    // The spatial-audio input takes at most this many metadata samples with each audio sample.
    static constexpr uint32_t kMaxMetadataPerPacket = 4;
    // How many timed-metadata samples belong to one audio sample (spatial audio).
    uint32_t metadataSamplesPerPacket() const { return metadataSamplesPerPacket_; }
    void setMetadataSamplesPerPacket(uint32_t n) { metadataSamplesPerPacket_ = n; }

private:
    uint32_t packetsInFlight_ = 0;
    bool spatial_ = false;
    bool playsTransport_ = false;
    uint32_t metadataSamplesPerPacket_ = 0;
};

}  // namespace ZEL
