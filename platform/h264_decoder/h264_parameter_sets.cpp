#include "platform/h264_decoder/h264_parameter_sets.h"

#include <algorithm>
#include <cstring>

namespace vekplatform {
namespace {

constexpr uint8_t kNalTypeSliceNonIdr = 1;
constexpr uint8_t kNalTypeSliceIdr = 5;

// The offset just past the next 00 00 01 at or after pos, or size when there is none. memchr
// finds the 01 bytes: a large picture's slice is passed over at memory speed.
size_t nextNalStart(const uint8_t* data, size_t size, size_t pos) {
    while (pos + 3 <= size) {
        const void* one = std::memchr(data + pos + 2, 1, size - pos - 2);
        if (!one) return size;
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
        if (data[at - 1] == 0 && data[at - 2] == 0) return at + 1;
        pos = at - 1;
    }
    return size;
}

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
    size_t start = nextNalStart(data, size, 0);
    while (start < size) {
        const uint8_t type = data[start] & 0x1f;
        if (type == kNalTypeSliceNonIdr || type == kNalTypeSliceIdr) {
            // Every slice of a picture uses the same sequence parameter set: the first tells.
            int pps = 0;
            if (!readSlicePps(data + start, size - start, &pps) || ppsSps_[pps] < 0) return false;
            const int sps = ppsSps_[pps];
            if (!hasSps_[sps]) return false;
            if (used) *used = sps_[sps];
            return true;
        }
        const size_t next = nextNalStart(data, size, start);
        // The unit ends at the next start code; a zero byte before it (a four-byte start code)
        // reads as trailing bits.
        const size_t end = next < size ? next - 3 : size;
        SpsPicture picture{};
        int ppsId = 0, spsId = 0;
        if (readSpsPicture(data + start, end - start, &picture)) {
            sps_[picture.id] = picture;
            hasSps_[picture.id] = true;
        } else if (readPpsReference(data + start, end - start, &ppsId, &spsId)) {
            ppsSps_[ppsId] = static_cast<int8_t>(spsId);
        }
        start = next;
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
