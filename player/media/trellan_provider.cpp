#include "player/media/trellan_provider.h"

#include <cstring>
#include <utility>

#include "player/api/vek_player.h"
#include "player/base/file_open_probe.h"
#include "player/base/file_system.h"
#include "player/base/logger.h"
#include "player/base/thread.h"
#include "player/media/decoder_pool.h"
#include "player/media/media_stream_manager.h"
#include "player/media/result_codes.h"
#include "player/media/video_decoder.h"
#include "player/media/video_stream.h"
#include "player/media/video_stream_alt_group.h"

namespace ZEL {
namespace {

constexpr const char* kMimeLatm = "audio/mp4a-latm";
constexpr const char* kMimePcm = "audio/vorbis";  // raw PCM tracks of camera raw files
constexpr int kPcmSampleRate = 48000;
constexpr uint8_t kAudioStreamIndex = 1;
constexpr const char* kLogTag = "TrellanProvider";
// The open sequence's answer when a control call took over while the file was being opened:
// nothing is reported, the loop goes on with what the call asked for.
constexpr int kOpenAbandoned = -1;
std::atomic<TrellanProviderPrivate*> gLastCreated{nullptr};
}  // namespace

TrellanProviderPrivate* TrellanProviderPrivate::lastCreated() {
    return gLastCreated.load();
}

TrellanProviderPrivate::TrellanProviderPrivate()
    : streams_(std::make_unique<MediaStreamManager>()) {
    wake_.create(false, false);
    handshake_.create(false, false);
    DecoderPool::startup();
    thread_ = std::make_unique<ProviderThread>(this);
    thread_->start();
    thread_->resume();
    gLastCreated = this;
}

TrellanProviderPrivate::~TrellanProviderPrivate() {
    TrellanProviderPrivate* self = this;
    gLastCreated.compare_exchange_strong(self, nullptr);
    state_ = kProviderQuit;
    AudioInput* input;
    {
        ScopedLock feed(&feedLock_);
        input = audioInput_;
    }
    // Outside every lock: the flush reports to this provider on this thread. Neither the flush
    // nor the removals wait for the audio thread: a report under way there keeps the report
    // objects alive and, once they are closed, does nothing.
    if (input) {
        input->flush();
        reports_->close();
        input->removeObserver(reports_.get());
        input->removeObserver(clock_.reportSink().get());
    }
    wake_.set();
    thread_->stop();
    closeStreams();
    DecoderPool::destroyAll();  // frees OpenGL objects: the host's context is current here
    wake_.close();
    handshake_.close();
}

// ---- observer and reports ----

int TrellanProviderPrivate::setObserver(VideoProviderObserver* observer) {
    if (observer_.load()) return rc::kObserverSet;
    observer_ = observer;
    return rc::kOk;
}

void TrellanProviderPrivate::clearObserver() {
    observer_ = nullptr;
}

void TrellanProviderPrivate::report(int state) {
    if (VideoProviderObserver* o = observer_.load()) o->onStateChanged(state);
}

void TrellanProviderPrivate::reportError(int code) {
    if (VideoProviderObserver* o = observer_.load()) o->onError(code);
}

void TrellanProviderPrivate::setStateAndReport(int state) {
    state_ = state;
    report(state);
}

void TrellanProviderPrivate::onOutputLatency(uint64_t microseconds) {
    reports_->onOutputLatency(microseconds);
}

void TrellanProviderPrivate::onSamplesConsumed(uint8_t streamIndex) {
    reports_->onSamplesConsumed(streamIndex);
}

void TrellanProviderPrivate::onBufferUnderrun(uint8_t streamIndex) {
    reports_->onBufferUnderrun(streamIndex);
}

void TrellanProviderPrivate::onError(int code) {
    reports_->onError(code);
}

void TrellanProviderPrivate::onInputGivenUp(uint8_t streamIndex) {
    reports_->onInputGivenUp(streamIndex);
}

// Reader thread, holding no lock (the input is set up and closed with none held). The clock goes
// on from where it stood, on its own timer, as for a file without sound, and the clip ends with
// its pictures: a sound that failed no longer holds the end (a table that
// claims a long sound kept the last picture on screen for as long as it claimed).
void TrellanProviderPrivate::dropAudio() {
    AudioInput* input = currentAudioInput();
    if (!input) return;
    audioDropped_ = true;
    audioFeedHeld_ = true;
    // The sound is gone, and said so: what of it the file lost is no longer to be heard.
    soundLossDueUs_ = -1;
    if (soundEndUs_.exchange(-1) >= 0) {
        durationUs_ = static_cast<uint64_t>(pictureEndUs_.load() - streams_->timelineStartUs());
    }
    bool running;
    {
        ScopedLock lock(&stateLock_);
        running = clock_.isRunning();
        if (running) clock_.pause();
    }
    input->close();
    audioStartKnown_ = false;
    clock_.forgetAudioStartTime();
    ScopedLock lock(&stateLock_);
    if (running && state_ == kProviderPlaying) clock_.start(false);
}

// ---- control calls ----

void TrellanProviderPrivate::handshake(bool signalWake) {
    {
        ScopedLock lock(&stateLock_);
        handshake_.reset();
        state_ = kProviderHandshake;
        if (clock_.isRunning() && audioInput_) audioInput_->setState(kAudioSuspending);
    }
    if (signalWake) wake_.set();
    // The outcome is not looked at: after the time-out the call goes on as if answered. The
    // lock order below does not rely on the reader thread having parked.
    handshake_.wait(kHandshakeTimeoutMs);
}

int TrellanProviderPrivate::setAudioInputBuffer(AudioInput* input) {
    AudioInput* previous;
    {
        ScopedLock feed(&feedLock_);
        ScopedLock lock(&stateLock_);
        previous = audioInput_;
        audioInput_ = input;
        sharedAudioInput_ = input;
        clock_.setAudioInput(input);
    }
    // Outside every lock: the input takes its own lock to change its observers.
    if (previous == input) return rc::kOk;
    if (previous) {
        previous->removeObserver(reports_.get());
        previous->removeObserver(clock_.reportSink().get());
    }
    if (input) {
        input->addObserver(reports_);
        input->addObserver(clock_.reportSink());
    }
    return rc::kOk;
}

AudioInput* TrellanProviderPrivate::currentAudioInput() {
    return sharedAudioInput_.load();
}

int64_t TrellanProviderPrivate::playingAudioTimeUs() {
    if (!audioStartKnown_) return -1;
    const int64_t startUs = audioStartUs_.load();
    AudioInput* input = currentAudioInput();
    if (!input) return -1;
    const int64_t position = input->outputPosition();
    return startUs + position - static_cast<int64_t>(outputLatencyUs_.load());
}

int TrellanProviderPrivate::open(const char* uri) {
    if (!uri) uri = "";
    const size_t length = std::strlen(uri);
    if (length >= kUriCapacity) return rc::kFileNotFound;  // never open a cut-off name
    {
        ScopedLock lock(&stateLock_);
        if (std::strcmp(uri, uri_) == 0 && uri_[0] != '\0') return rc::kNoEffect;
    }
    handshake(false);
    {
        ScopedLock feed(&feedLock_);
        ScopedLock stream(&streamLock_);
        ScopedLock lock(&stateLock_);
        streams_->close();
        textureSets_.clearEntries();
        std::memcpy(uri_, uri, length + 1);
        openRequested_ = true;
        picturesCutShort_ = false;
        pictureUnread_ = false;
        soundLossReported_ = false;
        soundLossDueUs_ = -1;
        seekTargetUs_ = -1;
        seekFrame_ = -1;
        seekLanding_ = false;
        pendingSwitchUs_ = -1;
        pendingSwitchStream_ = nullptr;
        setStateAndReport(kProviderOpening);
        tracksChanged_ = true;
    }
    wake_.set();
    return rc::kOk;
}

int TrellanProviderPrivate::play() {
    ScopedLock lock(&stateLock_);
    if (uri_[0] == '\0' || !audioInput_) return rc::kWrongState;
    const int s = state_;
    if (s == kProviderPlaying) return rc::kNoEffect;
    if (s == kProviderOpening || s == kProviderReady) resumeAfterBuffering_ = true;
    if (s == kProviderPaused) resume();
    videoInputFull_ = false;
    return rc::kOk;
}

int TrellanProviderPrivate::resume() {
    ScopedLock lock(&stateLock_);
    const int s = state_;
    // A seek asked for, or one the reader thread is carrying out, ends in buffering: the resume
    // takes effect once that is filled. A host's seek then resume (the start again after the
    // end) used to lose the resume when it came while the seek was under way.
    if (s == kProviderReady || seekTargetUs_ >= 0 || seekFrame_ >= 0 || seekRunning_) {
        resumeAfterBuffering_ = true;
        return rc::kOk;
    }
    if (s == kProviderPaused) {
        startPlaying(false);
        return rc::kOk;
    }
    return rc::kNoEffect;
}

int TrellanProviderPrivate::pause() {
    // A reader thread that already ended (failed open, closed file) has nothing to park.
    if (state_ == kProviderStopped) return rc::kWrongState;
    handshake(true);
    ScopedLock lock(&stateLock_);
    clock_.pause();
    if (audioInput_) audioInput_->setState(kAudioStopped);
    if (seekUnderwayLocked()) {
        // The seek goes on as a paused one does and settles paused once its picture is up, at
        // its target. Said paused now, at the old position, the file's reader then waited for
        // work at every picture on the way to the target, as a paused reader does.
        resumeAfterBuffering_ = false;
        setStateAndReport(kProviderReady);
        return rc::kOk;
    }
    setStateAndReport(kProviderPaused);
    audioFeedHeld_ = true;
    return rc::kOk;
}

int TrellanProviderPrivate::seek(uint64_t milliseconds) {
    ScopedLock lock(&stateLock_);
    seekTargetUs_ = static_cast<int64_t>(milliseconds) * 1000 + startOffsetUs_.load();
    headingUs_ = seekTargetUs_;
    wake_.set();
    return rc::kOk;
}

int TrellanProviderPrivate::seekToFrame(int index) {
    ScopedLock lock(&stateLock_);
    seekFrame_ = index;
    headingUs_ = -1;
    wake_.set();
    return rc::kOk;
}

int TrellanProviderPrivate::close() {
    if (state_ == kProviderStopped) return rc::kNoEffect;
    handshake(false);
    ScopedLock lock(&stateLock_);
    setStateAndReport(kProviderStopped);
    wake_.set();
    if (!clock_.isRunning()) return rc::kNoEffect;
    if (audioInput_) audioInput_->setState(kAudioStopped);
    clock_.pause();
    return rc::kOk;
}

void TrellanProviderPrivate::startPlaying(bool waitForAudio) {
    ScopedLock lock(&stateLock_);
    clock_.start(waitForAudio);
    if (audioInput_ && audioInput_->isReady()) {
        audioInput_->setState(kAudioRunning);
        audioFeedHeld_ = false;
    } else {
        audioFeedHeld_ = true;
    }
    setStateAndReport(kProviderPlaying);
}

bool TrellanProviderPrivate::endOfStream() {
    ScopedLock lock(&stateLock_);
    // updateFrame saw 3 or 4 before it let the lock go; a control call may have moved on since.
    const int s = state_;
    if (s != kProviderPlaying && s != kProviderReady) return false;
    if (anyFrameShown_ && (s != kProviderPlaying || seekUnderwayLocked() || !clock_.isRunning())) {
        // The end is judged only once a seek has landed and the clock runs: in between the clock
        // stands where the seek goes, and a seek into the sound's tail, which lands on the last
        // picture, ended the clip with the sound after its target unheard (or, paused, ended it
        // instead of settling paused).
        return false;
    }
    clock_.pause();
    if (audioInput_) audioInput_->setState(kAudioStopped);
    audioFeedHeld_ = true;
    if (!anyFrameShown_) {
        // The video ran out without a single picture: the file cannot be played, and saying
        // END_OF_FILE would let a looping host restart it forever. A first picture the reader
        // refused is the same failure as a later one (101, the data cannot be read), only with
        // nothing before it to play.
        if (pictureUnread_) {
            setErrorReason(kReasonReadFailed);
            reportError(rc::kUnspecified);
        } else {
            setErrorReason(kReasonVideoNotDecodable);
            reportError(rc::kFailed);
        }
        setStateAndReport(kProviderStopped);
        return true;
    }
    setStateAndReport(kProviderEndOfStream);
    return true;
}

bool TrellanProviderPrivate::stopAtMissingPart() {
    ScopedLock lock(&stateLock_);
    if (state_ != kProviderPlaying || seekUnderwayLocked() || !clock_.isRunning()) return false;
    if (pictureUnread_) {
        logError(kLogTag, "the pictures stop at a sample that cannot be read");
    } else {
        logError(kLogTag, "the pictures end where the file does; the file may be cut short");
    }
    clock_.pause();
    if (audioInput_) audioInput_->setState(kAudioStopped);
    audioFeedHeld_ = true;
    setErrorReason(kReasonReadFailed);
    reportError(rc::kUnspecified);
    setStateAndReport(kProviderPaused);
    return true;
}

// ---- reader thread ----

void TrellanProviderPrivate::threadLoop() {
    for (;;) {
        if (audioGivenUp_.exchange(false)) dropAudio();
        reportSoundLossWhenHeard();
        if (clock_.takeSoundMissed()) leaveMissedSound();
        if (soundMissPending_ && audioThreadRan_.exchange(false) && rejoinSound()) {
            soundMissPending_ = false;
        }
        int s;
        {
            ScopedLock lock(&stateLock_);
            s = state_;
            if (s == kProviderHandshake) handshake_.set();
        }
        const bool busy = s == kProviderPlaying || s == kProviderReady;
        ++readerTurns_;
        // Nothing to hand on (the sound held or idle, the video full or at its end): wait to be
        // woken rather than ask again at once.
        if (((audioFeedHeld_ || soundIdle_) && videoInputFull_) || !busy) {
            ++readerWaits_;
            wake_.wait(idleWaitMs());
        }
        bool seekPending;
        bool openNow = false;
        {
            ScopedLock lock(&stateLock_);
            s = state_;
            if (s == kProviderStopped || s == kProviderQuit) return;
            seekPending = seekTargetUs_ >= 0 || seekFrame_ >= 0 || pendingSeekUs_ != -1;
            if (!seekPending && s == kProviderOpening && openRequested_) openNow = true;
        }
        if (!seekPending) {
            if (s == kProviderPaused || s == kProviderEndOfStream || s == kProviderHandshake) {
                continue;
            }
            if (openNow) {
                uint64_t remaining;
                {
                    ScopedLock stream(&streamLock_);
                    remaining = streams_->streamCount();
                }
                if (remaining > 0) {  // a previous file is still being torn down
                    Thread::sleep(kTeardownPollMs);
                    continue;
                }
                {
                    ScopedLock lock(&stateLock_);
                    openRequested_ = false;
                }
                const int result = runOpenSequence();
                if (result == kOpenAbandoned) continue;
                if (result != rc::kOk) {
                    reportError(result);
                    ScopedLock lock(&stateLock_);
                    setStateAndReport(kProviderStopped);
                    continue;  // the loop ends the thread
                }
            }
        } else if (s == kProviderEndOfStream) {
            processVideo();
            continue;
        }
        if (!audioFeedHeld_) feedAudio();
        processVideo();
    }
}

// Reader thread, holding no lock: the file must open as a plain file before the container
// reader opens it under the feed and stream locks. A file system that does not answer keeps
// the probe waiting, not this thread: a control call (close, another open, destruction) ends
// the wait within one poll.
int TrellanProviderPrivate::checkFileOpens(const char* uri) {
    const FixedString1024 path = FileSystem::resolvePath(uri);
    if (!path.hasText() || path == kInvalidPathText) return rc::kOk;  // the reader says why
    auto stillOpening = [](void* self) {
        auto* provider = static_cast<TrellanProviderPrivate*>(self);
        ScopedLock lock(&provider->stateLock_);
        return provider->state_ == kProviderOpening && !provider->openRequested_;
    };
    switch (FileOpenProbe::run(path.data(), stillOpening, this)) {
        case FileProbeResult::kRegularFile:
            return rc::kOk;
        case FileProbeResult::kMissing:
            logError(kLogTag, "cannot open %s", path.data());
            setErrorReason(kReasonFileNotFound);
            return rc::kFileNotFound;
        case FileProbeResult::kNotRegularFile:
            logError(kLogTag, "not a regular file: %s", path.data());
            setErrorReason(kReasonNotRegularFile);
            return rc::kFileNotFound;
        case FileProbeResult::kGaveUp:
            break;
    }
    return kOpenAbandoned;
}

int TrellanProviderPrivate::runOpenSequence() {
    int result;
    std::vector<AudioSetup> audioSetups;
    {
        char uri[kUriCapacity];
        {
            ScopedLock lock(&stateLock_);
            std::memcpy(uri, uri_, sizeof(uri));
        }
        result = checkFileOpens(uri);
        if (result != rc::kOk) return result;
    }
    {
        ScopedLock feed(&feedLock_);
        ScopedLock stream(&streamLock_);
        char uri[kUriCapacity];
        {
            ScopedLock lock(&stateLock_);
            trackMapChanged_ = true;
            primaryRequested_ = TrackIdList();
            secondaryRequested_ = TrackIdList();
            std::memcpy(uri, uri_, sizeof(uri));
        }
        availableTracks_ = TrackIdList();
        firstAudioInFlight_ = 0;
        audioGivenUp_ = false;
        audioDropped_ = false;
        audioStartKnown_ = false;
        soundEndUs_ = -1;
        clock_.forgetAudioStartTime();
        resetSoundRun(0);
        videoInputFull_ = false;
        currentTimestampUs_ = 0;
        startOffsetKnown_ = false;
        startOffsetUs_ = 0;
        clock_.pause();

        result = streams_->open(uri);
        VideoStreamList* video = streams_->videoStreams();
        // Failures before any stream exists (reader set-up, unreadable data, no accepted
        // brand) end like a file without video; the reason tells them apart.
        if (video->empty()) {
            const int parserReason = streams_->openFailureReason();
            if (parserReason != kReasonNone) {
                setErrorReason(parserReason);
            } else if (result == rc::kOk) {
                logError(kLogTag, "%s: no video track", uri);
                setErrorReason(kReasonNoVideoTrack);
            }
            result = rc::kNotSupported;
        } else if (result == rc::kStereoFallback) {
            reportError(rc::kStereoFallback);
            result = rc::kOk;
        }
        if (result == rc::kOk && streams_->parser() && streams_->parser()->spatialSoundDropped()) {
            setErrorReason(kReasonSpatialSoundUnusable);
            reportError(rc::kNotSupported);
        }
        if (result == rc::kOk) result = chooseAudioPath(&audioSetups);
        if (result == rc::kOk) {
            // The first video stream that decodes sets the file's length and frame count.
            for (uint64_t i = 0; i < video->size(); ++i) {
                VideoStream* v = (*video)[i];
                if (!usable(v)) continue;
                frameCount_ = v->sampleCount();
                durationUs_ = static_cast<uint64_t>(v->format()->durationUs());
                break;
            }
            bool anyDecoder = false;
            for (uint64_t i = 0; i < video->size(); ++i) anyDecoder |= usable((*video)[i]);
            if (!anyDecoder) {
                setErrorReason(kReasonVideoNotDecodable);
                result = rc::kFailed;
            }
        }
    }
    if (result != rc::kOk) {
        // A file refused after its video was found (a description the player cannot take, say
        // of its spatial sound): a part of it is damaged, unless more is known already.
        const bool fileAtFault = result != rc::kWrongState && result != rc::kAllocationFailed;
        if (fileAtFault && errorReason() == kReasonNone) setErrorReason(kReasonDamagedFile);
        return result;
    }
    // The audio input's init and close may report to us on this thread: the calls go out with
    // none of our locks held.
    setUpAudio(audioSetups);
    ScopedLock lock(&stateLock_);
    if (state_ == kProviderOpening) setStateAndReport(kProviderReady);
    return rc::kOk;
}

int TrellanProviderPrivate::chooseAudioPath(std::vector<AudioSetup>* setups) {
    rebuildTrackMap();
    AudioMetadataMap* metadata = streams_->audioMetadataMap();
    AudioStreamList* audio = streams_->audioStreams();
    if (!audioInput_) return rc::kWrongState;
    if (audio->empty()) setups->push_back(AudioSetup{});  // closes the previous file's input
    for (uint64_t i = 0; i < audio->size(); ++i) {
        AudioStream* a = (*audio)[i];
        AudioSetup setup;
        setup.metadata = metadata;
        uint64_t size = 0;
        const uint8_t* config = a->format()->decoderConfig(&size);
        // Copied: a control call may close the file while the input is being set up.
        if (config) setup.config.assign(config, config + size);
        MediaStream* meta = a->metadataStream();
        if (a->isSpatial() && meta) {
            uint64_t metaSize = 0;
            const uint8_t* metaConfig = meta->format()->decoderConfig(&metaSize);
            if (metaConfig) setup.spatialConfig.assign(metaConfig, metaConfig + metaSize);
            setup.kind = AudioSetup::kSpatial;
        } else if (std::strcmp(a->format()->mimeType(), kMimePcm) == 0) {
            setup.kind = AudioSetup::kPcm;
            setup.channels = metadata ? static_cast<int>(metadata->size()) : 0;
        } else {
            // "audio/mp4a-latm" and anything else go the AAC way.
            (void)kMimeLatm;
            setup.kind = a->playsTransport() ? AudioSetup::kTransport : AudioSetup::kAac;
        }
        setups->push_back(std::move(setup));
    }
    ScopedLock lock(&stateLock_);
    tracksChanged_ = true;
    return rc::kOk;
}

void TrellanProviderPrivate::setUpAudio(const std::vector<AudioSetup>& setups) {
    playedAudio_ = -1;
    AudioInput* input = currentAudioInput();
    if (!input) return;
    // One stream plays, the first the input takes: the input decodes one stream, and packets of
    // a second one pushed into it played as slices between the first one's.
    for (uint64_t i = 0; i < setups.size() && playedAudio_ < 0; ++i) {
        const AudioSetup& setup = setups[i];
        int result = rc::kNotSupported;
        switch (setup.kind) {
            case AudioSetup::kNone:
                break;
            case AudioSetup::kSpatial:
                // A refused spatial sound (reported by the input) leaves the transport, which
                // plays as it would without its metadata track.
                result =
                    input->initSpatial(kAudioStreamIndex, setup.config.data(), setup.config.size(),
                                       setup.spatialConfig.data(), setup.spatialConfig.size());
                if (result != 0 && dropSpatialSound(i)) {
                    result = input->initSpatialTransport(kAudioStreamIndex, setup.config.data(),
                                                         setup.config.size());
                }
                break;
            case AudioSetup::kTransport:
                result = input->initSpatialTransport(kAudioStreamIndex, setup.config.data(),
                                                     setup.config.size());
                break;
            case AudioSetup::kPcm:
                result = input->initPcm(kAudioStreamIndex, setup.channels, kPcmSampleRate);
                break;
            case AudioSetup::kAac:
                result =
                    input->initAac(kAudioStreamIndex, setup.config.data(), setup.config.size());
                break;
        }
        if (result != 0) {
            if (setup.kind != AudioSetup::kNone) {
                logWarning(kLogTag, "audio stream %llu cannot be played; trying the next",
                           static_cast<unsigned long long>(i));
            }
            continue;
        }
        playedAudio_ = static_cast<int64_t>(i);
        input->addMetadataChange(0, setup.metadata);
    }
    // No sound to play (none in the file, or none the input takes): the clock runs on its own.
    if (playedAudio_ < 0) input->close();
    noteSoundEnd();
    ScopedLock feed(&feedLock_);
    ScopedLock stream(&streamLock_);
    planSoundLoss(streams_->timelineStartUs());
}

bool TrellanProviderPrivate::dropSpatialSound(uint64_t index) {
    ScopedLock feed(&feedLock_);
    ScopedLock stream(&streamLock_);
    AudioStreamList* audio = streams_->audioStreams();
    TrellanParser* parser = streams_->parser();
    if (!parser || index >= audio->size()) return false;
    AudioStream* a = (*audio)[index];
    a->dropSpatialSound();
    return parser->readChannelLayout(a);
}

void TrellanProviderPrivate::rebuildTrackMap() {
    TrackMap* source = streams_->videoMetadataMap();
    {
        ScopedLock lock(&trackMapLock_);
        if (source) {
            for (auto it = source->begin(); it != source->end(); it = source->next(it)) {
                trackMap_.insertOrAssign(it.key(), it.value());
            }
        }
    }
    // The texture-set table is the stream lock's (held by both callers).
    if (source) {
        for (auto it = source->begin(); it != source->end(); it = source->next(it)) {
            if (textureSets_.contains(it.key())) continue;
            TextureSet set;
            set.init();
            set.trackId = it.key();
            textureSets_.insert(it.key(), set);
        }
    }
    ScopedLock lock(&stateLock_);
    hasTracks_ = true;
    trackMapChanged_ = true;
}

bool TrellanProviderPrivate::usable(VideoStream* stream) const {
    return stream && stream->decoder() != nullptr;
}

void TrellanProviderPrivate::feedAudio() {
    ScopedLock feed(&feedLock_);
    if (!audioInput_ || audioDropped_) return;
    if (soundMissPending_) {
        // The clock left the run's sound: nothing is handed on until it is placed again ahead
        // of the clock (rejoinSound). Held, the reader waits for work instead of coming back.
        audioFeedHeld_ = true;
        return;
    }
    if (audioInput_->state() != kAudioRunning && state_ != kProviderReady) return;
    AudioStream* a = playedAudioStream();
    if (!a) return;
    if (!audioStartKnown_ && !soundPlaced_) moveSoundToRunStart(a);
    for (int n = 0; n < kAudioPacketsPerTurn; ++n) {
        TrellanMediaPacket* packet = streams_->readPacket(a);
        if (!packet) {
            noteSoundLost(a);
            soundRanOut();
            break;
        }
        const int s = state_;
        if (s != kProviderPlaying && s != kProviderReady) break;
        if (!audioStartKnown_ && !soundMayStart(a, packet)) break;
        // Noted as it is read: an input that takes nothing for a while (its thread held) may
        // never take it, the sound joining the clock past it.
        noteSoundGap(a, packet);
        const int pushed = audioInput_->pushPacket(0, packet);
        if (pushed == kAudioPushTaken) {
            // The output's position counts from the first sample after the last flush.
            if (!audioStartKnown_) soundStarted();
            a->dropFront();
            a->releasePacket(packet);
            ++firstAudioInFlight_;
            continue;
        }
        if (pushed == kAudioPushFull) audioFeedHeld_ = true;
        break;
    }
    if (firstAudioInFlight_.load() >= kAudioInFlightHigh) audioFeedHeld_ = true;
}

void TrellanProviderPrivate::checkAltGroupSwitch() {
    float yaw;
    {
        ScopedLock lock(&stateLock_);
        yaw = viewYawDeg_;
    }
    VideoStreamList* video = streams_->videoStreams();
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* v = (*video)[i];
        if (!v->needsSwitch(yaw)) continue;
        auto* group = static_cast<VideoStreamAltGroup*>(v);
        VideoStream* member = group->memberForYaw(yaw);
        if (!member) return;
        const int64_t ms = streams_->syncSampleTime(streams_->currentTime() / 1000, member, true);
        if (ms < 0) return;
        pendingSwitchUs_ = ms * 1000;
        pendingSwitchStream_ = v;  // the switch goes to the group that asked for it
    }
}

void TrellanProviderPrivate::checkDecoderFailure() {
    VideoStreamList* video = streams_->videoStreams();
    DecoderFailure failure = DecoderFailure::kNone;
    bool unread = false;
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* v = (*video)[i];
        if (!usable(v) || !v->decoder()->hasFailed()) continue;
        failure = v->decoder()->failure();
        unread = v->readFailure() != 0;
    }
    if (failure == DecoderFailure::kNone || decoderFailureReported_) return;
    // The picture will never come: say so rather than buffer forever.
    decoderFailureReported_ = true;
    int code = rc::kFailed;
    if (failure == DecoderFailure::kDamaged && unread) {
        // The first packets, which gave no picture yet (a delimiter, SEI), were followed by a
        // sample the reader refused: their judgement ended there, not on damaged pictures. Said
        // as a refused sample after pictures is (stopAtMissingPart).
        logError(kLogTag, "the first picture cannot be read");
        setErrorReason(kReasonReadFailed);
        code = rc::kUnspecified;
        failure = DecoderFailure::kNone;
    }
    switch (failure) {
        case DecoderFailure::kNone:
            break;
        case DecoderFailure::kPictureTooLarge:
            logError(kLogTag, "the picture is larger than the graphics can show");
            setErrorReason(kReasonPictureTooLarge);
            break;
        case DecoderFailure::kTooManyBits:
            logError(kLogTag, "the pictures have more than 8 bits a sample");
            setErrorReason(kReasonVideoBitDepth);
            break;
        case DecoderFailure::kChromaFormat:
            logError(kLogTag, "the pictures have 4:2:2 or 4:4:4 chroma");
            setErrorReason(kReasonVideoChromaFormat);
            break;
        case DecoderFailure::kDamaged:
        case DecoderFailure::kUndecodable:
            logError(kLogTag, "the pictures do not decode: the video is damaged");
            setErrorReason(kReasonVideoDamaged);
            break;
        default:
            logError(kLogTag, "the video cannot be decoded");
            setErrorReason(kReasonVideoNotDecodable);
            break;
    }
    reportError(code);
    ScopedLock lock(&stateLock_);
    clock_.pause();
    if (audioInput_) audioInput_->setState(kAudioStopped);
    setStateAndReport(kProviderStopped);
}

TrellanProviderPrivate::SeekOutcome TrellanProviderPrivate::runSeek() {
    int64_t seekTarget;
    int32_t seekFrame;
    {
        ScopedLock lock(&stateLock_);
        seekTarget = seekTargetUs_;
        seekFrame = seekFrame_;
        if (seekTarget < 0 && seekFrame < 0) return SeekOutcome::kNone;
        seekTargetUs_ = -1;
        seekFrame_ = -1;
        seekRunning_ = true;
    }
    // The target is looked up before anything stops: a seek that finds nothing to land on
    // leaves the streams, the decoders, the clock and the sound as they were, and the clip goes
    // on from there. Stopped first, a playing clip stood with its sound output stopped for good.
    int64_t landed = seekTarget;
    int64_t runStart = -1;
    bool ok;
    {
        ScopedLock feed(&feedLock_);
        ScopedLock stream(&streamLock_);
        ok = seekTarget >= 0 ? streams_->seekToTime(&landed, false, &runStart)
                             : streams_->seekToFrame(static_cast<uint32_t>(seekFrame), &landed);
    }
    if (!ok) {
        // Nothing to land on: the sample table points past what the file holds (a copy cut
        // short). Said like any data the file should hold and does not.
        logError(kLogTag, "seek: no picture to show at the target; the file may be cut short");
        setErrorReason(kReasonReadFailed);
        reportError(rc::kUnspecified);
        ScopedLock lock(&stateLock_);
        seekRunning_ = false;
        // A resume that came while the seek was looked up waited for a landing that does not
        // come: it takes effect now. A seek still landing from before keeps its own.
        if (resumeAfterBuffering_ && state_ != kProviderReady) {
            resumeAfterBuffering_ = false;
            if (state_ == kProviderPaused) startPlaying(false);
        }
        return SeekOutcome::kFailed;
    }
    {
        ScopedLock lock(&stateLock_);
        clock_.pause();
        if (audioInput_) audioInput_->setState(kAudioStopped);
        audioFeedHeld_ = true;
        if (state_ == kProviderPlaying) resumeAfterBuffering_ = true;
    }
    // Past the last picture, in the sound that runs on after it, the clock and the sound start
    // at the target; the last picture stays on screen.
    if (runStart < 0) runStart = landed;
    clock_.setTime(runStart);
    // The flush reports to us on this thread: no lock of ours is held across it. Only this
    // thread feeds audio, so nothing is pushed in between.
    audioStartKnown_ = false;
    clock_.forgetAudioStartTime();
    if (AudioInput* input = currentAudioInput()) input->flush();
    audioFeedHeld_ = false;
    // The flushed decoders take input again. A refusal from before the seek left standing would
    // have this thread wait for the host to take a picture at every turn (it sleeps while the
    // audio is held and the video full), and decode the pictures up to the target at one a
    // wake-up instead of as fast as the decoder goes.
    videoInputFull_ = false;
    ScopedLock feed(&feedLock_);
    ScopedLock stream(&streamLock_);
    // A sample that could not be read stops the pictures again only if they reach it again; a
    // copy cut short is found again as its pictures run out.
    if (pictureUnread_.exchange(false)) picturesCutShort_ = false;
    VideoStreamList* video = streams_->videoStreams();
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* v = (*video)[i];
        v->flush();
        v->setReadFailure(0);  // from the new position on the samples are read again
        if (usable(v)) v->decoder()->flush();
        // Nothing of the new position is on screen yet. The picture shown before the seek must
        // not count as the landing: after a seek back it lies beyond the target, and the seek
        // would end before its own picture came (the screen kept the old one).
        v->setLastFrameTimeUs(-1);
    }
    placeAudioAfterSeek(runStart);
    planSoundLoss(runStart);
    ScopedLock lock(&stateLock_);
    seekRunning_ = false;
    seekLanding_ = true;
    pendingSeekUs_ = landed;
    // A control call that came in meanwhile (close, destruction, or one still waiting for the
    // handshake) decides the state; the seek must not overwrite it.
    const int s = state_;
    if (s != kProviderStopped && s != kProviderQuit && s != kProviderHandshake) {
        setStateAndReport(kProviderReady);
    }
    return SeekOutcome::kDone;
}

void TrellanProviderPrivate::processVideo() {
    if (runSeek() == SeekOutcome::kFailed) return;
    ScopedLock feed(&feedLock_);
    checkAltGroupSwitch();

    int s;
    int64_t now;
    int64_t pendingSeek;
    bool seekLanding;
    TrackIdList primary;
    {
        ScopedLock lock(&stateLock_);
        s = state_;
        now = clock_.currentTime();
        pendingSeek = pendingSeekUs_;
        seekLanding = seekLanding_;
        primary = primaryRequested_;
    }
    bool stillFilling = s == kProviderReady && pendingSeek != -1;
    bool anyPacket = false;
    VideoStreamList* video = streams_->videoStreams();
    for (uint64_t i = 0; i < video->size(); ++i) {
        VideoStream* v = (*video)[i];
        if (!usable(v)) continue;  // a stream beyond the decoder pool is not shown
        VideoDecoder* decoder = v->decoder();
        if (decoder->endReached()) {
            // Every picture it had was shown, and none yet was: its first sample could not be
            // read. An opened file does not settle paused on nothing (black, failing only once
            // played); the host's next frame fails it (endOfStream).
            if (s == kProviderReady && !seekLanding && !anyFrameShown_) stillFilling = true;
            continue;
        }
        const bool visible = primary.count == 0 || v->carriesAny(primary);
        v->setVisible(visible);
        if (pendingSwitchUs_ >= 0 && pendingSwitchStream_ == v &&
            static_cast<int64_t>(streams_->currentTime()) >= pendingSwitchUs_) {
            static_cast<VideoStreamAltGroup*>(v)->commitSwitch(pendingSwitchUs_);
            pendingSwitchUs_ = -1;
            pendingSwitchStream_ = nullptr;
        }
        TrellanMediaPacket* packet = streams_->readPacket(v);
        anyPacket |= packet != nullptr;
        if (!packet) {
            decoder->drain();
            if (v->readFailure() != 0) {
                pictureUnread_ = true;
                picturesCutShort_ = true;
            } else if (!picturesCutShort_ && streams_->cutShort(v)) {
                picturesCutShort_ = true;
            }
        } else {
            if (!startOffsetKnown_ && pendingSeek == -1) {
                // The file's timeline, not this track's first picture: a track that starts
                // later than the sound waits for its own time.
                startOffsetKnown_ = true;
                startOffsetUs_ = streams_->timelineStartUs();
                clock_.setTime(startOffsetUs_);
            }
            bool taken = decoder->decode(packet);
            if (!taken && pendingSeek != -1) {
                // On the way to a seek's picture the decoder's memory fills with the pictures
                // before it, which only this thread drops; the host, which makes room by
                // showing pictures, shows none of them.
                decoder->releaseFramesUpTo(v->seekLandingUs(pendingSeek) - 1);
                taken = decoder->decode(packet);
            }
            if (taken) {
                v->dropFront();
                v->releasePacket(packet);
            } else {
                videoInputFull_ = true;
            }
        }
        // A seek plays on (or settles paused) once its picture is on screen: filling the decoder
        // first as well kept the picture, the clock and the sound waiting for pictures that
        // playback decodes in time anyway. An opened file fills first.
        if (s == kProviderReady && !seekLanding && decoder->canAccept()) stillFilling = true;
        // Nor does an opened file settle before its first picture is out: a short clip read to
        // its end (a trim's decode-only pictures ahead of its first) is drained, and nothing
        // takes pictures out of a paused file's decoder.
        if (s == kProviderReady && !seekLanding && visible && !anyFrameShown_ &&
            !decoder->endReached() && decoder->firstReadyTimeUs(INT64_MAX) < 0) {
            stillFilling = true;
        }
        if (pendingSeek != -1) {
            // The pictures before the seek's own (a track that ended before it: before its last)
            // are dropped unshown.
            if (!decoder->releaseFramesUpTo(v->seekLandingUs(pendingSeek) - 1) || !visible) {
                continue;
            }
        }
        if (visible) decoder->discardStale(now);
    }
    // Every stream has read all it has: until a picture is shown (which lets a draining decoder
    // put out the next) or a seek, there is nothing to hand on.
    if (!anyPacket) videoInputFull_ = true;
    checkDecoderFailure();
    ScopedLock lock(&stateLock_);
    if (state_ == kProviderReady && s == kProviderReady && !stillFilling) {
        if (resumeAfterBuffering_) {
            startPlaying(true);
        } else {
            setStateAndReport(kProviderPaused);
        }
        resumeAfterBuffering_ = false;
        seekLanding_ = false;
    }
}

void TrellanProviderPrivate::closeStreams() {
    ScopedLock feed(&feedLock_);
    ScopedLock stream(&streamLock_);
    streams_->close();
}

}  // namespace ZEL
