/*
 * Exercises the thread wrapper and the event, semaphore and lock types that threads coordinate
 * with. A thread goes from NONE to CREATED on start, waits there until resume lets its body run,
 * may pass through STOP_REQUESTED, and ends as FINISHED or, after stop, as NONE again. TestThread
 * keeps its body alive until quit is set and reports through atomics and an event. A test
 * therefore creates that event before waiting on it, and sets quit before a stop or join that
 * waits for the body.
 */
#include "player/base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "player/base/clock.h"
#include "player/base/critical_section.h"
#include "player/base/event.h"
#include "player/base/semaphore.h"

namespace ZEL {
namespace {

// Runs a body given as a lambda; counts runs.
class TestThread : public Thread {
public:
    explicit TestThread(const char* name = "TestThread") : Thread(name) {}
    // Has to stop here and not just in the base class: run uses the members below, so the body
    // must be out before they are destroyed.
    ~TestThread() override { stop(); }

    std::atomic<int> runs{0};
    std::atomic<bool> quit{false};
    std::atomic<uint32_t> seenId{0};
    // Starts as true, so a false seen later can only come from the join made inside the body.
    std::atomic<bool> joinedSelf{true};
    // Plain bools are enough because the tests set them before start.
    bool stopSelf = false;
    bool joinSelf = false;
    Event ready;

protected:
    void run() override {
        ++runs;
        seenId = currentThreadId();
        if (joinSelf) joinedSelf = join();
        if (stopSelf) stop();
        // Does nothing if the test never created the event, so tests that do not wait on it can
        // skip create.
        ready.set();
        while (!quit.load()) Thread::sleep(1);
    }
};

TEST(BaseThread, StartResumeRunStop) {
    TestThread t;
    // Manual reset and not yet set: once the body sets it, it stays set.
    t.ready.create(true, false);
    EXPECT_EQ(t.state(), NONE);
    ASSERT_TRUE(t.start());
    EXPECT_EQ(t.state(), CREATED);
    EXPECT_FALSE(t.isRunning());
    // Gives a body that wrongly started at once the time to show itself in runs.
    Thread::sleep(20);
    EXPECT_EQ(t.runs.load(), 0);  // created threads wait to be resumed
    t.resume();
    ASSERT_TRUE(t.ready.wait(5000));
    EXPECT_TRUE(t.isRunning());
    EXPECT_EQ(t.seenId.load(), t.threadId());
    EXPECT_NE(t.threadId(), Thread::currentThreadId());
    // Must come before stop, which waits for a body that loops until it sees quit.
    t.quit = true;
    t.stop();
    EXPECT_EQ(t.state(), NONE);
    EXPECT_EQ(t.runs.load(), 1);
}

TEST(BaseThread, StoppedBeforeResumeFinishesWithoutRunning) {
    TestThread t;
    ASSERT_TRUE(t.start());
    auto before = std::chrono::steady_clock::now();
    t.stop();  // must not wait forever for a thread nobody resumed
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(t.state(), NONE);
    EXPECT_EQ(t.runs.load(), 0);
}

TEST(BaseThread, StopRequestedBeforeTheBodyStartsSkipsRun) {
    TestThread t;
    ASSERT_TRUE(t.start());
    t.resume();
    t.requestStop();
    // Whether the body started first is a race; if the request won, run() never happens and the
    // thread finishes on its own.
    for (int i = 0; i < 500 && t.state() != FINISHED && t.runs.load() == 0; ++i) Thread::sleep(1);
    if (t.runs.load() == 0) {
        EXPECT_EQ(t.state(), FINISHED);
    }
    // Needed for the case where the body won the race and is now looping.
    t.quit = true;
    t.stop();
}

TEST(BaseThread, RequestStopOnlyAffectsRunningThreads) {
    TestThread t;
    // A request is ignored both before start and while the thread waits to be resumed. The later
    // resume still runs the body, which shows that no request was kept.
    t.requestStop();
    EXPECT_EQ(t.state(), NONE);
    ASSERT_TRUE(t.start());
    t.requestStop();
    EXPECT_EQ(t.state(), CREATED);
    t.ready.create(true, false);
    t.resume();
    ASSERT_TRUE(t.ready.wait(5000));
    t.requestStop();
    EXPECT_EQ(t.state(), STOP_REQUESTED);
    EXPECT_FALSE(t.isRunning());
    t.quit = true;
    // Join waits for the body but leaves the state at FINISHED. It is stop that brings a thread
    // back to NONE.
    EXPECT_TRUE(t.join());
    EXPECT_EQ(t.state(), FINISHED);
    EXPECT_FALSE(t.join());  // finished: nothing to wait for
    t.stop();
}

TEST(BaseThread, JoinAndStopFromInsideTheBodyDoNotWaitForThemselves) {
    TestThread t;
    t.ready.create(true, false);
    t.joinSelf = true;
    t.stopSelf = true;
    // Set in advance so that the body leaves its loop at once and the test depends only on the
    // calls made from inside it.
    t.quit = true;
    ASSERT_TRUE(t.start());
    t.resume();
    ASSERT_TRUE(t.ready.wait(5000));
    EXPECT_FALSE(t.joinedSelf.load());
    // The owner's stop (from the destructor) waits for the let-go thread to get out.
    t.stop();
    EXPECT_EQ(t.runs.load(), 1);
}

TEST(BaseThread, StopOnIdleThreadsReturnsAtOnceAndFinishedThreadsRestart) {
    TestThread t;
    t.stop();
    EXPECT_EQ(t.state(), NONE);
    ASSERT_TRUE(t.start());
    EXPECT_FALSE(t.start());  // already made
    // Lets both runs of the body end on their own, so FINISHED is reached without a stop.
    t.quit = true;
    t.resume();
    for (int i = 0; i < 5000 && t.state() != FINISHED; ++i) Thread::sleep(1);
    ASSERT_EQ(t.state(), FINISHED);
    ASSERT_TRUE(t.start());  // a finished thread starts again
    EXPECT_EQ(t.state(), CREATED);
    t.resume();
    for (int i = 0; i < 5000 && t.state() != FINISHED; ++i) Thread::sleep(1);
    EXPECT_EQ(t.runs.load(), 2);
    t.stop();
}

TEST(BaseThread, DestructorStopsAndJoins) {
    std::atomic<int>* runs = nullptr;
    {
        auto* t = new TestThread;
        runs = &t->runs;
        t->ready.create(true, false);
        t->start();
        t->resume(HIGHEST);
        ASSERT_TRUE(t->ready.wait(5000));
        // Without this the stop in the destructor would wait for a body that never ends.
        t->quit = true;
        delete t;  // joins; TSan/ASan would flag a body still running on freed memory
    }
    (void)runs;
}

TEST(BaseThread, ProcessThreadCountSeesAThreadComeAndGo) {
    // A sanitiser starts a helper thread of its own with the first thread of the process.
    std::thread([] {}).join();
    const int before = Thread::processThreadCount();
    ASSERT_GT(before, 0);
    TestThread t;
    t.ready.create(true, false);
    ASSERT_TRUE(t.start());
    t.resume();
    ASSERT_TRUE(t.ready.wait(5000));
    EXPECT_EQ(Thread::processThreadCount(), before + 1);
    t.quit = true;
    t.stop();
    // The system may count a thread for a moment after it was joined, so this allows up to 2000 ms
    // for the count to drop.
    EXPECT_EQ(Thread::waitForProcessThreadCount(before, 2000), before);
}

TEST(BaseThread, PriorityMapping) {
    struct Case {
        int priority;
        int os;
    };
    const Case cases[] = {
        {LOWEST, -2},      {BELOW_NORMAL, -1}, {NORMAL, 0},
        {ABOVE_NORMAL, 1}, {HIGHEST, 2},       {7, 0},  // values not listed are set as NORMAL
        {-1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Thread::toOsPriority(c.priority), c.os) << c.priority;
    // Relies on the five priorities being consecutive values from LOWEST to HIGHEST.
    for (int p = LOWEST; p <= HIGHEST; ++p) {
        EXPECT_EQ(Thread::fromOsPriority(Thread::toOsPriority(p)), p);
    }
    EXPECT_EQ(Thread::fromOsPriority(15), -1);  // a level outside the five

    TestThread t;
    EXPECT_EQ(t.priority(), NORMAL);
    ASSERT_TRUE(t.start());
    // 7 is not a listed priority, so it is taken as NORMAL and reads back as such.
    t.setPriority(static_cast<ThreadPriority>(7));
    EXPECT_EQ(t.priority(), NORMAL);
    t.setPriority(BELOW_NORMAL);
    EXPECT_EQ(t.priority(), BELOW_NORMAL);
    t.stop();
}

TEST(BaseThread, SleepWaitsAtLeastTheTime) {
    uint64_t start = Clock::microseconds();
    Thread::sleep(30);
    EXPECT_GE(Clock::microseconds() - start, 30000u);
    Thread::yield();
}

TEST(BaseEvent, TimedWaitTimesOutAfterAtLeastTheTime) {
    Event e;
    e.create(false, false);
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.wait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
}

TEST(BaseEvent, AutoResetReleasesOneWaitManualResetStays) {
    Event autoEvent;
    autoEvent.create(false, true);
    // A wait of 0 only polls. The event was created set, and this first wait uses that up because
    // it resets itself.
    EXPECT_TRUE(autoEvent.wait(0));
    EXPECT_FALSE(autoEvent.wait(0));  // consumed

    Event manual;
    manual.create(true, false);
    manual.set();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    manual.reset();
    EXPECT_FALSE(manual.wait(0));
}

TEST(BaseEvent, UncreatedOrClosedEventsFailAtOnce) {
    Event e;
    e.set();
    EXPECT_FALSE(e.wait(1000));
    EXPECT_FALSE(e.waitForever());
    // Created already set, so the failed wait below is due to the close and not to a missing set.
    e.create(true, true);
    e.close();
    EXPECT_FALSE(e.wait(1000));
}

TEST(BaseEvent, SetFromAnotherThreadWakesAWaiter) {
    Event e;
    e.create(false, false);
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = e.waitForever(); });
    // Makes it likely that the waiter is already blocked. The result does not depend on it,
    // because a set that comes first is kept for the next wait.
    Thread::sleep(10);
    e.set();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(BaseEvent, HandshakeBetweenLibraryThreads) {
    // The pattern of the reader thread: a wake event and a handshake event, many rounds.
    struct Worker : Thread {
        Worker() : Thread("Handshake") {}
        ~Worker() override { stop(); }
        Event wake, done;
        std::atomic<bool> quit{false};
        int counter = 0;  // guarded by the handshake
        void run() override {
            // Quit is looked at after each wake, so ending the loop takes both the flag and one
            // more wake.
            while (wake.waitForever() && !quit.load()) {
                ++counter;
                done.set();
            }
        }
    } w;
    w.wake.create(false, false);
    w.done.create(false, false);
    w.start();
    w.resume();
    for (int i = 0; i < 200; ++i) {
        w.wake.set();
        // Waiting for done before the next wake keeps one round from swallowing another, and makes
        // the plain counter readable here.
        ASSERT_TRUE(w.done.wait(5000));
    }
    EXPECT_EQ(w.counter, 200);
    w.quit = true;
    // The body sits in waitForever, so without this wake it would not see quit and stop would not
    // return.
    w.wake.set();
    w.stop();
}

TEST(BaseSemaphore, CountsReleasesAndAcquires) {
    Semaphore s;
    EXPECT_FALSE(s.tryAcquire());
    EXPECT_EQ(s.acquire(), -1);  // not created
    s.create(2);
    EXPECT_TRUE(s.tryAcquire());
    EXPECT_TRUE(s.tryAcquire());
    EXPECT_FALSE(s.tryAcquire());
    EXPECT_TRUE(s.release());
    // Takes the one unit just released and returns 0. Reset then brings the count back to the 2
    // given to create.
    EXPECT_EQ(s.acquire(), 0);
    s.reset();
    EXPECT_EQ(s.initialCount(), 2);
    EXPECT_TRUE(s.tryAcquire());
    EXPECT_TRUE(s.tryAcquire());
    EXPECT_FALSE(s.tryAcquire());

    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) s.release();
    });
    // Blocks whenever the producer is behind. A hundred releases against a hundred acquires leave
    // nothing to take afterwards.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(s.acquire(), 0);
    producer.join();
    EXPECT_FALSE(s.tryAcquire());

    s.close();
    s.create(Semaphore::kMaxCount);
    EXPECT_FALSE(s.release());  // the count cannot pass its maximum
}

TEST(BaseLock, CriticalSectionIsRecursiveAndExcludesOthers) {
    CriticalSection section;
    section.initialize();
    section.enter();
    EXPECT_TRUE(section.tryEnter());  // the owner may enter again
    std::atomic<bool> otherGot{true};
    // Has to run on another thread, since the owner would simply enter again. The flag starts as
    // true so that a refusal is visible.
    std::thread other([&] { otherGot = section.tryEnter(); });
    other.join();
    EXPECT_FALSE(otherGot.load());
    // Entered twice, so it takes two leaves before another thread can get in.
    section.leave();
    section.leave();
    std::thread again([&] {
        otherGot = section.tryEnter();
        if (otherGot) section.leave();
    });
    again.join();
    EXPECT_TRUE(otherGot.load());
    section.destroy();
}

TEST(BaseLock, ScopedLockReleasesOnlyWhatItHolds) {
    CriticalSection section;
    {
        // The false leaves the section unlocked on construction.
        ScopedLock lock(&section, false);
        EXPECT_FALSE(lock.isLocked());
        lock.release();  // not held: must not leave
        EXPECT_TRUE(lock.tryLock());
        lock.unlock();
        EXPECT_FALSE(lock.isLocked());
        // Left locked on purpose for the destructor to release.
        lock.lock();
    }
    // Released by the destructor: another thread can take it.
    std::atomic<bool> got{false};
    std::thread other([&] {
        got = section.tryEnter();
        if (got) section.leave();
    });
    other.join();
    EXPECT_TRUE(got.load());
}

TEST(BaseLock, GuardsACounterAcrossThreads) {
    CriticalSection section;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            // Taken and released in each round, so the two threads interleave. Without it some of
            // the 2 x 10000 increments could be lost.
            ScopedLock lock(&section, true);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
}

}  // namespace
}  // namespace ZEL
