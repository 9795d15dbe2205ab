// Fuzz target over the H.264 unit filter alone: any bytes, read in the length form of the length
// size the first byte picks (0: start codes only) with a slice bound the second byte picks. What
// it writes must be units behind 4-byte lengths, each at least a byte and no set past its bound
// or ending in a zero byte, no more slices than the bound or the largest picture H.264 allows,
// and no more than the packet's bytes grown by their lengths (a unit takes at least a byte of
// the packet, and a length field or a start code of the packet's besides, or is the first unit
// of a length-form unit). The start code search must answer what a byte-by-byte one does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/h264_decoder/h264_sps.h"
#include "platform/h264_decoder/h264_unit_filter.h"

using namespace vekplatform;

namespace {

size_t naiveStartCode(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    }
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    H264UnitBounds bounds;
    bounds.lengthSize = data[0] % 5;
    bounds.maxSlices = data[1];
    data += 2;
    size -= 2;
    if (findH264StartCode(data, size) != naiveStartCode(data, size)) abort();

    const H264KeptUnits kept(data, size, bounds);
    std::vector<uint8_t> out(kept.size());
    kept.write(out.data());
    if (out.size() > 5 * size) abort();
    H264LengthUnits units(out.data(), out.size());
    const uint8_t* nal = nullptr;
    size_t length = 0, walked = 0, slices = 0;
    while (units.next(&nal, &length)) {
        walked += 4 + length;
        const uint8_t type = nal[0] & 0x1f;
        if (type >= 1 && type <= 5) ++slices;
        if (type == 7 && (length > kMaxSequenceSetBytes || nal[length - 1] == 0)) abort();
        if (type == 8 && (length > kMaxPictureSetBytes || nal[length - 1] == 0)) abort();
    }
    // Every byte written belongs to a unit, and none is empty (next() passes over those).
    if (walked != out.size()) abort();
    if (slices > bounds.maxSlices && slices > kMaxFrameMacroblocks) abort();
    return 0;
}
