// The bytes of the parameter sets a libavcodec context holds, kept as it keeps them (see
// h264_parameter_sets.h): the sequence parameter set of each id, and each picture parameter set
// with the sequence parameter set it took as it arrived. A context that opens in another's place
// (fewer frame threads for a larger picture, see H264Decoder) reads them first, and then holds
// the sets the other held.
// Memory: at most 32 sequence parameter sets of 8 KiB and 256 picture parameter sets of 2 KiB,
// each with the sequence parameter set it took (shared with the others that took the same):
// under 3 MB, whatever the stream brings (the unit filter bounds every set it passes on).
// Threads: one thread at a time, the decoder's feeder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vekplatform {

class H264HeldSets {
public:
    // data: NAL units each behind a 4-byte length, as libavcodec took them; every parameter set
    // among them is taken in order.
    void take(const uint8_t* data, size_t size);
    // Appends to out, in the same form, the sets in an order that leaves a context that reads
    // them holding what this holds: each picture parameter set behind the sequence parameter set
    // it took, then the sequence parameter set of each id. Nothing when none is held.
    void replay(std::vector<uint8_t>* out) const;
    void clear();

private:
    using Unit = std::shared_ptr<const std::vector<uint8_t>>;
    static constexpr int kSpsIds = 32;
    static constexpr int kPpsIds = 256;

    Unit sps_[kSpsIds];
    Unit pps_[kPpsIds];
    Unit ppsSps_[kPpsIds];  // the sequence parameter set each picture parameter set took
};

}  // namespace vekplatform
