// Fuzz target over the H.264 layer: the sample entry's configuration (an avcC record or sets in
// start-code form, as the player hands it; else bare parameter sets), the length-prefixed /
// start-code packet forms, the judgement of the first packet by decoding it alone, the refusal
// of pictures above a size limit, the judgement of a packet's samples from the parameter sets
// its slices activate, and the NV12 copy of whatever pictures come out. Input: [u16 config
// size][config][u16 packet size][packet]... (sizes big-endian). Every input is a stream of its
// own: the decoder is reset, parameter sets included, so inputs do not pile up state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/h264_decoder/h264_decoder.h"

using vekplatform::H264Decoder;
using vekplatform::H264Picture;

namespace {

bool take(const uint8_t*& data, size_t& size, std::vector<uint8_t>* out) {
    if (size < 2) return false;
    size_t n = (size_t(data[0]) << 8) | data[1];
    data += 2;
    size -= 2;
    if (n > size) n = size;
    out->assign(data, data + n);
    data += n;
    size -= n;
    return true;
}

void drain(H264Decoder& decoder, std::vector<uint8_t>* nv12) {
    H264Picture picture;
    for (int i = 0; i < 64 && decoder.receivePicture(&picture) == H264Decoder::kOk; ++i) {
        // A layout smaller and one larger than the picture: both must stay inside the buffer.
        for (int pitch : {32, 272}) {
            const int rows = pitch / 2;
            nv12->assign(size_t(pitch) * (rows + rows / 2), 0);
            decoder.copyNv12(nv12->data(), nv12->size(), pitch, rows);
        }
    }
}

}  // namespace

// Larger pictures are refused before they are allocated, as a host's texture limit would.
constexpr int kMaxPictureSide = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<H264Decoder> decoder = [] {
        auto d = H264Decoder::create(1);
        if (d) d->setPictureSizeLimit(kMaxPictureSide, kMaxPictureSide);
        return d;
    }();
    if (!decoder) return 0;
    decoder->reset();
    std::vector<uint8_t> chunk, nv12;
    if (!take(data, size, &chunk)) return 0;
    if (decoder->setSampleEntry(chunk.data(), chunk.size()) != H264Decoder::kOk) {
        decoder->addParameterSet(chunk.data(), chunk.size());
    }
    int64_t pts = 0;
    while (take(data, size, &chunk)) {
        if (pts == 0) decoder->decodesAlone(chunk.data(), chunk.size());
        decoder->inspectPacket(chunk.data(), chunk.size());
        decoder->sendPacket(chunk.data(), chunk.size(), pts);
        pts += 40000;
        drain(*decoder, &nv12);
    }
    decoder->sendEnd();
    drain(*decoder, &nv12);
    return 0;
}
