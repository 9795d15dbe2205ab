// libFuzzer target over the AAC decoder: configuration parsing (AudioSpecificConfig, ADTS and
// ADIF headers), frame decoding through the handle layer, and the re-packager's element walk.
//
// Input layout: byte 0 picks the path; the rest is the stream.
//   0: raw units. byte 1 = AudioSpecificConfig length n (2..9), then n config bytes, then units
//      each prefixed by a 16-bit big-endian length.
//   1: an ADTS/ADIF byte stream, decoded frame by frame as the player's tool does.
//   2: the re-packager (ADTS -> raw, extract) over the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/aac/aac_decoder_api.h"
#include "player/aac/aac_repackager.h"

using namespace dulaudiodecoder;

namespace {

uint32_t fixedSeed() {
    return 1;
}

// Every unit is copied into its own exact-size heap block so that reads past it are caught.
void decodeUnit(AacDecoderHandle* h, const uint8_t* data, size_t size) {
    std::vector<uint8_t> unit(data, data + size);
    AacStreamInfo info{};
    AacDecoderApi::decode(h, unit.empty() ? nullptr : unit.data(), static_cast<int>(unit.size()),
                          &info);
    if (info.pcm && info.sampleCount > 0) {
        volatile int16_t sink = info.pcm[info.sampleCount - 1];
        (void)sink;
    }
}

void rawPath(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const size_t n = 2 + data[0] % 8;
    if (size < 1 + n) return;
    std::vector<uint8_t> config(data + 1, data + 1 + n);
    int modeAndSize[2] = {kAacModeDecode, 0};
    AacDecoderHandle* h = nullptr;
    if (AacDecoderApi::create(&h, modeAndSize) != kAacApiOk) return;
    AacStreamInfo info{};
    if (AacDecoderApi::open(h, config.data(), static_cast<int>(config.size()), kAacKeyRaw, &info) ==
        kAacApiOk) {
        size_t pos = 1 + n;
        while (pos + 2 <= size) {
            size_t len = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (len > size - pos) len = size - pos;
            decodeUnit(h, data + pos, len);
            pos += len;
        }
    }
    AacDecoderApi::close(h);
}

void adtsPath(const uint8_t* data, size_t size) {
    int modeAndSize[2] = {kAacModeDecode, 0};
    AacDecoderHandle* h = nullptr;
    if (AacDecoderApi::create(&h, modeAndSize) != kAacApiOk) return;
    AacStreamInfo info{};
    std::vector<uint8_t> all(data, data + size);
    if (AacDecoderApi::open(h, all.empty() ? nullptr : all.data(), static_cast<int>(all.size()),
                            kAacKeyAdts, &info) == kAacApiOk) {
        size_t pos = 0;
        int frames = 0;
        while (pos + 7 <= size && frames < 64) {
            size_t len = (static_cast<size_t>(data[pos + 3] & 3) << 11) |
                         (static_cast<size_t>(data[pos + 4]) << 3) | (data[pos + 5] >> 5);
            if (len < 7) len = 7;
            if (len > size - pos) len = size - pos;
            decodeUnit(h, data + pos, len);
            pos += len;
            ++frames;
        }
    }
    AacDecoderApi::close(h);
}

void repackPath(const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::vector<uint8_t> in(data, data + size);
    std::vector<uint8_t> out(size + 64);
    AacBufferView view{out.data(), out.size(), 0};
    AacRepackOptions copy{kRepackAdts, kRepackRaw, 0, 0, 0};
    AacRepackResult result{};
    aacRepackCopy(copy, &result, in.data(), in.size(), &view);
    uint8_t tags[2] = {kUnboundTag, 3};
    std::vector<uint8_t> a(600), b(600);
    AacBufferView views[2] = {{a.data(), a.size(), 0}, {b.data(), b.size(), 0}};
    AacRepackOptions extract{kRepackAdts, kRepackAdts, 0, 0, 0};
    aacRepackExtract(extract, &result, in.data(), in.size(), tags, 2, views);
    AacRepackOptions raw{kRepackRaw, kRepackAdts, 4, 0, 0};
    view.used = 0;
    aacRepackCopy(raw, &result, in.data(), in.size(), &view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool seeded = (setAacNoiseSeedHook(fixedSeed), true);
    (void)seeded;
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0:
            rawPath(data + 1, size - 1);
            break;
        case 1:
            adtsPath(data + 1, size - 1);
            break;
        default:
            repackPath(data + 1, size - 1);
            break;
    }
    return 0;
}
