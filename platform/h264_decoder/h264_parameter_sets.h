// The parameter sets a stream has carried so far, kept by id as libavcodec keeps them (a set
// of an id replaces the one before it), and the sequence parameter set its pictures use.
// A track's configuration may list sets no picture refers to (an unused 14-bit set before the
// 8-bit one the slices use), and a stream may bring a new set in band halfway through (a clip
// joined from an 8-bit and a 10-bit one): what the player can show is judged from the set each
// picture's first slice names through its picture parameter set, never from the first listed.
// Threads: one thread at a time, the decoder's feeder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/h264_decoder/h264_sps.h"

namespace vekplatform {

class H264ParameterSets {
public:
    H264ParameterSets();
    // data: NAL units each behind a 4-byte length, as the decoder hands them to libavcodec (one
    // access unit, or parameter sets alone). Takes in the parameter sets before the first slice;
    // true with the sequence parameter set that slice uses in *used, false when there is no
    // slice or it names a set not seen.
    bool take(const uint8_t* data, size_t size, SpsPicture* used);
    // The sequence parameter set of the lowest id seen; false before any.
    bool anySps(SpsPicture* out) const;
    // Macroblocks of the largest picture a sequence parameter set seen declares, at most
    // kMaxFrameMacroblocks; 0 before any.
    uint32_t largestPicture() const;
    void clear();

private:
    static constexpr int kSpsIds = 32;
    static constexpr int kPpsIds = 256;
    SpsPicture sps_[kSpsIds];
    bool hasSps_[kSpsIds];
    int8_t ppsSps_[kPpsIds];  // the SPS id each PPS names, -1 for a PPS not seen
};

}  // namespace vekplatform
