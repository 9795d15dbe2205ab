// vek-spacdec raw CONFIG.bin BLOCKS.bin IN.wav OUT.wav [options]: decodes transport channels in a
// WAV file with decoder "spac-raw", one metadata block per processing block.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "common/wav/wav_file.h"
#include "tools/spacdec/spacdec_commands.h"
#include "tools/spacdec/spacdec_run.h"

namespace vekspacdec {
namespace {

using namespace vekaudiodecoder;

bool parse_hex(const std::string& text, std::vector<uint8_t>* bytes) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2) return false;
    bytes->clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        bytes->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Frames [first, first + count) of `audio`, interleaved, in `format`; frames past the end of
// `audio` are silence.
std::vector<uint8_t> encode(const vekwav::WavAudio& audio, std::size_t first, std::size_t count,
                            int format) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count * audio.channels() * 4);
    for (std::size_t f = first; f < first + count; ++f) {
        for (const auto& plane : audio.planes) {
            const float v = f < plane.size() ? plane[f] : 0.0f;
            if (format == kSpatialPcmFloat32) {
                const auto* p = reinterpret_cast<const uint8_t*>(&v);
                bytes.insert(bytes.end(), p, p + 4);
            } else if (format == kSpatialPcmInt16) {
                const float x =
                    std::isnan(v)
                        ? 0.0f
                        : std::fmax(-32768.0f, std::fmin(32767.0f, std::round(v * 32768.0f)));
                const auto s = static_cast<int16_t>(x);
                const auto* p = reinterpret_cast<const uint8_t*>(&s);
                bytes.insert(bytes.end(), p, p + 2);
            } else {
                const double x =
                    std::isnan(v)
                        ? 0.0
                        : std::fmax(-8388608.0, std::fmin(8388607.0, std::round(v * 8388608.0)));
                const auto u = static_cast<uint32_t>(static_cast<int32_t>(x));
                bytes.insert(bytes.end(), {static_cast<uint8_t>(u >> 16),
                                           static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
            }
        }
    }
    return bytes;
}

}  // namespace

int run_raw(int argc, char** argv) {
    DecodeOptions options;
    std::vector<std::string> paths;
    std::string error;
    if (!parse_arguments(argc, argv,
                         {"--mode", "--outputs", "--layout", "--in-format", "--out-format",
                          "--header", "--yaw", "--pitch", "--roll"},
                         4, "raw takes CONFIG.bin BLOCKS.bin IN.wav OUT.wav", &options, &paths,
                         &error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitUsage;
    }
    std::vector<uint8_t> config, blocks;
    vekwav::WavAudio in;
    if (!read_file(paths[0], &config, &error) || !read_file(paths[1], &blocks, &error) ||
        !vekwav::read_wav(paths[2], &in, &error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitFailed;
    }
    std::vector<uint8_t> header;
    if (!options.headerHex.empty()) {
        if (!parse_hex(options.headerHex, &header)) {
            std::fprintf(stderr, "vek-spacdec: --header takes hex bytes, not '%s'\n",
                         options.headerHex.c_str());
            return kExitUsage;
        }
    } else {
        const auto rate = static_cast<uint32_t>(in.sampleRate);
        const auto channels = static_cast<uint16_t>(in.channels());
        header = {static_cast<uint8_t>(rate >> 24),    static_cast<uint8_t>(rate >> 16),
                  static_cast<uint8_t>(rate >> 8),     static_cast<uint8_t>(rate),
                  static_cast<uint8_t>(channels >> 8), static_cast<uint8_t>(channels)};
    }
    // The block size comes from the configuration as our reader sees it; a configuration it
    // refuses is refused by init as well, before any block is cut.
    vraudio::SpacBitReader reader;
    vraudio::SpacCodedConfig coded;
    vraudio::read_spac_config(reader, config.data(), config.size(), &coded);
    const std::size_t blockBytes = 3u * coded.timeSlots * coded.bandCount;

    std::unique_ptr<VekAudioDecoder, DecoderCloser> decoder(VekAudioDecoder::create("spac-raw"));
    if (!decoder) return kExitFailed;
    const CodecConfigBlob metadataConfig{config.data(), static_cast<uint32_t>(config.size())};
    SpatialDecoderConfig dc{
        options.inFormat,
        static_cast<uint16_t>(options.outputs),
        options.layout.empty() ? nullptr : options.layout.c_str(),
        options.outFormat,
        options.mode.c_str(),
        {header.empty() ? nullptr : header.data(), static_cast<uint32_t>(header.size())},
        1,
        &metadataConfig};
    SpatialDecodedAudio info{};
    if (start_decoder(*decoder, &dc, &info, nullptr, options) != kExitOk) return kExitFailed;
    // One decode per metadata piece, each with the next block of IN's frames (the last one
    // zero-padded), as long as IN has frames left.
    const std::size_t frames = info.sampleCount;
    OutputWriter out(paths[3], options.outFormat, 0);
    int status = kExitOk;
    for (std::size_t at = 0, first = 0; at < blocks.size() && first < in.frames();
         at += blockBytes, first += frames) {
        const std::size_t length = std::min(blockBytes, blocks.size() - at);
        const std::vector<uint8_t> pcm = encode(in, first, frames, options.inFormat);
        const CodecConfigBlob metadata{blocks.data() + at, static_cast<uint32_t>(length)};
        SpatialDecodeInput input{pcm.data(), static_cast<uint32_t>(pcm.size()), 1, &metadata};
        SpatialDecodedAudio decoded{};
        const int result = decoder->decode(&input, &decoded);
        if (result != kSpatialOk) {
            print_result("decode", result);
            status = kExitFailed;
            break;
        }
        if (!out.append(decoded, &error)) {
            std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
            status = kExitFailed;
            break;
        }
    }
    decoder.reset();
    if (!out.close(&error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitFailed;
    }
    return status;
}

}  // namespace vekspacdec
