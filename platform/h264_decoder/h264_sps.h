// The picture a sequence parameter set declares, read without decoding anything: its coded size,
// which the decoder sizes its frame threads from before libavcodec allocates a single picture,
// and the form of its samples, which tells a stream the player cannot show before it is decoded.
// A stream may carry sets it never uses: which one a picture uses is found from its slices'
// picture parameter set, which names its sequence parameter set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vekplatform {

// The largest picture H.264 allows (MaxFS of levels 6 to 6.2: 8192 x 4352), in macroblocks. A
// sequence parameter set may declare far more (65,536 x 131,072 macroblocks fit its fields);
// nothing sized from one goes beyond this.
constexpr uint32_t kMaxFrameMacroblocks = 139264;

struct SpsPicture {
    int id;         // seq_parameter_set_id, 0 to 31
    int widthMbs;   // 16 x 16 macroblocks per row
    int heightMbs;  // macroblock rows of a frame (both fields counted when the SPS allows fields)
    int chromaFormat;    // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bitDepthLuma;    // bits per sample, 8 to 14
    int bitDepthChroma;  // bits per sample, 8 to 14
};

// nal: one NAL unit without its start code, beginning with the NAL header byte. False when it is
// not a sequence parameter set, or when it ends or breaks before the picture size.
bool readSpsPicture(const uint8_t* nal, size_t size, SpsPicture* out);

// nal: a picture parameter set (as above). Its own id (0 to 255) and that of the sequence
// parameter set it refers to (0 to 31); false for another NAL unit type or a broken set.
bool readPpsReference(const uint8_t* nal, size_t size, int* ppsId, int* spsId);

// nal: a coded slice (NAL unit type 1 or 5). The id of the picture parameter set its header
// names; false for another NAL unit type or a header that breaks before it.
bool readSlicePps(const uint8_t* nal, size_t size, int* ppsId);

}  // namespace vekplatform
