/*
 * Measures elapsed time against an interval, both held in microseconds. start() takes the clock
 * reading that lap() and expired() measure from.
 */
#include "player/base/timer.h"

#include "player/base/clock.h"

namespace ZEL {

Timer::Timer(uint64_t intervalMs) : intervalUs_(intervalMs * 1000) {}

// Presets the start without running: expired() stays false and lap() returns 0 until start(),
// which overwrites the preset.
Timer::Timer(uint64_t intervalMs, uint64_t startMs)
    : intervalUs_(intervalMs * 1000), startUs_(startMs * 1000) {}

void Timer::start() {
    startUs_ = Clock::microseconds();
    running_ = true;
}

void Timer::stop() {
    running_ = false;
    startUs_ = 0;
}

uint64_t Timer::elapsedUs() const {
    return Clock::microseconds() - startUs_;
}

uint64_t Timer::elapsedMs() const {
    return elapsedUs() / 1000;
}

uint64_t Timer::lap() {
    if (!running_) return 0;
    uint64_t elapsed = elapsedUs();
    startUs_ = Clock::microseconds();
    return elapsed;
}

bool Timer::expired() const {
    return running_ && elapsedUs() > intervalUs_;
}

}  // namespace ZEL
