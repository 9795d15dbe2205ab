#pragma once
// Base of every thread of the playback library ("TrellanProvider", "AudioRenderer",
// "RegistrationThread", ...).
//
// A thread is made in three steps: construct, start() (the OS thread exists but waits, like a
// thread created suspended), finish setting up the owner, resume(). The body run() ends when its
// owner tells it to through the owner's own signal; the state only decides whether the body starts
// at all: a thread whose stop was requested, or that was stopped, before it got going never calls
// run(). Owners end the body, then call stop(), which joins, before they tear down what run()
// uses. A derived class must stop() in its own destructor: the base destructor runs after the
// derived part is gone.
//
// Threads: start, resume, stop and the priority calls are made by the owning thread; the state is
// an atomic 32-bit value also written by the thread itself (RUNNING -> FINISHED). join() may be
// called from any thread, any number of times.

#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ZEL {

enum ThreadState : int32_t {
    NONE = 0,
    CREATED = 1,
    RUNNING = 2,
    STOP_REQUESTED = 3,
    FINISHED = 4,
};

enum ThreadPriority : int32_t {
    LOWEST = 0,
    BELOW_NORMAL = 1,
    NORMAL = 2,
    ABOVE_NORMAL = 3,
    HIGHEST = 4,
};

class Thread {
public:
    // `name` is constant text, not owned; the OS sees its first 15 bytes (pthread limit).
    explicit Thread(const char* name);
    // When the state is not NONE, does exactly what stop() does.
    virtual ~Thread();

    // Creates the OS thread, waiting to be resumed; state CREATED. A FINISHED thread is joined
    // and made anew. Returns false (nothing changes) when the thread already exists and has not
    // finished, or when the OS refuses to create it (then no thread exists: resume and the
    // priority calls do nothing and stop returns at once).
    bool start();
    // State RUNNING, then the OS thread goes on. The second form then sets the priority.
    void resume();
    void resume(ThreadPriority priority);
    // RUNNING becomes STOP_REQUESTED; other states stay.
    void requestStop();
    // requestStop(); then waits without time-out for the thread to end unless the caller is the
    // thread itself; state NONE. A thread stopped before it was resumed ends without running.
    void stop();
    // When RUNNING or STOP_REQUESTED and the caller is not the thread itself, waits without
    // time-out for the body to end and returns true; otherwise returns false at once.
    bool join();
    // A thread exists and its state is RUNNING.
    bool isRunning() const;

    ThreadState state() const { return static_cast<ThreadState>(state_.load()); }
    const char* name() const { return name_; }
    // The kernel thread id of the thread, 0 when none has been created.
    uint32_t threadId() const { return threadId_.load(); }

    // NORMAL until set. Values outside the five are set as NORMAL.
    ThreadPriority priority() const;
    void setPriority(ThreadPriority priority);

    // The platform priority level of a ThreadPriority (-2 .. 2; NORMAL's 0 for any other value),
    // and back (-1 for a level outside -2 .. 2).
    static int toOsPriority(int priority);
    static int fromOsPriority(int osPriority);

    static void sleep(int32_t milliseconds);
    // Gives up the rest of the time slice.
    static void yield();
    // The kernel thread id of the caller.
    static uint32_t currentThreadId();
    // Threads of the whole process (the entries of its task folder in procfs); -1 when unknown.
    static int processThreadCount();
    // A joined thread leaves the process's task list a moment after the join returns: waits up
    // to timeoutMs for the count to come down to `expected` and returns the last count seen.
    static int waitForProcessThreadCount(int expected, int32_t timeoutMs);

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

protected:
    // The thread body.
    virtual void run() = 0;

private:
    static void* procedure(void* self);
    bool isCallerTheThread() const;
    void releaseOsThread(bool wait);
    void applyPriority();

    const char* name_;
    pthread_t handle_{};
    std::atomic<bool> hasHandle_{false};
    std::atomic<uint32_t> threadId_{0};
    std::atomic<int32_t> state_{NONE};
    std::atomic<int32_t> osPriority_{0};

    // The "suspended" gate and the end-of-body signal.
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool released_ = false;   // resume() or stop() let the OS thread go on
    bool cancelled_ = false;  // stop() came first: end without running
    bool bodyDone_ = false;   // the procedure has left run() (or skipped it)
    bool detached_ = false;   // stop() came from the thread itself; no join possible
};

}  // namespace ZEL
