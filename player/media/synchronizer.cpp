#include "player/media/synchronizer.h"

#include <cstdlib>

#include "player/base/clock.h"

namespace ZEL {
namespace {
std::atomic<Synchronizer::TimeSource> gTimeSource{nullptr};
}

void Synchronizer::setTimeSource(TimeSource source) {
    gTimeSource = source;
}

uint64_t Synchronizer::now() {
    TimeSource source = gTimeSource.load();
    return source ? source() : Clock::microseconds();
}

Synchronizer::Synchronizer() = default;

void Synchronizer::restartTimer() {
    timerRunning_ = true;
    timerStartUs_ = now();
}

bool Synchronizer::audioReady() {
    AudioInput* input = audioInput_.load();
    return input && input->isReady() && input->hasMetadata();
}

void Synchronizer::setAudioInput(AudioInput* input) {
    audioInput_ = input;
}

bool Synchronizer::isRunning() {
    ScopedLock lock(&clockLock_);
    return running_;
}

int64_t Synchronizer::currentTime() {
    bool measureDue = false;
    {
        ScopedLock lock(&clockLock_);
        const int64_t t = currentTimeLocked(-1, &measureDue);
        if (!measureDue) return t;
    }
    // Once a second, while audio plays: snap to the output's position, asked without the lock.
    AudioInput* input = audioInput_.load();
    int64_t position = -1;
    if (input && input->state() == kAudioRunning) position = input->outputPosition();
    ScopedLock lock(&clockLock_);
    return currentTimeLocked(position, &measureDue);
}

int64_t Synchronizer::currentTimeLocked(int64_t measuredPositionUs, bool* measureDue) {
    *measureDue = false;
    if (!timerRunning_) return baseTimeUs_ + elapsedAtPauseUs_;
    int64_t t = static_cast<int64_t>(now() - timerStartUs_) + elapsedAtPauseUs_;
    if (audioDriven_ && audioInput_.load() &&
        std::llabs(t - lastDriftMeasureUs_) > kDriftIntervalUs) {
        if (measuredPositionUs < 0) {
            *measureDue = true;
        } else {
            lastDriftMeasureUs_ = t;
            driftUs_ = t - measuredPositionUs;
        }
    }
    t = t - driftUs_ + baseTimeUs_ - outputLatencyUs_;
    return t > 0 ? t : 0;
}

bool Synchronizer::isDue(int64_t* waitUs) {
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
    ScopedLock lock(&clockLock_);
    if (timerRunning_) restartTimer();
    baseTimeUs_ = timeUs;
    elapsedAtPauseUs_ = 0;
    ScopedLock frameLock(&frameLock_);
    lastFrameStartUs_ = timeUs - lastFrameDurationUs_;
}

void Synchronizer::frameShown(int64_t startUs, int64_t durationUs) {
    ScopedLock lock(&frameLock_);
    lastFrameStartUs_ = startUs;
    lastFrameDurationUs_ = durationUs;
}

void Synchronizer::start(bool waitForAudio) {
    const bool ready = audioReady();
    ScopedLock lock(&clockLock_);
    if (running_) return;
    running_ = true;
    audioDriven_ = ready;
    if (!audioDriven_ || !waitForAudio) restartTimer();
}

void Synchronizer::pause() {
    const bool ready = audioReady();
    AudioInput* input = audioInput_.load();
    const int64_t position = ready && input ? input->outputPosition() : 0;
    ScopedLock lock(&clockLock_);
    if (!running_) return;
    running_ = false;
    audioDriven_ = ready;
    if (audioDriven_) {
        elapsedAtPauseUs_ = position;
        audioStarted_ = false;
    } else {
        bool measureDue;
        elapsedAtPauseUs_ = currentTimeLocked(-1, &measureDue) - baseTimeUs_;
    }
    timerRunning_ = false;
}

void Synchronizer::onOutputLatency(uint64_t microseconds) {
    ScopedLock lock(&clockLock_);
    outputLatencyUs_ = static_cast<int64_t>(microseconds);
    audioStarted_ = true;
    // A late report for a clock that was paused meanwhile must not set its time running.
    if (running_) restartTimer();
}

void Synchronizer::onSamplesConsumed(uint8_t) {
    ScopedLock lock(&clockLock_);
    if (timerRunning_) audioStarted_ = true;
}

}  // namespace ZEL
