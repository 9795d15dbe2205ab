#pragma once

// The streams of one open file and the parser that reads them. The file provider owns one
// manager and calls it on its reader thread; the stream lists and the metadata maps are also
// read on the host's OpenGL thread under the file provider's stream and track-map locks.
// Times are microseconds unless named Ms.

#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/media/trellan_parser.h"

namespace ZEL {

class MediaStreamManager {
public:
    MediaStreamManager();
    // Deletes the parser. Close the streams first.
    virtual ~MediaStreamManager();

    MediaStreamManager(const MediaStreamManager&) = delete;
    MediaStreamManager& operator=(const MediaStreamManager&) = delete;

    // Replaces the parser and opens `uri` (UTF-8, "file://" or "asset://"). On 0 every audio and
    // then every video stream is started, the timeline start is set, and each video format's
    // duration runs to the track's end on that timeline. Other results come from the parser
    // unchanged (100 when no parser can be made); streams made before a failure stay until close().
    virtual int open(const char* uri);
    // The parser's ErrorReasonCode for the last open that found no movie (kReasonNone else).
    virtual int openFailureReason() const;
    // Flushes and deletes every video, then every audio stream. The parser stays until the next
    // open or destruction (its metadata maps stay readable).
    virtual void close();
    virtual AudioStreamList* audioStreams() { return &audio_; }
    virtual VideoStreamList* videoStreams() { return &video_; }
    virtual uint64_t streamCount() const { return audio_.size() + video_.size(); }
    // The stream's oldest queued packet, reading one sample first when none is queued; null at
    // the end of the track or when nothing can be read.
    virtual TrellanMediaPacket* readPacket(MediaStream* stream);
    // See TrellanParser::exactPresentationTimeUs; false before the first open.
    virtual bool exactPresentationTimeUs(MediaStream* stream, uint32_t sampleId, int64_t* timeUs);
    // Where the stream's track starts on the timeline (its empty edits); 0 when not known.
    virtual int64_t trackStartUs(MediaStream* stream);
    // Where a sound stream's last sample ends on the timeline (an encoder's padding of the last
    // packet included). -1 when not known.
    virtual int64_t soundEndUs(AudioStream* stream);
    // The sample of a sound stream whose sound holds `timeUs` (the last one that starts at or
    // before it; the first one when all start after it), found by the samples' exact times, not
    // their milliseconds (which the reader clamps to 0 before the edit's start). False when the
    // sound ends at or before `timeUs`, or its times cannot be read.
    virtual bool soundSampleAt(AudioStream* stream, int64_t timeUs, uint32_t* sampleId);
    // Whether the stream's track lost samples its tables list because their bytes lie past the
    // end of the file (a copy cut short): the end of its samples is then not the track's end.
    virtual bool cutShort(MediaStream* stream);
    // Where on the timeline the sound stream's first loss from `timeUs` on is heard, no earlier
    // than `timeUs`: the start of the first sample whose sound ends after it and whose bytes
    // lie past the end of the file (see TrellanParser::nextUnreadableSample), or, for a track
    // that lost its last samples so (cutShort), where the samples left end. -1 when nothing is
    // lost from there on, or the times cannot be read. Found in the tables, not by reading.
    virtual int64_t soundLossFromUs(AudioStream* stream, int64_t timeUs);
    // See TrellanParser::lostSoundTrackStartUs; -1 before the first open.
    virtual int64_t lostSoundTrackStartUs() const;
    // Null before the first open.
    virtual TrackMap* videoMetadataMap();
    virtual AudioMetadataMap* audioMetadataMap();
    virtual int updateCubeYaw(VideoStream* stream);
    // *timeUs in: the target; out: the picture it landed on (see TrellanParser::seekToTime). A
    // time past the end of the pictures (the sound plays on, or the file's very end) shows the
    // last picture, and the sound goes to its first sample at or after the target itself: there
    // the run of sound and the clock start at the target, which *runStartUs gets when given (the
    // landed picture's time otherwise).
    virtual bool seekToTime(int64_t* timeUs, bool forwardSync, int64_t* runStartUs = nullptr);
    virtual bool seekToFrame(uint32_t index, int64_t* timeUs);
    // Puts the sound streams on their first sample at or after `timeUs`; the pictures stay.
    virtual void positionSound(int64_t timeUs);
    // Where the open file's timeline starts: the earliest start of its audio and video streams
    // (see stream_timing.h). The clock starts there, so that a track that starts later (an
    // empty edit) is shown at its own time. 0 before an open succeeded.
    virtual int64_t timelineStartUs() const { return timelineStartUs_; }
    // Presentation time at the first video stream's cursor; 0 without video.
    virtual uint64_t currentTime();
    // Positions the stream on the sync sample for its first sample at or after `timeMs` and
    // answers that sync sample's time in milliseconds, or -1.
    virtual int64_t syncSampleTime(uint64_t timeMs, MediaStream* stream, bool forwardSync);

    TrellanParser* parser() { return parser_; }

protected:
    // Makes the parser for an open; tests put one with a reader of their own in its place.
    virtual TrellanParser* makeParser();

private:
    MemoryAllocator* allocator_;
    TrellanParser* parser_ = nullptr;
    AudioStreamList audio_;
    VideoStreamList video_;
    int64_t timelineStartUs_ = 0;
    // Where the pictures end on the timeline (the latest end of the video tracks).
    int64_t pictureEndUs_ = 0;
};

}  // namespace ZEL
