/*
 * Checks clock units, timer states and the conversion between UTC seconds and text, using real
 * sleeps, the system time and fixed values. Where two clock readings are compared, the order in
 * which they are taken decides which way the inequality goes.
 */
#include "player/base/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "player/base/thread.h"
#include "player/base/time_text.h"
#include "player/base/timer.h"

namespace ZEL {
namespace {

TEST(BaseClock, MonotonicAndConsistentUnits) {
    uint64_t a = Clock::microseconds();
    Thread::sleep(5);
    uint64_t b = Clock::microseconds();
    // Only a lower limit: a busy machine may stretch the sleep well beyond 5 ms.
    EXPECT_GE(b - a, 5000u);
    // One tick is a nanosecond, so the four values below must agree: 1e9 ticks in a second, 1e6 in
    // a millisecond, and their inverses.
    EXPECT_EQ(Clock::frequency(), 1000000000);
    EXPECT_EQ(Clock::ticksPerMillisecond(), 1000000);
    EXPECT_DOUBLE_EQ(Clock::secondsPerTick(), 1e-9);
    EXPECT_DOUBLE_EQ(Clock::millisecondsPerTick(), 1e-6);
    // Milliseconds are read first. The microseconds come later and so cannot be smaller once
    // divided by 1000; swapping the two lines could fail at a millisecond change.
    uint64_t ms = Clock::milliseconds();
    uint64_t us = Clock::microseconds();
    EXPECT_LE(ms, us / 1000);
    EXPECT_GE(static_cast<uint64_t>(Clock::millisecondsSigned()), ms);
    // Compared in seconds: scaling seconds() back by 1e6 can round just below the integer count.
    EXPECT_GE(Clock::seconds(), static_cast<double>(us) / 1e6);
    EXPECT_LT(Clock::currentMillisecond(), 1000u);
    EXPECT_GT(Clock::ticks(), 0);
}

TEST(BaseClock, SecondsSinceEpochMatchesTheSystemTime) {
    uint64_t ours = Clock::secondsSinceEpoch();
    uint64_t system = static_cast<uint64_t>(std::time(nullptr));
    // The two readings may fall on either side of a second change, hence the 1. Subtracting the
    // smaller from the larger keeps the unsigned difference from wrapping.
    EXPECT_LE(ours > system ? ours - system : system - ours, 1u);
}

TEST(BaseTimer, StoppedTimerCountsFromZeroAndNeverExpires) {
    Timer t(0);
    EXPECT_FALSE(t.isRunning());
    // The elapsed time of a stopped timer is far above the interval of 0, yet it must not count as
    // expired.
    EXPECT_FALSE(t.expired());
    uint64_t clock = Clock::microseconds();
    EXPECT_GE(t.elapsedUs(), clock);  // a stopped timer returns the clock reading itself
    // A lap on a stopped timer gives 0 and does not start it.
    EXPECT_EQ(t.lap(), 0u);
    EXPECT_FALSE(t.isRunning());
}

TEST(BaseTimer, ExpiresOnlyAfterTheInterval) {
    Timer t(20);
    EXPECT_EQ(t.intervalUs(), 20000u);
    EXPECT_EQ(t.intervalMs(), 20u);
    t.start();
    EXPECT_TRUE(t.isRunning());
    EXPECT_FALSE(t.expired());
    // 5 ms more than the interval.
    Thread::sleep(25);
    EXPECT_TRUE(t.expired());
    EXPECT_GE(t.elapsedMs(), 20u);
    t.stop();
    EXPECT_FALSE(t.expired());
    // Stopping also clears the start time.
    EXPECT_EQ(t.startUs(), 0u);
    t.setIntervalUs(5);
    EXPECT_EQ(t.intervalUs(), 5u);
    t.setIntervalMs(3);
    // Stored in microseconds: 3 ms become 3000, while the 5 set above was kept as given.
    EXPECT_EQ(t.intervalUs(), 3000u);
}

TEST(BaseTimer, LapRestartsARunningTimer) {
    Timer t(1000);
    t.start();
    Thread::sleep(10);
    uint64_t lap = t.lap();
    EXPECT_GE(lap, 10000u);
    EXPECT_TRUE(t.isRunning());
    // Without the restart the elapsed time would still include the 10 ms sleep and could not be
    // below the lap.
    EXPECT_LT(t.elapsedUs(), lap);
}

TEST(BaseTimer, SecondConstructorStoresBothTimes) {
    // Both arguments are milliseconds: 7 and 3 are stored as 7000 and 3000 microseconds. A start
    // time alone does not make the timer run.
    Timer t(7, 3);
    EXPECT_EQ(t.intervalUs(), 7000u);
    EXPECT_EQ(t.startUs(), 3000u);
    EXPECT_FALSE(t.isRunning());
}

TEST(BaseTime, ParsesIso8601AsUtc) {
    struct Case {
        const char* text;
        int64_t seconds;
    };
    // Accepted results run from 0 to 2147483647, and -1 means refused. The rows just outside, one
    // second before 1970 and one after the 32-bit limit, fix both ends.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2016-10-11T09:19:01Z", 1476177541},
        {"2016-10-11T09:19:01", 1476177541},        // the zone letter is not needed
        {"2016-10-11T09:19:01+05:00", 1476177541},  // anything after the seconds is ignored
        {"2038-01-19T03:14:07Z", 2147483647},       // last second of 32-bit time
        {"2038-01-19T03:14:08Z", -1},
        {"2040-01-01T00:00:00Z", -1},
        {"1969-12-31T23:59:59Z", -1},
        {"2016-13-01T00:00:00Z", 1483228800},  // month 13 normalises to January 2017
        {"2016-10-11", -1},                    // fewer than six numbers
        {"", -1},
        {"garbage", -1},
        {"99999999999-01-01T00:00:00Z", -1},  // no overflow on absurd fields
        {"2016-10-11T09:19:2147483647Z", -1},
    };
    // The text is printed on failure, since all rows share this one check.
    for (const auto& c : cases) EXPECT_EQ(Time::parseIso8601(c.text), c.seconds) << c.text;
    EXPECT_EQ(Time::parseIso8601(nullptr), -1);
}

TEST(BaseTime, FormatsIso8601WithFixedWidth) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    // The formatter's range is wider than the parser's: the years 1000 and 9999 are written here,
    // though parseIso8601() refuses times before 1970 or after 2038.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1476177541, "2016-10-11T09:19:01Z"},
        {-30610224000, "1000-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        // Four spare bytes, filled with 'x', show whether the formatter writes past its buffer
        // size.
        char out[Time::kIso8601BufferSize + 4];
        std::memset(out, 'x', sizeof out);
        ASSERT_TRUE(Time::formatIso8601(c.seconds, out)) << c.seconds;
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(out[Time::kIso8601BufferSize], 'x');  // nothing beyond the zero
    }
    // A year of five digits would not fit the buffer: refused, out untouched.
    char out[Time::kIso8601BufferSize] = "untouched";
    // One second after the last row above, which is the start of year 10000.
    EXPECT_FALSE(Time::formatIso8601(int64_t{253402300800}, out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(Time::formatIso8601(nullptr));

    char now[Time::kIso8601BufferSize];
    ASSERT_TRUE(Time::formatIso8601(now));
    EXPECT_EQ(std::strlen(now), 20u);
    int64_t parsed = Time::parseIso8601(now);
    int64_t system = static_cast<int64_t>(std::time(nullptr));
    // The system time is read after the text was made, so it may be slightly ahead; 2 seconds
    // allow for that.
    EXPECT_LE(system - parsed, 2);
}

TEST(BaseTime, BreaksDownUtc) {
    std::tm parts;
    ASSERT_TRUE(Time::breakDownUtc(1476177541, &parts));
    // std::tm counts years from 1900 and months from 0, so 2016 is 116 and October is 9; days
    // count from 1.
    EXPECT_EQ(parts.tm_year, 116);
    EXPECT_EQ(parts.tm_mon, 9);
    EXPECT_EQ(parts.tm_mday, 11);
    EXPECT_EQ(parts.tm_hour, 9);
    EXPECT_FALSE(Time::breakDownUtc(0, nullptr));
}

}  // namespace
}  // namespace ZEL
