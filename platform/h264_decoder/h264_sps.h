// The coded picture size a sequence parameter set declares, read without decoding anything.
// The decoder sizes its frame threads from it before libavcodec allocates a single picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vekplatform {

struct SpsPictureSize {
    int widthMbs;   // 16 x 16 macroblocks per row
    int heightMbs;  // macroblock rows of a frame (both fields counted when the SPS allows fields)
};

// nal: one NAL unit without its start code, beginning with the NAL header byte. False when it is
// not a sequence parameter set, or when it ends or breaks before the picture size.
bool readSpsPictureSize(const uint8_t* nal, size_t size, SpsPictureSize* out);

}  // namespace vekplatform
