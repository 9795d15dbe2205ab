/*
 * Guards a count and a created flag with one mutex; acquire() sleeps on a condition variable until
 * a unit arrives or close() ends the wait.
 */
#include "player/base/semaphore.h"

namespace ZEL {

void Semaphore::create(int32_t initialCount) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialCount < 0) initialCount = 0;
    created_ = true;
    count_ = initialCount;
    initialCount_ = initialCount;
}

void Semaphore::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    created_ = false;
    // initialCount_ stays as it is, because reset() reads it after closing.
    count_ = 0;
    cv_.notify_all();
}

void Semaphore::reset() {
    close();
    create(initialCount_);
}

bool Semaphore::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!created_ || count_ == kMaxCount) return false;
    ++count_;
    // One unit can satisfy only one waiter.
    cv_.notify_one();
    return true;
}

bool Semaphore::tryAcquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!created_ || count_ == 0) return false;
    --count_;
    return true;
}

int Semaphore::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !created_ || count_ > 0; });
    // Woken by close(): no unit is taken.
    if (!created_) return -1;
    --count_;
    return 0;
}

}  // namespace ZEL
