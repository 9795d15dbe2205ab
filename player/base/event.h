#pragma once
// A signalling event: manual-reset (stays signalled until reset) or auto-reset (one successful
// wait consumes the signal and releases one waiter).
//
// Any thread may set, reset and wait. An event that was never created (or was closed) cannot be
// signalled: set() does nothing and waits fail at once, as waiting on no handle does.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ZEL {

class Event {
public:
    Event() = default;
    ~Event() = default;

    void create(bool manualReset, bool initialState);
    void close();
    bool isCreated() const;

    void set();
    void reset();

    // True only when the event was signalled within `milliseconds` (measured on the monotonic
    // clock; a time-out returns after at least that long). A negative time waits forever.
    bool wait(int32_t milliseconds);
    bool waitForever();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

private:
    bool takeSignalLocked();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool created_ = false;
    bool manualReset_ = false;
    bool signalled_ = false;
};

}  // namespace ZEL
