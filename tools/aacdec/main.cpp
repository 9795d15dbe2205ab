// vek-aacdec [--fixed-kernels] IN OUT.raw
// Decodes an ADTS file (or the first AAC track of an MP4/M4A file, when built with the MP4
// reader) to 16-bit little-endian interleaved PCM in the decoder's channel order, and prints
// channels, sample rate and frame count on stderr. --fixed-kernels synthesises through the
// fixed-size transform kernels instead of the general inverse transform. The input is read one
// access unit at a time.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "player/aac/aac_decoder_api.h"
#include "player/aac/aac_filter_bank.h"
#include "tools/aacdec/aac_input.h"
#include "tools/aacdec/aac_refusal.h"
#include "tools/common/help_option.h"

using namespace dulaudiodecoder;

namespace {

const char kUsage[] = "usage: vek-aacdec [--fixed-kernels] IN OUT.raw\n";

void writeLittleEndian(FILE* out, const int16_t* pcm, int count, std::vector<uint8_t>& bytes) {
    if (count <= 0) return;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)bytes;
    std::fwrite(pcm, sizeof(int16_t), static_cast<size_t>(count), out);
#else
    bytes.resize(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>(pcm[i]);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    if (argc > 1 && std::strcmp(argv[1], "--fixed-kernels") == 0) {
        setAacSynthesisTransform(AacSynthesisTransform::kFixedKernels);
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    std::unique_ptr<AacInput> input = openAacInput(argv[1], error);
    if (!input) {
        std::fprintf(stderr, "vek-aacdec: %s\n", error.c_str());
        return 1;
    }
    // ADTS opens from its first frame, which is then decoded like the others.
    const bool adts = input->kind() == AacInput::kAdts;
    std::vector<uint8_t> unit;
    bool haveUnit = input->next(&unit, &error);
    if (adts && !haveUnit) {
        std::fprintf(stderr, "vek-aacdec: %s\n",
                     error.empty() ? "no ADTS frame found" : error.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "vek-aacdec: cannot write %s\n", argv[2]);
        return 1;
    }
    int modeAndSize[2] = {kAacModeDecode, 0};
    AacDecoderHandle* handle = nullptr;
    if (AacDecoderApi::create(&handle, modeAndSize) != kAacApiOk) {
        std::fprintf(stderr, "vek-aacdec: out of memory\n");
        return 1;
    }
    AacStreamInfo info{};
    const std::vector<uint8_t>& opening = adts ? unit : input->config();
    int rc = AacDecoderApi::open(handle, opening.data(), static_cast<int>(opening.size()),
                                 adts ? kAacKeyAdts : kAacKeyRaw, &info);
    if (rc != kAacApiOk) {
        std::fprintf(stderr, "vek-aacdec: stream refused (%d): %s\n", rc,
                     aacOpenRefusal(rc, opening, adts, input->unitOffset()).c_str());
        AacDecoderApi::close(handle);
        std::fclose(out);
        return 1;
    }
    const int channels = info.channels;
    const unsigned rate = info.sampleRate;
    input->limitUnitSize(kMaxAacFrameBytesPerChannel *
                         static_cast<uint32_t>(channels > 0 ? channels : 1));
    long frames = 0;
    long failed = 0;
    std::vector<uint8_t> bytes;
    for (; haveUnit; haveUnit = input->next(&unit, &error)) {
        AacStreamInfo frame{};
        rc = AacDecoderApi::decode(handle, unit.data(), static_cast<int>(unit.size()), &frame);
        if (rc != kAacApiOk && rc != kAacApiFrameError) {
            ++failed;
            continue;
        }
        if (rc == kAacApiFrameError) ++failed;
        writeLittleEndian(out, frame.pcm, frame.sampleCount, bytes);
        ++frames;
    }
    std::fclose(out);
    AacDecoderApi::close(handle);
    std::fprintf(stderr, "channels=%d sample_rate=%u frames=%ld failed=%ld\n", channels, rate,
                 frames, failed);
    if (!error.empty()) {
        std::fprintf(stderr, "vek-aacdec: %s\n", error.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 3;
}
