// Length-prefixed (MP4) to start-code (Annex B) conversion of H.264 and HEVC samples,
// byte for byte as FFmpeg's h264_mp4toannexb and hevc_mp4toannexb filters write them for a
// stream read from its start, so that the decoder layer sees what FFmpeg's tools see. Which
// units reach the decoder, and how many, the decoder judges for every road a sample takes to it
// (platform/h264_decoder/h264_unit_filter.h), this form among them.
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
// With `lead` (H.264 only; kErrorUnsupported otherwise), also how far the writing ever runs
// ahead of the reading: a sample stored at `in` = `out` + offset converts in place, within one
// buffer, when offset >= lead and the buffer holds offset + inSize and outSize bytes.
int convertToAnnexB(const SampleDescription& d, const uint8_t* in, uint32_t inSize, uint8_t* out,
                    uint64_t& outSize, uint64_t* lead = nullptr);

}  // namespace trellan
