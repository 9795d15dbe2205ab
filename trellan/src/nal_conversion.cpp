#include "trellan/src/nal_conversion.h"

#include <algorithm>
#include <cstring>

#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/byte_cursor.h"

namespace trellan {
namespace {

constexpr uint8_t kStartCode4[4] = {0, 0, 0, 1};
constexpr uint8_t kStartCode3[3] = {0, 0, 1};

// H.264 nal_unit_type values the filter looks at.
constexpr uint8_t kH264Slice = 1;
constexpr uint8_t kH264Idr = 5;
constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kH264Pps = 8;
// HEVC parameter-set and SEI types that may sit in an hvcC array.
constexpr uint8_t kHevcVps = 32;
constexpr uint8_t kHevcSps = 33;
constexpr uint8_t kHevcPps = 34;
constexpr uint8_t kHevcSeiPrefix = 39;
constexpr uint8_t kHevcSeiSuffix = 40;
// Intra random access point pictures: BLA, IDR, CRA and the reserved IRAP types.
constexpr uint8_t kHevcIrapFirst = 16;
constexpr uint8_t kHevcIrapLast = 23;

void append(Bytes& b, const uint8_t* p, size_t n) {
    b.insert(b.end(), p, p + n);
}

bool readAvcC(SampleDescription& d) {
    ByteCursor c(d.avcC.data(), d.avcC.size());
    c.skip(4);  // version, profile, compatibility, level
    uint32_t lengthSize = (c.u8() & 0x3) + 1;
    uint32_t spsCount = c.u8() & 0x1F;
    if (!c.ok()) return false;
    for (uint32_t i = 0; i < spsCount; ++i) {
        uint16_t n = c.u16();
        ByteCursor nal = c.sub(n);
        if (!c.ok()) return false;
        append(d.annexBSps, kStartCode4, 4);
        append(d.annexBSps, nal.here(), n);
        d.parameterSets.emplace_back(TRELLAN::kConfigH264Sps, Bytes(nal.here(), nal.here() + n));
    }
    uint32_t ppsCount = c.u8();
    if (!c.ok()) return false;
    for (uint32_t i = 0; i < ppsCount; ++i) {
        uint16_t n = c.u16();
        ByteCursor nal = c.sub(n);
        if (!c.ok()) return false;
        append(d.annexBPps, kStartCode4, 4);
        append(d.annexBPps, nal.here(), n);
        d.parameterSets.emplace_back(TRELLAN::kConfigH264Pps, Bytes(nal.here(), nal.here() + n));
    }
    d.annexBParameterSets = d.annexBSps;
    append(d.annexBParameterSets, d.annexBPps.data(), d.annexBPps.size());
    d.nalLengthSize = lengthSize;
    d.framing = NalFraming::H264;
    return true;
}

// The units an hvcC may list of a type: a parameter set of each id the type has (16 video, 16
// sequence, 64 picture parameter sets), and as many SEI units as the H.264 side allows a packet.
// Nothing else bounds a record's arrays, and each unit listed is kept three times over (as a
// unit, behind a start code, in the configuration entries asked for): one-byte units by the
// ten thousand cost some forty times the record's bytes.
uint32_t maxHevcUnits(uint8_t type) {
    switch (type) {
        case kHevcVps:
        case kHevcSps:
            return 16;
        case kHevcPps:
            return 64;
        default:
            return 64;  // SEI, prefix and suffix
    }
}

bool readHvcC(SampleDescription& d) {
    ByteCursor c(d.hvcC.data(), d.hvcC.size());
    c.skip(21);
    uint32_t lengthSize = (c.u8() & 0x3) + 1;
    uint32_t arrays = c.u8();
    if (!c.ok()) return false;
    uint32_t listed[64] = {};  // units of each type so far
    for (uint32_t a = 0; a < arrays; ++a) {
        uint8_t type = c.u8() & 0x3F;
        uint16_t count = c.u16();
        if (!c.ok()) return false;
        // FFmpeg's filter refuses other array types; so do we (no start-code form).
        if (type != kHevcVps && type != kHevcSps && type != kHevcPps && type != kHevcSeiPrefix &&
            type != kHevcSeiSuffix)
            return false;
        // More than a stream can hold: no record to convert with, told before anything is kept.
        listed[type] += count;
        if (listed[type] > maxHevcUnits(type)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t n = c.u16();
            ByteCursor nal = c.sub(n);
            if (!c.ok()) return false;
            append(d.annexBParameterSets, kStartCode4, 4);
            append(d.annexBParameterSets, nal.here(), n);
            uint32_t configType = type == kHevcVps   ? TRELLAN::kConfigHevcVps
                                  : type == kHevcSps ? TRELLAN::kConfigHevcSps
                                  : type == kHevcPps ? TRELLAN::kConfigHevcPps
                                                     : 0;
            if (configType != 0)
                d.parameterSets.emplace_back(configType, Bytes(nal.here(), nal.here() + n));
        }
    }
    d.nalLengthSize = lengthSize;
    d.framing = NalFraming::Hevc;
    return true;
}

// Appends to `out` (when not null) at `pos` and advances `pos` either way. The bytes may lie
// ahead of `pos` in the same buffer (a conversion in place).
void put(uint8_t* out, uint64_t& pos, const uint8_t* p, size_t n) {
    if (out != nullptr && n != 0) std::memmove(out + pos, p, n);
    pos += n;
}

uint32_t readLength(const uint8_t* p, uint32_t lengthSize) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < lengthSize; ++i) v = (v << 8) | p[i];
    return v;
}

// FFmpeg's h264_mp4toannexb over the units of one sample: what it writes in front of each unit,
// parameter sets and a start code. The filter keeps its state across packets; a sample read at
// random starts from the state a stream has after any complete picture that is not an IDR
// picture. The SPS list and the PPS list go into the sample once each at most, where the filter
// writes them again in front of every IDR slice that follows a non-IDR slice.
class H264Prefixes {
public:
    explicit H264Prefixes(const SampleDescription& d) : d_(d) {}

    // Writes at out + pos (out null: only counts) what goes in front of a unit of `nalSize` > 0
    // bytes whose first byte is head[0], and head[1] when nalSize > 1; advances pos by it.
    void before(const uint8_t* head, uint32_t nalSize, uint8_t* out, uint64_t& pos) {
        const uint8_t type = head[0] & 0x1F;
        if (type == kH264Sps) {
            spsSeen_ = newIdr_ = true;
        } else if (type == kH264Pps) {
            ppsSeen_ = newIdr_ = true;
            if (!spsSeen_ && !d_.annexBSps.empty()) {
                putSps(out, pos);
                spsSeen_ = true;
            }
        }
        // A new IDR picture right after another: first_mb_in_slice 0 starts a picture.
        if (!newIdr_ && type == kH264Idr && nalSize > 1 && (head[1] & 0x80)) newIdr_ = true;
        if (newIdr_ && type == kH264Idr && !spsSeen_ && !ppsSeen_) {
            putSps(out, pos);
            putPps(out, pos);
            newIdr_ = false;
        } else if (newIdr_ && type == kH264Idr && spsSeen_ && !ppsSeen_) {
            putPps(out, pos);
        }
        if (pos == 0 || type == kH264Sps || type == kH264Pps) {
            put(out, pos, kStartCode4, 4);
        } else {
            put(out, pos, kStartCode3, 3);
        }
        // Read by the next unit only: the filter changes it after writing this one.
        if (!newIdr_ && type == kH264Slice) {
            newIdr_ = true;
            spsSeen_ = ppsSeen_ = false;
        }
    }

private:
    void putSps(uint8_t* out, uint64_t& pos) {
        if (!spsWritten_) put(out, pos, d_.annexBSps.data(), d_.annexBSps.size());
        spsWritten_ = true;
    }
    void putPps(uint8_t* out, uint64_t& pos) {
        if (!ppsWritten_) put(out, pos, d_.annexBPps.data(), d_.annexBPps.size());
        ppsWritten_ = true;
    }

    const SampleDescription& d_;
    bool newIdr_ = true, spsSeen_ = false, ppsSeen_ = false;
    bool spsWritten_ = false, ppsWritten_ = false;  // into this sample
};

int convertH264(const SampleDescription& d, const uint8_t* in, uint32_t inSize, uint8_t* out,
                uint64_t& outSize, uint64_t* lead) {
    H264Prefixes prefixes(d);
    uint64_t pos = 0;
    uint64_t at = 0;
    const uint32_t ls = d.nalLengthSize;
    // Fewer bytes than a length field after the last unit hold no unit.
    while (inSize - at >= ls) {
        uint32_t nalSize = readLength(in + at, ls);
        at += ls;
        if (nalSize > inSize - at) return TRELLAN::kErrorInvalidSample;
        const uint8_t* nal = in + at;
        at += nalSize;
        if (nalSize == 0) continue;  // the filter writes nothing for an empty unit
        prefixes.before(nal, nalSize, out, pos);
        if (lead != nullptr && pos > at - nalSize) *lead = std::max(*lead, pos - (at - nalSize));
        put(out, pos, nal, nalSize);
    }
    outSize = pos;
    return TRELLAN::kOk;
}

int convertHevc(const SampleDescription& d, const uint8_t* in, uint32_t inSize, uint8_t* out,
                uint64_t& outSize) {
    bool gotIrap = false;
    uint64_t pos = 0;
    uint64_t at = 0;
    const uint32_t ls = d.nalLengthSize;
    while (inSize - at >= ls) {
        uint32_t nalSize = readLength(in + at, ls);
        at += ls;
        if (nalSize > inSize - at) return TRELLAN::kErrorInvalidSample;
        const uint8_t* nal = in + at;
        at += nalSize;
        uint8_t type = nalSize > 0 ? (nal[0] >> 1) & 0x3F : 0;
        bool irap = type >= kHevcIrapFirst && type <= kHevcIrapLast;
        if (irap && !gotIrap)
            put(out, pos, d.annexBParameterSets.data(), d.annexBParameterSets.size());
        gotIrap |= irap;
        put(out, pos, kStartCode4, 4);
        put(out, pos, nal, nalSize);
    }
    outSize = pos;
    return TRELLAN::kOk;
}

// Whether the description gives no record to convert its samples with: none, an empty one, or
// one that starts with a start code (parameter sets in start-code form, which some muxers put
// there). FFmpeg's filters pass the samples of such a stream on as they are, and its decoder
// reads start codes and the parameter sets that come in band.
bool hasNoRecord(const SampleDescription& d) {
    const Bytes* record = d.hasAvcC ? &d.avcC : d.hasHvcC ? &d.hvcC : nullptr;
    if (record == nullptr || record->empty()) return true;
    const Bytes& r = *record;
    if (r.size() >= 3 && r[0] == 0 && r[1] == 0 && r[2] == 1) return true;
    return r.size() >= 4 && r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 1;
}

}  // namespace

bool prepareNalFraming(SampleDescription& d) {
    const bool nalCodec =
        d.format == "avc1" || d.format == "avc3" || d.format == "hvc1" || d.format == "hev1";
    if (nalCodec && hasNoRecord(d)) {
        d.framing = NalFraming::AnnexB;
        d.nalLengthSize = 0;
        return true;
    }
    bool ok = d.hasAvcC ? readAvcC(d) : (d.hasHvcC && readHvcC(d));
    if (!ok) {
        d.framing = NalFraming::None;
        d.nalLengthSize = 0;
        d.annexBParameterSets.clear();
        d.annexBSps.clear();
        d.annexBPps.clear();
        d.parameterSets.clear();
    }
    return ok;
}

int sizeH264AnnexB(const SampleDescription& d, uint32_t inSize, const ReadSampleBytes& read,
                   uint64_t& outSize, uint64_t& lead) {
    lead = 0;
    if (d.framing != NalFraming::H264 || d.nalLengthSize == 0) return TRELLAN::kErrorUnsupported;
    const uint32_t ls = d.nalLengthSize;
    Bytes window;  // bytes [windowAt, windowAt + window.size()) of the sample
    uint64_t windowAt = 0;
    H264Prefixes prefixes(d);
    uint64_t pos = 0;
    uint64_t at = 0;
    while (inSize - at >= ls) {
        // The length field and the unit's first two bytes, where the sample has them.
        const uint64_t head = std::min<uint64_t>(ls + 2, inSize - at);
        if (at < windowAt || at + head > windowAt + window.size()) {
            window.resize(std::min<uint64_t>(kSizingReadBytes, inSize - at));
            windowAt = at;
            const int rc = read(at, window.data(), static_cast<uint32_t>(window.size()));
            if (rc != TRELLAN::kOk) return rc;
        }
        const uint8_t* field = window.data() + (at - windowAt);
        const uint32_t nalSize = readLength(field, ls);
        at += ls;
        if (nalSize > inSize - at) return TRELLAN::kErrorInvalidSample;
        if (nalSize > 0) {
            prefixes.before(field + ls, nalSize, nullptr, pos);
            if (pos > at) lead = std::max(lead, pos - at);
            pos += nalSize;
        }
        at += nalSize;
    }
    if (pos > maxAnnexBSize(d, inSize)) return TRELLAN::kErrorLimitExceeded;
    outSize = pos;
    return TRELLAN::kOk;
}

uint64_t maxAnnexBSize(const SampleDescription& d, uint64_t storedSize) {
    const uint64_t ls = d.nalLengthSize;
    if (ls == 0 || ls > 4) return storedSize;
    // H.264 writes nothing for an empty unit; HEVC writes its start code.
    const uint64_t fieldAndUnit = d.framing == NalFraming::Hevc ? ls : ls + 1;
    const uint64_t units = storedSize / fieldAndUnit;
    return storedSize + units * (4 - ls) + d.annexBParameterSets.size();
}

int convertToAnnexB(const SampleDescription& d, const uint8_t* in, uint32_t inSize, uint8_t* out,
                    uint64_t& outSize, uint64_t* lead) {
    if (lead != nullptr) *lead = 0;
    if (d.nalLengthSize == 0) return TRELLAN::kErrorUnsupported;
    int rc = TRELLAN::kErrorUnsupported;
    if (d.framing == NalFraming::H264) {
        rc = convertH264(d, in, inSize, out, outSize, lead);
    } else if (d.framing == NalFraming::Hevc && lead == nullptr) {
        rc = convertHevc(d, in, inSize, out, outSize);
    }
    // Refused past the bound, whichever road wrote it.
    if (rc == TRELLAN::kOk && outSize > maxAnnexBSize(d, inSize))
        return TRELLAN::kErrorLimitExceeded;
    return rc;
}

}  // namespace trellan
