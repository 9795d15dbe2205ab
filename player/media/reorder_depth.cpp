/*
 * Finds a track's reorder depth by walking its samples in decoding order and counting, for each,
 * the recently decoded ones that have a later presentation time.
 */
#include "player/media/reorder_depth.h"

#include <algorithm>

namespace ZEL {

void ReorderDepth::add(int64_t presentationTime) {
    // Until the ring fills, only written slots count; the zeros in the rest would pass as later
    // than a negative time.
    const size_t held = std::min(count_, size_t(kMaxReorderDepth));
    int later = 0;
    // Times 0, 4, 2, 1, 3 find 0, 0, 1, 2, 1 later ones, so the depth is 2.
    for (size_t i = 0; i < held; ++i) later += recent_[i] > presentationTime;
    depth_ = std::max(depth_, later);
    recent_[count_ % kMaxReorderDepth] = presentationTime;
    ++count_;
}

int trackReorderDepth(TRELLAN::TrellanFileReaderInterface* reader,
                      const TRELLAN::TrackInformation& track) {
    if (!reader) return 0;
    ReorderDepth depth;
    for (const TRELLAN::SampleInformation& sample : track.samples) {
        uint64_t decodeTime = 0;
        int32_t offset = 0;
        uint32_t duration = 0;
        if (reader->GetSampleMediaTimes(track.trackId, sample.sampleId, decodeTime, offset,
                                        duration) != TRELLAN::kOk) {
            return 0;
        }
        depth.add(static_cast<int64_t>(decodeTime) + offset);
    }
    return depth.depth();
}

}  // namespace ZEL
