#include "platform/h264_decoder/h264_unit_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/h264_decoder/h264_sps.h"

namespace vekplatform {
namespace {

constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint8_t kNalDelimiter = 9;
constexpr uint8_t kNalFiller = 12;

bool isSlice(uint8_t type) {
    return type >= 1 && type <= 5;
}

// Access unit delimiters, filler data, and the reserved and unspecified types.
bool passedOver(uint8_t type) {
    return type == 0 || type == kNalDelimiter || type == kNalFiller || (type >= 16 && type <= 18) ||
           type >= 21;
}

// Decides unit by unit what is kept, and writes what is.
class UnitSink {
public:
    UnitSink(const H264UnitBounds& bounds, uint8_t* out)
        : maxSlices_(bounds.maxSlices), out_(out) {}

    // One unit, without a start code or length.
    void unit(const uint8_t* nal, size_t size) {
        // A unit longer than a length field holds is no unit of a sample (a sample table states
        // 32-bit sizes).
        if (size == 0 || size > UINT32_MAX || !keep(nal, size)) return;
        if (out_ != nullptr) {
            for (int i = 0; i < kUnitLengthBytes; ++i) {
                out_[pos_ + i] = uint8_t(size >> (8 * (kUnitLengthBytes - 1 - i)));
            }
            std::memcpy(out_ + pos_ + kUnitLengthBytes, nal, size);
        }
        pos_ += kUnitLengthBytes + size;
    }

    size_t written() const { return pos_; }

private:
    bool keep(const uint8_t* nal, size_t size) {
        const uint8_t type = nal[0] & 0x1f;
        if (passedOver(type)) return false;
        if (isSlice(type)) {
            if (slices_ >= maxSlices_) return false;
            ++slices_;
            return true;
        }
        if (type == kNalSps) return keepSequenceSet(nal, size);
        if (type == kNalPps) {
            if (pictureSets_ >= kMaxPictureSets || size > kMaxPictureSetBytes) return false;
            ++pictureSets_;
            return true;
        }
        if (sideUnits_ >= kMaxSideUnits || size > kMaxSideBytes - sideBytes_) return false;
        ++sideUnits_;
        sideBytes_ += size;
        return true;
    }

    // A set that declares a larger picture raises the slice bound for the units after it.
    bool keepSequenceSet(const uint8_t* nal, size_t size) {
        if (sequenceSets_ >= kMaxSequenceSets || size > kMaxSequenceSetBytes) return false;
        ++sequenceSets_;
        SpsPicture picture{};
        if (readSpsPicture(nal, size, &picture)) {
            const uint64_t mbs = uint64_t(picture.widthMbs) * uint64_t(picture.heightMbs);
            maxSlices_ =
                std::max<uint64_t>(maxSlices_, std::min<uint64_t>(mbs, kMaxFrameMacroblocks));
        }
        return true;
    }

    uint64_t maxSlices_;
    uint8_t* out_;
    size_t pos_ = 0;
    uint32_t slices_ = 0;
    uint32_t sequenceSets_ = 0;
    uint32_t pictureSets_ = 0;
    uint32_t sideUnits_ = 0;
    size_t sideBytes_ = 0;
};

size_t readLength(const uint8_t* p, int lengthSize) {
    size_t v = 0;
    for (int i = 0; i < lengthSize; ++i) v = (v << 8) | p[i];
    return v;
}

// The offset of the next 00 00 01 at or after pos, or size when there is none. memchr finds the
// 01 bytes: a large slice is passed over at memory speed.
size_t nextStartCode(const uint8_t* data, size_t size, size_t pos) {
    while (pos + 3 <= size) {
        const void* one = std::memchr(data + pos + 2, 1, size - pos - 2);
        if (!one) return size;
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
        if (data[at - 1] == 0 && data[at - 2] == 0) return at - 2;
        pos = at - 1;
    }
    return size;
}

// Where a unit that runs from begin up to a start code at end ends: before the zero bytes in
// front of the code (the leading zero of a four-byte code, trailing zeros), which libavcodec
// does not count as the unit's either.
size_t beforeZeros(const uint8_t* data, size_t begin, size_t end) {
    while (end > begin && data[end - 1] == 0) --end;
    return end;
}

// Units from their start codes: a unit runs to the next start code, or to the end of the
// bytes. Bytes before the first start code belong to no unit.
void walkStartCodes(const uint8_t* data, size_t size, UnitSink* sink) {
    size_t code = nextStartCode(data, size, 0);
    while (code < size) {
        const size_t nal = code + 3;
        const size_t next = nextStartCode(data, size, nal);
        const size_t end = next < size ? beforeZeros(data, nal, next) : size;
        sink->unit(data + nal, end - nal);
        code = next;
    }
}

// One unit of the length form. libavcodec ends it at a start code inside it and reads on from
// there as from a start code, up to the unit's end: what follows holds units of its own.
void walkLengthUnit(const uint8_t* unit, size_t size, UnitSink* sink) {
    const size_t code = nextStartCode(unit, size, 0);
    if (code == size) {
        sink->unit(unit, size);
        return;
    }
    sink->unit(unit, beforeZeros(unit, 0, code));
    walkStartCodes(unit + code, size - code, sink);
}

// Whether the bytes from pos to the end are zero padding rather than units. Looked at only
// where a length field reads 0 or has nothing after it: the walk ends there either way.
bool zeroPaddingFrom(const uint8_t* data, size_t size, size_t pos) {
    return std::all_of(data + pos, data + size, [](uint8_t b) { return b == 0; });
}

void walkLengths(const uint8_t* data, size_t size, int lengthSize, UnitSink* sink) {
    size_t pos = 0;
    // Read only once isLengthPrefixed has walked the packet: a length field of 0, or one with
    // nothing after it, begins the zero padding at its end.
    while (size - pos > static_cast<size_t>(lengthSize) && size - pos >= kMinUnitReadBytes) {
        const size_t nal = readLength(data + pos, lengthSize);
        if (nal == 0) break;
        pos += lengthSize;
        walkLengthUnit(data + pos, nal, sink);
        pos += nal;
    }
}

}  // namespace

bool isLengthPrefixed(const uint8_t* data, size_t size, int lengthSize) {
    if (lengthSize < 1 || lengthSize > 4 || size == 0) return false;
    size_t pos = 0;
    while (size - pos >= kMinUnitReadBytes) {
        // libavcodec wants a byte of the unit after the field, even where four are left.
        if (size - pos <= static_cast<size_t>(lengthSize)) return zeroPaddingFrom(data, size, pos);
        const size_t nal = readLength(data + pos, lengthSize);
        if (nal == 0) return zeroPaddingFrom(data, size, pos);
        pos += lengthSize;
        if (nal > size - pos) return false;
        pos += nal;
    }
    return true;
}

size_t filterH264Units(const uint8_t* data, size_t size, const H264UnitBounds& bounds,
                       uint8_t* out) {
    if (data == nullptr || size == 0) return 0;
    UnitSink sink(bounds, out);
    if (isLengthPrefixed(data, size, bounds.lengthSize)) {
        walkLengths(data, size, bounds.lengthSize, &sink);
    } else {
        walkStartCodes(data, size, &sink);
    }
    return sink.written();
}

bool H264LengthUnits::next(const uint8_t** nal, size_t* size) {
    while (size_ - pos_ >= kUnitLengthBytes) {
        const size_t n = readLength(data_ + pos_, kUnitLengthBytes);
        if (n > size_ - pos_ - kUnitLengthBytes) return false;
        pos_ += kUnitLengthBytes + n;
        if (n == 0) continue;
        *nal = data_ + pos_ - n;
        *size = n;
        return true;
    }
    return false;
}

}  // namespace vekplatform
