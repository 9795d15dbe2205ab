// Length-prefixed (MP4) to start-code (Annex B) conversion of H.264 and HEVC samples, for the
// reader's callers that ask for the start-code form (tools; the player reads samples as stored).
// Byte for byte as FFmpeg's h264_mp4toannexb and hevc_mp4toannexb filters write them for a
// stream read from its start, with two departures that bound what a sample may cost:
//  - the description's parameter sets go into one sample at most once (the SPS list once and
//    the PPS list once): FFmpeg's filter writes them in front of every IDR slice that follows a
//    non-IDR slice, and a sample of one-byte slice pairs behind a configuration of a megabyte
//    converted to gigabytes;
//  - bytes after a sample's last unit that are fewer than a length field hold no unit and are
//    left out (zero padding some writers leave; FFmpeg's filter refuses the sample, its decoder
//    reads past them).
// What a conversion writes is therefore at most maxAnnexBSize of the stored size.
#pragma once

#include <cstdint>
#include <functional>

#include "trellan/src/track_model.h"

namespace trellan {

// Reads the description's avcC or hvcC into its framing fields. False when the record is
// broken; the description then has framing None for conversion purposes. An H.264 or HEVC
// description without a record to convert with gets framing AnnexB (true).
bool prepareNalFraming(SampleDescription& d);

// The most a sample of `storedSize` bytes converts to: the stored bytes, every length field
// grown to a 4-byte start code (a unit takes at least one byte besides its field, or none for
// HEVC, whose empty units keep their code), and one copy of the description's parameter sets.
uint64_t maxAnnexBSize(const SampleDescription& d, uint64_t storedSize);

// Converts one stored sample. With `out` null only the size is computed. Answers kOk,
// kErrorInvalidSample (a NAL length that runs past the sample), kErrorLimitExceeded (more than
// maxAnnexBSize, which the conversion cannot write; checked all the same) or kErrorUnsupported.
// With `lead` (H.264 only; kErrorUnsupported otherwise), also how far the writing ever runs
// ahead of the reading: a sample stored at `in` = `out` + offset converts in place, within one
// buffer, when offset >= lead and the buffer holds offset + inSize and outSize bytes.
int convertToAnnexB(const SampleDescription& d, const uint8_t* in, uint32_t inSize, uint8_t* out,
                    uint64_t& outSize, uint64_t* lead = nullptr);

// Reads `n` bytes of a stored sample, from `at` bytes into it, into `out`; answers a TRELLAN
// result code.
using ReadSampleBytes = std::function<int(uint64_t at, uint8_t* out, uint32_t n)>;

// Sizing a sample walks its length fields: units of a few bytes come by the thousand in one read
// of this size, and a unit larger than it costs one such read at most, so that a sample of
// hundreds of megabytes is sized with no more of it in memory than this.
constexpr uint32_t kSizingReadBytes = 64 * 1024;

// What convertToAnnexB answers for an H.264 sample of `inSize` stored bytes (`outSize` and
// `lead`), found from its length fields and the first two bytes of each unit, read through
// `read` in reads of at most kSizingReadBytes; the sample is never held whole.
int sizeH264AnnexB(const SampleDescription& d, uint32_t inSize, const ReadSampleBytes& read,
                   uint64_t& outSize, uint64_t& lead);

}  // namespace trellan
