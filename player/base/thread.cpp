#include "player/base/thread.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace ZEL {
namespace {

// pthread names hold 15 bytes and the zero.
constexpr size_t kMaxOsNameBytes = 15;

// The five platform levels of ThreadPriority, lowest first.
constexpr int kOsPriorities[] = {-2, -1, 0, 1, 2};
constexpr int kNormalOsPriority = 0;
// One platform level is this many nice steps: enough to order the audio thread ahead of the
// reader thread without starving anything else on the machine.
constexpr int kNiceStepsPerLevel = 2;

}  // namespace

Thread::Thread(const char* name) : name_(name) {}

Thread::~Thread() {
    if (state() != NONE || hasHandle_) stop();
    releaseOsThread(!isCallerTheThread());
}

bool Thread::start() {
    int32_t s = state();
    if (hasHandle_ ? s != FINISHED : (s != NONE && s != FINISHED)) return false;
    // Joins the thread of an earlier round (or waits for one that stopped itself to get out).
    releaseOsThread(!isCallerTheThread());
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        released_ = false;
        cancelled_ = false;
        bodyDone_ = false;
        detached_ = false;
    }
    threadId_.store(0);
    state_.store(CREATED);
    if (pthread_create(&handle_, nullptr, &Thread::procedure, this) != 0) {
        state_.store(NONE);
        return false;
    }
    hasHandle_ = true;
    if (name_) {
        char osName[kMaxOsNameBytes + 1] = {};
        std::strncpy(osName, name_, kMaxOsNameBytes);
        pthread_setname_np(handle_, osName);
    }
    return true;
}

void Thread::resume() {
    if (!hasHandle_) return;
    state_.store(RUNNING);
    std::lock_guard<std::mutex> lock(gateMutex_);
    released_ = true;
    gate_.notify_all();
}

void Thread::resume(ThreadPriority priority) {
    resume();
    setPriority(priority);
}

void Thread::requestStop() {
    int32_t expected = RUNNING;
    state_.compare_exchange_strong(expected, STOP_REQUESTED);
}

void Thread::stop() {
    requestStop();
    releaseOsThread(!isCallerTheThread());
    state_.store(NONE);
}

bool Thread::join() {
    int32_t s = state_.load();
    if (s != RUNNING && s != STOP_REQUESTED) return false;
    if (!hasHandle_ || isCallerTheThread()) return false;
    std::unique_lock<std::mutex> lock(gateMutex_);
    gate_.wait(lock, [this] { return bodyDone_; });
    return true;
}

bool Thread::isRunning() const {
    return hasHandle_ && state() == RUNNING;
}

ThreadPriority Thread::priority() const {
    return static_cast<ThreadPriority>(fromOsPriority(osPriority_.load()));
}

void Thread::setPriority(ThreadPriority priority) {
    if (!hasHandle_) return;
    osPriority_.store(toOsPriority(priority));
    applyPriority();
}

int Thread::toOsPriority(int priority) {
    if (priority < LOWEST || priority > HIGHEST) return kNormalOsPriority;
    return kOsPriorities[priority];
}

int Thread::fromOsPriority(int osPriority) {
    for (int p = LOWEST; p <= HIGHEST; ++p) {
        if (kOsPriorities[p] == osPriority) return p;
    }
    return -1;
}

void Thread::sleep(int32_t milliseconds) {
    if (milliseconds <= 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void Thread::yield() {
    sched_yield();
}

uint32_t Thread::currentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

int Thread::processThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

int Thread::waitForProcessThreadCount(int expected, int32_t timeoutMs) {
    constexpr int32_t kPollMs = 5;
    int count = processThreadCount();
    for (int32_t waited = 0; count > expected && waited < timeoutMs; waited += kPollMs) {
        sleep(kPollMs);
        count = processThreadCount();
    }
    return count;
}

void* Thread::procedure(void* argument) {
    auto* self = static_cast<Thread*>(argument);
    self->threadId_.store(currentThreadId());
    bool cancelled;
    {
        std::unique_lock<std::mutex> lock(self->gateMutex_);
        self->gate_.wait(lock, [self] { return self->released_ || self->cancelled_; });
        cancelled = self->cancelled_;
    }
    // The priority may have been set before this thread could apply it to itself.
    if (!cancelled) self->applyPriority();
    if (!cancelled && self->state_.load() != STOP_REQUESTED) self->run();
    // Notify under the lock: a waiter may destroy the object as soon as it sees bodyDone_.
    std::lock_guard<std::mutex> lock(self->gateMutex_);
    self->state_.store(FINISHED);
    self->bodyDone_ = true;
    self->gate_.notify_all();
    return nullptr;
}

bool Thread::isCallerTheThread() const {
    return hasHandle_ && pthread_equal(handle_, pthread_self());
}

void Thread::releaseOsThread(bool wait) {
    if (!hasHandle_) {
        // A thread that stopped itself was let go; its procedure may still be on its way out and
        // touches this object until it has marked the body done.
        if (wait) {
            std::unique_lock<std::mutex> lock(gateMutex_);
            gate_.wait(lock, [this] { return !detached_ || bodyDone_; });
            detached_ = false;
        }
        return;
    }
    {
        // A thread still waiting to be resumed ends without running.
        std::lock_guard<std::mutex> lock(gateMutex_);
        if (!released_) cancelled_ = true;
        gate_.notify_all();
    }
    if (wait) {
        pthread_join(handle_, nullptr);
    } else {
        // The thread is ending itself: nothing can wait for it, so let it go.
        pthread_detach(handle_);
        std::lock_guard<std::mutex> lock(gateMutex_);
        detached_ = true;
    }
    hasHandle_ = false;
}

void Thread::applyPriority() {
    uint32_t tid = threadId_.load();
    if (tid == 0) return;
    // Best effort: raising needs privileges the process may not have; the thread then keeps
    // running at its current level.
    setpriority(PRIO_PROCESS, tid, -osPriority_.load() * kNiceStepsPerLevel);
}

}  // namespace ZEL
