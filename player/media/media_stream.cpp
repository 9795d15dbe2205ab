#include "player/media/media_stream.h"

#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

MediaStream::MediaStream(MediaFormat* format) : allocator_(currentAllocator()), format_(format) {}

MediaStream::~MediaStream() {
    while (TrellanMediaPacket* p = filled_.pop()) deletePacket(p);
    while (TrellanMediaPacket* p = free_.pop()) deletePacket(p);
    destroyObject(allocator_, format_);
    destroyObject(allocator_, metadataStream_);
}

void MediaStream::deletePacket(TrellanMediaPacket* packet) {
    destroyObject(allocator_, packet);
}

bool MediaStream::hasPackets() const {
    return filled_.count() > 0;
}

TrellanMediaPacket* MediaStream::pop() {
    return filled_.pop();
}

TrellanMediaPacket* MediaStream::peek() {
    return filled_.front();
}

bool MediaStream::dropFront() {
    return filled_.pop() != nullptr;
}

void MediaStream::push(TrellanMediaPacket* packet) {
    if (!packet) return;
    if (!filled_.push(packet)) deletePacket(packet);
}

TrellanMediaPacket* MediaStream::acquirePacket() {
    if (!trackInfo_) return nullptr;
    if (TrellanMediaPacket* p = free_.pop()) return p;
    uint64_t capacity = maxSampleSize();
    if (sampleBytesBound_ > 0 && sampleBytesBound_ < capacity) capacity = sampleBytesBound_;
    return createObject<TrellanMediaPacket>(allocator_, capacity,
                                            static_cast<TrellanMediaPacketQueue*>(metadataStream_));
}

void MediaStream::releasePacket(TrellanMediaPacket* packet) {
    if (!packet) return;
    packet->setSize(0);
    if (!free_.push(packet)) deletePacket(packet);
}

void MediaStream::flush() {
    while (TrellanMediaPacket* p = filled_.pop()) releasePacket(p);
}

int MediaStream::start() {
    started_ = true;
    return 0;
}

void MediaStream::stop() {
    started_ = false;
}

uint32_t MediaStream::currentDecoderConfigIndex() const {
    if (!trackInfo_ || cursor_ >= trackInfo_->samples.size()) return 0;
    return trackInfo_->samples[cursor_].sampleDescriptionIndex;
}

void MediaStream::setMetadataStream(MediaStream* stream) {
    if (stream == metadataStream_) return;
    destroyObject(allocator_, metadataStream_);
    metadataStream_ = stream;
}

int MediaStream::loadTimestamps(TRELLAN::TrellanFileReaderInterface* reader) {
    if (!reader) return TRELLAN::kErrorInvalidArgument;
    TRELLAN::DynArray<TRELLAN::TimestampIDPair> pairs;
    const int result = reader->GetTrackTimestamps(trackId_, pairs);
    if (result != TRELLAN::kOk) return result;
    timestamps_ = static_cast<TRELLAN::DynArray<TRELLAN::TimestampIDPair>&&>(pairs);
    if (startTimeMs_ != -1 || timestamps_.empty()) return result;
    startTimeMs_ = timestamps_[0].timestampMs;
    if (presented(timestamps_[0].sampleId)) return result;
    // A trim that starts between key frames keeps the pictures from the key frame before its
    // start, decoded only: the track starts with the earliest picture it presents.
    int64_t earliest = -1;
    for (const TRELLAN::TimestampIDPair& p : timestamps_) {
        if (presented(p.sampleId) && (earliest < 0 || p.timestampMs < earliest))
            earliest = p.timestampMs;
    }
    if (earliest >= 0) startTimeMs_ = earliest;
    return result;
}

bool MediaStream::presented(uint32_t sampleId) const {
    if (!trackInfo_) return true;
    const uint64_t index = tableIndexOf(sampleId);
    return index >= trackInfo_->samples.size() || trackInfo_->samples[index].presented;
}

uint32_t MediaStream::maxSampleSize() const {
    return trackInfo_ ? trackInfo_->maxSampleSize : 0;
}

void MediaStream::setTrackInformation(const TRELLAN::TrackInformation* info) {
    trackInfo_ = info;
    if (!info) return;
    trackId_ = info->trackId;
    // A re-read track list may start at a later segment than the one being read (segments only
    // come from fragmented files): keep the cursor on the same sample where it still exists.
    if (info->samples.empty()) {
        currentSegment_ = samplesInSegment_ = firstSegment_ = cursor_ = 0;
        return;
    }
    const uint32_t newFirst = info->samples[0].segmentId;
    if (newFirst <= firstSegment_) return;
    if (newFirst > currentSegment_) {
        cursor_ = samplesInSegment_ = 0;
        currentSegment_ = firstSegment_ = newFirst;
        return;
    }
    uint32_t before = 0;
    while (before < info->samples.size() && info->samples[before].segmentId < currentSegment_)
        ++before;
    cursor_ = samplesInSegment_ + before;
    firstSegment_ = newFirst;
}

int MediaStream::currentSampleId(uint32_t* sampleId) const {
    if (!trackInfo_ || cursor_ >= trackInfo_->samples.size()) return kStreamEnd;
    if (sampleId) *sampleId = trackInfo_->samples[cursor_].sampleId;
    return kStreamOk;
}

int MediaStream::currentTimestamp(TRELLAN::TimestampIDPair* pair) const {
    if (cursor_ >= timestamps_.size()) return kStreamEnd;
    if (pair) *pair = timestamps_[cursor_];
    return kStreamOk;
}

int MediaStream::nextSample(uint32_t* sampleId, bool* configChanged, uint32_t* configIndex,
                            bool* segmentChanged) {
    if (!trackInfo_ || cursor_ >= trackInfo_->samples.size()) return kStreamEnd;
    const TRELLAN::SampleInformation& entry = trackInfo_->samples[cursor_];
    const bool changed = format_ && entry.sampleDescriptionIndex != format_->decoderConfigIndex();
    if (configChanged) *configChanged = changed;
    if (changed && configIndex) *configIndex = entry.sampleDescriptionIndex;
    const bool newSegment = entry.segmentId != currentSegment_;
    if (newSegment) {
        currentSegment_ = entry.segmentId;
        samplesInSegment_ = 0;
    }
    if (segmentChanged) *segmentChanged = newSegment;
    if (sampleId) *sampleId = entry.sampleId;
    ++cursor_;
    ++samplesRead_;
    ++samplesInSegment_;
    return kStreamOk;
}

int MediaStream::nextTimestamp(TRELLAN::TimestampIDPair* pair) {
    if (cursor_ >= timestamps_.size()) return kStreamEnd;
    if (pair) *pair = timestamps_[cursor_];
    ++cursor_;
    ++samplesRead_;
    return kStreamOk;
}

bool MediaStream::findTimestamp(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const {
    // With reordered frames (B-frames) the first pair in decoding order at or after the time is
    // not always the earliest picture at or after it; a seek must land on the earliest, or the
    // pictures between the two would be skipped.
    // A picture the edit does not present is not one to land on: before the edit's start its
    // time is clamped to that of the edit's first picture.
    const TRELLAN::TimestampIDPair* best = nullptr;
    for (const TRELLAN::TimestampIDPair& p : timestamps_) {
        if (p.timestampMs < ms || !presented(p.sampleId)) continue;
        if (!best || p.timestampMs < best->timestampMs) best = &p;
        if (p.timestampMs == ms) break;
    }
    if (!best) return false;
    if (timeMs) *timeMs = best->timestampMs;
    if (sampleId) *sampleId = best->sampleId;
    return true;
}

bool MediaStream::findLastShowingAt(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const {
    const TRELLAN::TimestampIDPair* last = nullptr;
    const TRELLAN::TimestampIDPair* previous = nullptr;
    for (const TRELLAN::TimestampIDPair& p : timestamps_) {
        if (!presented(p.sampleId)) continue;
        if (!last || p.timestampMs > last->timestampMs) {
            previous = last;
            last = &p;
        } else if (p.timestampMs < last->timestampMs &&
                   (!previous || p.timestampMs > previous->timestampMs)) {
            previous = &p;
        }
    }
    // A lone picture has no period to go by.
    if (!last || !previous || ms < last->timestampMs) return false;
    const uint32_t periodMs = last->timestampMs - previous->timestampMs;
    const uint32_t afterMs = ms - last->timestampMs;
    // The last picture shows until the track's end, and the end itself (the length a host shows,
    // where a seek to the end goes) is its time too. Picture starts are whole milliseconds cut
    // down, so the period read from two of them can fall a millisecond short of the last
    // picture's real time on screen (19966 and 19933 for 19966.7 and 19933.3 at 30 fps, which end
    // at 20000): that millisecond counts up to the track's end. Further on lies no picture of
    // this track (a copy cut short keeps the length of the whole).
    const bool toEnd = format_ && static_cast<int64_t>(ms) * 1000 <= format_->durationUs();
    if (afterMs > periodMs + 1 || (afterMs >= periodMs && !toEnd)) return false;
    if (timeMs) *timeMs = last->timestampMs;
    if (sampleId) *sampleId = last->sampleId;
    return true;
}

bool MediaStream::findTimestampBefore(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const {
    const TRELLAN::TimestampIDPair* best = nullptr;
    for (const TRELLAN::TimestampIDPair& p : timestamps_) {
        if (p.timestampMs < ms && (!best || p.timestampMs > best->timestampMs) &&
            presented(p.sampleId)) {
            best = &p;
        }
    }
    if (!best) return false;
    if (timeMs) *timeMs = best->timestampMs;
    if (sampleId) *sampleId = best->sampleId;
    return true;
}

bool MediaStream::sampleIdAt(uint32_t index, uint32_t* sampleId) const {
    if (index >= timestamps_.size()) return false;
    if (sampleId) *sampleId = timestamps_[index].sampleId;
    return true;
}

uint64_t MediaStream::tableIndexOf(uint32_t sampleId) const {
    const TRELLAN::DynArray<TRELLAN::SampleInformation>& samples = trackInfo_->samples;
    // Sample ids are decoding-order indexes in practice; look there first.
    if (sampleId < samples.size() && samples[sampleId].sampleId == sampleId) return sampleId;
    for (uint64_t i = 0; i < samples.size(); ++i) {
        if (samples[i].sampleId == sampleId) return i;
    }
    return samples.size();
}

void MediaStream::seekToSample(uint32_t sampleId) {
    if (!trackInfo_) return;
    const TRELLAN::DynArray<TRELLAN::SampleInformation>& samples = trackInfo_->samples;
    const uint64_t index = tableIndexOf(sampleId);
    if (index == samples.size()) return;
    cursor_ = static_cast<uint32_t>(index);
    currentSegment_ = samples[index].segmentId;
    uint32_t inSegment = 0;
    for (uint64_t i = index; i > 0 && samples[i - 1].segmentId == currentSegment_; --i) ++inSegment;
    samplesInSegment_ = inSegment;
}

void MediaStream::stepBack(uint32_t count) {
    uint32_t sampleId = 0;
    if (!trackInfo_ || currentSampleId(&sampleId) != kStreamOk) return;
    const TRELLAN::DynArray<TRELLAN::SampleInformation>& samples = trackInfo_->samples;
    const uint64_t index = tableIndexOf(sampleId);
    if (index == samples.size()) return;
    uint64_t first = index;
    while (first > 0 && index - first < count &&
           samples[first - 1].segmentId == samples[index].segmentId) {
        --first;
    }
    if (first != index) seekToSample(samples[first].sampleId);
}

void MediaStream::moveToEnd() {
    if (trackInfo_) cursor_ = static_cast<uint32_t>(trackInfo_->samples.size());
}

uint32_t MediaStream::sampleCount() const {
    return trackInfo_ ? static_cast<uint32_t>(trackInfo_->samples.size()) : 0;
}

bool MediaStream::isAtEnd() const {
    return cursor_ >= sampleCount();
}

}  // namespace ZEL
