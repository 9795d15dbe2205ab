// Frame steps: a seek to the neighbouring picture, found in the first video track's table of
// presentation times. A step goes from where the last seek or step goes, not from the picture
// on screen, so that steps asked for faster than their pictures come add up; times are the
// table's whole milliseconds, which the decoded pictures carry as well. Also where a seek
// under way goes, and how it ends after a pause.
#include <cstdlib>

#include "player/media/media_stream_manager.h"
#include "player/media/result_codes.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_stream.h"

namespace ZEL {
namespace {

uint32_t toTableMs(int64_t us) {
    if (us <= 0) return 0;
    const int64_t ms = us / 1000;
    return ms > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(ms);
}

// The picture showing at `ms`: the first at or after it, or, past the last one's start, that
// last one.
bool pictureAt(const VideoStream* stream, uint32_t ms, uint32_t* pictureMs) {
    if (stream->findTimestamp(ms, pictureMs, nullptr)) return true;
    return ms < UINT32_MAX && stream->findTimestampBefore(ms + 1, pictureMs, nullptr);
}

}  // namespace

int TrellanProviderPrivate::stepFrames(int frames) {
    if (frames == 0) return rc::kNoEffect;
    ScopedLock stream(&streamLock_);
    VideoStreamList* video = streams_->videoStreams();
    if (video->empty()) return rc::kWrongState;
    const VideoStream* first = (*video)[0];
    ScopedLock lock(&stateLock_);
    const int s = state_;
    if (openRequested_ || s == kProviderOpening || s == kProviderStopped || s == kProviderQuit) {
        return rc::kWrongState;
    }
    const bool underway = seekUnderwayLocked() && headingUs_ >= 0;
    uint32_t fromMs = 0;
    if (!pictureAt(first, toTableMs(underway ? headingUs_ : currentTimestampUs_.load()), &fromMs)) {
        return rc::kWrongState;
    }
    uint32_t toMs = fromMs;
    for (int i = std::abs(frames); i > 0; --i) {
        const bool moved = frames > 0
                               ? toMs < UINT32_MAX && first->findTimestamp(toMs + 1, &toMs, nullptr)
                               : first->findTimestampBefore(toMs, &toMs, nullptr);
        if (!moved) break;
    }
    if (toMs == fromMs) return rc::kNoEffect;
    seekTargetUs_ = int64_t{toMs} * 1000;
    headingUs_ = seekTargetUs_;
    wake_.set();
    return rc::kOk;
}

void TrellanProviderPrivate::keepPausedAfterSeek() {
    ScopedLock lock(&stateLock_);
    resumeAfterBuffering_ = false;
}

uint64_t TrellanProviderPrivate::targetMs() {
    int64_t heading = -1;
    {
        ScopedLock lock(&stateLock_);
        if (seekUnderwayLocked()) heading = headingUs_;
    }
    // Outside the state lock: in a sound's tail the position is the clock's, which may ask the
    // sound output for its position.
    if (heading < 0) return elapsedMs();
    const int64_t start = startOffsetUs_.load();
    return heading <= start ? 0 : static_cast<uint64_t>(heading - start) / 1000;
}

}  // namespace ZEL
