// The media clock of one open file: what media time it is now, and whether the next picture is
// due. With audio playing through an output the clock follows the output's play position,
// taken on every read and glided between the output's steps by the timer; otherwise (and while
// the output is not running) a monotonic timer alone drives it. Within one run of the timer the
// clock never goes backwards.
//
// Threads: currentTime and isDue run on the host's OpenGL thread and the reader thread; start,
// pause and setTime on the reader thread and the host's control threads; the observer slots on
// the audio thread (a flush's reports on its caller, a host's latency report on its thread).
// Two locks: the frame lock (last frame shown) and the clock lock (the rest); setTime takes the
// frame lock inside the clock lock, nothing else holds both. The audio input is never called
// with either lock held: its thread calls this clock under its own locks. The observer slots
// take no lock: the host's frames and controls, and the reader under the provider's state lock,
// take the clock lock, and none may wait for the audio thread, which a busy machine can stop in
// the middle of a report for seconds. A report is published in atomics and taken in by the next
// holder of the clock lock before anything else (Held), as if it had come just before it.
// Times: microseconds on the file's presentation timeline.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "player/base/critical_section.h"
#include "player/media/audio_input.h"

namespace ZEL {

// The output's reports to one clock, published without a lock: a consumption since the clock
// last took one in; the last latency reported and when (written before the count of latency
// reports grows; two reports at once may mix their values, and both are the output's own
// latency). Its own object, shared between the clock and the audio input it is registered with
// (Synchronizer::reportSink): a report under way when the clock's file closes keeps it alive
// and ends in it, and the close need not wait for the audio thread that makes it.
// Any thread; never waits.
class ClockReports : public AudioInputBufferObserver {
public:
    void onOutputLatency(uint64_t microseconds) override;
    void onSamplesConsumed(uint8_t streamIndex) override;
    void onBufferUnderrun(uint8_t) override {}
    void onError(int) override {}

    std::atomic<bool> consumed{false};
    std::atomic<uint64_t> latencyUs{0};
    std::atomic<uint64_t> latencyAtUs{0};  // the clock's time source, microseconds
    std::atomic<uint64_t> latencyReports{0};
};

class Synchronizer : public AudioInputBufferObserver {
public:
    // The host draws at the display rate; a picture whose end lies within one 60 Hz refresh of
    // the clock is shown now rather than one refresh late.
    static constexpr int64_t kDueWindowUs = 16666;
    // Until the first frame is shown, frames are taken to last one 30 Hz period.
    static constexpr int64_t kDefaultFrameDurationUs = 33333;
    // The output's position moves in steps of one device period (5 ms with our SDL layer, a few
    // tens of ms with some hosts). Between steps the clock runs on the timer from the last step
    // it saw, for at most this long: an output that stalls (an underrun, the end of the sound)
    // holds the clock instead of letting the picture run away from the sound.
    static constexpr int64_t kMaxInterpolationUs = 25000;
    // After a seek the sound starts at the first audio packet at or after the picture it landed
    // on: up to one packet (21 ms for AAC at 48 kHz) later. While the sound drives the clock, its
    // start is the clock's origin, or every picture would come that much after its sound. A
    // start further off than this (audio that begins seconds after the picture) is not taken.
    static constexpr int64_t kMaxAudioStartOffsetUs = 100000;
    // How long the clock waits at most, once started on a run's sound (or joined by it), for the
    // output to start playing it. A busy machine kept the audio thread from running for seconds
    // (8.6 s measured) while the picture stood after a seek; past this wait the clock runs on its
    // own timer and the sound is placed again ahead of it (takeSoundMissed).
    static constexpr int64_t kMaxSoundWaitUs = 500000;

    Synchronizer();

    // Never negative. Ends a wait for the output that went on longer than kMaxSoundWaitUs.
    int64_t currentTime();
    // True when the next picture is due; *waitUs gets the remaining wait (0 when due). Not
    // written when no frame was shown yet or while the clock waits for the audio output.
    bool isDue(int64_t* waitUs);
    // Jumps the media time (open, seek, first packet); the frame at the new time is due at once.
    void setTime(int64_t timeUs);
    // The file time of the first sample the output plays after its last flush (negative for an
    // encoder's priming); position 0 of the output is this time. Forgotten at each flush.
    void setAudioStartTime(int64_t timeUs);
    void forgetAudioStartTime();
    void frameShown(int64_t startUs, int64_t durationUs);
    // Where the picture on screen ends (its start plus its duration); -1 before any was shown.
    int64_t shownFrameEndUs();
    // Whether the sound has anything to play from the time last set. A seek that lands where
    // the sound cannot be placed (past the end of its track, or where its tables cannot be
    // read) has none: the clock then runs on its timer, as for a file without sound, instead of
    // waiting for an output that will never start. Takes effect at once when the clock already
    // waits; true at construction, and set again at every open and seek. Without sound ahead the
    // output's position is not followed: it has nothing of this run to play.
    void setSoundAhead(bool ahead);
    // The run's sound, held back until the clock reached its start `timeUs` (a sound track that
    // starts after its picture), goes out now: from here the output's position drives the clock,
    // counted from that start, as if the run had begun there. The clock does not jump: it reads
    // what it read on its own timer, and follows the sound from its next step.
    void joinSound(int64_t timeUs);
    // With audio that is ready no picture is due until the output starts, for at most
    // kMaxSoundWaitUs (then as takeSoundMissed says); with waitForAudio the clock stays still
    // meanwhile, without it (a resume) its timer runs.
    void start(bool waitForAudio);
    // True once after the clock gave up waiting for the output to start playing the run's sound
    // (kMaxSoundWaitUs): the clock runs on its own timer, as without sound ahead, and the sound
    // that was to start is not followed; its owner places the sound again ahead of the clock and
    // lets it join (joinSound). Any thread.
    bool takeSoundMissed() { return soundMissed_.exchange(false); }
    void pause();
    bool isRunning();
    void setAudioInput(AudioInput* input);

    // What the audio input reports to, in place of the clock itself: see ClockReports.
    std::shared_ptr<AudioInputBufferObserver> reportSink() const { return reports_; }
    // The reports made to this clock directly (tests); any thread, never waits (see Threads
    // above).
    void onOutputLatency(uint64_t microseconds) override;
    void onSamplesConsumed(uint8_t streamIndex) override;
    void onBufferUnderrun(uint8_t) override {}
    void onError(int) override {}

    // The monotonic microsecond source of every clock (tools replace it to step time by hand;
    // null restores the system's). Install while no clock runs. A hand-stepped time has nothing
    // to do with the real-time pace of the sound output, so with a replaced source the clock runs
    // on the source alone, unless followOutput says the output's position is kept in the
    // source's time as well (tests that script both).
    using TimeSource = uint64_t (*)();
    static void setTimeSource(TimeSource source, bool followOutput = false);

    // The output's two reports, for tests that hold the reporting thread (the audio thread, as a
    // busy machine can stop it for seconds) inside one of them, before the report is taken in.
    // Install while no clock hears reports; null removes it. Without a hook (the default) a
    // report costs one atomic load more.
    enum class Report { kSamplesConsumed, kOutputLatency };
    using ReportHook = void (*)(void* context, Report report);
    static void setReportHook(ReportHook hook, void* context);

private:
    friend class ClockReports;  // reads the time source
    // The clock lock, with the output's reports published since it was last held taken in.
    class Held : public ScopedLock {
    public:
        explicit Held(Synchronizer* clock);
    };

    static uint64_t now();
    // Takes in the reports published since the last call; clock lock held.
    void takeReportsLocked();
    // The output started `atUs` (the time source's microseconds) with this latency.
    void takeLatencyLocked(int64_t latencyUs, uint64_t atUs);
    // positionUs: the output position fetched outside the lock, or -1 when the output is not
    // running (the timer alone then moves the clock, from where the output last had it).
    int64_t currentTimeLocked(int64_t positionUs);
    // The output position interpolated since its last step; clock lock held.
    int64_t followOutputLocked(int64_t positionUs, uint64_t nowUs);
    bool audioReady();
    // The media time at which the timer (or the output position) counts from; clock lock held.
    int64_t originLocked() const;
    void restartTimer();
    void restartTimerAt(uint64_t startUs);
    void forgetOutputLocked();
    // Gives up waiting for the output once it kept the clock waiting kMaxSoundWaitUs; clock lock
    // held.
    void checkSoundWaitLocked();

    CriticalSection frameLock_;
    CriticalSection clockLock_;
    int64_t lastFrameStartUs_ = -1;  // frame lock
    int64_t lastFrameDurationUs_ = kDefaultFrameDurationUs;
    bool timerRunning_ = false;  // clock lock from here on
    uint64_t timerStartUs_ = 0;
    int64_t elapsedAtPauseUs_ = 0;
    int64_t outputLatencyUs_ = 0;
    int64_t baseTimeUs_ = 0;
    int64_t audioStartUs_ = 0;
    bool hasAudioStart_ = false;
    // Timer time minus output time, as last measured; kept per clock (a file must not inherit
    // the drift of another) and dropped whenever the timer restarts.
    int64_t driftUs_ = 0;
    // The output position last seen (-1: none since the timer started) and when it was first
    // seen with that value (the time source's microseconds).
    int64_t outputPositionUs_ = -1;
    uint64_t outputPositionAtUs_ = 0;
    // The last time read in this run of the timer (before base time and latency), so that a read
    // never answers earlier than the one before it.
    int64_t lastReadUs_ = 0;
    bool running_ = false;
    bool soundAhead_ = true;
    // When the clock began to wait for the output to start playing the run's sound (the time
    // source's microseconds); -1 while it does not wait.
    int64_t soundWaitSinceUs_ = -1;
    // The wait is a start's (it ends when the output says it started, by either report), not a
    // joined sound's (which ends only with the output's latency report).
    bool startWait_ = false;
    std::atomic<bool> soundMissed_{false};
    std::atomic<bool> audioDriven_{false};
    std::atomic<bool> audioStarted_{false};
    std::atomic<AudioInput*> audioInput_{nullptr};
    // The output's reports (see ClockReports), and how many latency reports the clock took in
    // (clock lock).
    const std::shared_ptr<ClockReports> reports_ = std::make_shared<ClockReports>();
    uint64_t latencyReportsTaken_ = 0;
};

}  // namespace ZEL
