/*
 * Lends a video track a pooled decoder between start() and stop(), and matches tracks by id: lens
 * ids against a requested list, the metadata stream against the stream's own id, and track
 * information against the stream it belongs to. A decoder still held at destruction goes back to
 * the pool then.
 */
#include "player/media/video_stream.h"

#include "player/media/decoder_pool.h"
#include "player/media/result_codes.h"
#include "player/media/video_decoder.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

namespace {
// Result of start() when no decoder can be had.
constexpr int kNoDecoder = rc::kUnspecified;
}  // namespace

VideoStream::VideoStream(MediaFormat* format) : MediaStream(format) {
    isVideo_ = true;
}

VideoStream::~VideoStream() {
    if (decoder_) DecoderPool::release(decoder_);
    decoder_ = nullptr;
}

int VideoStream::start() {
    // A repeated start() keeps the decoder already held, so one stop() is enough to give it back.
    if (!decoder_) {
        decoder_ = DecoderPool::acquire(format_);
        if (!decoder_) return kNoDecoder;
    }
    started_ = true;
    return 0;
}

void VideoStream::stop() {
    if (decoder_) DecoderPool::release(decoder_);
    // Cleared so that a second stop() or the destructor does not release the same decoder again.
    decoder_ = nullptr;
    started_ = false;
}

bool VideoStream::isAtEnd() const {
    return decoder_ ? decoder_->endReached() : false;
}

void VideoStream::addLensId(uint8_t id) {
    if (lensIdCount_ < kMaxLensIds) lensIds_[lensIdCount_++] = id;
}

const uint8_t* VideoStream::lensIds(uint32_t* count) const {
    if (count) *count = lensIdCount_;
    // Points into the stream itself and is not null even when the count is 0, so callers go by the
    // count.
    return lensIds_;
}

bool VideoStream::carriesAny(const TrackIdList& ids) const {
    // Clamped so that an oversized count cannot read past the id array.
    const uint64_t n = ids.count < TrackIdList::kMaxIds ? ids.count : TrackIdList::kMaxIds;
    for (uint64_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < lensIdCount_; ++j) {
            if (lensIds_[j] == ids.ids[i]) return true;
        }
    }
    return false;
}

bool VideoStream::attachMetadataIfReferenced(MediaStream* metadata, const uint32_t* trackIds,
                                             uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        if (trackIds[i] == trackId()) {
            setMetadataStream(metadata);
            return true;
        }
    }
    return false;
}

bool VideoStream::rebindMetadataTrack(const TRELLAN::TrackInformation* info,
                                      TRELLAN::TrellanFileReaderInterface* reader) {
    MediaStream* metadata = metadataStream();
    if (!info || !metadata || metadata->trackId() != info->trackId) return false;
    metadata->setTrackInformation(info);
    metadata->loadTimestamps(reader);
    return true;
}

bool VideoStream::rebindTrack(const TRELLAN::TrackInformation* info) {
    if (info && info->trackId != trackId()) return false;
    setTrackInformation(info);
    return true;
}

}  // namespace ZEL
