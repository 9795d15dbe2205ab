#pragma once

// A short list of track (lens) ids as the view selection, the file provider and the video
// streams hand them around: a count and up to eight u8 ids. Plain value.

#include <cstdint>

namespace ZEL {

struct TrackIdList {
    static constexpr int kMaxIds = 8;
    uint64_t count = 0;  // entries of ids in use, at most kMaxIds
    uint8_t ids[kMaxIds] = {};
};

// The left and right list of a view, or the primary and secondary list of the tracks to decode.
struct TrackSelection {
    TrackIdList first;
    TrackIdList second;
};

}  // namespace ZEL
