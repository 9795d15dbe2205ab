#pragma once

// Several alternate video tracks of one picture, each sharper in one yaw sector, presented to
// the file provider as a single video stream. Reading is forwarded to the current member; the
// group owns its own decoder and decides, from the view yaw, which member should be current.
// Threads: the reader thread (like every stream).
// Angles are degrees; times are microseconds.

#include <cstdint>

#include "player/media/video_stream.h"

namespace ZEL {

class VideoStreamAltGroup : public VideoStream {
public:
    static constexpr int kMaxMembers = 4;

    VideoStreamAltGroup();
    // Gives the group's decoder back, then deletes every member.
    ~VideoStreamAltGroup() override;

    // Reading, forwarded to the current member.
    bool hasPackets() const override;
    TrellanMediaPacket* pop() override;
    TrellanMediaPacket* peek() override;
    bool dropFront() override;
    void push(TrellanMediaPacket* packet) override;
    TrellanMediaPacket* acquirePacket() override;
    void releasePacket(TrellanMediaPacket* packet) override;
    void flush() override;
    uint32_t trackId() const override;
    MediaFormat* format() const override;
    uint8_t streamIndex() const override;
    MediaStream* metadataStream() const override;
    int64_t startTimeMs() const override;
    uint32_t maxSampleSize() const override;
    int currentSampleId(uint32_t* sampleId) const override;
    int currentTimestamp(TRELLAN::TimestampIDPair* pair) const override;
    uint32_t currentDecoderConfigIndex() const override;
    int nextSample(uint32_t* sampleId, bool* configChanged, uint32_t* configIndex,
                   bool* segmentChanged) override;
    int nextTimestamp(TRELLAN::TimestampIDPair* pair) override;
    bool findTimestamp(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const override;
    bool findLastShowingAt(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const override;
    bool findTimestampBefore(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const override;
    bool sampleIdAt(uint32_t index, uint32_t* sampleId) const override;
    void seekToSample(uint32_t sampleId) override;
    void moveToEnd() override;
    uint32_t segmentOffset() const override;
    uint32_t sampleCount() const override;
    uint32_t samplesRead() const override;

    // The group's own.
    // A decoder for the current member's format when the group has none; none answers 101.
    int start() override;
    void stop() override;
    // Written on the group and on every member, so that the index reads back the same whichever
    // member is current.
    void setStreamIndex(uint8_t index) override;
    // Over every member.
    int loadTimestamps(TRELLAN::TrellanFileReaderInterface* reader) override;
    bool attachMetadataIfReferenced(MediaStream* metadata, const uint32_t* trackIds,
                                    uint64_t count) override;
    bool rebindMetadataTrack(const TRELLAN::TrackInformation* info,
                             TRELLAN::TrellanFileReaderInterface* reader) override;
    bool rebindTrack(const TRELLAN::TrackInformation* info) override;
    // True when the yaw moved to another whole degree and the current member does not cover it.
    bool needsSwitch(float yawDeg) override;
    bool isAltGroup() const override { return true; }
    // True once, when a committed switch's time has come (and clears it).
    bool switchDue(int64_t timeUs) override;

    VideoStream* memberAt(int index) const;
    int memberCount() const { return memberCount_; }
    // Appends a member (owned) and returns its index; -1 when the group is full (the caller
    // keeps the stream).
    int addMember(VideoStream* member);
    bool setCurrentIndex(int index);
    VideoStream* currentMember() const { return members_[currentIndex_]; }
    int currentIndex() const { return currentIndex_; }
    // The first member covering the yaw becomes pending and is returned; null changes nothing.
    VideoStream* memberForYaw(float yawDeg);
    // Makes the pending member current (its predecessor's queued packets go back to its free
    // ring), effective at `timeUs`. Without a pending member nothing happens. Always true.
    bool commitSwitch(int64_t timeUs);
    // Middle of the pending (else current) member's sector; 0 when the sector wraps.
    float centreYaw() const;

    // Whether `member`'s yaw sector covers `yawDeg` (minimum inclusive, maximum exclusive).
    static bool covers(const VideoStream* member, float yawDeg);

private:
    VideoStream* members_[kMaxMembers] = {};
    int memberCount_ = 0;
    int currentIndex_ = 0;
    int pendingIndex_ = -1;
    float lastYawDeg_ = 0;
    int64_t switchTimeUs_ = 0;
};

}  // namespace ZEL
