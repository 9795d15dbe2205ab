#include "player/media/synchronizer.h"

#include "player/base/clock.h"

namespace ZEL {
namespace {
std::atomic<Synchronizer::TimeSource> gTimeSource{nullptr};
std::atomic<bool> gFollowOutput{true};
std::atomic<Synchronizer::ReportHook> gReportHook{nullptr};
std::atomic<void*> gReportHookContext{nullptr};

void reportReached(Synchronizer::Report report) {
    if (Synchronizer::ReportHook hook = gReportHook.load()) hook(gReportHookContext.load(), report);
}
}  // namespace

void Synchronizer::setReportHook(ReportHook hook, void* context) {
    gReportHookContext = context;
    gReportHook = hook;
}

void Synchronizer::setTimeSource(TimeSource source, bool followOutput) {
    gTimeSource = source;
    gFollowOutput = source == nullptr || followOutput;
}

uint64_t Synchronizer::now() {
    TimeSource source = gTimeSource.load();
    return source ? source() : Clock::microseconds();
}

Synchronizer::Synchronizer() = default;

void Synchronizer::restartTimer() {
    restartTimerAt(now());
}

void Synchronizer::restartTimerAt(uint64_t startUs) {
    timerRunning_ = true;
    timerStartUs_ = startUs;
    forgetOutputLocked();
}

void Synchronizer::forgetOutputLocked() {
    // A new run of the timer: the old drift and the last position belong to the run before.
    driftUs_ = 0;
    outputPositionUs_ = -1;
    lastReadUs_ = 0;
}

bool Synchronizer::audioReady() {
    AudioInput* input = audioInput_.load();
    return input && input->isReady() && input->hasMetadata();
}

void Synchronizer::setAudioInput(AudioInput* input) {
    audioInput_ = input;
}

Synchronizer::Held::Held(Synchronizer* clock) : ScopedLock(&clock->clockLock_) {
    clock->takeReportsLocked();
}

void Synchronizer::takeReportsLocked() {
    uint64_t reports = reports_->latencyReports.load();
    if (reports != latencyReportsTaken_) {
        uint64_t latencyUs, atUs;
        for (;;) {
            latencyUs = reports_->latencyUs.load();
            atUs = reports_->latencyAtUs.load();
            // Another report completed while these were read: take that one (the last wins).
            // A report still under way is not counted yet and is taken once it completes.
            const uint64_t again = reports_->latencyReports.load();
            if (again == reports) break;
            reports = again;
        }
        latencyReportsTaken_ = reports;
        takeLatencyLocked(static_cast<int64_t>(latencyUs), atUs);
    }
    // A consumption while the timer stood (a start waiting for its output, a pause) says
    // nothing of a start: the output may still be playing what it held before.
    if (reports_->consumed.load() && reports_->consumed.exchange(false) && timerRunning_) {
        audioStarted_ = true;
    }
}

void Synchronizer::takeLatencyLocked(int64_t latencyUs, uint64_t atUs) {
    outputLatencyUs_ = latencyUs;
    audioStarted_ = true;
    soundWaitSinceUs_ = -1;
    // A late report for a clock that was paused meanwhile must not set its time running; one for
    // a clock that runs on its own (it gave up waiting for this output) must not take it back.
    if (!running_ || !soundAhead_) return;
    // The timer counts from the output's start. A holder of the lock that restarted the timer
    // after the report took its time (between the two, the reporting thread was stopped) came
    // later: the timer does not go back before that.
    if (timerRunning_ && static_cast<int64_t>(atUs - timerStartUs_) < 0) atUs = timerStartUs_;
    restartTimerAt(atUs);
}

bool Synchronizer::isRunning() {
    Held lock(this);
    return running_;
}

void Synchronizer::checkSoundWaitLocked() {
    if (soundWaitSinceUs_ < 0 || !running_ || !audioDriven_) return;
    if (startWait_ && audioStarted_) {
        // The output started (a resume's output may say so by its first consumption alone).
        soundWaitSinceUs_ = -1;
        return;
    }
    if (static_cast<int64_t>(now()) - soundWaitSinceUs_ < kMaxSoundWaitUs) return;
    // The clock goes on from where it stands, on its own, as without sound ahead.
    soundWaitSinceUs_ = -1;
    soundAhead_ = false;
    audioDriven_ = false;
    if (!timerRunning_) restartTimer();
    soundMissed_ = true;
}

int64_t Synchronizer::currentTime() {
    {
        Held lock(this);
        // Every reader of the clock (the host's frame reads it before it asks whether a picture
        // is due, the reader thread at every turn) ends a wait that has gone on too long.
        checkSoundWaitLocked();
        if (!timerRunning_ || !gFollowOutput.load() || !soundAhead_) return currentTimeLocked(-1);
    }
    // The output is asked without the lock: its thread calls this clock under its own locks.
    AudioInput* input = audioInput_.load();
    int64_t position = -1;
    if (input) {
        // A draining input still plays what it holds: the reader reaches the end of a file
        // seconds before the sound does, and the picture must follow the sound to its end.
        const int state = input->state();
        if (state == kAudioRunning || state == kAudioDraining) position = input->outputPosition();
    }
    Held lock(this);
    return currentTimeLocked(position);
}

int64_t Synchronizer::followOutputLocked(int64_t positionUs, uint64_t nowUs) {
    if (positionUs != outputPositionUs_) {
        outputPositionUs_ = positionUs;
        outputPositionAtUs_ = nowUs;
        return positionUs;
    }
    const int64_t since = static_cast<int64_t>(nowUs - outputPositionAtUs_);
    return positionUs + (since < kMaxInterpolationUs ? since : kMaxInterpolationUs);
}

int64_t Synchronizer::originLocked() const {
    if (!audioDriven_ || !hasAudioStart_) return baseTimeUs_;
    const int64_t offset = audioStartUs_ - baseTimeUs_;
    if (offset <= -kMaxAudioStartOffsetUs || offset >= kMaxAudioStartOffsetUs) return baseTimeUs_;
    return audioStartUs_;
}

int64_t Synchronizer::currentTimeLocked(int64_t positionUs) {
    if (!timerRunning_) return originLocked() + elapsedAtPauseUs_;
    const uint64_t nowUs = now();
    int64_t t = static_cast<int64_t>(nowUs - timerStartUs_) + elapsedAtPauseUs_;
    // While the output plays, its position is the time; the timer only bridges its steps and
    // carries on from the last drift when the output stops running. This holds also when the
    // sound was not ready yet as the clock started (a seek that lands before the audio input
    // is): left on the timer, the picture would drift from the sound for the whole stretch.
    if (positionUs >= 0) driftUs_ = t - followOutputLocked(positionUs, nowUs);
    t -= driftUs_;
    if (t < lastReadUs_) t = lastReadUs_;
    lastReadUs_ = t;
    t = t + originLocked() - outputLatencyUs_;
    return t > 0 ? t : 0;
}

bool Synchronizer::isDue(int64_t* waitUs) {
    {
        // The output's start, when it was reported meanwhile, is taken in before it is asked.
        Held lock(this);
    }
    // No picture is shown before the audio output has started.
    if (audioDriven_ && !audioStarted_) return false;
    const int64_t nowUs = currentTime();
    ScopedLock lock(&frameLock_);
    if (lastFrameStartUs_ < 0) return true;
    const int64_t wait = lastFrameStartUs_ + lastFrameDurationUs_ - nowUs;
    if (wait < kDueWindowUs) {
        if (waitUs) *waitUs = 0;
        return true;
    }
    if (waitUs) *waitUs = wait;
    return false;
}

void Synchronizer::setTime(int64_t timeUs) {
    Held lock(this);
    if (timerRunning_) restartTimer();
    baseTimeUs_ = timeUs;
    elapsedAtPauseUs_ = 0;
    lastReadUs_ = 0;
    ScopedLock frameLock(&frameLock_);
    lastFrameStartUs_ = timeUs - lastFrameDurationUs_;
}

void Synchronizer::setAudioStartTime(int64_t timeUs) {
    Held lock(this);
    audioStartUs_ = timeUs;
    hasAudioStart_ = true;
}

void Synchronizer::forgetAudioStartTime() {
    Held lock(this);
    hasAudioStart_ = false;
}

void Synchronizer::frameShown(int64_t startUs, int64_t durationUs) {
    ScopedLock lock(&frameLock_);
    lastFrameStartUs_ = startUs;
    lastFrameDurationUs_ = durationUs;
}

int64_t Synchronizer::shownFrameEndUs() {
    ScopedLock lock(&frameLock_);
    if (lastFrameStartUs_ < 0) return -1;
    return lastFrameStartUs_ + lastFrameDurationUs_;
}

void Synchronizer::setSoundAhead(bool ahead) {
    Held lock(this);
    soundAhead_ = ahead;
    if (ahead || !running_ || !audioDriven_) return;
    // Waiting for an output that has nothing to play would hold every picture for good.
    audioDriven_ = false;
    if (!timerRunning_) restartTimer();
}

void Synchronizer::joinSound(int64_t timeUs) {
    Held lock(this);
    // The run now counts from the sound's start: what the clock has counted since the old
    // origin is moved over, so that its reading stays where it was.
    const int64_t shiftUs = timeUs - originLocked();
    baseTimeUs_ = timeUs;
    audioStartUs_ = timeUs;
    hasAudioStart_ = true;
    elapsedAtPauseUs_ -= shiftUs;
    lastReadUs_ -= shiftUs;
    soundAhead_ = true;
    audioDriven_ = true;
    // The pictures run already: they do not wait for the output's start as at a run's start.
    audioStarted_ = true;
    startWait_ = false;
    // But an output that does not start holds the clock where the sound joined it.
    soundWaitSinceUs_ = static_cast<int64_t>(now());
}

void Synchronizer::start(bool waitForAudio) {
    const bool ready = audioReady();
    Held lock(this);
    if (running_) return;
    running_ = true;
    audioDriven_ = ready && soundAhead_;
    // The output reports its start once. When that report came before this start (the output
    // began pulling while the clock was still stopped), waiting for it would freeze the clock
    // and every picture after the first for good.
    if (!audioDriven_ || audioStarted_) {
        restartTimer();
        return;
    }
    // Without waitForAudio (a resume) the timer runs at once, but no picture is due before the
    // output has started either: every start waits for it kMaxSoundWaitUs at most. A resume
    // while the audio thread did not run held the picture for as long (11 s once).
    if (!waitForAudio) restartTimer();
    startWait_ = true;
    soundWaitSinceUs_ = static_cast<int64_t>(now());
}

void Synchronizer::pause() {
    const bool ready = audioReady();
    AudioInput* input = audioInput_.load();
    const int64_t position = ready && input ? input->outputPosition() : 0;
    Held lock(this);
    if (!running_) return;
    running_ = false;
    soundWaitSinceUs_ = -1;
    audioDriven_ = ready && soundAhead_;
    if (audioDriven_) {
        elapsedAtPauseUs_ = position;
        audioStarted_ = false;
    } else {
        elapsedAtPauseUs_ = currentTimeLocked(-1) - originLocked();
    }
    timerRunning_ = false;
    forgetOutputLocked();
}

// The reports touch atomics only: the clock's lock is taken by the host's frames, its controls
// and the reader thread under the provider's state lock, and none of them may wait for a thread
// that a busy machine can stop for seconds. The next holder of the lock takes them in.
void Synchronizer::onOutputLatency(uint64_t microseconds) {
    reports_->onOutputLatency(microseconds);
}

void Synchronizer::onSamplesConsumed(uint8_t streamIndex) {
    reports_->onSamplesConsumed(streamIndex);
}

// ---- the reports' own object ----

void ClockReports::onOutputLatency(uint64_t microseconds) {
    reportReached(Synchronizer::Report::kOutputLatency);
    latencyUs = microseconds;
    latencyAtUs = Synchronizer::now();
    latencyReports.fetch_add(1);
}

void ClockReports::onSamplesConsumed(uint8_t) {
    reportReached(Synchronizer::Report::kSamplesConsumed);
    consumed = true;
}

}  // namespace ZEL
