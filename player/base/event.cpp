/*
 * Builds a waitable flag from a mutex and a condition variable. set() raises the flag and wakes
 * waiters; both waits loop until takeSignalLocked() obtains the signal or the event is closed. The
 * state fields are accessed only under mutex_.
 */
#include "player/base/event.h"

#include <chrono>

namespace ZEL {

void Event::create(bool manualReset, bool initialState) {
    std::lock_guard<std::mutex> lock(mutex_);
    created_ = true;
    manualReset_ = manualReset;
    signalled_ = initialState;
}

void Event::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    created_ = false;
    signalled_ = false;
    // Waiters see the event gone and fail rather than sleep on a dead event.
    cv_.notify_all();
}

bool Event::isCreated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

void Event::set() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!created_) return;
    signalled_ = true;
    if (manualReset_) {
        cv_.notify_all();
    } else {
        // One wake is enough, since the first waiter to take an auto-reset signal clears it.
        cv_.notify_one();
    }
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

// The caller must hold mutex_, or two waiters could take the same auto-reset signal.
bool Event::takeSignalLocked() {
    if (!signalled_) return false;
    if (!manualReset_) signalled_ = false;
    return true;
}

bool Event::wait(int32_t milliseconds) {
    if (milliseconds < 0) return waitForever();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!created_) return false;
    // A fixed deadline keeps spurious or lost wake-ups from extending the total wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!created_) return false;
        if (takeSignalLocked()) return true;
        if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A signal may arrive between the time-out and regaining the mutex, so it is checked
            // once more.
            return created_ && takeSignalLocked();
        }
    }
}

bool Event::waitForever() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!created_) return false;
        if (takeSignalLocked()) return true;
        cv_.wait(lock);
    }
}

}  // namespace ZEL
