#pragma once

// Reads one MP4 file (or ".vekprw" camera raw file) through the MP4 reader: checks its brands,
// turns its tracks into media streams, reads samples into the streams' packets, positions the
// streams for seeks, and fills the metadata store from metadata tracks, the camera-metadata
// sample or the file-name tags.
//
// Owned by the stream manager (one per open file), which is its only caller. Every call runs on
// the reader thread. readSample, seekToTime, seekToFrame and currentTimeUs hold the parser lock
// for their whole run; the others take no lock.
// Times: the reader gives u32 milliseconds; everything here is i64 microseconds unless named Ms.
// Results: internal result codes (0 success; result_codes.h).

#include <cstdint>

#include "player/base/critical_section.h"
#include "player/base/memory_allocator.h"
#include "player/media/media_stream.h"
#include "player/media/metadata_store.h"
#include "player/media/mp4_file_streamer.h"
#include "player/media/stream_list.h"
#include "player/media/trellan_parser_configs.h"
#include "player/media/video_stream.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

class VideoStreamAltGroup;

using AudioStreamList = StreamList<AudioStream*>;
using VideoStreamList = StreamList<VideoStream*>;

class TrellanParser {
public:
    // How the brands say the file is read.
    enum Mode { kModePlain = -1, kModeTimedMetadata = 0, kModeCameraRaw = 1 };

    // The camera-metadata sample is read into a buffer of this size; a larger sample is refused.
    static constexpr uint32_t kCameraSampleCapacity = 2000;

    // Makes its own reader.
    TrellanParser();
    // Uses `reader` (tests): when `ownsReader` it is Destroy()ed with the parser; it is always
    // Close()d.
    TrellanParser(TRELLAN::TrellanFileReaderInterface* reader, bool ownsReader);
    virtual ~TrellanParser();

    TrellanParser(const TrellanParser&) = delete;
    TrellanParser& operator=(const TrellanParser&) = delete;

    // Opens the file and builds its streams into the caller's lists (appended; streams made
    // before a failure stay there for the caller to close). 0, 400 (cannot open / unreadable),
    // 402 (not a container), 401 (other reader failure), or the results of checkBrands and
    // setUpMetadata.
    virtual int open(const char* uri, AudioStreamList* audio, VideoStreamList* video);
    // Why the last open found no movie it could read, as an ErrorReasonCode (result_codes.h):
    // not MP4, empty, no movie header, movie fragments, damaged; kReasonNone when it opened or
    // the file could not be read at all.
    int openFailureReason() const { return openFailureReason_; }
    // Reads the stream's next sample into one of its packets and queues it. 0; 4 when no packet
    // can be had or the track has ended; 301 when the reader fails (the packet goes back; a
    // video stream then keeps the reader's code, see MediaStream::readFailure, and reads on only
    // once it is cleared).
    // A video packet's duration is the time its picture stays on screen: up to the next picture
    // in presentation order (see displayDurationUs); a sound packet's is its decoding-time delta.
    virtual int readSample(MediaStream* stream, bool* segmentChanged);
    // The sample's presentation time to the microsecond, from the track's own units and edit:
    // negative for encoder priming before the timeline's start, where the packet's millisecond
    // time says 0. False (and *timeUs untouched) when the reader cannot tell.
    virtual bool exactPresentationTimeUs(MediaStream* stream, uint32_t sampleId, int64_t* timeUs);
    // Where the sample's time on screen (or its sound) ends, to the microsecond, as above.
    virtual bool exactEndUs(MediaStream* stream, uint32_t sampleId, int64_t* timeUs);
    // Where the track's presentation starts on the timeline: the empty edits before its media
    // (0 without any). False (and *timeUs untouched) when the reader cannot tell.
    virtual bool trackStartUs(MediaStream* stream, int64_t* timeUs);
    // The first of the stream's samples from `fromId` on (decoding order) that the tables list
    // although its bytes lie past the end of the file (a chunk offset that lies), or, for sound,
    // that claims more bytes than its codec allows or whose spatial metadata samples claim more
    // than a block: read, it is a lost packet. False when there is none. Takes the parser lock.
    virtual bool nextUnreadableSample(MediaStream* stream, uint32_t fromId, uint32_t* sampleId);
    // Where on the timeline the first sound track that the last open left out starts: every
    // sample of it lies past the end of the file (a copy cut short), or the reader left it out
    // for its bounds on what a file may cost (its tables, or tracks past TRELLAN::kMaxTracks,
    // which start at 0). The file plays without that sound. -1 when none was.
    int64_t lostSoundTrackStartUs() const { return lostSoundTrackStartUs_; }
    // Projection, stereo layout and audio descriptions, once the streams exist. 0; 1 when the
    // name is too short for the tags; 3 for the two-stream fallback; 301 or 403 on failure.
    virtual int setUpMetadata(const char* uri, AudioStreamList* audio, VideoStreamList* video);
    virtual TrackMap* videoMetadataMap() { return &store_.videoMap(); }
    virtual AudioMetadataMap* audioMetadataMap() { return &store_.audioMap(); }
    // Writes an alternate group's centre yaw into the first cube-map record (groups without a
    // metadata stream, or any group when the file has no timed metadata). Always 0.
    virtual int updateCubeYaw(VideoStream* stream);
    // *timeUs in: the target; out: where it landed (the first video sample at or after the
    // target). Video streams start from the sync sample before it; audio and metadata streams
    // from their first sample at or after it. A video stream whose pictures all lie before
    // where it landed (its track ended sooner) lands on its last picture (endBefore). False when
    // no video stream can be positioned, or when one that has a picture there has no sync
    // sample for it; then no stream has moved.
    virtual bool seekToTime(int64_t* timeUs, AudioStreamList* audio, VideoStreamList* video,
                            bool forwardSync);
    // Puts every audio stream (and its metadata stream) on its first sample at or after
    // `timeUs`, or at its end; the video streams stay where they are.
    virtual void positionSound(int64_t timeUs, AudioStreamList* audio);
    // Lands on the sync sample at or before decoding-order frame `index`; *timeUs gets its time.
    // As seekToTime, a failed lookup in any video stream moves none.
    virtual bool seekToFrame(uint32_t index, int64_t* timeUs, AudioStreamList* audio,
                             VideoStreamList* video);
    // Presentation time of the sample at the stream's cursor; 0 at the end or on failure.
    virtual uint64_t currentTimeUs(MediaStream* stream);
    // Puts the stream on the sync sample for `sampleId` (before it, or after it when
    // `forwardSync`) and answers that sample's time in milliseconds, or -1.
    virtual int64_t syncSampleTime(uint32_t sampleId, MediaStream* stream, bool forwardSync);
    virtual int checkBrands(AudioStreamList* audio, VideoStreamList* video, uint32_t index);
    virtual int createStreams(AudioStreamList* audio, VideoStreamList* video, int mode);
    // Re-reads the track list and re-attaches every stream to its track. 0, 100 or 405.
    virtual int rebindTracks(AudioStreamList* audio, VideoStreamList* video);
    virtual bool readProjectionMetadata(VideoStream* stream);
    virtual bool readChannelLayout(AudioStream* stream);
    virtual bool readSpatialAudioMetadata(AudioStream* stream);
    virtual bool supportsStereoStreams() { return true; }
    // True when an audio track's spatial metadata could not be used at the last open: its
    // spatial sound was dropped and the track plays as the plain sound it carries.
    bool spatialSoundDropped() const { return spatialSoundDropped_; }

    int mode() const { return mode_; }
    bool hasTimedMetadata() const { return hasTimedMetadata_; }
    int32_t cameraMetadataTrackId() const { return cameraTrackId_; }
    MetadataStore& store() { return store_; }
    TRELLAN::TrellanFileReaderInterface* reader() { return reader_; }

protected:
    // Camera raw files: lens records to video streams by their auxiliary id, audio device codes
    // to audio stream indexes.
    void assignCameraRecords(AudioStreamList* audio, VideoStreamList* video);
    // Stereo layout and projection from the file name's tag or the frame shape.
    int applyFileNameTags(const char* uri, VideoStreamList* video);

private:
    // Whether the track's edit presents the sample (see TRELLAN::SampleInformation::presented).
    bool isPresented(uint32_t trackId, uint32_t sampleId) const;
    // A seek past the end of the stream's track (all its pictures lie before `ms`): the stream
    // decodes from the sync sample before its last presented picture to its end, and notes that
    // picture (VideoStream::endedAtSeekUs), which the track shows and keeps while the others
    // play on, as when it ends in play. Without one it is put at its end.
    void endBefore(uint32_t ms, VideoStream* stream);
    // The sync sample for `sampleId` and its time, read without moving the stream.
    bool lookUpSync(uint32_t sampleId, MediaStream* stream, bool forward, uint32_t* syncId,
                    uint32_t* syncMs);
    int makeVideoStream(const TRELLAN::TrackInformation& track, const TRELLAN::FourCC& codec,
                        float seconds, int mode, VideoStreamList* video);
    int makeAudioStream(const TRELLAN::TrackInformation& track, const TRELLAN::FourCC& codec,
                        float seconds, int mode, AudioStreamList* audio);
    int makeMetadataStream(const TRELLAN::TrackInformation& track, AudioStreamList* audio,
                           VideoStreamList* video);
    // A track listed without samples (damaged, empty, all of it past the end of the file, or
    // its tables past the reader's bounds): false for a video track, which refuses the file;
    // true for a side track, which the file plays without (a sound track lost to the file's end
    // or to the reader's bounds is noted: lostSoundTrackStartUs). Logs why.
    bool refuseTrackWithoutSamples(const TRELLAN::TrackInformation& track);
    // Notes a sound track the file plays without, from where its edit starts it.
    void noteLostSoundTrack(uint32_t trackId);
    // Tracks the reader left out unread (past TRELLAN::kMaxTracks): logged; sound among them is
    // noted as lost from the file's start.
    void noteTracksLeftOut();
    // The video stream made for the alternate group `group`, or null.
    VideoStreamAltGroup* streamOfGroup(uint32_t group, VideoStreamList* video) const;
    // trackStartUs of a track by its id; the parser lock is the caller's to take.
    bool editStartUs(uint32_t trackId, int64_t* timeUs);
    // A metadata track listed without samples: the spatial audio track it describes plays its
    // transport as plain sound (spatialSoundDropped).
    void dropSpatialSoundOf(const TRELLAN::TrackInformation& metadata, AudioStreamList* audio);
    const TRELLAN::TrackInformation* findTrack(uint32_t trackId) const;
    // The track's row for the sample; null when the track does not list it.
    const TRELLAN::SampleInformation* findSample(uint32_t trackId, uint32_t sampleId) const;
    // The sample's bytes into the packet, which grows to hold them; with startCodes, NAL units
    // in start-code form. A TRELLAN result code.
    int readSampleBytes(uint32_t trackId, uint32_t sampleId, TrellanMediaPacket* packet,
                        bool startCodes);
    // readSampleBytes of a sound sample, refused (TRELLAN::kErrorLimitExceeded, nothing read)
    // when its table claims more bytes than the track's codec allows (sound_sample_bound.h).
    int readSoundSampleBytes(MediaStream* stream, uint32_t sampleId, TrellanMediaPacket* packet);
    bool isSyncSample(uint32_t trackId, uint32_t sampleId) const;
    // Passes the metadata samples of the spatial sound sample just read (the stream's so many
    // per sample) and queues those its input takes. *refused is set when one is larger than a
    // block (MediaStream::sampleBytesBound): refused unread, it loses the sound sample. 0; 301
    // when the reader fails.
    int readSpatialMetadataSamples(AudioStream* stream, uint32_t soundSampleId, bool* refused);
    // A sample's start (or with `end` its end) on the timeline, to the microsecond.
    bool exactTimeUs(MediaStream* stream, uint32_t sampleId, bool end, int64_t* timeUs);
    // How long the picture of a video sample starting at `startMs` (its packet's time) stays on
    // screen: until the next picture in presentation order starts; the last picture until the
    // track's pictures end. `deltaUs` (the sample's decoding-time delta) when the tables do not
    // tell. Parser lock held.
    int64_t displayDurationUs(MediaStream* stream, uint32_t sampleId, uint32_t startMs,
                              int64_t deltaUs);
    // A sample's duration to the microsecond (rounded); `fallbackUs` when the tables do not
    // tell. Parser lock held.
    int64_t exactDurationUs(uint32_t trackId, uint32_t sampleId, int64_t fallbackUs) const;
    int64_t lastPictureDurationUs(MediaStream* stream, const TRELLAN::TrackInformation& track,
                                  uint32_t sampleId, int64_t deltaUs);
    uint8_t nextStreamIndex() { return streamIndex_++; }
    // The log's words for an openFailureReason.
    static const char* reasonWords(int reason);

    MemoryAllocator* allocator_;
    TRELLAN::TrellanFileReaderInterface* reader_;
    bool ownsReader_;
    int32_t cameraTrackId_ = -1;
    bool hasTimedMetadata_ = false;
    bool spatialSoundDropped_ = false;
    // A spatial audio track lost its metadata track while the streams were made.
    bool spatialMetadataRefused_ = false;
    int mode_ = kModePlain;
    int openFailureReason_ = 0;
    int64_t lostSoundTrackStartUs_ = -1;
    uint8_t streamIndex_ = 0;
    TRELLAN::DynArray<TRELLAN::TrackInformation>* tracks_ = nullptr;
    TRELLAN::DynArray<TRELLAN::TrackInformation>* retiredTracks_ = nullptr;
    // Each sample entry's configuration, made once for the file (see SampleEntryConfigs).
    SampleEntryConfigs configs_;
    MetadataStore store_;
    MP4FileStreamer source_;
    CriticalSection lock_;
};

}  // namespace ZEL
