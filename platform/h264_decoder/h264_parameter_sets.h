// The parameter sets a stream has carried so far, kept as libavcodec keeps them, and the
// sequence parameter set each picture activates. A set of an id replaces the one before it; a
// picture parameter set takes the sequence parameter set it names as that set stands when the
// picture parameter set arrives, and keeps it: a new sequence parameter set of the same id does
// nothing to the pictures until a picture parameter set that names it follows (libavcodec plays
// a stream whose 10-bit set arrives alone in front of a non-IDR slice as 8-bit to its end). A
// picture parameter set that names a sequence parameter set not held is refused, and the one
// held under its id stays.
// A track's configuration may list sets no picture refers to (an unused 14-bit set before the
// 8-bit one the slices use), and a stream may bring new sets in band anywhere in a packet, even
// after its slices (a clip joined from an 8-bit and a 10-bit one): what the player can show is
// judged from the set each picture's first slice activates through its picture parameter set,
// never from the first listed.
// Threads: one thread at a time, the decoder's feeder. A copy is a snapshot: the decoder judges
// a packet on a copy and keeps it once libavcodec took the packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/h264_decoder/h264_sps.h"

namespace vekplatform {

class H264ParameterSets {
public:
    H264ParameterSets();
    // data: NAL units each behind a 4-byte length, as the decoder hands them to libavcodec (one
    // access unit, or parameter sets alone). Takes in every parameter set of the packet in order,
    // those after its slices too; true with the sequence parameter set the packet's first slice
    // activates in *used, false when there is no slice or its picture parameter set is not held.
    bool take(const uint8_t* data, size_t size, SpsPicture* used);
    // The sequence parameter set of the lowest id held; false before any.
    bool anySps(SpsPicture* out) const;
    // Macroblocks of the largest picture a sequence parameter set held declares, whether by id
    // or by a picture parameter set that took it, at most kMaxFrameMacroblocks; 0 before any.
    uint32_t largestPicture() const { return largest_; }
    void clear();

private:
    static constexpr int kSpsIds = 32;
    static constexpr int kPpsIds = 256;
    void takeSps(const SpsPicture& sps);
    void takePps(int ppsId, int spsId);
    void findLargest();

    SpsPicture sps_[kSpsIds];
    bool hasSps_[kSpsIds];
    SpsPicture ppsSps_[kPpsIds];  // the sequence parameter set each picture parameter set took
    bool hasPps_[kPpsIds];
    uint32_t largest_ = 0;
};

}  // namespace vekplatform
