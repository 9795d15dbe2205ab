#pragma once
// Locks of the playback library: a recursive critical section and a scoped lock over it.
//
// A CriticalSection may be entered again by the thread that holds it (it must then be left as
// many times). A ScopedLock belongs to one thread and is not shared.

#include <mutex>

namespace ZEL {

class CriticalSection {
public:
    CriticalSection() = default;
    // The section is usable from construction; initialize() and destroy() remain for owners that
    // bracket its life explicitly and do nothing else.
    void initialize() {}
    void destroy() {}

    void enter() { mutex_.lock(); }
    // True when the section was entered without waiting.
    bool tryEnter() { return mutex_.try_lock(); }
    void leave() { mutex_.unlock(); }

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

private:
    std::recursive_mutex mutex_;
};

class ScopedLock {
public:
    // When lockNow, enters the section at once.
    explicit ScopedLock(CriticalSection* section, bool lockNow = true) : section_(section) {
        if (lockNow) lock();
    }
    ~ScopedLock() { release(); }

    // Leaves the section only when this lock holds it.
    void release() {
        if (locked_) section_->leave();
        locked_ = false;
    }
    void lock() {
        section_->enter();
        locked_ = true;
    }
    void unlock() { release(); }
    bool tryLock() {
        locked_ = section_->tryEnter();
        return locked_;
    }
    bool isLocked() const { return locked_; }

    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* section_;
    bool locked_ = false;
};

}  // namespace ZEL
