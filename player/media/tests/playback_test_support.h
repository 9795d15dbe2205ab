// Helpers shared by the playback tests: ffmpeg's reference sums, a libavformat demuxer as an
// independent packet source (both from ffmpeg_reference_clip.h), and texture read-back of NV12
// planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/h264_decoder/tests/ffmpeg_reference_clip.h"

namespace vektest {

std::string fixturePath(const std::string& name);

// The sum framecrc prints: adler32 starting from 0.
uint32_t frameSum(const uint8_t* data, size_t size, uint32_t sum = 0);

// Reads an R8 luma and an RG8 chroma texture back (current context) and sums them the way
// framecrc sums an NV12 picture: width x height luma bytes, then width x height / 2 chroma.
uint32_t textureSum(uint32_t lumaTexture, uint32_t chromaTexture, int width, int height);

// Seconds the player's H.264 decoder (as the player sets it up, on this machine now) takes to
// put out the picture of `targetUs` when fed the clip from its first packet on (a key frame),
// as fast as it takes them: what a seek there costs at least. -1 when the picture never comes.
double secondsToDecodePicture(const RefClip& clip, int64_t targetUs);

}  // namespace vektest
