// The file provider's side that faces the renderer: once per drawn frame the rendering manager
// asks for the due picture (updateFrame); the texture sets, the track map and the playback
// position counters are read from here. Runs on the host's OpenGL thread; takes the stream lock,
// then the state lock, like the reader thread.
//
// Several decoders (one track per eye, or more lens tracks) are picked at one clock time, and
// the clock follows the picture that was due. A decoder that had not decoded that moment yet
// keeps its previous picture on screen and delivers the moment between due times, as soon as it
// has it, so the eyes fall out of step for no longer than that decoder runs behind.
#include <algorithm>
#include <cmath>

#include "player/api/vek_player.h"
#include "player/media/media_stream_manager.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_decoder.h"
#include "player/media/video_stream.h"

namespace ZEL {
namespace {

// Radians to degrees, as the view yaw is kept.
constexpr float kRadToDeg = 57.295776f;
// How long past its end (the last picture's or the sound's) a clip waits for the sound it handed on
// to be heard: the output's buffer (100 ms) and the blocks still on their way to it, on a busy
// machine. Sound that runs on longer than that is cut at the end of the clip, as before.
constexpr int64_t kMaxSoundTailUs = 500000;

bool listHas(const TrackIdList& list, uint8_t id) {
    for (uint64_t i = 0; i < list.count && i < TrackIdList::kMaxIds; ++i) {
        if (list.ids[i] == id) return true;
    }
    return false;
}

}  // namespace

// While a seek waits for its picture the clock stands at where the seek landed. Pictures come
// out in presentation order, so when the track's input reaches back to that moment and the
// first picture ready lies beyond it, the landed picture is not coming (the decoder dropped it,
// or the track's times are not presentation times): the seek lands on the first picture that
// did come, which then holds until the clock reaches it. A track that starts later keeps
// waiting for its own first picture's time.
// An opened clip shows its first picture as soon as it is decoded, whatever its time, and holds
// it until the clock reaches it: a track without edits whose pictures start after 0 (B-frames
// without an edit list, first shown at 66.7 ms) left a clip opened paused on black for good. A
// track whose empty edits start it later waits for its start as after a seek.
int64_t TrellanProviderPrivate::pickTimeUs(VideoDecoder* decoder, int64_t clockUs,
                                           int64_t pendingSeekUs, VideoStream* stream) {
    if (pendingSeekUs == -1) {
        if (anyFrameShown_ || streams_->trackStartUs(stream) > clockUs) return clockUs;
        const int64_t first = decoder->firstReadyTimeUs(INT64_MAX);
        return first > clockUs ? first : clockUs;
    }
    if (stream->lastFrameTimeUs() >= pendingSeekUs) return clockUs;
    const int64_t first = decoder->firstReadyTimeUs(pendingSeekUs);
    return first > clockUs ? first : clockUs;
}

// The last picture is due a little before its time (the due window), but the clip ends when its
// time is over and the sound handed on has been heard: ended at once, the host tore the output
// down, or looped back, while the last milliseconds of the sound were still to play. A sound that
// runs on past the last picture plays to its own end, with that picture on screen. The clock may
// run a few milliseconds ahead of what the device took (it glides between the device's steps), so
// its time alone does not say that the sound was heard. A clock that does not run plays nothing
// out: it stands where a seek goes from the seek's first step until the seek has landed and the
// clock starts (or the clip settles paused).
bool TrellanProviderPrivate::playedOut(int64_t clockUs) {
    if (!clock_.isRunning()) return false;
    const int64_t endUs = std::max(clock_.shownFrameEndUs(), soundEndUs_.load());
    return clockUs >= endUs && !soundStillToHear(clockUs, endUs);
}

int TrellanProviderPrivate::updateFrame() {
    {
        ScopedLock lock(&stateLock_);
        if (openRequested_) return kFrameEnded;
        const int s = state_;
        if (s == kProviderEndOfStream) return kFrameEnded;
        // A file settles paused once its decoders are full, which may happen before the host
        // draws again (a busy display server holds its render thread for seconds): the picture
        // of the opened or sought position is still owed then, and a paused clip must show it.
        const bool pictureOwed = !anyFrameShown_ || pendingSeekUs_ != -1;
        const bool showOwed = s == kProviderPaused && pictureOwed;
        if (s != kProviderPlaying && s != kProviderReady && !showOwed) return kFrameNotPlaying;
    }
    ScopedLock stream(&streamLock_);

    // Files the stream's uploaded picture under each of its ids.
    auto publishFrame = [this](VideoStream* v, int64_t startUs) {
        uint32_t count = 0;
        const uint8_t* ids = v->lensIds(&count);
        const TextureSet decoded = v->decoder()->textureSet();
        for (uint32_t k = 0; k < count; ++k) {
            TextureSet set = decoded;
            set.trackId = ids[k];
            textureSets_.insertOrAssign(ids[k], set);
        }
        v->setLastFrameTimeUs(startUs);
        anyFrameShown_ = true;
    };
    // A track stays on screen with its last picture until its next one is uploaded, so every
    // track that has a picture can be shown, not only those that took a new one in this call:
    // asking for all of them in one call left an eye black while two decoders ran out of step.
    auto publishHeldTracks = [this]() {
        TrackIdList held;
        for (auto it = textureSets_.begin(); it != textureSets_.end(); it = textureSets_.next(it)) {
            if (it.value().format == kPixelFormatNone) continue;
            // At most eight ids can be published; further ones are cut.
            if (held.count >= TrackIdList::kMaxIds) break;
            if (!listHas(held, it.value().trackId)) held.ids[held.count++] = it.value().trackId;
        }
        if (held.count > 0) availableTracks_ = held;
    };
    // The reader thread sleeps while the decoders are full: it is woken when a picture was
    // taken or passed over (the decoders can take input again), not at every call, which at a
    // host's polling rate kept it asking libavcodec for nothing thousands of times a second.
    auto wakeReaderIfRoom = [this]() {
        VideoStreamList* streams = streams_->videoStreams();
        bool room = false;
        for (uint64_t i = 0; i < streams->size(); ++i) {
            VideoStream* v = (*streams)[i];
            if (usable(v)) room |= v->decoder()->takeRoomMade();
        }
        if (room) wake_.set();
    };
    auto finish = [this, &publishHeldTracks, &wakeReaderIfRoom]() {
        publishHeldTracks();
        wakeReaderIfRoom();
        ScopedLock lock(&stateLock_);
        if (!tracksChanged_) return kFrameUnchanged;
        tracksChanged_ = false;
        return kFrameTracksChanged;
    };

    const int64_t time = clock_.currentTime();
    int64_t pendingSeek;
    bool seekNotTaken;
    {
        ScopedLock lock(&stateLock_);
        pendingSeek = pendingSeekUs_;
        seekNotTaken = seekTargetUs_ >= 0 || seekFrame_ >= 0 || seekRunning_;
    }
    // A seek asked for and not yet carried out: the decoders still hold pictures of the old
    // position, which the seek is about to flush. Showing one now would put a picture from
    // before the seek on screen after it (a seek back while playing showed the next old picture
    // first); the old one stays up until the new position's own picture comes.
    if (seekNotTaken) {
        wake_.set();
        return kFrameUnchanged;
    }
    VideoStreamList* video = streams_->videoStreams();
    int64_t wait = 0;
    if (!clock_.isDue(&wait) && pendingSeek == -1) {
        // Between due times, a track whose decoder ran a little behind still gets the picture
        // of the moment on screen, picked at the start of that picture: for tracks of one
        // moment (one per eye) the frame with the same presentation time. The clock keeps
        // following the picture that was due; a late one only joins it.
        const int64_t shownUs = currentTimestampUs_.load();
        bool joined = false;
        for (uint64_t i = 0; anyFrameShown_ && i < video->size(); ++i) {
            VideoStream* v = (*video)[i];
            if (!usable(v) || v->decoder()->endReached()) continue;
            if (v->lastFrameTimeUs() >= shownUs) continue;
            int64_t start = 0, duration = 0;
            if (!v->decoder()->uploadFrame(shownUs, &start, &duration)) continue;
            if (v->switchDue(start)) {  // an alternate group's new member shows from here
                streams_->updateCubeYaw(v);
                rebuildTrackMap();
                ScopedLock lock(&stateLock_);
                tracksChanged_ = true;
            }
            publishFrame(v, start);
            joined = true;
        }
        if (!joined) {
            wakeReaderIfRoom();
            return kFrameUnchanged;
        }
        videoInputFull_ = false;
        return finish();
    }
    // Without a picture ever shown the video ran out undecoded: that fails at once, whatever
    // the clock does. In a copy cut short the pictures run out where the file does, not at the
    // clip's end.
    auto endWhenPlayedOut = [&]() {
        if (!anyFrameShown_) return endOfStream() ? kFrameEnded : kFrameUnchanged;
        if (playedOut(time)) {
            if (!picturesCutShort_) {
                if (endOfStream()) return kFrameEnded;
            } else if (stopAtMissingPart()) {
                return kFrameNotPlaying;
            }
        }
        wakeReaderIfRoom();
        return kFrameUnchanged;
    };
    bool seekShown = true;
    // A track that has ended keeps its last picture on screen while the others play on: the clip
    // ends once every track shown has ended, and a track whose pictures all lie before a seek's
    // landing (one that starts later than the others, or ends sooner) does not end the clip there.
    // A seek past a track's end lands that track on its last picture (the parser put it on the
    // key frame before it), and the others on the landing: its decoder holds the landing for no
    // more than those few pictures. The first track to end used to end the clip, and the clock
    // stood where a seek went then: a seek whose landing an ended track held stayed buffering for
    // good.
    bool anyTrack = false;
    bool anyPlays = false;
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* v = (*video)[i];
        if (!usable(v)) continue;
        anyTrack = true;
        VideoDecoder* decoder = v->decoder();
        if (decoder->endReached()) continue;
        int64_t start = 0, duration = 0;
        // A track that ended before the seek's landing lands on its last picture.
        const int64_t landing = v->seekLandingUs(pendingSeek);
        if (decoder->uploadFrame(pickTimeUs(decoder, time, landing, v), &start, &duration)) {
            if (v->switchDue(start)) {
                streams_->updateCubeYaw(v);
                rebuildTrackMap();
                ScopedLock lock(&stateLock_);
                tracksChanged_ = true;
            }
            publishFrame(v, start);
            // That last picture stays on screen while the clock goes on from the landing: it
            // is not the position. (Its time was noted in whole milliseconds, cut down.)
            const bool heldLast = v->endedAtSeekUs() >= 0 && start < v->endedAtSeekUs() + 1000;
            ScopedLock lock(&stateLock_);
            if (start != currentTimestampUs_ && !heldLast) {
                currentTimestampUs_ = start;
                clock_.frameShown(start, duration);
            }
            videoInputFull_ = false;
        } else if (decoder->endReached()) {
            // Read to its end and nothing to show now: the picture on screen is its last.
            continue;
        }
        // A track the host does not show (not among the tracks it asked for first) holds nothing:
        // its decoder is not kept going, and may never say that it ended.
        anyPlays |= v->isVisible();
        // A seek has landed once every stream shows a picture at or after where it landed (a
        // track that ended before: its last): a decoder that never delivers the landed picture
        // itself (it dropped it, or the track's times are not presentation times) must not keep
        // the file filling for ever.
        if (pendingSeek != -1 && v->lastFrameTimeUs() < landing) seekShown = false;
    }
    if (anyTrack && !anyPlays && pendingSeek == -1) return endWhenPlayedOut();
    {
        ScopedLock lock(&stateLock_);
        if (seekShown) pendingSeekUs_ = -1;
    }
    return finish();
}

TrackMap* TrellanProviderPrivate::trackMap() {
    {
        ScopedLock lock(&stateLock_);
        trackMapChanged_ = false;
    }
    return &trackMap_;
}

bool TrellanProviderPrivate::hasTracks() {
    ScopedLock lock(&stateLock_);
    return hasTracks_;
}

bool TrellanProviderPrivate::tracksChanged() {
    ScopedLock lock(&stateLock_);
    return trackMapChanged_;
}

bool TrellanProviderPrivate::textureSet(uint8_t trackId, TextureSet* out) {
    ScopedLock stream(&streamLock_);
    for (auto it = textureSets_.begin(); it != textureSets_.end(); it = textureSets_.next(it)) {
        if (it.value().trackId != trackId) continue;
        if (out) *out = it.value();
        return true;
    }
    return false;
}

uint64_t TrellanProviderPrivate::presentationTimeMs() {
    return static_cast<uint64_t>(static_cast<double>(currentTimestampUs_.load()) / 1000.0);
}

bool TrellanProviderPrivate::containsTracks(const TrackIdList* list) {
    if (!list) return true;
    for (uint64_t i = 0; i < list->count && i < TrackIdList::kMaxIds; ++i) {
        if (!listHas(availableTracks_, list->ids[i])) return false;
    }
    return true;
}

const TrackIdList* TrellanProviderPrivate::availableTracks() {
    // The reader thread empties the list when it opens a file while the renderer may be asking:
    // each calling thread gets a copy taken under the stream lock, valid until its next call.
    thread_local TrackIdList snapshot;
    ScopedLock stream(&streamLock_);
    snapshot = availableTracks_;
    return &snapshot;
}

void TrellanProviderPrivate::setRequestedTracks(const TrackSelection* selection) {
    if (!selection) return;
    ScopedLock lock(&stateLock_);
    primaryRequested_ = selection->first;
    secondaryRequested_ = selection->second;
}

uint64_t TrellanProviderPrivate::elapsedMs() {
    int64_t now = currentTimestampUs_.load();
    // In the sound's tail the last picture stands while the sound plays on: the position follows
    // the clock there, or a host's step from it (a second on, a few back) would go from the
    // last picture instead.
    const int64_t soundEndUs = soundEndUs_.load();
    if (soundEndUs >= 0) {
        const int64_t clockUs = std::min(clock_.currentTime(), soundEndUs);
        if (clockUs > pictureEndUs_.load() && clockUs > now) now = clockUs;
    }
    const int64_t start = startOffsetUs_.load();
    if (now < start) return 0;
    return static_cast<uint64_t>(now - start) / 1000;
}

uint64_t TrellanProviderPrivate::durationMs() {
    return durationUs_.load() / 1000;
}

uint64_t TrellanProviderPrivate::frameCount() {
    return frameCount_.load();
}

uint64_t TrellanProviderPrivate::currentFrameIndex() {
    ScopedLock stream(&streamLock_);
    VideoStreamList* video = streams_->videoStreams();
    if (video->empty()) return 0;
    uint32_t id = 0;
    if ((*video)[0]->currentSampleId(&id) != 0) return (*video)[0]->sampleCount();
    return id;
}

double TrellanProviderPrivate::frameRate() {
    ScopedLock stream(&streamLock_);
    VideoStreamList* video = streams_->videoStreams();
    if (video->empty() || !(*video)[0]->format()) return 0.0;
    return static_cast<double>((*video)[0]->format()->frameRate());
}

void TrellanProviderPrivate::setViewOrientation(const VEK::Quaternion* q) {
    if (!q) return;
    ScopedLock lock(&stateLock_);
    float s = -2.0f * (q->y * q->z - q->x * q->w);
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    const float pitch = std::asin(s);
    if (std::fabs(pitch) > 1.0f) return;  // looking nearly straight up or down: no yaw
    float yaw =
        std::atan2(2.0f * (q->w * q->y + q->x * q->z), 1.0f - 2.0f * (q->x * q->x + q->y * q->y));
    if (yaw < 0) yaw += 6.2831855f;
    viewYawDeg_ = yaw * kRadToDeg;
}

bool TrellanProviderPrivate::soundStillToHear(int64_t clockUs, int64_t endUs) {
    AudioInput* input = currentAudioInput();
    if (!input || clockUs >= endUs + kMaxSoundTailUs) return false;
    return input->soundStillPlaying();
}

}  // namespace ZEL
