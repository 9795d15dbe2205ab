/*
 * Makes up to four alternate tracks look like one video stream: packet and sample calls go to the
 * current member, while the decoder belongs to the group and is kept when the member changes. A
 * switch runs in steps: needsSwitch() tests the yaw, memberForYaw() marks a pending member,
 * commitSwitch() makes it current and notes a time, and switchDue() reports that time once.
 * Loading timestamps and rebinding tracks go through the whole member list, since any member may
 * become current later.
 */
#include "player/media/video_stream_alt_group.h"

#include <cmath>

#include "player/media/decoder_pool.h"
#include "player/media/result_codes.h"

namespace ZEL {

namespace {
constexpr int kNoDecoder = rc::kUnspecified;
constexpr float kFullTurnDeg = 360.0f;
}  // namespace

// The group starts without members; every forwarding call below is only made once the parser
// has added the first one, but each still checks so that an empty group answers like an empty
// stream.
#define VEK_MEMBER_OR(fallback)               \
    VideoStream* m = members_[currentIndex_]; \
    if (!m) return fallback

// The base gets no format because format() is overridden to ask the current member.
VideoStreamAltGroup::VideoStreamAltGroup() : VideoStream(nullptr) {}

VideoStreamAltGroup::~VideoStreamAltGroup() {
    if (decoder_) DecoderPool::release(decoder_);
    // The base destructor runs after this one and releases any decoder it still finds, so the
    // pointer must be null by then.
    decoder_ = nullptr;
    for (int i = 0; i < memberCount_; ++i) destroyObject(allocator_, members_[i]);
    memberCount_ = 0;
}

bool VideoStreamAltGroup::hasPackets() const {
    VEK_MEMBER_OR(false);
    return m->hasPackets();
}
TrellanMediaPacket* VideoStreamAltGroup::pop() {
    VEK_MEMBER_OR(nullptr);
    return m->pop();
}
TrellanMediaPacket* VideoStreamAltGroup::peek() {
    VEK_MEMBER_OR(nullptr);
    return m->peek();
}
bool VideoStreamAltGroup::dropFront() {
    VEK_MEMBER_OR(false);
    return m->dropFront();
}
void VideoStreamAltGroup::push(TrellanMediaPacket* packet) {
    // The empty argument turns the macro's fallback into a bare return, as a void method needs.
    VEK_MEMBER_OR();
    m->push(packet);
}
TrellanMediaPacket* VideoStreamAltGroup::acquirePacket() {
    VEK_MEMBER_OR(nullptr);
    return m->acquirePacket();
}
void VideoStreamAltGroup::releasePacket(TrellanMediaPacket* packet) {
    VEK_MEMBER_OR();
    m->releasePacket(packet);
}
void VideoStreamAltGroup::flush() {
    VEK_MEMBER_OR();
    m->flush();
}
uint32_t VideoStreamAltGroup::trackId() const {
    // The answer follows the current member, so the group's track id can change with a switch; do
    // not keep it as a fixed key.
    VEK_MEMBER_OR(kNoTrackId);
    return m->trackId();
}
MediaFormat* VideoStreamAltGroup::format() const {
    VEK_MEMBER_OR(nullptr);
    return m->format();
}
uint8_t VideoStreamAltGroup::streamIndex() const {
    VEK_MEMBER_OR(kNoStreamIndex);
    return m->streamIndex();
}
MediaStream* VideoStreamAltGroup::metadataStream() const {
    VEK_MEMBER_OR(nullptr);
    return m->metadataStream();
}
int64_t VideoStreamAltGroup::startTimeMs() const {
    VEK_MEMBER_OR(-1);
    return m->startTimeMs();
}
uint32_t VideoStreamAltGroup::maxSampleSize() const {
    VEK_MEMBER_OR(0);
    return m->maxSampleSize();
}
int VideoStreamAltGroup::currentSampleId(uint32_t* sampleId) const {
    // An empty group reports the end of the stream and leaves the output untouched.
    VEK_MEMBER_OR(kStreamEnd);
    return m->currentSampleId(sampleId);
}
int VideoStreamAltGroup::currentTimestamp(TRELLAN::TimestampIDPair* pair) const {
    VEK_MEMBER_OR(kStreamEnd);
    return m->currentTimestamp(pair);
}
uint32_t VideoStreamAltGroup::currentDecoderConfigIndex() const {
    VEK_MEMBER_OR(0);
    return m->currentDecoderConfigIndex();
}
int VideoStreamAltGroup::nextSample(uint32_t* sampleId, bool* configChanged, uint32_t* configIndex,
                                    bool* segmentChanged) {
    VEK_MEMBER_OR(kStreamEnd);
    return m->nextSample(sampleId, configChanged, configIndex, segmentChanged);
}
int VideoStreamAltGroup::nextTimestamp(TRELLAN::TimestampIDPair* pair) {
    VEK_MEMBER_OR(kStreamEnd);
    return m->nextTimestamp(pair);
}
bool VideoStreamAltGroup::findTimestamp(uint32_t ms, uint32_t* timeMs, uint32_t* sampleId) const {
    VEK_MEMBER_OR(false);
    return m->findTimestamp(ms, timeMs, sampleId);
}
bool VideoStreamAltGroup::findLastShowingAt(uint32_t ms, uint32_t* timeMs,
                                            uint32_t* sampleId) const {
    VEK_MEMBER_OR(false);
    return m->findLastShowingAt(ms, timeMs, sampleId);
}
bool VideoStreamAltGroup::findTimestampBefore(uint32_t ms, uint32_t* timeMs,
                                              uint32_t* sampleId) const {
    VEK_MEMBER_OR(false);
    return m->findTimestampBefore(ms, timeMs, sampleId);
}
bool VideoStreamAltGroup::sampleIdAt(uint32_t index, uint32_t* sampleId) const {
    VEK_MEMBER_OR(false);
    return m->sampleIdAt(index, sampleId);
}
void VideoStreamAltGroup::seekToSample(uint32_t sampleId) {
    VEK_MEMBER_OR();
    m->seekToSample(sampleId);
}
void VideoStreamAltGroup::moveToEnd() {
    VEK_MEMBER_OR();
    m->moveToEnd();
}
uint32_t VideoStreamAltGroup::segmentOffset() const {
    VEK_MEMBER_OR(0);
    return m->segmentOffset();
}
uint32_t VideoStreamAltGroup::sampleCount() const {
    VEK_MEMBER_OR(0);
    return m->sampleCount();
}
uint32_t VideoStreamAltGroup::samplesRead() const {
    VEK_MEMBER_OR(0);
    return m->samplesRead();
}

#undef VEK_MEMBER_OR

int VideoStreamAltGroup::start() {
    if (!decoder_) {
        // Uses format(), not format_: the group's own field was built from null, and the member's
        // format is the one to decode.
        decoder_ = DecoderPool::acquire(format());
        if (!decoder_) return kNoDecoder;
    }
    started_ = true;
    return 0;
}

void VideoStreamAltGroup::stop() {
    if (decoder_) DecoderPool::release(decoder_);
    decoder_ = nullptr;
    started_ = false;
}

void VideoStreamAltGroup::setStreamIndex(uint8_t index) {
    VideoStream::setStreamIndex(index);
    for (int i = 0; i < memberCount_; ++i) members_[i]->setStreamIndex(index);
}

int VideoStreamAltGroup::loadTimestamps(TRELLAN::TrellanFileReaderInterface* reader) {
    int result = 0;
    for (int i = 0; i < memberCount_; ++i) {
        const int r = members_[i]->loadTimestamps(reader);
        // A failing member does not stop the others from loading. The last non-zero result wins:
        // 0, 5, 0 across three members gives 5.
        if (r != 0) result = r;
    }
    return result;
}

bool VideoStreamAltGroup::attachMetadataIfReferenced(MediaStream* metadata,
                                                     const uint32_t* trackIds, uint64_t count) {
    for (int i = 0; i < memberCount_; ++i) {
        // Stops at the first member that takes the metadata; later members are not asked.
        if (members_[i]->attachMetadataIfReferenced(metadata, trackIds, count)) return true;
    }
    return false;
}

bool VideoStreamAltGroup::rebindMetadataTrack(const TRELLAN::TrackInformation* info,
                                              TRELLAN::TrellanFileReaderInterface* reader) {
    for (int i = 0; i < memberCount_; ++i) {
        if (members_[i]->rebindMetadataTrack(info, reader)) return true;
    }
    return false;
}

bool VideoStreamAltGroup::rebindTrack(const TRELLAN::TrackInformation* info) {
    if (!info) {
        // Each member holds its own track information, so null has to reach them all and not just
        // the current one.
        for (int i = 0; i < memberCount_; ++i) members_[i]->rebindTrack(nullptr);
        return false;
    }
    for (int i = 0; i < memberCount_; ++i) {
        if (members_[i]->trackId() == info->trackId) return members_[i]->rebindTrack(info);
    }
    return false;
}

VideoStream* VideoStreamAltGroup::memberAt(int index) const {
    return index >= 0 && index < memberCount_ ? members_[index] : nullptr;
}

int VideoStreamAltGroup::addMember(VideoStream* member) {
    if (!member || memberCount_ == kMaxMembers) return -1;
    members_[memberCount_] = member;
    // Returns the slot just filled. The first member gets index 0, which is also the initial
    // currentIndex_, so it is current without a call to setCurrentIndex().
    return memberCount_++;
}

bool VideoStreamAltGroup::setCurrentIndex(int index) {
    if (index < 0 || index >= memberCount_) return false;
    // Takes effect at once: unlike commitSwitch(), it flushes no packets, sets no switch time and
    // leaves a pending member pending.
    currentIndex_ = index;
    return true;
}

bool VideoStreamAltGroup::covers(const VideoStream* member, float yawDeg) {
    if (!member || !member->format()) return false;
    float minimum = 0, maximum = 0;
    member->format()->yawRange(&minimum, &maximum);
    // A minimum above the maximum means the sector crosses the turn's end, so one edge is moved by
    // 360 to get an ordinary range. For 315 to 45, yaw 350 is tested against 315 to 405 and yaw 20
    // against -45 to 45, both covered; yaw 180 is tested against -45 to 45 and is not.
    if (minimum > maximum) {
        if (yawDeg <= minimum) {
            minimum -= kFullTurnDeg;
        } else {
            maximum += kFullTurnDeg;
        }
    }
    // With the maximum excluded, neighbours do not both claim a shared edge: yaw 90 belongs to 90
    // to 180, not to 0 to 90.
    return minimum <= yawDeg && yawDeg < maximum;
}

bool VideoStreamAltGroup::needsSwitch(float yawDeg) {
    // Small movements are ignored: from 10.2 to 10.4 both round to 10 and nothing is tested, while
    // 10.6 rounds to 11 and is.
    if (std::lround(yawDeg) == std::lround(lastYawDeg_)) return false;
    // Stored before the test, so a true answer is not repeated while the yaw stays within the same
    // whole degree; the caller has to act on it when it comes.
    lastYawDeg_ = yawDeg;
    return !covers(currentMember(), yawDeg);
}

VideoStream* VideoStreamAltGroup::memberForYaw(float yawDeg) {
    for (int i = 0; i < memberCount_; ++i) {
        // Where sectors overlap, the member added first wins.
        if (covers(members_[i], yawDeg)) {
            pendingIndex_ = i;
            return members_[i];
        }
    }
    return nullptr;
}

bool VideoStreamAltGroup::commitSwitch(int64_t timeUs) {
    if (pendingIndex_ < 0 || pendingIndex_ >= memberCount_) return true;
    switchTimeUs_ = timeUs;
    // Must come before currentIndex_ changes; afterwards currentMember() would be the new member
    // and its queue would be emptied instead.
    if (VideoStream* current = currentMember()) current->flush();
    currentIndex_ = pendingIndex_;
    // With nothing pending, another commitSwitch() leaves the switch time alone and centreYaw()
    // goes by the current member.
    pendingIndex_ = -1;
    return true;
}

bool VideoStreamAltGroup::switchDue(int64_t timeUs) {
    // Zero means no switch is waiting. After commitSwitch(2000000), a call with 1999999 answers
    // false, one with 2000000 answers true and resets the time, and later calls answer false until
    // the next commit.
    if (switchTimeUs_ > 0 && timeUs >= switchTimeUs_) {
        switchTimeUs_ = 0;
        return true;
    }
    return false;
}

float VideoStreamAltGroup::centreYaw() const {
    // The pending member comes first, so the centre already describes the coming sector before the
    // switch is committed. A sector from 45 to 135 gives 90.
    const int index = pendingIndex_ >= 0 ? pendingIndex_ : currentIndex_;
    const VideoStream* member = memberAt(index);
    if (!member || !member->format()) return 0.0f;
    float minimum = 0, maximum = 0;
    member->format()->yawRange(&minimum, &maximum);
    if (minimum > maximum) return 0.0f;
    return (minimum + maximum) / 2.0f;
}

}  // namespace ZEL
