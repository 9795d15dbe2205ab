#pragma once

// A video track: a media stream that owns a decoder while started, knows which lens or
// projection records (lens ids) its frames carry, and whether the current view draws it.
// Alternate groups (video_stream_alt_group.h) derive from it.
// Threads: the reader thread, except the last-frame fields, which the file provider reads under
// its own stream lock, and the visibility, which the host's frame reads without one.

#include <atomic>
#include <cstdint>

#include "player/media/media_stream.h"
#include "player/media/track_id_list.h"

namespace ZEL {

class VideoDecoder;

class VideoStream : public MediaStream {
public:
    // A stream carries at most this many lens ids; further ids are ignored.
    static constexpr int kMaxLensIds = 16;

    explicit VideoStream(MediaFormat* format);
    // Gives the decoder back first.
    ~VideoStream() override;

    // Takes a decoder from the decoder pool when it has none; none answers 101 and leaves the
    // stream stopped.
    int start() override;
    // Gives the decoder back and clears started.
    void stop() override;
    // The decoder's end (all input decoded and shown after a drain); false without a decoder.
    bool isAtEnd() const override;

    virtual VideoDecoder* decoder() const { return decoder_; }
    virtual void addLensId(uint8_t id);
    // Ids in the order added; *count gets how many.
    virtual const uint8_t* lensIds(uint32_t* count) const;
    // True when some id of the list is among the stream's lens ids.
    virtual bool carriesAny(const TrackIdList& ids) const;
    // Set by the reader thread as it feeds the decoder, read by the host's frame to judge the
    // clip's end: a hint that needs no lock, only a whole value.
    virtual void setVisible(bool visible) { visible_.store(visible, std::memory_order_relaxed); }
    virtual bool isVisible() const { return visible_.load(std::memory_order_relaxed); }
    // Takes `metadata` as its metadata stream when its own track id is in `trackIds`.
    virtual bool attachMetadataIfReferenced(MediaStream* metadata, const uint32_t* trackIds,
                                            uint64_t count);
    // When the metadata stream's track id is the track's, attaches the track to it and reloads
    // its timestamps.
    virtual bool rebindMetadataTrack(const TRELLAN::TrackInformation* info,
                                     TRELLAN::TrellanFileReaderInterface* reader);
    // Null, or a track with this stream's id, is attached; another track answers false.
    virtual bool rebindTrack(const TRELLAN::TrackInformation* info);
    virtual bool needsSwitch(float yawDeg) { return false; }
    virtual bool isAltGroup() const { return false; }
    virtual bool switchDue(int64_t timeUs) { return false; }
    virtual void setLastFrameTimeUs(int64_t us) { lastFrameTimeUs_ = us; }
    virtual int64_t lastFrameTimeUs() const { return lastFrameTimeUs_; }
    // The last seek went past this track's end: the time of its last picture, the one it lands
    // on and keeps on screen while the others land and play on; -1 when it landed with the
    // others. Set by the parser's seek, under the file provider's stream lock like the
    // last-frame fields.
    void setEndedAtSeekUs(int64_t us) { endedAtSeekUs_ = us; }
    int64_t endedAtSeekUs() const { return endedAtSeekUs_; }
    // The picture of this track that the seek landing at `landedUs` waits for.
    int64_t seekLandingUs(int64_t landedUs) const {
        return endedAtSeekUs_ >= 0 && endedAtSeekUs_ < landedUs ? endedAtSeekUs_ : landedUs;
    }

    // The stream's projection metadata could not be read: the file-name tags decide for it.
    bool lacksProjectionMetadata() const { return lacksProjection_; }
    void setLacksProjectionMetadata(bool lacks) { lacksProjection_ = lacks; }

protected:
    VideoDecoder* decoder_ = nullptr;

private:
    std::atomic<bool> visible_{true};
    uint8_t lensIds_[kMaxLensIds] = {};
    uint32_t lensIdCount_ = 0;
    int64_t lastFrameTimeUs_ = -1;
    int64_t endedAtSeekUs_ = -1;
    bool lacksProjection_ = false;
};

}  // namespace ZEL
