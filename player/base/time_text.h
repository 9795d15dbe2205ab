#pragma once
// ISO-8601 time texts ("2016-10-11T09:19:01Z"), always UTC. No state; any thread.

#include <cstdint>
#include <ctime>

namespace ZEL {

struct Time {
    // Characters of "%Y-%m-%dT%H:%M:%SZ" for years 1000 .. 9999, and the buffer it needs.
    static constexpr int kIso8601Length = 20;
    static constexpr int kIso8601BufferSize = kIso8601Length + 1;

    // Writes the current UTC time into `out` (kIso8601BufferSize bytes). False, with `out`
    // untouched, when the time cannot be broken down or out is null.
    static bool formatIso8601(char* out);
    // The same for a given time (seconds since the epoch).
    static bool formatIso8601(int64_t secondsSinceEpoch, char* out);

    // Seconds since the epoch of "Y-M-DTh:m:s" (anything after the seconds is ignored). -1 for a
    // null or incomplete text (fewer than six numbers) and for a time outside 1970-01-01 ..
    // 2038-01-19T03:14:07Z, the range of a signed 32-bit count of seconds.
    static int64_t parseIso8601(const char* text);

    // The C library's UTC break-down; false when the value cannot be broken down.
    static bool breakDownUtc(int64_t secondsSinceEpoch, std::tm* out);
};

}  // namespace ZEL
