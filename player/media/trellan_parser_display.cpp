// How long a video sample's picture stays on screen. A track's decoding-time deltas (`stts`)
// say when pictures are decoded, not how long each is shown: with reordered pictures
// (B-frames) the sample decoded after a picture is rarely the one shown after it, and a phone's
// slow-motion recording writes its decoding times in groups of four (three deltas of a tenth of
// a millisecond, then the rest of 133 ms) while its pictures are 33 ms apart on screen. Held for
// its delta, a picture kept the next ones from ever coming due. Each packet therefore carries
// the time up to the next picture in presentation order, reckoned from the sample tables alone,
// so that it is the same whichever sample a seek or a step back reads first.

#include <algorithm>

#include "player/media/trellan_parser.h"

namespace ZEL {
namespace {

// H.264 and HEVC hold at most 16 pictures for reordering, so the picture shown after a given one
// is decoded within about twice that many samples before or after it: a group's last B-picture
// is followed on screen by the reference picture decoded up to 16 samples before it, and that
// reference picture by a B-picture of the next group, decoded after the next group's own
// reference pictures. Two more for good measure; beyond this a file's offsets are not a
// decoder's reordering, and the picture keeps its decoding-time delta.
constexpr uint32_t kReorderReach = 34;

}  // namespace

int64_t TrellanParser::displayDurationUs(MediaStream* stream, uint32_t sampleId, uint32_t startMs,
                                         int64_t deltaUs) {
    const uint32_t trackId = stream->trackId();
    const TRELLAN::TrackInformation* track = findTrack(trackId);
    if (!track || track->samples.empty()) return deltaUs;
    const uint64_t firstId = track->samples[0].sampleId;
    const uint64_t lastId = firstId + track->samples.size() - 1;
    if (sampleId < firstId || sampleId > lastId) return deltaUs;
    const uint64_t from = std::max<uint64_t>(
        firstId, uint64_t{sampleId} - std::min<uint64_t>(sampleId, kReorderReach));
    const uint64_t to = std::min<uint64_t>(lastId, uint64_t{sampleId} + kReorderReach);

    TRELLAN::DynArray<uint32_t> times;
    bool found = false;
    uint32_t nextMs = 0;
    for (uint64_t id = from; id <= to; ++id) {
        if (id == sampleId) continue;
        if (reader_->GetSampleTimestamps(trackId, static_cast<uint32_t>(id), times) !=
                TRELLAN::kOk ||
            times.empty()) {
            continue;
        }
        const uint32_t ms = times[0];
        if (ms > startMs && (!found || ms < nextMs)) {
            nextMs = ms;
            found = true;
        }
    }
    // Both times are the packets' own whole milliseconds: the picture ends where the next starts.
    if (found) return int64_t{nextMs - startMs} * 1000;
    if (lastId - sampleId > kReorderReach) return deltaUs;
    return lastPictureDurationUs(stream, *track, sampleId, deltaUs);
}

// The track's pictures together last as long as its decoding times span (the sum of its deltas),
// so the last one on screen ends that long after the first one starts. Its own delta is a
// decoding-order figure: in a group of four it may be a tenth of a millisecond.
int64_t TrellanParser::lastPictureDurationUs(MediaStream* stream,
                                             const TRELLAN::TrackInformation& track,
                                             uint32_t sampleId, int64_t deltaUs) {
    const uint32_t trackId = stream->trackId();
    const uint32_t firstId = track.samples[0].sampleId;
    const uint32_t lastId = static_cast<uint32_t>(firstId + track.samples.size() - 1);
    uint64_t firstDecode = 0, lastDecode = 0;
    int32_t offset = 0;
    uint32_t duration = 0, lastDuration = 0, timescale = 0;
    if (reader_->GetSampleMediaTimes(trackId, firstId, firstDecode, offset, duration) !=
            TRELLAN::kOk ||
        reader_->GetSampleMediaTimes(trackId, lastId, lastDecode, offset, lastDuration) !=
            TRELLAN::kOk ||
        reader_->GetTrackTimescale(trackId, timescale) != TRELLAN::kOk || timescale == 0 ||
        lastDecode < firstDecode) {
        return deltaUs;
    }
    // 128-bit: the times come from the file and may be as large as their fields allow.
    const __int128 spanUs =
        (__int128(lastDecode) + lastDuration - firstDecode) * 1000000 / timescale;
    // The first picture on screen is decoded among the first samples, as above.
    bool anyStart = false;
    int64_t firstStartUs = 0;
    const uint64_t reach = std::min<uint64_t>(lastId, uint64_t{firstId} + kReorderReach);
    for (uint64_t id = firstId; id <= reach; ++id) {
        int64_t us = 0;
        if (!exactTimeUs(stream, static_cast<uint32_t>(id), false, &us)) continue;
        if (!anyStart || us < firstStartUs) firstStartUs = us;
        anyStart = true;
    }
    int64_t startUs = 0;
    if (!anyStart || !exactTimeUs(stream, sampleId, false, &startUs)) return deltaUs;
    const __int128 us = __int128(firstStartUs) + spanUs - startUs;
    if (us <= 0 || us > __int128(INT64_MAX)) return deltaUs;
    return static_cast<int64_t>(us);
}

}  // namespace ZEL
