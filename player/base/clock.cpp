#include "player/base/clock.h"

#include <sys/time.h>
#include <time.h>
#include <mutex>

namespace ZEL {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kNanosecondsPerMicrosecond = 1000;

struct ClockState {
    int64_t origin = 0;
    double secondsPerTick = 1.0 / static_cast<double>(kNanosecondsPerSecond);
};

int64_t readCounter() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
}

// The origin is taken once; call_once makes threads that start together agree on it and costs
// one atomic load afterwards.
const ClockState& state() {
    static ClockState s;
    static std::once_flag once;
    std::call_once(once, [] { s.origin = readCounter(); });
    return s;
}

}  // namespace

uint64_t Clock::microseconds() {
    const ClockState& s = state();
    // Integer division keeps full precision at any uptime (a double of nanoseconds would lose it
    // after 104 days).
    return static_cast<uint64_t>(readCounter() - s.origin) / kNanosecondsPerMicrosecond;
}

uint64_t Clock::milliseconds() {
    return microseconds() / 1000;
}

int64_t Clock::millisecondsSigned() {
    return static_cast<int64_t>(microseconds()) / 1000;
}

double Clock::seconds() {
    return static_cast<double>(microseconds()) / 1000000.0;
}

int64_t Clock::ticks() {
    state();
    return readCounter();
}

int64_t Clock::frequency() {
    state();
    return kNanosecondsPerSecond;
}

int64_t Clock::ticksPerMillisecond() {
    return static_cast<int64_t>(static_cast<uint64_t>(frequency()) / 1000u);
}

double Clock::secondsPerTick() {
    return state().secondsPerTick;
}

double Clock::millisecondsPerTick() {
    return state().secondsPerTick * 1000.0;
}

uint64_t Clock::tickSeconds() {
    return static_cast<uint64_t>(static_cast<double>(readCounter()) * state().secondsPerTick);
}

uint64_t Clock::secondsSinceEpoch() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec < 0 ? 0 : static_cast<uint64_t>(ts.tv_sec);
}

uint32_t Clock::currentMillisecond() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint32_t>(ts.tv_nsec / 1000000);
}

}  // namespace ZEL
