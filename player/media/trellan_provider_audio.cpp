// The file provider's placing of sound on the file's timeline: which audio stream plays, where a
// run of sound (from an open or a seek) starts, what the decoder is given ahead of it, and what
// of that is cut before it plays. Runs on the reader thread.
//
// One audio stream plays: the first the audio input takes. The input decodes one stream; packets
// of a second one pushed into it would play as slices of the first.
//
// A run starts at a time T: the timeline's start after an open, the landed time after a seek.
// The stream that plays is read from a little before T (after a seek, kAudioPreRollPackets
// packets before the first one at or after T), and the input is asked to cut the sound that lies
// before T, or before the track's own start when that is later. So the first sound played is
// T's own and whole: not the encoder's priming, not a frame rebuilt from the end of one decoded
// seconds before, and nothing past the target. The output's position then counts from there.
//
// A track whose sound starts after T (behind an empty edit, or a seek into the silence before
// it) is silent until its start: its first packet waits until the clock reaches that time, and
// the clock runs on its own timer meanwhile. Nothing is decoded or allocated for the silence,
// however long it is.
#include <algorithm>

#include "player/base/logger.h"
#include "player/media/media_format.h"
#include "player/media/media_stream.h"
#include "player/media/media_stream_manager.h"
#include "player/media/result_codes.h"
#include "player/media/stream_timing.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_stream.h"

namespace ZEL {
namespace {

constexpr const char* kLogTag = "TrellanProvider";

}  // namespace

AudioStream* TrellanProviderPrivate::playedAudioStream() {
    AudioStreamList* audio = streams_->audioStreams();
    if (playedAudio_ < 0 || static_cast<uint64_t>(playedAudio_) >= audio->size()) return nullptr;
    return (*audio)[static_cast<uint64_t>(playedAudio_)];
}

void TrellanProviderPrivate::noteSoundEnd() {
    ScopedLock feed(&feedLock_);
    ScopedLock stream(&streamLock_);
    soundEndUs_ = -1;
    const int64_t startUs = streams_->timelineStartUs();
    const int64_t pictureEndUs = startUs + static_cast<int64_t>(durationUs_.load());
    pictureEndUs_ = pictureEndUs;
    AudioStream* a = playedAudioStream();
    if (!a || !a->format() || a->sampleCount() == 0) return;
    const int64_t packetUs = a->format()->durationUs() / a->sampleCount();
    const int64_t endUs = playEndUs(pictureEndUs, streams_->soundEndUs(a), packetUs);
    if (endUs <= pictureEndUs) return;
    soundEndUs_ = endUs;
    durationUs_ = static_cast<uint64_t>(endUs - startUs);
}

void TrellanProviderPrivate::resetSoundRun(int64_t runStartUs, bool joinsRunningClock) {
    audioRunStartUs_ = runStartUs;
    soundPlaced_ = false;
    soundPlanned_ = false;
    soundLate_ = false;
    soundIdle_ = false;
    soundJoinsRunningClock_ = joinsRunningClock;
    soundMissPending_ = false;
    soundInGap_ = false;
    // A miss the clock noted before this run began (between this thread's last look and a seek
    // that paused it) is of the run before: taken later, it ended this one.
    clock_.takeSoundMissed();
    // A running clock goes on on its own until the sound joins it.
    clock_.setSoundAhead(!joinsRunningClock);
}

void TrellanProviderPrivate::placeAudioAfterSeek(int64_t landedUs, bool joinsRunningClock) {
    resetSoundRun(landedUs, joinsRunningClock);
    AudioStreamList* audio = streams_->audioStreams();
    for (uint64_t i = 0; i < audio->size(); ++i) {
        AudioStream* a = (*audio)[i];
        // A packet read before the seek and not taken by the input (it was full) would be the
        // first sound after the seek.
        a->flush();
        if (MediaStream* meta = a->metadataStream()) meta->flush();
    }
    // The spatial decoder plays all it decodes: it gets no pre-roll.
    AudioStream* played = playedAudioStream();
    if (played && !played->isSpatial()) played->stepBack(kAudioPreRollPackets);
}

bool TrellanProviderPrivate::soundMayStart(AudioStream* stream, TrellanMediaPacket* packet) {
    // Where the clock starts the run: the landed time after a seek, the timeline's start after
    // an open (audioRunStartUs_ is 0 then: the open resets it before the streams are known).
    const int64_t runStartUs = std::max(audioRunStartUs_, streams_->timelineStartUs());
    if (!soundPlanned_) {
        soundPlanned_ = true;
        const int64_t cutToUs = std::max(runStartUs, streams_->trackStartUs(stream));
        soundStartUs_ = startAudioRun(stream, packet, cutToUs);
        soundLate_ = soundJoinsRunningClock_ || soundStartUs_ - runStartUs >= kLateSoundUs;
        // Nothing to wait for before the sound's start: the clock runs on its own until then.
        if (soundLate_) clock_.setSoundAhead(false);
    }
    if (!soundLate_) return true;
    const bool due = clock_.isRunning() && clock_.currentTime() >= soundStartUs_;
    soundIdle_ = !due;
    return due;
}

void TrellanProviderPrivate::soundStarted() {
    audioStartUs_ = soundStartUs_;
    audioStartKnown_ = true;
    soundIdle_ = false;
    if (soundLate_) {
        clock_.joinSound(soundStartUs_);
    } else {
        clock_.setAudioStartTime(soundStartUs_);
    }
}

void TrellanProviderPrivate::soundRanOut() {
    // Nothing at all to play in this run (a seek past the end of the sound, or into tables
    // that cannot be read): the clock must not wait for it.
    if (!audioStartKnown_) clock_.setSoundAhead(false);
    audioInput_->setState(kAudioDraining);
    soundIdle_ = true;
}

void TrellanProviderPrivate::planSoundLoss(int64_t fromUs) {
    soundLossDueUs_ = -1;
    if (soundLossReported_ || audioDropped_) return;
    if (AudioStream* played = playedAudioStream()) {
        noteSoundLossAt(streams_->soundLossFromUs(played, fromUs));
        return;
    }
    // No sound plays: a sound track lost whole to the file's end is not heard from its start.
    const int64_t lostUs = streams_->lostSoundTrackStartUs();
    if (lostUs >= 0) noteSoundLossAt(std::max(lostUs, fromUs));
}

void TrellanProviderPrivate::noteSoundLossAt(int64_t atUs) {
    if (atUs < 0 || soundLossReported_) return;
    const int64_t dueUs = soundLossDueUs_;
    if (dueUs < 0 || atUs < dueUs) soundLossDueUs_ = atUs;
}

void TrellanProviderPrivate::noteSoundLost(AudioStream* stream) {
    if (stream->isAtEnd() && !streams_->cutShort(stream)) return;  // its end, nothing lost
    // Said when it is heard: where the last sound read ends. The feed runs seconds ahead.
    const int64_t endUs = streams_->soundEndUs(stream);
    noteSoundLossAt(endUs > 0 ? endUs : 0);
}

void TrellanProviderPrivate::noteSoundGap(AudioStream* stream, const TrellanMediaPacket* packet) {
    // Lost sound that the run's lead-in cuts (a seek's pre-roll) is never heard.
    const bool heard =
        packet->isLost() && packet->presentationTimeUs() + packet->durationUs() > soundStartUs_;
    const bool starts = heard && !soundInGap_;
    soundInGap_ = heard;
    if (!starts) return;
    const int64_t fromUs = std::max(packet->presentationTimeUs(), soundStartUs_);
    logWarning(kLogTag,
               "track %u: sound sample %d cannot be read; silent from %lld us until the sound can "
               "be read again",
               stream->trackId(), packet->sampleId(), static_cast<long long>(fromUs));
    // Said when it is heard: the feed runs seconds ahead of the clock.
    noteSoundLossAt(fromUs);
}

void TrellanProviderPrivate::reportSoundLossWhenHeard() {
    const int64_t dueUs = soundLossDueUs_;
    if (dueUs < 0 || !clock_.isRunning() || clock_.currentTime() < dueUs) return;
    soundLossDueUs_ = -1;
    reportSoundLoss("sound is lost where the file cannot be read; the pictures play on");
}

void TrellanProviderPrivate::reportSoundLoss(const char* what) {
    if (soundLossReported_) return;
    soundLossReported_ = true;
    // A copy cut short loses its pictures too: where they end, the clip says so and stands.
    VideoStreamList* video = streams_->videoStreams();
    for (uint64_t i = 0; i < video->size(); ++i) {
        if (streams_->cutShort((*video)[i])) return;
    }
    logError(kLogTag, "%s", what);
    setErrorReason(kReasonReadFailed);
    reportError(rc::kUnspecified);
}

void TrellanProviderPrivate::leaveMissedSound() {
    // Flushed here, not when the thread is next seen running: its first pull then, taken before
    // the flush reached the output, was heard out of time (a slice of the run's start, seconds
    // behind the clock). The flush reports to us on this thread: no lock of ours is held.
    AudioInput* input = currentAudioInput();
    if (input && !audioDropped_) input->flush();
    audioFeedHeld_ = true;
    // After the flush's own reports: only the audio thread's tell that it runs.
    audioThreadRan_ = false;
    soundMissPending_ = true;
}

bool TrellanProviderPrivate::rejoinSound() {
    AudioInput* input = currentAudioInput();
    if (!input || audioDropped_) return true;  // nothing to join
    {
        // Paused or ended: it joins once the file plays again; a seek places the sound anyway.
        ScopedLock lock(&stateLock_);
        if (state_ != kProviderPlaying) return false;
    }
    // The flush reports to us on this thread: no lock of ours is held across it.
    audioStartKnown_ = false;
    clock_.forgetAudioStartTime();
    input->flush();
    {
        ScopedLock feed(&feedLock_);
        ScopedLock stream(&streamLock_);
        // The clock runs on while the first packets are read and decoded: the sound starts a
        // late sound's distance ahead of it and waits for it there.
        const int64_t fromUs = clock_.currentTime() + kLateSoundUs;
        streams_->positionSound(fromUs);
        placeAudioAfterSeek(fromUs, true);
    }
    logWarning(kLogTag, "the sound did not start in time; it joins the picture later");
    audioFeedHeld_ = false;
    wake_.set();
    return true;
}

int64_t TrellanProviderPrivate::startAudioRun(AudioStream* stream, TrellanMediaPacket* packet,
                                              int64_t cutToUs) {
    // Exact, not the packet's millisecond time: at the start of a file that says 0 for the
    // encoder's priming, which lies before the timeline starts.
    int64_t firstUs = packet->presentationTimeUs();
    streams_->exactPresentationTimeUs(stream, static_cast<uint32_t>(packet->sampleId()), &firstUs);
    const int64_t leadInUs = cutToUs - firstUs;
    if (leadInUs <= 0) return firstUs;
    if (!audioInput_->skipLeadIn(static_cast<uint64_t>(leadInUs))) return firstUs;
    return cutToUs;
}

void TrellanProviderPrivate::moveSoundToRunStart(AudioStream* stream) {
    soundPlaced_ = true;
    TrellanMediaPacket* packet = streams_->readPacket(stream);
    if (!packet) return;  // nothing to read: the feed says so
    const int64_t runStartUs = std::max(audioRunStartUs_, streams_->timelineStartUs());
    const int64_t cutToUs = std::max(runStartUs, streams_->trackStartUs(stream));
    const int64_t endUs = streams_->soundEndUs(stream);
    if (endUs >= 0 && cutToUs >= endUs) {
        // Every sample ends before the run starts: nothing of the sound belongs to this run.
        logWarning(kLogTag, "the sound ends before %lld us, where its run starts; none is played",
                   static_cast<long long>(cutToUs));
        ScopedLock lock(&streamLock_);
        stream->flush();
        stream->moveToEnd();
        return;
    }
    uint32_t holdingId = 0;
    if (!streams_->soundSampleAt(stream, cutToUs, &holdingId)) return;  // times not known
    // The spatial decoder plays all it decodes: it gets no pre-roll.
    const uint32_t preRoll = stream->isSpatial() ? 0 : kAudioPreRollPackets;
    const uint32_t firstId = holdingId > preRoll ? holdingId - preRoll : 0;
    if (packet->sampleId() < 0 || firstId <= static_cast<uint32_t>(packet->sampleId())) return;
    ScopedLock lock(&streamLock_);
    stream->flush();
    stream->seekToSample(firstId);
    MediaStream* meta = stream->metadataStream();
    if (meta && stream->metadataSamplesPerPacket() > 0) {
        // Spatial metadata pairs with the sound by count: so many samples to each packet.
        uint32_t metaId = 0;
        meta->flush();
        if (meta->sampleIdAt(firstId * stream->metadataSamplesPerPacket(), &metaId)) {
            meta->seekToSample(metaId);
        } else {
            meta->moveToEnd();
        }
    }
}

int32_t TrellanProviderPrivate::idleWaitMs() {
    if (!soundIdle_ || !soundLate_ || audioStartKnown_ || !clock_.isRunning()) return kIdleWaitMs;
    const int64_t leftUs = soundStartUs_ - clock_.currentTime();
    if (leftUs >= int64_t{kIdleWaitMs} * 1000) return kIdleWaitMs;
    return leftUs > 0 ? static_cast<int32_t>((leftUs + 999) / 1000) : 0;
}

}  // namespace ZEL
