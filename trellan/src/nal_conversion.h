// Length-prefixed (MP4) to start-code (Annex B) conversion of H.264 and HEVC samples,
// byte for byte as FFmpeg's h264_mp4toannexb and hevc_mp4toannexb filters write them for a
// stream read from its start, so that the decoder layer sees what FFmpeg's tools see; of
// H.264 samples, the units no decoder uses (delimiters, filler, reserved types) are left out,
// and a sample's units beyond what the largest picture can hold.
#pragma once

#include <cstdint>

#include "trellan/src/track_model.h"

namespace trellan {

// Reads the description's avcC or hvcC into its framing fields. False when the record is
// broken; the description then has framing None for conversion purposes. An H.264 or HEVC
// description without a record to convert with gets framing AnnexB (true).
bool prepareNalFraming(SampleDescription& d);

// Converts one stored sample. With `out` null only the size is computed. Answers kOk,
// kErrorInvalidSample (a NAL length that runs past the sample) or kErrorUnsupported.
int convertToAnnexB(const SampleDescription& d, const uint8_t* in, uint32_t inSize, uint8_t* out,
                    uint64_t& outSize);

}  // namespace trellan
