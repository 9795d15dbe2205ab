// The configuration record of one sample entry of a video track, as the file stores it (its
// avcC; empty when the entry has none, and the samples carry start codes and their parameter
// sets in band). Made once where the entry's first sample is read and shared by every packet
// read with that entry: the decoder takes a record that differs from the one it took last as
// the stream's new configuration, as ffmpeg hands libavcodec new extradata where a track's
// sample entry changes. Immutable once made; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ZEL {

using SampleEntryRecord = std::shared_ptr<const std::vector<uint8_t>>;

}  // namespace ZEL
