#pragma once
// A counting semaphore (count 0 .. 2147483647). Any thread may release and acquire.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ZEL {

class Semaphore {
public:
    // The largest count; a release beyond it is refused.
    static constexpr int32_t kMaxCount = 2147483647;

    Semaphore() = default;

    // Starts with `initialCount` (clamped to 0 .. kMaxCount), remembered for reset().
    void create(int32_t initialCount);
    void close();
    // Closes and creates again with the remembered initial count.
    void reset();

    // Adds one; false when not created or already at kMaxCount.
    bool release();
    // Takes one if available, without waiting.
    bool tryAcquire();
    // Waits without time-out; 0 when one was taken, -1 when the semaphore is not created.
    int acquire();

    int32_t initialCount() const { return initialCount_; }

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool created_ = false;
    int32_t count_ = 0;
    int32_t initialCount_ = 0;
};

}  // namespace ZEL
