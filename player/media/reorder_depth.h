#pragma once

// How many pictures an H.264 decoder must hold back to put a track's pictures out in
// presentation order, as the track's composition offsets show it. A stream whose sequence
// parameter set states no reorder depth leaves libavcodec to guess it from the pictures, and
// the guess comes one picture late: the first picture that arrives out of order is dropped (a
// phone's clip showed 30 of its 31). Given the depth before it opens, the decoder waits for it.
// Runs on the reader thread, as the parser makes the track's stream.

#include <cstddef>
#include <cstdint>

#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

// libavcodec holds back at most this many pictures; a deeper reorder is not told.
constexpr int kMaxReorderDepth = 16;

// Takes a track's presentation times in decoding order (any unit), one at a time. The depth is,
// for each picture, the pictures among the kMaxReorderDepth decoded just before it that come
// later in presentation; the most of any picture. 0 while every picture came in decoding order.
class ReorderDepth {
public:
    void add(int64_t presentationTime);
    int depth() const { return depth_; }

private:
    int64_t recent_[kMaxReorderDepth] = {};  // the last pictures' times, a ring
    size_t count_ = 0;                       // pictures added
    int depth_ = 0;
};

// The same from the track's decoding times and composition offsets; 0 when they cannot be read.
int trackReorderDepth(TRELLAN::TrellanFileReaderInterface* reader,
                      const TRELLAN::TrackInformation& track);

}  // namespace ZEL
