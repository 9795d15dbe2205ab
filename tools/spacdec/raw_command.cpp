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
#include "tools/common/regular_file.h"
#include "tools/common/stop_signals.h"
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

// `count` frames of `planes` (channels of them), interleaved, in `format`; frames from `valid`
// on are silence.
std::vector<uint8_t> encode(const std::vector<std::vector<float>>& planes, std::size_t valid,
                            std::size_t count, int format) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count * planes.size() * 4);
    for (std::size_t f = 0; f < count; ++f) {
        for (const auto& plane : planes) {
            const float v = f < valid ? plane[f] : 0.0f;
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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Frames a decode of `blockFrames` frames per metadata piece writes, over all pieces that IN
// and BLOCKS both still have; false when OUT of that length would not fit a WAV file.
bool output_fits(std::size_t inFrames, uint64_t blocksBytes, std::size_t blockBytes,
                 std::size_t blockFrames, int outputs, int outFormat) {
    if (blockFrames == 0 || blockBytes == 0) return true;
    const uint64_t pieces = std::min<uint64_t>((blocksBytes + blockBytes - 1) / blockBytes,
                                               (inFrames + blockFrames - 1) / blockFrames);
    const auto encoding =
        outFormat == kSpatialPcmInt16 ? vekwav::WavEncoding::kPcm16 : vekwav::WavEncoding::kFloat32;
    return pieces * blockFrames <= vekwav::max_wav_frames(outputs, encoding);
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
    if (refuse_input_as_out(paths[3], {paths[0], paths[1], paths[2]})) return kExitFailed;
    std::vector<uint8_t> config;
    vekwav::WavReader in;
    if (!read_file(paths[0], &config, &error, kMaxConfigBytes) || !in.open(paths[2], &error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitFailed;
    }
    std::unique_ptr<std::FILE, FileCloser> blocks(vektools::open_regular_file(paths[1], &error));
    uint64_t blocksBytes = 0;
    if (!blocks || !file_size(blocks.get(), &blocksBytes)) {
        std::fprintf(stderr, "vek-spacdec: %s\n",
                     error.empty() ? ("cannot read " + paths[1]).c_str() : error.c_str());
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
        const auto rate = static_cast<uint32_t>(in.sample_rate());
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
    InitFacts facts;
    facts.metadataConfig = config;
    facts.headerBytes = header.size();
    if (header.size() >= 6) {
        facts.sampleRate = static_cast<long>(static_cast<uint32_t>(header[0]) << 24 |
                                             static_cast<uint32_t>(header[1]) << 16 |
                                             static_cast<uint32_t>(header[2]) << 8 | header[3]);
        facts.transportChannels = static_cast<int16_t>(header[4] << 8 | header[5]);
    }
    facts.mode = options.mode;
    facts.outputs = options.outputs;
    facts.layout = options.layout;
    if (start_decoder(*decoder, &dc, &info, nullptr, options, facts) != kExitOk) return kExitFailed;
    // One decode per metadata piece, each with the next block of IN's frames (the last one
    // zero-padded), as long as IN has frames left. Only one block of each is held.
    const std::size_t frames = info.sampleCount;
    if (!output_fits(in.frames(), blocksBytes, blockBytes, frames, options.outputs,
                     options.outFormat)) {
        std::fprintf(stderr, "vek-spacdec: %s: decoding it whole would make OUT too long for WAV\n",
                     paths[2].c_str());
        return kExitFailed;
    }
    // Every block of IN needs its metadata: a render that stopped where BLOCKS ends would leave
    // OUT short of IN with nothing said (a configuration of many time slots makes one block of
    // BLOCKS larger than the whole file). A short last piece still counts: it is rendered with
    // the previous block's directions.
    const uint64_t pieces = blockBytes > 0 ? (blocksBytes + blockBytes - 1) / blockBytes : 0;
    const uint64_t needed = frames > 0 ? (in.frames() + frames - 1) / frames : 0;
    if (pieces < needed) {
        std::fprintf(stderr,
                     "vek-spacdec: %s holds %llu metadata blocks (%zu bytes each: %u time "
                     "slots x %u bands x 3); %s's %zu frames need %llu blocks of %zu frames\n",
                     paths[1].c_str(), static_cast<unsigned long long>(pieces), blockBytes,
                     static_cast<unsigned>(coded.timeSlots), static_cast<unsigned>(coded.bandCount),
                     paths[2].c_str(), in.frames(), static_cast<unsigned long long>(needed),
                     frames);
        return kExitFailed;
    }
    OutputWriter out(paths[3], options.outFormat, 0);
    std::vector<std::vector<float>> planes(in.channels(), std::vector<float>(frames));
    std::vector<float*> planePointers;
    for (auto& plane : planes) planePointers.push_back(plane.data());
    std::vector<uint8_t> piece(blockBytes > 0 ? blockBytes : 1);
    int status = kExitOk;
    DecodeReport report;
    vektools::installFileStopSignals();
    for (std::size_t first = 0; first < in.frames() && !vektools::stopRequested();
         first += frames) {
        const std::size_t length = std::fread(piece.data(), 1, blockBytes, blocks.get());
        if (length == 0) {
            // BLOCKS was shorter than its size said (changed while read, or a read error).
            error = "cannot read metadata block " + std::to_string(report.decoded) + " of " +
                    paths[1] + ": OUT would end short of IN";
            status = kExitFailed;
            break;
        }
        const std::size_t valid =
            in.read(planePointers.data(), std::min(frames, in.frames() - first), &error);
        if (valid == 0) {
            if (error.empty()) error = "cannot read " + paths[2];
            status = kExitFailed;
            break;
        }
        const std::vector<uint8_t> pcm = encode(planes, valid, frames, options.inFormat);
        const CodecConfigBlob metadata{piece.data(), static_cast<uint32_t>(length)};
        SpatialDecodeInput input{pcm.data(), static_cast<uint32_t>(pcm.size()), 1, &metadata};
        SpatialDecodedAudio decoded{};
        const int result = decoder->decode(&input, &decoded);
        if (result != kSpatialOk) {
            report_decode_failure(result, report.decoded);
            status = kExitFailed;
            break;
        }
        ++report.decoded;
        if (!out.append(decoded, &error)) {
            status = kExitFailed;
            break;
        }
    }
    if (vektools::stopRequested()) return stopped(&out, error);
    if (!error.empty()) std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
    decoder.reset();
    if (status != kExitOk) {
        out.discard();
        return status;
    }
    if (!out.close(&error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        out.discard();
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace vekspacdec
