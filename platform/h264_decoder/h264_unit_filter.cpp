#include "platform/h264_decoder/h264_unit_filter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The end of data[begin, end) less the zero bytes it ends with. Eight bytes a step: a run of
// hundreds of megabytes of zeros in front of a start code, or after a set, is passed over at
// memory speed.
size_t beforeZeros(const uint8_t* data, size_t begin, size_t end) {
    while (end - begin >= 8) {
        uint64_t word;
        std::memcpy(&word, data + end - 8, sizeof(word));
        if (word != 0) break;
        end -= 8;
    }
    while (end > begin && data[end - 1] == 0) --end;
    return end;
}

// Decides unit by unit what is kept, and notes where the kept units lie.
class UnitSink {
public:
    UnitSink(const H264UnitBounds& bounds, std::vector<H264KeptUnits::Unit>* kept)
        : maxSlices_(bounds.maxSlices), kept_(kept) {}

    // One unit, without a start code or length.
    void unit(const uint8_t* nal, size_t size) {
        // A unit longer than a length field holds is no unit of a sample (a sample table states
        // 32-bit sizes).
        if (size == 0 || size > UINT32_MAX) return;
        size = keptSize(nal, size);
        if (size == 0) return;
        kept_->push_back({nal, size});
        bytes_ += kUnitLengthBytes + size;
    }

    size_t bytes() const { return bytes_; }

private:
    // The bytes of the unit that go on: 0 when it is left out. A set goes on without the zero
    // bytes after its stop bit, which are no part of its syntax.
    size_t keptSize(const uint8_t* nal, size_t size) {
        const uint8_t type = nal[0] & 0x1f;
        if (passedOver(type)) return 0;
        if (isSlice(type)) {
            if (slices_ >= maxSlices_) return 0;
            ++slices_;
            return size;
        }
        if (type == kNalSps) return keepSequenceSet(nal, size);
        if (type == kNalPps) {
            if (pictureSets_ >= kMaxPictureSets) return 0;
            size = beforeZeros(nal, 0, size);
            if (size > kMaxPictureSetBytes) return 0;
            ++pictureSets_;
            return size;
        }
        if (sideUnits_ >= kMaxSideUnits || size > kMaxSideBytes - sideBytes_) return 0;
        ++sideUnits_;
        sideBytes_ += size;
        return size;
    }

    // A set that declares a larger picture raises the slice bound for the units after it.
    size_t keepSequenceSet(const uint8_t* nal, size_t size) {
        if (sequenceSets_ >= kMaxSequenceSets) return 0;
        size = beforeZeros(nal, 0, size);
        if (size > kMaxSequenceSetBytes) return 0;
        ++sequenceSets_;
        SpsPicture picture{};
        if (readSpsPicture(nal, size, &picture)) {
            const uint64_t mbs = uint64_t(picture.widthMbs) * uint64_t(picture.heightMbs);
            maxSlices_ =
                std::max<uint64_t>(maxSlices_, std::min<uint64_t>(mbs, kMaxFrameMacroblocks));
        }
        return size;
    }

    uint64_t maxSlices_;
    std::vector<H264KeptUnits::Unit>* kept_;
    size_t bytes_ = 0;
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

// The offset of the next start code at or after pos, or size when there is none.
size_t nextStartCode(const uint8_t* data, size_t size, size_t pos) {
    return pos + findH264StartCode(data + pos, size - pos);
}

// Units from their start codes: a unit runs to the next start code, or to the end of the
// bytes. Bytes before the first start code belong to no unit.
void walkStartCodes(const uint8_t* data, size_t size, UnitSink* sink) {
    size_t code = nextStartCode(data, size, 0);
    while (code < size) {
        const size_t nal = code + 3;
        const size_t next = nextStartCode(data, size, nal);
        // Before the zero bytes in front of the code (the leading zero of a four-byte code,
        // trailing zeros), which libavcodec does not count as the unit's either.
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
    return beforeZeros(data, pos, size) == pos;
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

size_t findH264StartCode(const uint8_t* data, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen places a step: those whose byte and the next are zero and the one after that 01.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (; size - i >= 16 + 2; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
        const __m128i codes =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, zero), _mm_cmpeq_epi8(second, zero)),
                          _mm_cmpeq_epi8(third, one));
        const int found = _mm_movemask_epi8(codes);
        if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
    }
#endif
    // A start code at i needs bytes i and i + 1 zero and i + 2 one: a byte above 1 at i + 2
    // rules out i, i + 1 and i + 2, a byte other than zero at i + 1 rules out i and i + 1.
    while (size - i >= 3) {
        if (data[i + 2] > 1) {
            i += 3;
        } else if (data[i + 1] != 0) {
            i += 2;
        } else if (data[i] != 0 || data[i + 2] != 1) {
            i += 1;
        } else {
            return i;
        }
    }
    return size;
}

H264KeptUnits::H264KeptUnits(const uint8_t* data, size_t size, const H264UnitBounds& bounds) {
    if (data == nullptr || size == 0) return;
    UnitSink sink(bounds, &units_);
    if (isLengthPrefixed(data, size, bounds.lengthSize)) {
        walkLengths(data, size, bounds.lengthSize, &sink);
    } else {
        walkStartCodes(data, size, &sink);
    }
    bytes_ = sink.bytes();
}

void H264KeptUnits::write(uint8_t* out) const {
    for (const Unit& unit : units_) {
        for (int i = 0; i < kUnitLengthBytes; ++i) {
            *out++ = uint8_t(unit.size >> (8 * (kUnitLengthBytes - 1 - i)));
        }
        std::memcpy(out, unit.data, unit.size);
        out += unit.size;
    }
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
