#include "player/media/media_stream_manager.h"

#include <algorithm>

#include "player/media/media_format.h"
#include "player/media/media_stream.h"
#include "player/media/result_codes.h"
#include "player/media/stream_timing.h"

namespace ZEL {

MediaStreamManager::MediaStreamManager() : allocator_(currentAllocator()) {}

MediaStreamManager::~MediaStreamManager() {
    // Streams left open would outlive the track list they point into.
    close();
    destroyObject(allocator_, parser_);
}

TrellanParser* MediaStreamManager::makeParser() {
    return createObject<TrellanParser>(allocator_);
}

int MediaStreamManager::open(const char* uri) {
    // The old parser's track list backs the old streams.
    close();
    destroyObject(allocator_, parser_);
    timelineStartUs_ = 0;
    pictureEndUs_ = 0;
    parser_ = makeParser();
    if (!parser_) return rc::kAllocationFailed;
    const int result = parser_->open(uri, &audio_, &video_);
    // Also for a refused open: the two-stream fallback plays the streams it made.
    timelineStartUs_ = ZEL::timelineStartUs(&audio_, &video_);
    extendVideoDurations(&video_, timelineStartUs_);
    pictureEndUs_ = timelineStartUs_ + latestVideoDurationUs(&video_);
    if (result != rc::kOk) return result;
    for (uint64_t i = 0; i < audio_.size(); ++i) audio_[i]->start();
    for (uint64_t i = 0; i < video_.size(); ++i) video_[i]->start();
    return result;
}

int MediaStreamManager::openFailureReason() const {
    return parser_ ? parser_->openFailureReason() : kReasonNone;
}

void MediaStreamManager::close() {
    while (!video_.empty()) {
        VideoStream* stream = video_[0];
        stream->flush();
        video_.removeAt(0);
        destroyObject(allocator_, stream);
    }
    while (!audio_.empty()) {
        AudioStream* stream = audio_[0];
        stream->flush();
        audio_.removeAt(0);
        destroyObject(allocator_, stream);
    }
}

TrellanMediaPacket* MediaStreamManager::readPacket(MediaStream* stream) {
    if (!stream) return nullptr;
    if (!stream->hasPackets() && parser_) parser_->readSample(stream, nullptr);
    return stream->peek();
}

bool MediaStreamManager::exactPresentationTimeUs(MediaStream* stream, uint32_t sampleId,
                                                 int64_t* timeUs) {
    return parser_ && parser_->exactPresentationTimeUs(stream, sampleId, timeUs);
}

int64_t MediaStreamManager::trackStartUs(MediaStream* stream) {
    int64_t startUs = 0;
    if (parser_) parser_->trackStartUs(stream, &startUs);
    return startUs;
}

int64_t MediaStreamManager::soundEndUs(AudioStream* stream) {
    // Sound samples lie in decoding order: the last one ends the track.
    uint32_t lastId = 0;
    int64_t endUs = -1;
    if (!parser_ || !stream || stream->sampleCount() == 0 ||
        !stream->sampleIdAt(stream->sampleCount() - 1, &lastId) ||
        !parser_->exactEndUs(stream, lastId, &endUs)) {
        return -1;
    }
    return endUs;
}

bool MediaStreamManager::soundSampleAt(AudioStream* stream, int64_t timeUs, uint32_t* sampleId) {
    if (!parser_ || !stream || !sampleId || stream->sampleCount() == 0) return false;
    // Sound samples lie in decoding order, each after the one before: a binary search over
    // their exact starts.
    auto startOf = [&](uint32_t index, int64_t* startUs) {
        uint32_t id = 0;
        return stream->sampleIdAt(index, &id) &&
               parser_->exactPresentationTimeUs(stream, id, startUs);
    };
    const int64_t endUs = soundEndUs(stream);
    if (endUs < 0 || timeUs >= endUs) return false;
    uint32_t low = 0;  // starts at or before timeUs, or is the first sample
    uint32_t high = stream->sampleCount();
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        int64_t startUs = 0;
        if (!startOf(middle, &startUs)) return false;
        if (startUs <= timeUs) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return stream->sampleIdAt(low, sampleId);
}

bool MediaStreamManager::cutShort(MediaStream* stream) {
    TRELLAN::TrellanFileReaderInterface* reader = parser_ ? parser_->reader() : nullptr;
    uint32_t lost = 0;
    return reader && stream &&
           reader->GetTrackSamplesPastEnd(stream->trackId(), lost) == TRELLAN::kOk && lost > 0;
}

int64_t MediaStreamManager::soundLossFromUs(AudioStream* stream, int64_t timeUs) {
    if (!parser_ || !stream) return -1;
    uint32_t holdingId = 0, lostId = 0;
    int64_t lostUs = 0;
    // Sound samples lie in decoding order: from the one whose sound holds the time on, none of
    // them ends before it.
    if (soundSampleAt(stream, timeUs, &holdingId) &&
        parser_->nextUnreadableSample(stream, holdingId, &lostId) &&
        parser_->exactPresentationTimeUs(stream, lostId, &lostUs)) {
        return std::max(lostUs, timeUs);
    }
    if (!cutShort(stream)) return -1;
    const int64_t endUs = soundEndUs(stream);
    return endUs < 0 ? -1 : std::max(endUs, timeUs);
}

int64_t MediaStreamManager::lostSoundTrackStartUs() const {
    return parser_ ? parser_->lostSoundTrackStartUs() : -1;
}

TrackMap* MediaStreamManager::videoMetadataMap() {
    return parser_ ? parser_->videoMetadataMap() : nullptr;
}

AudioMetadataMap* MediaStreamManager::audioMetadataMap() {
    return parser_ ? parser_->audioMetadataMap() : nullptr;
}

int MediaStreamManager::updateCubeYaw(VideoStream* stream) {
    return parser_ ? parser_->updateCubeYaw(stream) : rc::kOk;
}

bool MediaStreamManager::seekToTime(int64_t* timeUs, bool forwardSync, int64_t* runStartUs) {
    if (!parser_ || !timeUs) return false;
    const int64_t targetUs = *timeUs;
    const bool pastPictures = targetUs > pictureEndUs_ && pictureEndUs_ > timelineStartUs_;
    // The pictures are looked up at their end: the last one shows there and past it.
    if (pastPictures) *timeUs = pictureEndUs_;
    if (!parser_->seekToTime(timeUs, &audio_, &video_, forwardSync)) return false;
    if (runStartUs) *runStartUs = *timeUs;
    if (!pastPictures) return true;
    // The sound is not held to the pictures' end: one that runs on past it plays from the target.
    positionSound(targetUs);
    if (runStartUs) *runStartUs = targetUs;
    return true;
}

void MediaStreamManager::positionSound(int64_t timeUs) {
    if (parser_) parser_->positionSound(timeUs, &audio_);
}

bool MediaStreamManager::seekToFrame(uint32_t index, int64_t* timeUs) {
    return parser_ && parser_->seekToFrame(index, timeUs, &audio_, &video_);
}

uint64_t MediaStreamManager::currentTime() {
    if (!parser_ || video_.empty()) return 0;
    return parser_->currentTimeUs(video_[0]);
}

int64_t MediaStreamManager::syncSampleTime(uint64_t timeMs, MediaStream* stream, bool forwardSync) {
    if (!parser_ || !stream) return -1;
    const uint32_t ms = timeMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(timeMs);
    uint32_t time = 0, sampleId = 0;
    if (!stream->findTimestamp(ms, &time, &sampleId)) sampleId = 0;
    return parser_->syncSampleTime(sampleId, stream, forwardSync);
}

}  // namespace ZEL
