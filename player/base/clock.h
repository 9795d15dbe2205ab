#pragma once
// The library's monotonic time base (CLOCK_MONOTONIC). Times count from the clock's first use in
// the process; the first use is guarded so that all threads agree on one origin, and later
// readings take no lock. Callable from any thread.

#include <cstdint>

namespace ZEL {

struct Clock {
    // Microseconds since the clock's first use.
    static uint64_t microseconds();
    // microseconds() / 1000. The second form divides the value taken as signed.
    static uint64_t milliseconds();
    static int64_t millisecondsSigned();
    // microseconds() / 1,000,000.
    static double seconds();

    // The raw counter (nanoseconds of CLOCK_MONOTONIC), initialising the clock state first.
    static int64_t ticks();
    // Ticks per second, and per millisecond (frequency / 1000).
    static int64_t frequency();
    static int64_t ticksPerMillisecond();
    static double secondsPerTick();
    static double millisecondsPerTick();
    // Whole seconds of the raw counter.
    static uint64_t tickSeconds();

    // Seconds since 1970-01-01 00:00:00 UTC from the system time.
    static uint64_t secondsSinceEpoch();
    // The millisecond field (0 .. 999) of the current time of day.
    static uint32_t currentMillisecond();
};

}  // namespace ZEL
