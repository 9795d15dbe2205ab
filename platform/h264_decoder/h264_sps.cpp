/*
 * Parses H.264 sequence parameter sets, picture parameter sets and slice headers just far enough
 * to get ids, picture size, chroma format and bit depths. Each reader checks the NAL type, strips
 * the emulation-prevention bytes behind the one-byte header and then decodes fields strictly in
 * bitstream order, because a variable-length field must be decoded to find where the next one
 * starts. Truncated or out-of-range fields make a reader return false, and its outputs are written
 * only once all checks have passed.
 */
#include "platform/h264_decoder/h264_sps.h"

#include <algorithm>
#include <vector>

namespace vekplatform {
namespace {

constexpr uint8_t kNalTypeSliceNonIdr = 1;
constexpr uint8_t kNalTypeSliceIdr = 5;
constexpr uint8_t kNalTypeSps = 7;
constexpr uint8_t kNalTypePps = 8;
constexpr uint32_t kMaxSpsId = 31;
constexpr uint32_t kMaxPpsId = 255;
// The fields read from a slice header or a picture parameter set lie within their first few
// bytes (three Exp-Golomb codes at most): only these are unescaped, not the slice's data.
constexpr size_t kHeaderBytes = 32;
// Exp-Golomb codes longer than this would not fit the fields read here: the SPS is broken.
constexpr int kMaxLeadingZeros = 31;
// Widths and heights beyond this many macroblocks (1 million pixels a side) are no picture.
constexpr uint32_t kMaxMbs = 65536;
// bit_depth_minus8 goes up to 6 (14 bits) in every profile that codes it.
constexpr uint32_t kMaxBitDepthMinus8 = 6;

// Bit reader over the RBSP (emulation-prevention bytes removed); reads past the end fail.
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // Bits come most significant first: position 10 lies in byte 1, shifted right by 5.
    bool bit(uint32_t* out) {
        if (pos_ >= bytes_.size() * 8) return false;
        *out = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return true;
    }
    // Zero bits succeed with the value 0, which ue() relies on for the one-bit code "1". On
    // failure *out is untouched, but the bits read so far stay consumed.
    bool bits(int n, uint32_t* out) {
        uint32_t v = 0, b = 0;
        for (int i = 0; i < n; ++i) {
            if (!bit(&b)) return false;
            v = (v << 1) | b;
        }
        *out = v;
        return true;
    }
    // Counts the zeros before the first 1 bit, then reads that many bits more: 00101 has two zeros
    // and the rest 01, giving 4 - 1 + 1 = 4. With 31 zeros the largest result is 2^32 - 2, which
    // still fits.
    bool ue(uint32_t* out) {
        int zeros = 0;
        uint32_t b = 0;
        for (;;) {
            if (!bit(&b)) return false;
            if (b) break;
            if (++zeros > kMaxLeadingZeros) return false;
        }
        uint32_t rest = 0;
        if (!bits(zeros, &rest)) return false;
        *out = static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + rest);
        return true;
    }
    // A signed code is as long as an unsigned one, so skipping it needs no sign mapping.
    bool se() {
        uint32_t ignored = 0;
        return ue(&ignored);
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// Drops a 3 that follows two zeros: 00 00 03 01 becomes 00 00 01. The count restarts after a
// dropped byte, so 00 00 03 00 00 03 loses both.
std::vector<uint8_t> unescape(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

// The values must be followed even though none is kept: once next becomes 0 the remaining entries
// have no code in the stream, so the list's length depends on them.
bool skipScalingList(BitReader* r, int count) {
    int last = 8, next = 8;
    for (int j = 0; j < count; ++j) {
        if (next != 0) {
            uint32_t code = 0;
            if (!r->ue(&code)) return false;
            // se(v) from its ue(v) code: 1 -> 1, 2 -> -1, 3 -> 2, ...
            const int64_t delta = code & 1 ? int64_t(code + 1) / 2 : -int64_t(code / 2);
            // The second modulo brings negative sums back into 0..255: last 8 with code 20 (delta
            // -10) gives -2, then 254.
            next = static_cast<int>(((last + delta) % 256 + 256) % 256);
        }
        if (next != 0) last = next;
    }
    return true;
}

// Tells whether chroma format, bit depths and scaling lists stand between the id and the frame
// number field. A wrong answer would shift every later field, the picture size included.
bool hasChromaFormat(uint32_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool readSpsPicture(const uint8_t* nal, size_t size, SpsPicture* out) {
    if (!nal || size < 4 || (nal[0] & 0x1f) != kNalTypeSps) return false;
    // The whole unit is unescaped here, unlike in the other two readers, as scaling lists and the
    // offset cycle can push the size fields far back.
    BitReader r(unescape(nal + 1, size - 1));
    uint32_t profile = 0, v = 0, id = 0;
    if (!r.bits(8, &profile) || !r.bits(16, &v) || !r.ue(&id)) return false;  // flags, level
    // Callers index 32-entry arrays with this id without checking it again.
    if (id > kMaxSpsId) return false;
    // Profiles that do not code them have 8-bit 4:2:0 samples.
    uint32_t chromaFormat = 1, lumaMinus8 = 0, chromaMinus8 = 0;
    if (hasChromaFormat(profile)) {
        if (!r.ue(&chromaFormat) || chromaFormat > 3) return false;
        // Only 4:4:4 carries this separate colour plane flag; reading it for other formats would
        // put the parser one bit off.
        if (chromaFormat == 3 && !r.bit(&v)) return false;
        if (!r.ue(&lumaMinus8) || !r.ue(&chromaMinus8) || !r.bit(&v)) return false;  // bypass
        if (lumaMinus8 > kMaxBitDepthMinus8 || chromaMinus8 > kMaxBitDepthMinus8) return false;
        uint32_t matrices = 0;
        if (!r.bit(&matrices)) return false;
        // 4:4:4 has four more 8x8 lists than the other formats. The first six are 4x4 with 16
        // entries, the rest 8x8 with 64.
        for (int i = 0; matrices && i < (chromaFormat != 3 ? 8 : 12); ++i) {
            uint32_t present = 0;
            if (!r.bit(&present)) return false;
            if (present && !skipScalingList(&r, i < 6 ? 16 : 64)) return false;
        }
    }
    uint32_t pocType = 0;
    if (!r.ue(&v) || !r.ue(&pocType)) return false;  // log2_max_frame_num_minus4
    // Each picture order count type is followed by different fields: one code for type 0, an
    // offset list for type 1, nothing for type 2.
    if (pocType == 0) {
        if (!r.ue(&v)) return false;
    } else if (pocType == 1) {
        uint32_t cycle = 0;
        if (!r.bit(&v) || !r.se() || !r.se() || !r.ue(&cycle) || cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i) {
            if (!r.se()) return false;
        }
    } else if (pocType != 2) {
        return false;
    }
    uint32_t widthMbs = 0, heightUnits = 0, frameMbsOnly = 0;
    if (!r.ue(&v) || !r.bit(&v)) return false;  // max_num_ref_frames, gaps allowed
    if (!r.ue(&widthMbs) || !r.ue(&heightUnits) || !r.bit(&frameMbsOnly)) return false;
    // Checked before the additions and the doubling below, so that these cannot overflow.
    if (widthMbs >= kMaxMbs || heightUnits >= kMaxMbs) return false;
    out->id = static_cast<int>(id);
    out->widthMbs = static_cast<int>(widthMbs + 1);
    // Without frameMbsOnly the height is coded in units of two macroblock rows: a coded 33 means
    // 34 units, 68 rows or 1088 lines. Cropping is not read, so it is not taken off.
    out->heightMbs = static_cast<int>((heightUnits + 1) * (frameMbsOnly ? 1 : 2));
    out->chromaFormat = static_cast<int>(chromaFormat);
    out->bitDepthLuma = static_cast<int>(8 + lumaMinus8);
    out->bitDepthChroma = static_cast<int>(8 + chromaMinus8);
    return true;
}

bool readPpsReference(const uint8_t* nal, size_t size, int* ppsId, int* spsId) {
    if (!nal || size < 2 || (nal[0] & 0x1f) != kNalTypePps) return false;
    BitReader r(unescape(nal + 1, std::min(size - 1, kHeaderBytes)));
    uint32_t pps = 0, sps = 0;
    // The limits keep both ids within the 256- and 32-entry tables that callers index directly.
    if (!r.ue(&pps) || !r.ue(&sps) || pps > kMaxPpsId || sps > kMaxSpsId) return false;
    *ppsId = static_cast<int>(pps);
    *spsId = static_cast<int>(sps);
    return true;
}

// The first two codes are decoded only to reach the third, the picture parameter set id; whether
// that set is held is left to the caller.
bool readSlicePps(const uint8_t* nal, size_t size, int* ppsId) {
    if (!nal || size < 2) return false;
    const uint8_t type = nal[0] & 0x1f;
    if (type != kNalTypeSliceNonIdr && type != kNalTypeSliceIdr) return false;
    BitReader r(unescape(nal + 1, std::min(size - 1, kHeaderBytes)));
    uint32_t v = 0, pps = 0;
    // first_mb_in_slice, slice_type, pic_parameter_set_id
    if (!r.ue(&v) || !r.ue(&v) || !r.ue(&pps) || pps > kMaxPpsId) return false;
    *ppsId = static_cast<int>(pps);
    return true;
}

}  // namespace vekplatform
