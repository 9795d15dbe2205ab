#include "platform/h264_decoder/h264_parameter_sets.h"

#include <algorithm>
#include <cstring>

#include "platform/h264_decoder/h264_unit_filter.h"

namespace vekplatform {
namespace {

constexpr uint8_t kNalTypeSliceNonIdr = 1;
constexpr uint8_t kNalTypeSliceIdr = 5;

}  // namespace

H264ParameterSets::H264ParameterSets() {
    clear();
}

void H264ParameterSets::clear() {
    std::memset(sps_, 0, sizeof(sps_));
    std::memset(hasSps_, 0, sizeof(hasSps_));
    std::memset(ppsSps_, -1, sizeof(ppsSps_));
}

bool H264ParameterSets::take(const uint8_t* data, size_t size, SpsPicture* used) {
    if (!data) return false;
    H264LengthUnits units(data, size);
    const uint8_t* nal = nullptr;
    size_t length = 0;
    while (units.next(&nal, &length)) {
        const uint8_t type = nal[0] & 0x1f;
        if (type == kNalTypeSliceNonIdr || type == kNalTypeSliceIdr) {
            // Every slice of a picture uses the same sequence parameter set: the first tells.
            int pps = 0;
            if (!readSlicePps(nal, length, &pps) || ppsSps_[pps] < 0) return false;
            const int sps = ppsSps_[pps];
            if (!hasSps_[sps]) return false;
            if (used) *used = sps_[sps];
            return true;
        }
        SpsPicture picture{};
        int ppsId = 0, spsId = 0;
        if (readSpsPicture(nal, length, &picture)) {
            sps_[picture.id] = picture;
            hasSps_[picture.id] = true;
        } else if (readPpsReference(nal, length, &ppsId, &spsId)) {
            ppsSps_[ppsId] = static_cast<int8_t>(spsId);
        }
    }
    return false;
}

bool H264ParameterSets::anySps(SpsPicture* out) const {
    for (int i = 0; i < kSpsIds; ++i) {
        if (!hasSps_[i]) continue;
        if (out) *out = sps_[i];
        return true;
    }
    return false;
}

uint32_t H264ParameterSets::largestPicture() const {
    uint64_t largest = 0;
    for (int i = 0; i < kSpsIds; ++i) {
        if (!hasSps_[i]) continue;
        largest = std::max(largest, uint64_t(sps_[i].widthMbs) * uint64_t(sps_[i].heightMbs));
    }
    return static_cast<uint32_t>(std::min<uint64_t>(largest, kMaxFrameMacroblocks));
}

}  // namespace vekplatform
