#include "player/base/time_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "player/base/clock.h"

namespace ZEL {
namespace {

constexpr const char* kIso8601Format = "%Y-%m-%dT%H:%M:%SZ";
constexpr const char* kIso8601ScanFormat = "%d-%d-%dT%d:%d:%d";
constexpr int kIso8601Fields = 6;
// Times are exchanged as signed 32-bit seconds: 2038-01-19T03:14:07Z is the last one.
constexpr int64_t kLastRepresentableSecond = 2147483647;
constexpr int kYearBias = 1900;
// Far beyond any field that normalises into 1970 .. 2038, far below int overflow.
constexpr int kLargestField = 100000000;

}  // namespace

bool Time::breakDownUtc(int64_t secondsSinceEpoch, std::tm* out) {
    if (!out) return false;
    time_t t = static_cast<time_t>(secondsSinceEpoch);
    return gmtime_r(&t, out) != nullptr;
}

bool Time::formatIso8601(char* out) {
    return formatIso8601(static_cast<int64_t>(Clock::secondsSinceEpoch()), out);
}

bool Time::formatIso8601(int64_t secondsSinceEpoch, char* out) {
    if (!out) return false;
    std::tm parts;
    if (!breakDownUtc(secondsSinceEpoch, &parts)) return false;
    char text[64];
    size_t n = std::strftime(text, sizeof text, kIso8601Format, &parts);
    // Years outside 1000 .. 9999 would not keep the fixed width the callers' buffers have.
    if (n != static_cast<size_t>(kIso8601Length)) return false;
    std::memcpy(out, text, kIso8601BufferSize);
    return true;
}

int64_t Time::parseIso8601(const char* text) {
    if (!text) return -1;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text, kIso8601ScanFormat, &year, &month, &day, &hour, &minute, &second) !=
        kIso8601Fields) {
        return -1;
    }
    // Out-of-range fields are normalised like the C library does (month 13 is January of the next
    // year), but values so large that the arithmetic below would overflow cannot name a time in
    // range and are refused.
    const int fields[] = {year, month, day, hour, minute, second};
    for (int f : fields) {
        if (f < -kLargestField || f > kLargestField) return -1;
    }
    std::tm parts{};
    parts.tm_year = year - kYearBias;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = 0;
    time_t t = timegm(&parts);
    if (t == static_cast<time_t>(-1)) return -1;
    int64_t seconds = static_cast<int64_t>(t);
    if (seconds < 0 || seconds > kLastRepresentableSecond) return -1;
    return seconds;
}

}  // namespace ZEL
