#pragma once
// Interval timer on Clock::microseconds(). Owned by one thread (the playback clock's).

#include <cstdint>

namespace ZEL {

class Timer {
public:
    explicit Timer(uint64_t intervalMs = 0);
    Timer(uint64_t intervalMs, uint64_t startMs);

    // Start counts from now.
    void start();
    // Not running, start 0.
    void stop();
    void reset() { stop(); }
    bool isRunning() const { return running_; }

    // now - start, whether or not the timer runs (a stopped timer counts from 0 and so returns
    // the clock reading itself).
    uint64_t elapsedUs() const;
    uint64_t elapsedMs() const;
    // 0 when not running; otherwise the elapsed microseconds, after which the timer restarts from
    // a fresh clock reading.
    uint64_t lap();
    // Running and elapsed microseconds strictly greater than the interval.
    bool expired() const;

    uint64_t intervalMs() const { return intervalUs_ / 1000; }
    uint64_t intervalUs() const { return intervalUs_; }
    void setIntervalMs(uint64_t ms) { intervalUs_ = ms * 1000; }
    void setIntervalUs(uint64_t us) { intervalUs_ = us; }
    uint64_t startUs() const { return startUs_; }

private:
    bool running_ = false;
    uint64_t intervalUs_ = 0;
    uint64_t startUs_ = 0;
};

}  // namespace ZEL
