#pragma once
// The most bytes one sound sample of a track may claim, from what the track's description says
// of its codec. A sample table that claims more is damaged there: the reader refuses the sample
// by its stated size, before anything is read or allocated, and its time passes as silence.
// Reader thread; no state.

#include <cstdint>

namespace ZEL {

class MediaFormat;

// A PCM sample holds a chunk of frames: muxers write a second or less, and 192,000 frames are a
// second at the highest rate PCM descriptions use. A damaged description's channel count and
// sample width are taken at most this far, so that they cannot lift the bound without end.
constexpr uint64_t kPcmMaxSampleFrames = 192000;
constexpr uint32_t kPcmMaxChannels = 64;
constexpr uint32_t kPcmMaxBytesPerValue = 8;

// `format`: the sound track's description as the parser keeps it (its current decoder
// configuration entries). AAC (and anything sent the AAC way, the spatial-audio transport
// included): 768 bytes per channel of its AudioSpecificConfig (player/aac/aac_unit_limits.h).
// PCM (a configuration entry of type 9): bytes per frame x kPcmMaxSampleFrames.
uint64_t maxSoundSampleBytes(MediaFormat* format);

}  // namespace ZEL
