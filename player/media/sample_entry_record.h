// The configuration record of one sample entry of a video track, as the file stores it (its
// avcC; empty when the entry has none, and the samples carry start codes and their parameter
// sets in band). Made once for each sample entry of a file, where the entry's first sample is
// read, and shared by every packet read with that entry; entries whose records are equal byte
// for byte share one record: the decoder takes a record other than the one it took last as the
// stream's new configuration, as ffmpeg hands libavcodec new extradata where a track's sample
// entry changes, and needs no look at the bytes to tell. Immutable once made; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trellan/include/trellan/trellan_types.h"

namespace ZEL {

using SampleEntryRecord = std::shared_ptr<const std::vector<uint8_t>>;

// The configuration of one sample entry as the streams keep it: the first kMaxEntries of what
// the reader lists for it (TRELLAN::DecoderSpecificInfo, in the reader's order) and, for a video
// track, its record. Made once for each entry of a file (TrellanParser's SampleEntryConfigs) and
// shared by the formats of the streams that read with it; a change of entry hands the stream
// another one. Immutable once made; any thread.
struct SampleEntryConfig {
    // A sample entry has at most this many configuration entries that we keep; further entries
    // are dropped.
    static constexpr uint32_t kMaxEntries = 3;

    uint32_t count = 0;
    TRELLAN::DecoderSpecificInfo entries[kMaxEntries];
    // Video tracks': the first avcC of the list (all of it, kept or not), empty without one; null
    // for other tracks.
    SampleEntryRecord record;
};

using SharedSampleEntryConfig = std::shared_ptr<const SampleEntryConfig>;

// The configuration of `entries` (the reader's list for one entry, taken over: its first
// kMaxEntries are moved, not copied), with a record when `video`; still to be changed (its
// record shared) before it is handed on. Null when memory cannot be had.
std::shared_ptr<SampleEntryConfig> makeSampleEntryConfig(
    TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>&& entries, bool video);
// The same with the entries copied.
std::shared_ptr<SampleEntryConfig> makeSampleEntryConfig(
    const TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>& entries, bool video);

}  // namespace ZEL
