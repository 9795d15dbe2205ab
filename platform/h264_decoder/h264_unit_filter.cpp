#include "platform/h264_decoder/h264_unit_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/h264_decoder/h264_sps.h"

namespace vekplatform {
namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr uint8_t kNalSps = 7;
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

    // One unit: `prefix` bytes written before it when kept (a start code the input lacks), then
    // `span` bytes from `at`, whose first `lead` bytes are its own start code. nal/nalSize: the
    // unit itself.
    void unit(const uint8_t* prefix, size_t prefixSize, const uint8_t* at, size_t span,
              const uint8_t* nal, size_t nalSize) {
        if (nalSize == 0 || !keep(nal, nalSize)) return;
        put(prefix, prefixSize);
        put(at, span);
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
        if (sideUnits_ >= kMaxSideUnits || size > kMaxSideUnitBytes) return false;
        ++sideUnits_;
        SpsPicture picture{};
        if (type == kNalSps && readSpsPicture(nal, size, &picture)) {
            const uint64_t mbs = uint64_t(picture.widthMbs) * uint64_t(picture.heightMbs);
            maxSlices_ =
                std::max<uint64_t>(maxSlices_, std::min<uint64_t>(mbs, kMaxFrameMacroblocks));
        }
        return true;
    }

    void put(const uint8_t* p, size_t n) {
        if (out_ != nullptr && n != 0) std::memcpy(out_ + pos_, p, n);
        pos_ += n;
    }

    uint64_t maxSlices_;
    uint8_t* out_;
    size_t pos_ = 0;
    uint32_t slices_ = 0;
    uint32_t sideUnits_ = 0;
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

// Units from their start codes: a unit runs to the next start code, and keeps its own start
// code and the zero bytes after it (the leading zero of a four-byte code that follows). Bytes
// before the first start code belong to no unit; a zero byte right before it is the first
// code's own.
void walkStartCodes(const uint8_t* data, size_t size, UnitSink* sink) {
    size_t code = nextStartCode(data, size, 0);
    size_t from = code > 0 && code < size && data[code - 1] == 0 ? code - 1 : code;
    while (code < size) {
        const size_t next = nextStartCode(data, size, code + 3);
        const size_t nalStart = code + 3;
        sink->unit(nullptr, 0, data + from, next - from, data + nalStart, next - nalStart);
        code = from = next;
    }
}

void walkLengths(const uint8_t* data, size_t size, int lengthSize, UnitSink* sink) {
    size_t pos = 0;
    while (pos < size) {
        const size_t nal = readLength(data + pos, lengthSize);
        pos += lengthSize;
        sink->unit(kStartCode, sizeof(kStartCode), data + pos, nal, data + pos, nal);
        pos += nal;
    }
}

}  // namespace

bool isLengthPrefixed(const uint8_t* data, size_t size, int lengthSize) {
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < static_cast<size_t>(lengthSize)) return false;
        const size_t nal = readLength(data + pos, lengthSize);
        pos += lengthSize;
        if (nal == 0 || nal > size - pos) return false;
        pos += nal;
    }
    return pos == size && size > 0;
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

}  // namespace vekplatform
