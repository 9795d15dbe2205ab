// The container parser's metadata steps: projection records from projection-metadata samples,
// channel layouts, the spatial-audio property, and the order in which a file's metadata sources
// are tried.

#include "audiodecoder/vraudio/spac_track_check.h"
#include "player/base/logger.h"
#include "player/base/text.h"
#include "player/media/result_codes.h"
#include "player/media/trellan_parser.h"
#include "player/media/video_stream_alt_group.h"

namespace ZEL {

using namespace rc;

int TrellanParser::setUpMetadata(const char* uri, AudioStreamList* audio, VideoStreamList* video) {
    spatialSoundDropped_ = spatialMetadataRefused_;
    if (hasTimedMetadata_) {
        for (uint64_t i = 0; i < video->size(); ++i) {
            VideoStream* stream = (*video)[i];
            stream->setLacksProjectionMetadata(!readProjectionMetadata(stream));
        }
        bool audioFailed = false;
        for (uint64_t i = 0; i < audio->size(); ++i) {
            AudioStream* stream = (*audio)[i];
            if (readSpatialAudioMetadata(stream)) continue;
            audioFailed = true;
            // Spatial metadata that cannot be used costs the spatial sound, not the file: the
            // track plays the sound it carries, as it would without a metadata track.
            if (stream->isSpatial() && stream->metadataStream()) {
                stream->dropSpatialSound();
                spatialSoundDropped_ = true;
            }
        }
        if (audioFailed && !audio->empty() && !readChannelLayout((*audio)[0]))
            return kUnsupportedFile;
    } else if (cameraTrackId_ < 0) {
        for (uint64_t i = 0; i < video->size(); ++i) (*video)[i]->setLacksProjectionMetadata(true);
        if (!audio->empty() && !readChannelLayout((*audio)[0])) return kUnsupportedFile;
    } else {
        auto* buffer = static_cast<uint8_t*>(allocator_->allocate(kCameraSampleCapacity, 1));
        if (!buffer) return kAllocationFailed;
        uint32_t size = kCameraSampleCapacity;
        if (reader_->GetTrackSampleData(static_cast<uint32_t>(cameraTrackId_), 0, buffer, size,
                                        true) != TRELLAN::kOk) {
            allocator_->free(buffer);
            return kFailed;
        }
        store_.parseCameraSample(buffer, size);
        assignCameraRecords(audio, video);
        return kOk;
    }

    if (characterCount(uri) < 2) return kNoEffect;
    bool anyLacking = false;
    for (uint64_t i = 0; i < video->size(); ++i) {
        if ((*video)[i]->lacksProjectionMetadata()) anyLacking = true;
    }
    if (video->empty() || !anyLacking) return kOk;
    return applyFileNameTags(uri, video);
}

bool TrellanParser::readProjectionMetadata(VideoStream* stream) {
    MediaStream* metadata = stream ? stream->metadataStream() : nullptr;
    if (!metadata) return false;
    TRELLAN::TimestampIDPair pair;
    if (metadata->nextTimestamp(&pair) != kStreamOk) return false;
    TRELLAN::vrvCProperty vrvc;
    if (reader_->GetPropertyVrvC(metadata->trackId(), pair.sampleId, vrvc) != TRELLAN::kOk)
        return false;
    const uint32_t capacity = metadata->maxSampleSize();
    auto* buffer = static_cast<uint8_t*>(allocateNonZero(allocator_, capacity, 1));
    if (!buffer) return false;
    uint32_t size = capacity;
    if (reader_->GetTrackSampleData(metadata->trackId(), pair.sampleId, buffer, size, true) !=
        TRELLAN::kOk) {
        allocator_->free(buffer);
        return false;
    }
    // The property lists the records the sample should hold; a sample that holds fewer (or a
    // record cut short) ends the reading there rather than reading past the sample.
    bool complete = true;
    uint64_t offset = 0;
    for (uint16_t entry : vrvc.lensEntries) {
        const uint8_t lensId = static_cast<uint8_t>(entry & 0xFF);
        if (!store_.parseVersionedLensRecord(lensId, buffer + offset, size - offset, &offset)) {
            complete = false;
            break;
        }
        stream->addLensId(lensId);
    }
    allocator_->free(buffer);
    return complete;
}

bool TrellanParser::readChannelLayout(AudioStream* stream) {
    if (!stream) return false;
    if (stream->isSpatial() && stream->metadataStream()) return false;
    uint32_t sampleId = 0;
    if (stream->currentSampleId(&sampleId) != kStreamOk) return false;
    TRELLAN::chnlProperty chnl;
    if (reader_->GetPropertyChnl(stream->trackId(), sampleId, chnl) != TRELLAN::kOk) {
        store_.addDefaultAudioLayout(0);
    } else {
        store_.addChannelLayouts(chnl);
    }
    return true;
}

bool TrellanParser::readSpatialAudioMetadata(AudioStream* stream) {
    MediaStream* metadata = stream ? stream->metadataStream() : nullptr;
    if (!metadata || !stream->isSpatial() || !metadata->format()) return false;
    uint32_t metadataSampleId = 0, audioSampleId = 0;
    if (metadata->currentSampleId(&metadataSampleId) != kStreamOk ||
        stream->currentSampleId(&audioSampleId) != kStreamOk)
        return false;
    // The check vek-spacdec asks too, so that the tool refuses the tracks played here as plain
    // sound.
    static_assert(AudioStream::kMaxMetadataPerPacket == vraudio::kSpacMaxBlocksPerUnit,
                  "the spatial input takes as many metadata samples as the check allows");
    TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo> configs;
    const TRELLAN::TrackInformation* metadataTrack = metadata->trackInformation();
    const vraudio::SpacTrackCheck check = vraudio::spac_check_track(
        *reader_,
        {stream->trackId(), audioSampleId, stream->sampleCount(), stream->maxSampleSize()},
        {metadata->trackId(), metadataSampleId, metadata->sampleCount(), metadata->maxSampleSize(),
         metadataTrack ? metadataTrack->samples.elements : nullptr},
        &configs);
    if (!check.usable()) {
        logWarning("TrellanParser", "spatial sound of track %u dropped: %s", stream->trackId(),
                   vraudio::spac_track_fault_text(check));
        return false;
    }
    metadata->format()->setDecoderConfig(configs, metadata->currentDecoderConfigIndex());
    stream->setMetadataSamplesPerPacket(check.blocksPerUnit);
    // A sample larger than one block holds none the decoder can read: refused by its stated
    // size, its sound is lost (readSpatialMetadataSamples).
    metadata->setSampleBytesBound(check.blockBytes);
    return true;
}

int TrellanParser::updateCubeYaw(VideoStream* stream) {
    if (!stream || !stream->isAltGroup()) return kOk;
    if (hasTimedMetadata_ && stream->metadataStream()) return kOk;
    store_.setCubeYaw(static_cast<VideoStreamAltGroup*>(stream)->centreYaw());
    return kOk;
}

}  // namespace ZEL
