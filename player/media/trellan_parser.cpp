#include "player/media/trellan_parser.h"

#include <cmath>
#include <limits>
#include <utility>

#include "player/base/clock.h"
#include "player/base/logger.h"
#include "player/media/container_diagnosis.h"
#include "player/media/reorder_depth.h"
#include "player/media/result_codes.h"
#include "player/media/sound_sample_bound.h"
#include "player/media/stream_timing.h"
#include "player/media/video_decoder.h"
#include "player/media/video_stream_alt_group.h"

namespace ZEL {

using namespace rc;

namespace {

// Tag of this module's log lines.
const char kLogTag[] = "TrellanParser";

// Codecs that become video streams.
bool isVideoCodec(const TRELLAN::FourCC& codec) {
    return codec == "avc1" || codec == "hev1" || codec == "hvc1";
}

// Brands that mark a file as ISO base media: at least one must be listed.
bool isIsoBrand(const TRELLAN::FourCC& brand) {
    static const char* const kIsoBrands[] = {"mp41", "mp42", "dash", "isom", "avc1", "iso2", "iso3",
                                             "iso4", "iso5", "iso6", "iso7", "iso8", "iso9"};
    for (const char* b : kIsoBrands) {
        if (brand == b) return true;
    }
    return false;
}

// Track durations come as float seconds; a hostile duration (NaN, negative, or beyond what
// 64-bit microseconds hold) must not reach a float-to-integer conversion.
int64_t durationUsFromSeconds(float seconds) {
    const float us = seconds * 1000000.0f;
    if (!(us > 0.0f)) return 0;
    if (us >= 9.2e18f) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(us);
}

float frameRateOf(uint64_t samples, float seconds) {
    return seconds > 0.0f ? static_cast<float>(samples) / seconds : 0.0f;
}

// Millisecond target of a microsecond time, truncated toward zero and kept within the reader's
// u32 range.
uint32_t targetMs(int64_t timeUs) {
    const int64_t ms = timeUs / 1000;
    if (ms <= 0) return 0;
    if (ms > int64_t{0xFFFFFFFF}) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(ms);
}

// Puts the stream on its first sample at or after `ms`; past its last sample it ends, so that a
// stream shorter than the seek target does not play on from where it was.
void positionAtOrAfter(MediaStream* stream, uint32_t ms) {
    if (!stream) return;
    uint32_t time = 0, sampleId = 0;
    if (stream->findTimestamp(ms, &time, &sampleId)) {
        stream->seekToSample(sampleId);
    } else {
        stream->moveToEnd();
    }
}

}  // namespace

TrellanParser::TrellanParser()
    : TrellanParser(TRELLAN::TrellanFileReaderInterface::Create(), true) {}

TrellanParser::TrellanParser(TRELLAN::TrellanFileReaderInterface* reader, bool ownsReader)
    : allocator_(currentAllocator()), reader_(reader), ownsReader_(ownsReader) {
    lock_.initialize();
}

TrellanParser::~TrellanParser() {
    if (reader_) {
        reader_->Close();
        if (ownsReader_) TRELLAN::TrellanFileReaderInterface::Destroy(reader_);
    }
    destroyObject(allocator_, tracks_);
    destroyObject(allocator_, retiredTracks_);
    source_.close();
    lock_.destroy();
}

int TrellanParser::open(const char* uri, AudioStreamList* audio, VideoStreamList* video) {
    if (!reader_ || !audio || !video) return kAllocationFailed;
    openFailureReason_ = kReasonNone;
    if (source_.open(uri) != 0) return kFileNotFound;
    const int init = reader_->Initialize(&source_);
    if (init == TRELLAN::kErrorUnreadable) return kFileNotFound;
    if (init == TRELLAN::kErrorInvalidContainer) {
        openFailureReason_ = diagnoseContainer(&source_);
        logError(kLogTag, "%s: %s", uri, reasonWords(openFailureReason_));
        return kFormatError;
    }
    if (init == TRELLAN::kErrorMovieFragments) {
        openFailureReason_ = kReasonMovieFragments;
        logError(kLogTag, "%s: movie fragments are not supported", uri);
        return kNotSupported;
    }
    if (init != TRELLAN::kOk) {
        openFailureReason_ = kReasonDamagedFile;
        return kReaderInitFailed;
    }
    const int brands = checkBrands(audio, video, 0);
    if (brands == kUnsupportedFile) openFailureReason_ = kReasonNotMp4;
    if (brands != kOk) return brands;
    return setUpMetadata(uri, audio, video);
}

const char* TrellanParser::reasonWords(int reason) {
    switch (reason) {
        case kReasonEmptyFile:
            return "the file is empty";
        case kReasonNotMp4:
            return "not an MP4 file";
        case kReasonNoMovieHeader:
            return "no movie header (moov)";
        default:
            return "damaged container";
    }
}

int TrellanParser::checkBrands(AudioStreamList* audio, VideoStreamList* video, uint32_t index) {
    TRELLAN::FourCC major;
    uint32_t minor = 0;
    TRELLAN::DynArray<TRELLAN::FourCC> brands;
    if (reader_->GetMajorBrand(major, index) != TRELLAN::kOk ||
        reader_->GetMinorVersion(minor, index) != TRELLAN::kOk ||
        reader_->GetCompatibleBrands(brands, index) != TRELLAN::kOk) {
        return kFailed;
    }
    if (brands.empty()) return kUnsupportedFile;
    int mode = kModePlain;
    bool iso = false;
    for (const TRELLAN::FourCC& brand : brands) {
        if (brand == "zel1") {
            mode = kModeTimedMetadata;
        } else if (brand == "vekp") {
            mode = kModeCameraRaw;
        } else if (isIsoBrand(brand)) {
            iso = true;
        }
    }
    if (!iso) return kUnsupportedFile;
    return createStreams(audio, video, mode);
}

int TrellanParser::createStreams(AudioStreamList* audio, VideoStreamList* video, int mode) {
    mode_ = mode;
    destroyObject(allocator_, tracks_);
    tracks_ = createObject<TRELLAN::DynArray<TRELLAN::TrackInformation>>(allocator_);
    if (!tracks_) return kAllocationFailed;
    if (reader_->GetTrackInformations(*tracks_) != TRELLAN::kOk) return kFailed;

    spatialMetadataRefused_ = false;
    lostSoundTrackStartUs_ = -1;
    configs_.clear();
    noteTracksLeftOut();
    for (const TRELLAN::TrackInformation& track : *tracks_) {
        if (track.samples.empty()) {
            if (!refuseTrackWithoutSamples(track)) return kFailed;
            continue;
        }
        TRELLAN::FourCC codec;
        float seconds = 0;
        if (reader_->GetDecoderCodeType(track.trackId, track.samples[0].sampleId, codec) !=
                TRELLAN::kOk ||
            reader_->GetTrackDuration(track.trackId, seconds) != TRELLAN::kOk) {
            return kFailed;
        }
        if (mode == kModeTimedMetadata && (track.typeFlags & TRELLAN::kTrackTypeTimedMetadata))
            continue;
        if (mode == kModeCameraRaw && codec == "mp4v") {
            cameraTrackId_ = static_cast<int32_t>(track.trackId);
            continue;
        }
        int result = kOk;
        if (isVideoCodec(codec)) {
            if (!trackTimingPlayable(reader_, track)) {
                openFailureReason_ = kReasonDamagedFile;
                return kFailed;
            }
            result = makeVideoStream(track, codec, seconds, mode, video);
        } else if (track.typeFlags & TRELLAN::kTrackTypeAudio) {
            result = makeAudioStream(track, codec, seconds, mode, audio);
        }
        if (result != kOk) return result;
    }
    if (mode != kModeTimedMetadata) return kOk;

    for (const TRELLAN::TrackInformation& track : *tracks_) {
        if (!(track.typeFlags & TRELLAN::kTrackTypeTimedMetadata)) continue;
        if (track.samples.empty()) {
            dropSpatialSoundOf(track, audio);
            continue;
        }
        const int result = makeMetadataStream(track, audio, video);
        if (result != kOk) return result;
    }
    return kOk;
}

bool TrellanParser::refuseTrackWithoutSamples(const TRELLAN::TrackInformation& track) {
    int damage = TRELLAN::kOk;
    reader_->GetTrackDamage(track.trackId, damage);
    const char* why = damage == TRELLAN::kErrorLimitExceeded ? "its tables are too large"
                      : damage != TRELLAN::kOk               ? "its tables are damaged"
                                                             : "it has no samples";
    // Without its picture there is nothing to show: the file is refused as a damaged one.
    if (track.typeFlags & TRELLAN::kTrackTypeVideo) {
        logError(kLogTag, "video track %u: %s; the file cannot be played", track.trackId, why);
        openFailureReason_ = kReasonDamagedFile;
        return false;
    }
    const bool sound = (track.typeFlags & TRELLAN::kTrackTypeAudio) != 0;
    uint32_t pastEnd = 0;
    if (sound && reader_->GetTrackSamplesPastEnd(track.trackId, pastEnd) == TRELLAN::kOk &&
        pastEnd > 0) {
        // Not a track without sound: a copy cut short before its first sound chunk. The sound
        // is lost, which the player says once the clip reaches it; the pictures play on.
        logError(kLogTag,
                 "sound track %u: all %u of its samples lie past the end of the file; the file "
                 "plays without it",
                 track.trackId, pastEnd);
        noteLostSoundTrack(track.trackId);
        return true;
    }
    if (sound && damage == TRELLAN::kErrorLimitExceeded) {
        // Sound the file holds, left out for what its tables would cost beside the picture's:
        // lost as sound past the end of a cut copy is, and said the same way.
        logError(kLogTag, "sound track %u: %s; the file plays without it", track.trackId, why);
        noteLostSoundTrack(track.trackId);
        return true;
    }
    // A side track costs only itself: the picture, and the sound when it is intact, play on.
    logWarning(kLogTag, "track %u: %s; the file plays without it", track.trackId, why);
    return true;
}

void TrellanParser::noteLostSoundTrack(uint32_t trackId) {
    int64_t startUs = 0;
    editStartUs(trackId, &startUs);
    if (lostSoundTrackStartUs_ < 0 || startUs < lostSoundTrackStartUs_) {
        lostSoundTrackStartUs_ = startUs;
    }
}

void TrellanParser::noteTracksLeftOut() {
    uint32_t tracks = 0, sound = 0;
    if (reader_->GetTracksLeftOut(tracks, sound) != TRELLAN::kOk || tracks == 0) return;
    logWarning(kLogTag,
               "%u tracks past the first %u (%u of them sound) are left out unread; the file "
               "plays without them",
               tracks, TRELLAN::kMaxTracks, sound);
    // Their edits are not read: from the file's start. Said only where no sound plays.
    if (sound > 0) lostSoundTrackStartUs_ = 0;
}

VideoStreamAltGroup* TrellanParser::streamOfGroup(uint32_t group, VideoStreamList* video) const {
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* entry = (*video)[i];
        if (!entry->isAltGroup()) continue;
        auto* stream = static_cast<VideoStreamAltGroup*>(entry);
        const TRELLAN::TrackInformation* first = findTrack(stream->memberAt(0)->trackId());
        if (first && first->alternateGroup == group) return stream;
    }
    return nullptr;
}

void TrellanParser::dropSpatialSoundOf(const TRELLAN::TrackInformation& metadata,
                                       AudioStreamList* audio) {
    for (const TRELLAN::TrackReference& r : metadata.trackReferences) {
        if (r.type != "cdsc" || r.trackIds.empty()) continue;
        for (uint64_t i = 0; i < audio->size(); ++i) {
            AudioStream* stream = (*audio)[i];
            if (stream->trackId() != r.trackIds[0] || !stream->isSpatial()) continue;
            // Without its metadata the spatial sound cannot be rendered; the track plays the
            // transport it carries, as for metadata that reads but cannot be used.
            logWarning(kLogTag,
                       "spatial sound of track %u dropped: its metadata track %u is unusable",
                       stream->trackId(), metadata.trackId);
            stream->dropSpatialSound();
            spatialMetadataRefused_ = true;
        }
        return;
    }
}

int TrellanParser::makeVideoStream(const TRELLAN::TrackInformation& track,
                                   const TRELLAN::FourCC& codec, float seconds, int mode,
                                   VideoStreamList* video) {
    auto* format = createObject<MediaFormat>(allocator_, track.typeFlags, codec, "");
    if (!format) return kAllocationFailed;
    format->setDurationUs(durationUsFromSeconds(seconds));
    format->setFrameRate(frameRateOf(track.samples.size(), seconds));
    const TRELLAN::SampleInformation& first = track.samples[0];
    SharedSampleEntryConfig config =
        configs_.find(reader_, track.trackId, first.sampleId, first.sampleDescriptionIndex,
                      (track.typeFlags & TRELLAN::kTrackTypeVideo) != 0);
    uint32_t width = 0, height = 0;
    if (!config || reader_->GetDisplayHeight(track.trackId, height) != TRELLAN::kOk ||
        reader_->GetDisplayWidth(track.trackId, width) != TRELLAN::kOk) {
        destroyObject(allocator_, format);
        return kFailed;
    }
    format->setDecoderConfig(std::move(config), first.sampleDescriptionIndex);
    format->setWidth(width);
    format->setHeight(height);
    uint32_t entryWidth = 0, entryHeight = 0;
    if (reader_->GetSampleEntrySize(track.trackId, first.sampleId, entryWidth, entryHeight) ==
        TRELLAN::kOk) {
        format->setEntrySize(entryWidth, entryHeight);
    }
    format->setReorderDepth(trackReorderDepth(reader_, track));

    auto* stream = createObject<VideoStream>(allocator_, format);
    if (!stream) {
        destroyObject(allocator_, format);
        return kAllocationFailed;
    }
    stream->setTrackInformation(&track);
    stream->loadTimestamps(reader_);
    if (mode != kModeCameraRaw) stream->setStreamIndex(nextStreamIndex());

    if (track.alternateGroup == 0) {
        if (!video->push(stream)) {
            destroyObject(allocator_, stream);
            return kAllocationFailed;
        }
        stream->start();
        return kOk;
    }

    // A member of an alternate group joins the stream made for the group's first track. Members
    // are not started: only the group decodes, and a decoder taken by a member would be lost
    // to the two-decoder pool for the life of the file.
    if (VideoStreamAltGroup* existing = streamOfGroup(track.alternateGroup, video)) {
        if (existing->addMember(stream) < 0) {
            // A fifth alternate has no place in the group; the file plays without it.
            destroyObject(allocator_, stream);
        }
        return kOk;
    }
    auto* group = createObject<VideoStreamAltGroup>(allocator_);
    if (!group) {
        destroyObject(allocator_, stream);
        return kAllocationFailed;
    }
    group->setCurrentIndex(group->addMember(stream));
    if (!video->push(group)) {
        destroyObject(allocator_, group);
        return kAllocationFailed;
    }
    return kOk;
}

int TrellanParser::makeAudioStream(const TRELLAN::TrackInformation& track,
                                   const TRELLAN::FourCC& codec, float seconds, int mode,
                                   AudioStreamList* audio) {
    auto* format = createObject<MediaFormat>(allocator_, track.typeFlags, codec,
                                             mode == kModeCameraRaw ? kMimeAudioVorbis : "");
    if (!format) return kAllocationFailed;
    format->setDurationUs(durationUsFromSeconds(seconds));
    const TRELLAN::SampleInformation& first = track.samples[0];
    SharedSampleEntryConfig config =
        configs_.find(reader_, track.trackId, first.sampleId, first.sampleDescriptionIndex,
                      (track.typeFlags & TRELLAN::kTrackTypeVideo) != 0);
    if (!config) {
        destroyObject(allocator_, format);
        return kFailed;
    }
    format->setDecoderConfig(std::move(config), first.sampleDescriptionIndex);
    auto* stream = createObject<AudioStream>(allocator_, format);
    if (!stream) {
        destroyObject(allocator_, format);
        return kAllocationFailed;
    }
    stream->setTrackInformation(&track);
    stream->setSpatial((track.featureFlags & TRELLAN::kFeatureSpatialAudio) != 0);
    stream->loadTimestamps(reader_);
    if (mode != kModeCameraRaw) stream->setStreamIndex(nextStreamIndex());
    stream->start();
    if (!audio->push(stream)) {
        destroyObject(allocator_, stream);
        return kAllocationFailed;
    }
    return kOk;
}

int TrellanParser::makeMetadataStream(const TRELLAN::TrackInformation& track,
                                      AudioStreamList* audio, VideoStreamList* video) {
    hasTimedMetadata_ = true;
    TRELLAN::FourCC codec;
    float seconds = 0;
    if (reader_->GetDecoderCodeType(track.trackId, track.samples[0].sampleId, codec) !=
            TRELLAN::kOk ||
        reader_->GetTrackDuration(track.trackId, seconds) != TRELLAN::kOk) {
        return kFailed;
    }
    auto* format = createObject<MediaFormat>(allocator_, track.typeFlags, codec, "");
    if (!format) return kAllocationFailed;
    format->setDurationUs(durationUsFromSeconds(seconds));
    auto* stream = createObject<MediaStream>(allocator_, format);
    if (!stream) {
        destroyObject(allocator_, format);
        return kAllocationFailed;
    }
    stream->setStreamIndex(nextStreamIndex());
    stream->setTrackInformation(&track);
    stream->loadTimestamps(reader_);

    const TRELLAN::TrackReference* reference = nullptr;
    for (const TRELLAN::TrackReference& r : track.trackReferences) {
        if (r.type == "cdsc" && !r.trackIds.empty()) {
            reference = &r;
            break;
        }
    }
    if (!reference) {
        destroyObject(allocator_, stream);
        return kOk;
    }
    for (uint64_t i = 0; i < video->size(); ++i) {
        if ((*video)[i]->attachMetadataIfReferenced(stream, reference->trackIds.elements,
                                                    reference->trackIds.size())) {
            return kOk;
        }
    }
    for (uint64_t i = 0; i < audio->size(); ++i) {
        if ((*audio)[i]->trackId() == reference->trackIds[0]) {
            (*audio)[i]->setMetadataStream(stream);
            return kOk;
        }
    }
    destroyObject(allocator_, stream);
    return kOk;
}

const TRELLAN::TrackInformation* TrellanParser::findTrack(uint32_t trackId) const {
    if (!tracks_) return nullptr;
    for (const TRELLAN::TrackInformation& t : *tracks_) {
        if (t.trackId == trackId) return &t;
    }
    return nullptr;
}

const TRELLAN::SampleInformation* TrellanParser::findSample(uint32_t trackId,
                                                            uint32_t sampleId) const {
    const TRELLAN::TrackInformation* track = findTrack(trackId);
    if (!track || track->samples.empty()) return nullptr;
    const uint32_t firstId = track->samples[0].sampleId;
    if (sampleId < firstId) return nullptr;
    const uint64_t index = sampleId - firstId;
    return index < track->samples.size() ? &track->samples[index] : nullptr;
}

bool TrellanParser::isSyncSample(uint32_t trackId, uint32_t sampleId) const {
    const TRELLAN::SampleInformation* sample = findSample(trackId, sampleId);
    return sample && sample->sampleType == TRELLAN::kSampleTypeSync;
}

// Parser lock held.
int TrellanParser::readSampleBytes(uint32_t trackId, uint32_t sampleId, TrellanMediaPacket* packet,
                                   bool startCodes) {
    uint64_t capacity = packet->capacity();
    uint32_t size = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(capacity);
    int result = reader_->GetTrackSampleData(trackId, sampleId, packet->data(), size, startCodes);
    if (result == TRELLAN::kErrorBufferTooSmall) {
        packet->reallocate(size);
        capacity = packet->capacity();
        size = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(capacity);
        result = reader_->GetTrackSampleData(trackId, sampleId, packet->data(), size, startCodes);
    }
    if (result == TRELLAN::kOk) packet->setSize(size);
    return result;
}

// Parser lock held. A sound sample whose table claims more bytes than its codec allows is
// damage, refused by its stated size before anything is read or allocated: read whole, such
// samples (tens of megabytes each, over one region of the file) were queued by the thousand.
int TrellanParser::readSoundSampleBytes(MediaStream* stream, uint32_t sampleId,
                                        TrellanMediaPacket* packet) {
    const uint32_t trackId = stream->trackId();
    const TRELLAN::SampleInformation* sample = findSample(trackId, sampleId);
    const uint64_t bound = maxSoundSampleBytes(stream->format());
    if (sample && sample->sampleSize > bound) {
        logError(kLogTag,
                 "track %u: sound sample %u claims %u bytes, more than its codec allows "
                 "(%llu); its time passes in silence",
                 trackId, sampleId, sample->sampleSize, static_cast<unsigned long long>(bound));
        return TRELLAN::kErrorLimitExceeded;
    }
    return readSampleBytes(trackId, sampleId, packet, false);
}

bool TrellanParser::isPresented(uint32_t trackId, uint32_t sampleId) const {
    const TRELLAN::SampleInformation* sample = findSample(trackId, sampleId);
    return !sample || sample->presented;
}

int TrellanParser::readSample(MediaStream* stream, bool* segmentChanged) {
    if (!stream || !reader_) return kNothingToRead;
    ScopedLock lock(&lock_);
    if (stream->readFailure() != 0) return kFailed;
    TrellanMediaPacket* packet = stream->acquirePacket();
    if (!packet) return kNothingToRead;
    packet->setSampleId(0);
    packet->setLost(false);

    uint32_t sampleId = 0, configIndex = 0;
    bool configChanged = false, newSegment = false;
    if (stream->nextSample(&sampleId, &configChanged, &configIndex, &newSegment) != kStreamOk) {
        stream->releasePacket(packet);
        return kNothingToRead;
    }
    if (segmentChanged) *segmentChanged = newSegment;

    const uint32_t trackId = stream->trackId();
    packet->setConfigChanged(false);
    if (configChanged && stream->format()) {
        // The entry's configuration as made the first time the track read with it: a track
        // whose samples take turns between entries costs a lookup at each change, not a copy
        // of its record (records of megabytes changed at every sample).
        if (SharedSampleEntryConfig config =
                configs_.find(reader_, trackId, sampleId, configIndex,
                              (stream->format()->typeFlags() & TRELLAN::kTrackTypeVideo) != 0)) {
            stream->format()->setDecoderConfig(std::move(config), configIndex);
            packet->setConfigChanged(true);
        }
    }

    bool startCodes = false;
    packet->setEntryRecord(nullptr);
    if (stream->isVideo()) {
        VideoDecoder* decoder = static_cast<VideoStream*>(stream)->decoder();
        // The H.264 decoder reads the samples as stored, as ffmpeg hands them to libavcodec,
        // with the record of the entry they were stored with.
        startCodes = decoder ? decoder->reservedQuery() : false;
        if (stream->format()) packet->setEntryRecord(stream->format()->entryRecord());
        // A packet that held a key frame of hundreds of megabytes does not keep that memory
        // for the small samples after it.
        const TRELLAN::SampleInformation* sample = findSample(trackId, sampleId);
        if (sample && packet->capacity() > TRELLAN::kMaxReadBytes &&
            uint64_t{sample->sampleSize} * 2 < packet->capacity()) {
            packet->reallocate(0);
        }
    }
    int result = stream->isAudio() ? readSoundSampleBytes(stream, sampleId, packet)
                                   : readSampleBytes(trackId, sampleId, packet, startCodes);
    if ((result == TRELLAN::kErrorInvalidSample || result == TRELLAN::kErrorUnsupported) &&
        startCodes) {
        // NAL unit lengths that do not walk the sample (start codes where the lengths belong,
        // as some muxers copy Annex B samples into avc1, or damaged bytes), or a configuration
        // record the reader cannot convert with: the decoder gets the bytes as they are and
        // reads start codes itself, or judges them undecodable. Failing the read here ended the
        // track at that sample as if it had played to its end.
        result = readSampleBytes(trackId, sampleId, packet, false);
    }
    if (result != TRELLAN::kOk && stream->isVideo()) {
        // Not the track's end: the pictures before it play out, and the provider says the file
        // could not be read there. Read on past it, the decoder got pictures after the end it
        // had been told of, and the clip stood playing without one.
        stream->releasePacket(packet);
        logError(kLogTag, "track %u: video sample %u cannot be read (reader code %d)", trackId,
                 sampleId, result);
        stream->setReadFailure(result);
        return kFailed;
    }
    TRELLAN::DynArray<uint32_t> times;
    uint32_t durationMs = 0;
    if (reader_->GetSampleTimestamps(trackId, sampleId, times) != TRELLAN::kOk) {
        stream->releasePacket(packet);
        return kFailed;
    }
    if (!times.empty()) packet->setPresentationTimeUs(int64_t{times[0]} * 1000);
    if (reader_->GetSampleDuration(trackId, sampleId, durationMs) != TRELLAN::kOk) {
        stream->releasePacket(packet);
        return kFailed;
    }
    int outcome = kOk;
    bool metadataRefused = false;
    if (stream->isAudio()) {
        auto* audio = static_cast<AudioStream*>(stream);
        if (audio->isSpatial() && audio->metadataStream())
            outcome = readSpatialMetadataSamples(audio, sampleId, &metadataRefused);
    }
    // A sound sample that cannot be read (a chunk past the file's end), or whose directions
    // cannot be, is lost alone: its time passes in silence and the sound after it plays in its
    // place. Ending the sound there lost everything after it, and skipping it played the rest
    // early.
    const bool lost = result != TRELLAN::kOk || metadataRefused;
    packet->setLost(lost);
    if (lost) packet->setSize(0);
    packet->setSampleId(static_cast<int>(sampleId));
    int64_t durationUs = int64_t{durationMs} * 1000;
    if (stream->isVideo() && !times.empty()) {
        durationUs = displayDurationUs(stream, sampleId, times[0], durationUs);
    }
    // The silence of a lost sample is as long as the sample, to the microsecond: whole
    // milliseconds would move the sound after a long gap.
    if (lost) durationUs = exactDurationUs(trackId, sampleId, durationUs);
    packet->setDurationUs(durationUs);
    packet->setSyncSample(isSyncSample(trackId, sampleId));
    packet->setDecodeOnly(stream->isVideo() && !isPresented(trackId, sampleId));
    packet->setReadTimeUs(Clock::microseconds());
    stream->push(packet);
    return outcome;
}

bool TrellanParser::exactPresentationTimeUs(MediaStream* stream, uint32_t sampleId,
                                            int64_t* timeUs) {
    return exactTimeUs(stream, sampleId, false, timeUs);
}

bool TrellanParser::exactEndUs(MediaStream* stream, uint32_t sampleId, int64_t* timeUs) {
    return exactTimeUs(stream, sampleId, true, timeUs);
}

int64_t TrellanParser::exactDurationUs(uint32_t trackId, uint32_t sampleId,
                                       int64_t fallbackUs) const {
    uint64_t decodeTime = 0;
    int32_t compositionOffset = 0;
    uint32_t duration = 0, timescale = 0;
    if (reader_->GetSampleMediaTimes(trackId, sampleId, decodeTime, compositionOffset, duration) !=
            TRELLAN::kOk ||
        reader_->GetTrackTimescale(trackId, timescale) != TRELLAN::kOk || timescale == 0) {
        return fallbackUs;
    }
    return static_cast<int64_t>((uint64_t{duration} * 1000000 + timescale / 2) / timescale);
}

bool TrellanParser::exactTimeUs(MediaStream* stream, uint32_t sampleId, bool end, int64_t* timeUs) {
    if (!stream || !reader_ || !timeUs) return false;
    ScopedLock lock(&lock_);
    const uint32_t trackId = stream->trackId();
    uint64_t decodeTime = 0, emptyDelay = 0;
    int32_t compositionOffset = 0;
    uint32_t duration = 0, timescale = 0, movieTimescale = 0;
    int64_t mediaTime = 0;
    if (reader_->GetSampleMediaTimes(trackId, sampleId, decodeTime, compositionOffset, duration) !=
            TRELLAN::kOk ||
        reader_->GetTrackTimescale(trackId, timescale) != TRELLAN::kOk ||
        reader_->GetTrackEdit(trackId, emptyDelay, mediaTime) != TRELLAN::kOk ||
        reader_->GetMovieTimescale(movieTimescale) != TRELLAN::kOk || timescale == 0) {
        return false;
    }
    // 128-bit: every term comes from the file and may be as large as its field allows.
    const __int128 ticks =
        __int128(decodeTime) + compositionOffset - mediaTime + (end ? duration : 0u);
    __int128 us = ticks * 1000000 / timescale;
    if (movieTimescale > 0) us += __int128(emptyDelay) * 1000000 / movieTimescale;
    const __int128 limit = __int128(INT64_MAX);
    if (us > limit || us < -limit) return false;
    *timeUs = static_cast<int64_t>(us);
    return true;
}

bool TrellanParser::trackStartUs(MediaStream* stream, int64_t* timeUs) {
    if (!stream || !reader_ || !timeUs) return false;
    ScopedLock lock(&lock_);
    return editStartUs(stream->trackId(), timeUs);
}

bool TrellanParser::editStartUs(uint32_t trackId, int64_t* timeUs) {
    uint64_t emptyDelay = 0;
    int64_t mediaTime = 0;
    uint32_t movieTimescale = 0;
    if (reader_->GetTrackEdit(trackId, emptyDelay, mediaTime) != TRELLAN::kOk ||
        reader_->GetMovieTimescale(movieTimescale) != TRELLAN::kOk || movieTimescale == 0) {
        return false;
    }
    // 128-bit: the delay may be as large as its field allows.
    const __int128 us = __int128(emptyDelay) * 1000000 / movieTimescale;
    if (us > __int128(INT64_MAX)) return false;
    *timeUs = static_cast<int64_t>(us);
    return true;
}

bool TrellanParser::nextUnreadableSample(MediaStream* stream, uint32_t fromId, uint32_t* sampleId) {
    if (!stream || !reader_ || !sampleId) return false;
    ScopedLock lock(&lock_);
    const TRELLAN::TrackInformation* track = findTrack(stream->trackId());
    if (!track || track->samples.empty()) return false;
    const uint32_t firstId = track->samples[0].sampleId;
    // A sound sample larger than its codec allows is lost too (readSoundSampleBytes), and so is
    // one of a spatial sound whose metadata samples (so many to each, by count) are larger than
    // a block (readSpatialMetadataSamples).
    const uint64_t bound = stream->isAudio() ? maxSoundSampleBytes(stream->format())
                                             : std::numeric_limits<uint64_t>::max();
    const TRELLAN::TrackInformation* metadataTrack = nullptr;
    uint64_t metadataBound = 0, perSample = 0;
    if (stream->isAudio()) {
        auto* audio = static_cast<AudioStream*>(stream);
        MediaStream* metadata = audio->metadataStream();
        if (audio->isSpatial() && metadata && metadata->sampleBytesBound() > 0) {
            metadataTrack = findTrack(metadata->trackId());
            metadataBound = metadata->sampleBytesBound();
            perSample = audio->metadataSamplesPerPacket();
        }
    }
    auto metadataRefused = [&](uint64_t index) {
        if (!metadataTrack) return false;
        const TRELLAN::DynArray<TRELLAN::SampleInformation>& rows = metadataTrack->samples;
        for (uint64_t j = index * perSample; j < (index + 1) * perSample && j < rows.size(); ++j) {
            if (rows[j].sampleSize > metadataBound) return true;
        }
        return false;
    };
    for (uint64_t i = fromId > firstId ? fromId - firstId : 0; i < track->samples.size(); ++i) {
        const TRELLAN::SampleInformation& sample = track->samples[i];
        if (sample.sampleSize > bound || metadataRefused(i)) {
            *sampleId = sample.sampleId;
            return true;
        }
        // The reader lists such a sample with size 0, and refuses its read before anything is
        // read or a size looked at; an empty sample that lies in the file reads as empty.
        if (sample.sampleSize != 0) continue;
        uint32_t size = 0;
        if (reader_->GetTrackSampleData(track->trackId, sample.sampleId, nullptr, size, false) ==
            TRELLAN::kErrorUnreadable) {
            *sampleId = sample.sampleId;
            return true;
        }
    }
    return false;
}

// Parser lock held. A metadata sample larger than a block (MediaStream::sampleBytesBound) is
// damage, refused by its stated size before anything is read or allocated: read whole, samples
// claiming tens of megabytes each were read and copied with every unit, and the input, which
// holds a few megabytes of units, took one at a time while the sound ran dry. The sound sample
// then takes none of its metadata samples: it is lost.
int TrellanParser::readSpatialMetadataSamples(AudioStream* stream, uint32_t soundSampleId,
                                              bool* refused) {
    MediaStream* metadata = stream->metadataStream();
    const uint32_t count = stream->metadataSamplesPerPacket();
    const uint64_t bound = metadata->sampleBytesBound();
    uint32_t firstId = 0;
    if (bound > 0 && metadata->currentSampleId(&firstId) == kStreamOk) {
        for (uint32_t i = 0; i < count; ++i) {
            const TRELLAN::SampleInformation* sample = findSample(metadata->trackId(), firstId + i);
            if (!sample) break;
            if (sample->sampleSize <= bound) continue;
            logError(kLogTag,
                     "track %u: metadata sample %u claims %u bytes, more than a block's "
                     "metadata (%llu); sound sample %u passes in silence",
                     metadata->trackId(), sample->sampleId, sample->sampleSize,
                     static_cast<unsigned long long>(bound), soundSampleId);
            *refused = true;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Every sample of this audio sample is passed, queued or not, so that the next audio
        // sample's metadata starts where it belongs. Only what the input takes with the packet
        // and what fits is queued: a full ring would drop a sample unseen and leave audio and
        // metadata out of step for good.
        uint32_t sampleId = 0;
        if (metadata->nextSample(&sampleId, nullptr, nullptr, nullptr) != kStreamOk) return kOk;
        if (*refused || i >= AudioStream::kMaxMetadataPerPacket ||
            metadata->queuedPackets() >= PacketRing::kCapacity) {
            continue;
        }
        TrellanMediaPacket* packet = metadata->acquirePacket();
        if (!packet) continue;
        const uint64_t capacity = packet->capacity();
        uint32_t size = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(capacity);
        if (reader_->GetTrackSampleData(metadata->trackId(), sampleId, packet->data(), size,
                                        false) != TRELLAN::kOk) {
            metadata->releasePacket(packet);
            return kFailed;
        }
        packet->setSize(size);
        packet->setSampleId(static_cast<int>(sampleId));
        metadata->push(packet);
    }
    return kOk;
}

// The sync sample for `sampleId` (before it, or after it when `forward`) and its time in
// milliseconds, without moving the stream; false when there is none or its time cannot be read.
bool TrellanParser::lookUpSync(uint32_t sampleId, MediaStream* stream, bool forward,
                               uint32_t* syncId, uint32_t* syncMs) {
    if (!stream || !reader_) return false;
    if (reader_->GetSyncSampleId(stream->trackId(), sampleId, forward, *syncId) != TRELLAN::kOk ||
        *syncId == 0xFFFFFFFFu) {
        return false;
    }
    TRELLAN::DynArray<uint32_t> times;
    if (reader_->GetSampleTimestamps(stream->trackId(), *syncId, times) != TRELLAN::kOk ||
        times.empty()) {
        return false;
    }
    *syncMs = times[0];
    return true;
}

int64_t TrellanParser::syncSampleTime(uint32_t sampleId, MediaStream* stream, bool forwardSync) {
    uint32_t syncId = 0, syncMs = 0;
    if (!lookUpSync(sampleId, stream, forwardSync, &syncId, &syncMs)) return -1;
    stream->seekToSample(syncId);
    return syncMs;
}

void TrellanParser::endBefore(uint32_t ms, VideoStream* stream) {
    uint32_t time = 0, sampleId = 0, syncId = 0, syncMs = 0;
    bool found = stream->findTimestampBefore(ms, &time, &sampleId);
    while (found && !isPresented(stream->trackId(), sampleId)) {
        found = stream->findTimestampBefore(time, &time, &sampleId);
    }
    if (found && lookUpSync(sampleId, stream, false, &syncId, &syncMs)) {
        stream->seekToSample(syncId);
        stream->setEndedAtSeekUs(int64_t{time} * 1000);
    } else {
        // No picture to show: the track has nothing more to decode, and ends (its metadata too).
        stream->moveToEnd();
        time = 0xFFFFFFFFu;
    }
    if (hasTimedMetadata_) positionAtOrAfter(stream->metadataStream(), time);
}

// Two passes over the video streams: the first looks every sync sample up and moves nothing, so
// that a stream without one (the second eye's table cut short) leaves the first eye where it
// was, its decoder not flushed; the second moves them all.
bool TrellanParser::seekToTime(int64_t* timeUs, AudioStreamList* audio, VideoStreamList* video,
                               bool forwardSync) {
    if (!timeUs || !audio || !video) return false;
    ScopedLock lock(&lock_);
    const uint32_t target = targetMs(*timeUs);
    // A picture that the track's edit does not present (past the trim's end) is not landed on:
    // the one before it on screen, the last one presented, is.
    auto landing = [this](VideoStream* stream, uint32_t ms, uint32_t* time, uint32_t* sampleId) {
        if (!stream->findTimestamp(ms, time, sampleId) &&
            !stream->findLastShowingAt(ms, time, sampleId)) {
            return false;
        }
        while (!isPresented(stream->trackId(), *sampleId)) {
            if (!stream->findTimestampBefore(*time, time, sampleId)) return false;
        }
        return true;
    };
    bool found = false;
    uint32_t landedMs = 0;
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* stream = (*video)[i];
        uint32_t time = 0, sampleId = 0, syncId = 0, syncMs = 0;
        if (!landing(stream, target, &time, &sampleId)) continue;
        if (!lookUpSync(sampleId, stream, forwardSync, &syncId, &syncMs)) return false;
        // A last picture that still shows at the target (one eye's end) does not stand for the
        // landing of a track that has its next picture there, whatever the order of the tracks.
        if (!found || time >= target || landedMs < target) landedMs = time;
        found = true;
    }
    if (!found) return false;
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* stream = (*video)[i];
        uint32_t time = 0, sampleId = 0, syncId = 0, syncMs = 0;
        stream->setEndedAtSeekUs(-1);
        // A track whose pictures all lie before the landing ended before it (one eye's copy cut
        // shorter): its last picture is the one on screen there, also when that picture still
        // shows at the landing (a seek to its end). Left where it stood, the track decoded on
        // from there to its end, all of it dropped, and the landing waited for it.
        if (!landing(stream, landedMs, &time, &sampleId) || time < landedMs ||
            !lookUpSync(sampleId, stream, forwardSync, &syncId, &syncMs)) {
            endBefore(landedMs, stream);
            continue;
        }
        stream->seekToSample(syncId);
        if (hasTimedMetadata_) positionAtOrAfter(stream->metadataStream(), time);
    }
    for (uint64_t i = 0; i < audio->size(); ++i) {
        AudioStream* stream = (*audio)[i];
        positionAtOrAfter(stream, landedMs);
        if (hasTimedMetadata_) positionAtOrAfter(stream->metadataStream(), landedMs);
    }
    *timeUs = int64_t{landedMs} * 1000;
    return true;
}

void TrellanParser::positionSound(int64_t timeUs, AudioStreamList* audio) {
    if (!audio) return;
    ScopedLock lock(&lock_);
    const uint32_t target = targetMs(timeUs);
    for (uint64_t i = 0; i < audio->size(); ++i) {
        AudioStream* stream = (*audio)[i];
        positionAtOrAfter(stream, target);
        if (hasTimedMetadata_) positionAtOrAfter(stream->metadataStream(), target);
    }
}

bool TrellanParser::seekToFrame(uint32_t index, int64_t* timeUs, AudioStreamList* audio,
                                VideoStreamList* video) {
    if (!timeUs || !audio || !video) return false;
    ScopedLock lock(&lock_);
    bool found = false;
    uint32_t landedMs = 0;
    for (uint64_t i = 0; i < video->size(); ++i) {  // look up first, as seekToTime does
        VideoStream* stream = (*video)[i];
        uint32_t sampleId = 0, syncId = 0, syncMs = 0;
        if (!stream->sampleIdAt(index, &sampleId)) continue;
        if (!lookUpSync(sampleId, stream, false, &syncId, &syncMs)) return false;
        found = true;
        landedMs = syncMs;
    }
    if (!found) return false;
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* stream = (*video)[i];
        uint32_t sampleId = 0, syncId = 0, syncMs = 0;
        if (!stream->sampleIdAt(index, &sampleId) ||
            !lookUpSync(sampleId, stream, false, &syncId, &syncMs)) {
            continue;
        }
        stream->seekToSample(syncId);
        if (hasTimedMetadata_) positionAtOrAfter(stream->metadataStream(), syncMs);
    }
    for (uint64_t i = 0; i < audio->size(); ++i) {
        AudioStream* stream = (*audio)[i];
        positionAtOrAfter(stream, landedMs);
        positionAtOrAfter(stream->metadataStream(), landedMs);
    }
    *timeUs = int64_t{landedMs} * 1000;
    return true;
}

uint64_t TrellanParser::currentTimeUs(MediaStream* stream) {
    if (!stream || !reader_) return 0;
    ScopedLock lock(&lock_);
    uint32_t sampleId = 0;
    if (stream->currentSampleId(&sampleId) != kStreamOk) return 0;
    TRELLAN::DynArray<uint32_t> times;
    if (reader_->GetSampleTimestamps(stream->trackId(), sampleId, times) != TRELLAN::kOk ||
        times.empty()) {
        return 0;
    }
    return uint64_t{times[0]} * 1000;
}

int TrellanParser::rebindTracks(AudioStreamList* audio, VideoStreamList* video) {
    for (uint64_t i = 0; i < video->size(); ++i) (*video)[i]->rebindTrack(nullptr);
    for (uint64_t i = 0; i < audio->size(); ++i) (*audio)[i]->setTrackInformation(nullptr);
    // Metadata streams may still point into the old list until a track of theirs turns up in
    // the new one, so the old list is kept until the next re-read or the parser's end.
    auto* fresh = createObject<TRELLAN::DynArray<TRELLAN::TrackInformation>>(allocator_);
    if (!fresh) return kAllocationFailed;
    destroyObject(allocator_, retiredTracks_);
    retiredTracks_ = tracks_;
    tracks_ = fresh;
    if (reader_->GetTrackInformations(*tracks_) != TRELLAN::kOk) return kTrackListFailed;
    for (const TRELLAN::TrackInformation& track : *tracks_) {
        if (track.typeFlags & TRELLAN::kTrackTypeVideo) {
            for (uint64_t i = 0; i < video->size(); ++i) {
                if ((*video)[i]->rebindTrack(&track)) {
                    (*video)[i]->loadTimestamps(reader_);
                    break;
                }
            }
        } else if (track.typeFlags & TRELLAN::kTrackTypeAudio) {
            for (uint64_t i = 0; i < audio->size(); ++i) {
                if ((*audio)[i]->trackId() != track.trackId) continue;
                (*audio)[i]->setTrackInformation(&track);
                (*audio)[i]->loadTimestamps(reader_);
            }
        } else if (track.typeFlags & TRELLAN::kTrackTypeTimedMetadata) {
            bool taken = false;
            for (uint64_t i = 0; i < audio->size() && !taken; ++i) {
                MediaStream* metadata = (*audio)[i]->metadataStream();
                if (metadata && metadata->trackId() == track.trackId) {
                    metadata->setTrackInformation(&track);
                    metadata->loadTimestamps(reader_);
                    taken = true;
                }
            }
            for (uint64_t i = 0; i < video->size() && !taken; ++i)
                taken = (*video)[i]->rebindMetadataTrack(&track, reader_);
        }
    }
    return kOk;
}

}  // namespace ZEL
