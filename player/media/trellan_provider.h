// Plays one file: owns the reader thread "TrellanProvider", the stream manager that reads the
// container and the playback clock. The reader thread opens the file, hands audio packets to the
// audio input, feeds video packets to the decoders, carries out seeks and reports most states;
// the host's OpenGL thread picks, uploads and publishes the due frame (updateFrame).
//
// Threads and locks:
// - control calls (open, play, pause, resume, seek, close) come from the host's threads and hand
//   work to the reader thread through the state, the wake event and a handshake (up to 5000 ms;
//   after a time-out the call goes on);
// - every path takes its locks in one order, feed -> stream -> state (the track-map lock is
//   taken alone or last), so a handshake that times out cannot deadlock;
// - the audio input's init and close never wait for its audio thread (the one before is
//   retired, however long a busy machine holds it) but may report to us on the calling thread:
//   they are called with no lock of ours held. That thread reports to this provider and its
//   clock; the reports touch atomics only, in objects of their own that a report under way keeps
//   alive (ProviderSoundReports, ClockReports), so that removing them from the input and
//   destroying the provider never wait for that thread;
//   its state changes and flushes never wait for that thread (a busy machine can keep it from
//   running for seconds), so a seek, pause, close or the end of the clip may make them with the
//   state lock held, and the host's frames never wait on them;
// - the state and the flags read without a lock are atomics.
// Observer reports run on the thread that caused them, sometimes with the state lock held (it is
// recursive: an observer may call back into the provider).
// Times: microseconds inside, milliseconds where named Ms.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/critical_section.h"
#include "player/base/event.h"
#include "player/base/thread.h"
#include "player/media/audio_input.h"
#include "player/media/hash_map.h"
#include "player/media/provider_sound_reports.h"
#include "player/media/synchronizer.h"
#include "player/media/texture_set.h"
#include "player/media/track_id_list.h"
#include "player/media/video_provider.h"

namespace VEK {
struct Quaternion;
}

namespace ZEL {

class MediaStreamManager;
class MediaStream;
class AudioStream;
class VideoStream;
class VideoDecoder;

class TrellanProviderPrivate : public AudioInputBufferObserver {
public:
    static constexpr int32_t kHandshakeTimeoutMs = 5000;
    // The reader thread never sleeps longer than this while it has nothing to do.
    static constexpr int32_t kIdleWaitMs = 20;
    static constexpr int32_t kTeardownPollMs = 5;
    // Audio packets read per stream per loop turn, and the in-flight band the feed keeps.
    static constexpr int kAudioPacketsPerTurn = 5;
    static constexpr uint32_t kAudioInFlightHigh = 100;
    static constexpr uint32_t kAudioInFlightLow = 95;
    // Audio packets decoded ahead of a seek's target and not played: the decoder builds each
    // frame's start from the frame before, so the packet holding the target is decoded after
    // one more, and the target's own sound comes out whole.
    static constexpr uint32_t kAudioPreRollPackets = 2;
    // A run's sound that starts this much or more after the run (a sound track behind an empty
    // edit, or a seek into the silence before it) is held back until the clock reaches it; the
    // clock runs on its own timer until then. Closer starts are the clock's origin as they come
    // (Synchronizer::kMaxAudioStartOffsetUs).
    static constexpr int64_t kLateSoundUs = Synchronizer::kMaxAudioStartOffsetUs;
    static constexpr size_t kUriCapacity = 1024;

    TrellanProviderPrivate();
    ~TrellanProviderPrivate() override;

    // AudioInputBufferObserver: what ProviderSoundReports does (which the input calls; these
    // are for tests).
    void onOutputLatency(uint64_t microseconds) override;
    void onSamplesConsumed(uint8_t streamIndex) override;
    void onBufferUnderrun(uint8_t streamIndex) override;
    void onError(int code) override;
    void onInputGivenUp(uint8_t streamIndex) override;

    int setObserver(VideoProviderObserver* observer);
    void clearObserver();
    TrackMap* trackMap();
    bool hasTracks();
    bool tracksChanged();
    bool textureSet(uint8_t trackId, TextureSet* out);
    uint64_t presentationTimeMs();
    bool containsTracks(const TrackIdList* list);
    const TrackIdList* availableTracks();
    int updateFrame();
    int setAudioInputBuffer(AudioInput* input);
    void setRequestedTracks(const TrackSelection* selection);
    int state() const { return state_.load(); }
    int open(const char* uri);
    int play();
    int close();
    int resume();
    int pause();
    int seek(uint64_t milliseconds);
    int seekToFrame(int index);
    // Moves the picture `frames` pictures on (negative: back) in presentation order, from the
    // picture the seek or step under way goes to, or from the one on screen when none is under
    // way; the first and the last picture are as far as it goes. kNoEffect when the picture
    // would not move. Host's control thread; takes the stream lock, then the state lock.
    int stepFrames(int frames);
    // Where the picture goes, in the milliseconds of elapsedMs: the target of the seek or step
    // under way, elapsedMs() when none is. Any thread; takes the state lock.
    uint64_t targetMs();
    // Called after pause: a seek under way, or an open still filling, settles paused. The resume
    // it was to end with (asked for earlier, or the playing it was asked from) is dropped; left
    // standing, it started the next seek asked for while paused playing. Host's control thread;
    // takes the state lock.
    void keepPausedAfterSeek();
    // The position: the start of the picture on screen, or, in a sound that runs on past the
    // last picture, the clock's time there (the last picture stays on screen). Any thread; takes
    // no lock of ours.
    uint64_t elapsedMs();
    // The file's length: from its timeline start to the latest end of the picture and the sound
    // that plays.
    uint64_t durationMs();
    uint64_t currentFrameIndex();
    uint64_t frameCount();
    double frameRate();
    void setViewOrientation(const VEK::Quaternion* orientation);
    // ErrorReasonCode of the last error reported for this file; any thread.
    int errorReason() const { return errorReason_.load(); }

    Synchronizer& clock() { return clock_; }

    // The file's time of the sound the output plays now: the time of the first audio packet
    // handed on since the last open or seek, plus the output's play position, less the
    // latency the output declared. -1 until a packet went out (and below 0 while an encoder's
    // priming plays, before the timeline's start). Any thread; takes no lock of
    // ours (the OpenGL thread calls it while it uploads, inside the stream lock).
    int64_t playingAudioTimeUs();
    // The provider made last in this process (null once destroyed), for tools that report
    // the playing sound's time. Not for the player's own use.
    static TrellanProviderPrivate* lastCreated();
    // What the reader thread did so far: its loop turns, and the waits for work among them.
    // Tests count them (a reader that waits when it has nothing to do, one that does not when it
    // has); any thread.
    struct ReaderCounts {
        uint64_t turns = 0;
        uint64_t waits = 0;
    };
    ReaderCounts readerCounts() const { return {readerTurns_.load(), readerWaits_.load()}; }

private:
    class ProviderThread : public Thread {
    public:
        explicit ProviderThread(TrellanProviderPrivate* owner)
            : Thread("TrellanProvider"), owner_(owner) {}
        ~ProviderThread() override { stop(); }

    protected:
        void run() override { owner_->threadLoop(); }

    private:
        TrellanProviderPrivate* owner_;
    };

    // One audio track's set-up, gathered under our locks and carried out after they are let go.
    struct AudioSetup {
        // kNone closes the input; kTransport is a spatial track's AAC transport played as plain
        // sound, its spatial sound given up when the file was read.
        enum Kind { kNone, kAac, kPcm, kSpatial, kTransport } kind = kNone;
        std::vector<uint8_t> config;
        std::vector<uint8_t> spatialConfig;
        int channels = 0;
        const AudioMetadataMap* metadata = nullptr;
    };
    enum class SeekOutcome { kNone, kFailed, kDone };

    AudioInput* currentAudioInput();
    SeekOutcome runSeek();
    // Sets the input up for the first of the file's audio streams that it takes, and notes that
    // one as the stream that plays (none: the input is closed). Reader thread, holding no lock.
    void setUpAudio(const std::vector<AudioSetup>& setups);
    // The stream the input was set up for, or null. Reader thread, feed lock held.
    AudioStream* playedAudioStream();
    // After the set-up: where the sound that plays ends on the timeline, and the file's length
    // with it. Reader thread; takes the feed and stream locks.
    void noteSoundEnd();
    // After the audio input refused audio stream `index`'s spatial set-up: the stream drops its
    // spatial metadata and reads its channel layout, to play as the plain sound it carries.
    // False when it cannot.
    bool dropSpatialSound(uint64_t index);
    void threadLoop();
    void handshake(bool signalWake);
    void setStateAndReport(int state);
    void report(int state);
    void reportError(int code);
    void startPlaying(bool waitForAudio);
    // The end of the clip, or the failure of a video that ran out without a picture; false when
    // the clip does not end now (a control call moved on, a seek has not landed, the clock
    // stands). OpenGL thread; takes the state lock.
    bool endOfStream();
    // Playback reached the part of a copy cut short that the file does not hold: said as a seek
    // there says it (101, the data cannot be read), and the clip settles paused on its last
    // readable picture, from where the user can seek back. False when it does not stop now (as
    // endOfStream). OpenGL thread; takes the state lock.
    bool stopAtMissingPart();
    int runOpenSequence();
    int checkFileOpens(const char* uri);
    void setErrorReason(int reason) { errorReason_ = reason; }
    int chooseAudioPath(std::vector<AudioSetup>* setups);
    void rebuildTrackMap();
    void feedAudio();
    // Reader thread: a new run of sound (an open, a seek) starts at `runStartUs` on the timeline;
    // where its sound starts is planned with its first packet. A run that joins a running clock
    // waits for the clock like a sound that starts late, however near its start.
    void resetSoundRun(int64_t runStartUs, bool joinsRunningClock = false);
    // Reader thread, feed and stream locks held: after a seek landed at `landedUs`, the audio
    // streams drop what they had read and the one that plays steps back by its pre-roll; the
    // sound of the new run starts at the landed time.
    void placeAudioAfterSeek(int64_t landedUs, bool joinsRunningClock = false);
    // Reader thread, holding no lock: the clock gave up waiting for the sound to start (the audio
    // thread did not run) and runs on without it. The run's sound ends at once: whatever the
    // input holds or its thread pulls when it runs again is of a run the clock has left, and
    // none of it may be heard. Nothing more is handed on until the sound joins the clock again
    // (rejoinSound), once the audio thread is seen running.
    void leaveMissedSound();
    // Reader thread, holding no lock: the clock gave up waiting for the sound to start (the audio
    // thread did not run), and the audio thread runs again; what was handed on is dropped, and
    // the sound is read again from a little ahead of the clock, to join it there. False when the
    // file does not play now (the sound joins at the next start then).
    bool rejoinSound();
    // Reader thread, feed lock held, with the run's first packet of the stream that plays in
    // hand: whether it may go to the input now. Plans the run's start on its first call; a sound
    // that starts later than the run waits for the clock to reach it.
    bool soundMayStart(AudioStream* stream, TrellanMediaPacket* packet);
    // Reader thread, feed lock held, before the run's first packet is planned: a run that starts
    // further into the stream's sound than its read position's pre-roll (a clip trimmed at its
    // start, whose sound edit begins seconds into the media; a seek to such a clip's start,
    // whose sound the reader's milliseconds put at 0) moves the stream there as a seek does: to
    // the packet whose sound holds the start, less the decoder's pre-roll. The seconds before it
    // are neither read nor decoded, and the lead-in left to cut is that of a seek.
    void moveSoundToRunStart(AudioStream* stream);
    // Reader thread, feed lock held: the run's first packet was taken; the clock counts from the
    // run's sound.
    void soundStarted();
    // Reader thread, feed lock held: the stream that plays has no packet left in this run.
    void soundRanOut();
    // Reader thread, feed and stream locks held: a run of sound starts at `fromUs` (an open, a
    // seek; not the sound joining a clock that ran on without it, which goes on where it is).
    // Where the first sound lost from there on lies on the timeline, by the file's tables (a
    // sample past the file's end, the samples a copy cut short lost, or a sound track lost
    // whole while no other plays), is said once the clock gets there
    // (reportSoundLossWhenHeard), whether or not the reader has read that far or the input
    // taken it: an audio thread held for seconds takes nothing while the clock runs on. A loss
    // met before the run lies behind it, never to be heard, and is forgotten.
    void planSoundLoss(int64_t fromUs);
    // Reader thread: lost sound at `atUs` on the timeline is to be said once the clock gets
    // there, unless an earlier loss is due or one was said.
    void noteSoundLossAt(int64_t atUs);
    // Reader thread: the stream that plays gave no packet. When it has not reached its end or
    // its track lost samples to the file's end (a copy cut short, a chunk offset past the end),
    // its sound is lost from there: once the clock reaches the end of the sound read
    // (reportSoundLossWhenHeard), the host hears 101 with the reason READ_FAILED, once a file,
    // and the pictures play on to their end. In a file whose pictures are cut short as well,
    // their end says it (stopAtMissingPart).
    void noteSoundLost(AudioStream* stream);
    // Reader thread, feed lock held: `packet` was read for the input, which takes it now or
    // later. The first lost packet of a gap (a sound sample that cannot be read, which plays as
    // silence) is logged, and said to the host as noteSoundLost says lost sound once the clock
    // reaches it (reportSoundLossWhenHeard); the sound after the gap plays on.
    void noteSoundGap(AudioStream* stream, const TrellanMediaPacket* packet);
    // Reader thread: says the loss planSoundLoss, noteSoundLost or noteSoundGap found once the
    // running clock has reached it.
    void reportSoundLossWhenHeard();
    // Says lost sound to the host: 101 with the reason READ_FAILED, once a file, unless the
    // pictures are cut short too and their end says it.
    void reportSoundLoss(const char* what);
    // Has the input cut what lies before `cutToUs` from the sound decoded from `packet` on.
    // Returns the file time of the first sound the output will play.
    int64_t startAudioRun(AudioStream* stream, TrellanMediaPacket* packet, int64_t cutToUs);
    // How long the reader thread may wait for work: kIdleWaitMs, or less when a held-back sound
    // falls due sooner. Reader thread.
    int32_t idleWaitMs();
    void processVideo();
    void checkAltGroupSwitch();
    void checkDecoderFailure();
    // The time at which a stream's decoder is asked for its picture (OpenGL thread, stream
    // lock held).
    int64_t pickTimeUs(VideoDecoder* decoder, int64_t clockUs, int64_t pendingSeekUs,
                       VideoStream* stream);
    bool usable(VideoStream* stream) const;
    // Whether the clock has passed the end of what plays (the last picture's end, and the
    // sound's when it runs on past it), so that the end of the file may be reported. OpenGL
    // thread.
    bool playedOut(int64_t clockUs);
    // OpenGL thread: at the end of the clip, the sound handed on is still to be heard, and the
    // clock stands less than kMaxSoundTailUs past endUs.
    bool soundStillToHear(int64_t clockUs, int64_t endUs);
    void closeStreams();
    void dropAudio();
    // A seek or step was asked for and its picture is not on screen yet. State lock held.
    bool seekUnderwayLocked() const {
        return seekTargetUs_ >= 0 || seekFrame_ >= 0 || seekRunning_ || pendingSeekUs_ != -1;
    }

    // What the audio input's reports write, shared with the reports under way (see
    // ProviderSoundReports): first, as the names below refer into it.
    const std::shared_ptr<ProviderSoundReports> reports_ =
        std::make_shared<ProviderSoundReports>(kAudioInFlightLow);
    std::unique_ptr<ProviderThread> thread_;
    Synchronizer clock_;
    std::unique_ptr<MediaStreamManager> streams_;
    Event& wake_ = reports_->wake;
    std::atomic<bool>& audioFeedHeld_ = reports_->audioFeedHeld;
    // The video takes no input now: a decoder refused a packet, or every stream has read all it
    // has. Cleared when a picture is shown and at a seek.
    std::atomic<bool> videoInputFull_{false};
    // Audio packets of the stream that plays handed to the input and not yet reported consumed.
    std::atomic<uint32_t>& firstAudioInFlight_ = reports_->firstAudioInFlight;
    // Index in the audio stream list of the stream the input was set up for (-1: none). Reader
    // thread.
    int64_t playedAudio_ = -1;
    // The run's sound, once planned with its first packet (reader thread): where it starts on
    // the timeline, and whether that lies so far after the run's start that it waits for the
    // clock.
    bool soundPlaced_ = false;  // moveSoundToRunStart ran for the run
    bool soundPlanned_ = false;
    bool soundLate_ = false;
    bool soundJoinsRunningClock_ = false;
    // The clock missed the run's sound (the audio thread did not run) and runs on its own; the
    // run's sound was dropped, and it joins the clock again once the audio thread is seen running
    // (audioThreadRan_: a consumption, the output's latency or an underrun reported), not
    // before: joined while the thread still stood, it held the clock once more. Written by the
    // reader thread, read by the audio thread's reports.
    std::atomic<bool>& soundMissPending_ = reports_->soundMissPending;
    std::atomic<bool>& audioThreadRan_ = reports_->audioThreadRan;
    int64_t soundStartUs_ = 0;
    // The stream that plays has nothing to hand on now: it ran out, or its run waits for its
    // start. The reader thread then waits for work like a held feed (written there, read by the
    // audio thread's reports).
    std::atomic<bool>& soundIdle_ = reports_->soundIdle;
    // Where the sound that plays ends on the timeline when it runs on past the last picture (the
    // end of the file waits for it); -1 otherwise.
    std::atomic<int64_t> soundEndUs_{-1};
    // A video track of the open file lost samples its tables list to the file's end (a copy cut
    // short): its pictures end where the file does. Set by the reader thread when a track runs
    // out, cleared by an open.
    std::atomic<bool> picturesCutShort_{false};
    // The pictures stop short at a sample the reader could not read (with picturesCutShort_):
    // the same stop, said of that sample. Set by the reader thread, cleared by an open.
    std::atomic<bool> pictureUnread_{false};
    // Lost sound was reported for the open file (reader thread; cleared by an open).
    std::atomic<bool> soundLossReported_{false};
    // The last sound packet handed on was lost (reader thread, feed lock; cleared by a run).
    bool soundInGap_ = false;
    // Where on the timeline the sound's first loss lies, to be said when the clock gets there;
    // -1: none. Written by the reader thread (an open and a seek plan it anew).
    std::atomic<int64_t> soundLossDueUs_{-1};
    // Where the pictures end on the timeline (set with soundEndUs_).
    std::atomic<int64_t> pictureEndUs_{0};
    std::atomic<uint64_t> readerTurns_{0};
    std::atomic<uint64_t> readerWaits_{0};
    // Time of the first audio packet handed on since the last open or seek (-1: none yet).
    std::atomic<int64_t> audioStartUs_{0};
    std::atomic<bool> audioStartKnown_{false};
    // Where the sound of the current run starts (file time): 0 after an open (what lies before
    // is the encoder's priming, which the edit list cuts), the landed time after a seek. Reader
    // thread.
    int64_t audioRunStartUs_ = 0;
    std::atomic<uint64_t>& outputLatencyUs_ = reports_->outputLatencyUs;
    // The audio input gave its track up (audio thread), and the track was dropped: the file
    // plays on without sound (reader thread; cleared by the next open).
    std::atomic<bool>& audioGivenUp_ = reports_->audioGivenUp;
    std::atomic<bool> audioDropped_{false};

    CriticalSection stateLock_;
    std::atomic<int> state_{kProviderOpening};
    bool resumeAfterBuffering_ = false;
    TrackIdList primaryRequested_;
    TrackIdList secondaryRequested_;
    char uri_[kUriCapacity] = {};
    bool openRequested_ = false;
    int64_t seekTargetUs_ = -1;
    int64_t pendingSeekUs_ = -1;
    bool seekRunning_ = false;  // the reader thread took a seek and has not reported it yet
    // The file is READY because a seek landed, not because it was opened: it plays on (or
    // settles paused) once the seek's picture is shown, without filling the decoders first.
    bool seekLanding_ = false;
    int32_t seekFrame_ = -1;
    // Where the last seek or step asked for goes (-1: not known, a frame seek): the picture of
    // a step, the time of a time seek. Kept until the next one, read while one is under way.
    int64_t headingUs_ = -1;
    std::atomic<bool> startOffsetKnown_{false};
    std::atomic<int64_t> startOffsetUs_{0};
    std::atomic<uint64_t> frameCount_{0};
    std::atomic<uint64_t> durationUs_{0};
    bool hasTracks_ = false;
    bool trackMapChanged_ = false;
    bool decoderFailureReported_ = false;
    std::atomic<bool> anyFrameShown_{false};
    std::atomic<int>& errorReason_ = reports_->errorReason;

    CriticalSection trackMapLock_;
    TrackMap trackMap_;
    bool tracksChanged_ = false;  // state lock

    CriticalSection streamLock_;
    std::atomic<int64_t> currentTimestampUs_{0};
    HashMap<TextureSet> textureSets_;
    TrackIdList availableTracks_;

    CriticalSection feedLock_;
    AudioInput* audioInput_ = nullptr;
    // audioInput_ for calls made without the feed lock (set with it).
    std::atomic<AudioInput*> sharedAudioInput_{nullptr};
    std::atomic<VideoProviderObserver*>& observer_ = reports_->host;
    Event handshake_;
    float viewYawDeg_ = 0;
    int64_t pendingSwitchUs_ = -1;
    VideoStream* pendingSwitchStream_ = nullptr;
};

}  // namespace ZEL
