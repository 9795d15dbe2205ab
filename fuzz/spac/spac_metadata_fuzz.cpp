// libFuzzer target over the spatial decoder's inputs: a metadata configuration, the "spac-raw"
// header and a run of block-metadata bitstreams with their transport audio, through init and
// decode of "spac-raw" or "spac" (with a stand-in coded-audio decoder), and the configuration
// and blocks through the metadata reader on their own.
//
// Input layout:
//   byte 0    flags: bit 0 loudspeaker output ("5.0", else binaural); bits 1-2 input format
//             (1 + value % 3); bits 3-4 output format (likewise); bit 5 decoder "spac" (int16
//             out, coded frames of 512 << bit 6 frames); bit 7 turn the head after init
//   byte 1    header length 0..8 (spac-raw), then that many header bytes
//   u16 BE    configuration length, then the configuration
//   then blocks until the input ends: u16 BE metadata length, the metadata, and one byte that
//   shortens the block's audio by that many samples (0: exactly one block of audio)
// Every buffer handed over lives in a heap block of exactly its size, so a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "vekaudiodecoder/vek_audio_decoder.h"

using namespace vekaudiodecoder;

namespace {

// At most this many blocks per input keeps each run short.
constexpr int kMaxBlocks = 6;

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool has(std::size_t n) const { return size_ - at_ >= n; }
    uint8_t byte() { return has(1) ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    // Up to n bytes, copied into a block of exactly that size.
    std::vector<uint8_t> take(std::size_t n) {
        n = std::min(n, size_ - at_);
        std::vector<uint8_t> v(data_ + at_, data_ + at_ + n);
        at_ += n;
        return v;
    }
    bool done() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Heap copy of exactly `bytes.size()` bytes (at least one byte allocated, size reported as is).
std::unique_ptr<uint8_t[]> exact(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), p.get());
    return p;
}

// Decodes every access unit into a frame of `frameLength` x channels samples, less `shortBy`.
class StandInCodec final : public AudioDecoder {
public:
    explicit StandInCodec(int frameLength) : AudioDecoder("aac"), frameLength_(frameLength) {}
    void destroy() override { delete this; }
    int init(const CodecConfigBlob*, CodecParameters* params) override {
        params->channels = 8;
        params->sampleRate = 48000;
        params->frameLength = frameLength_;
        params->sampleCount = 8u * frameLength_;
        return 0;
    }
    int decode(const uint8_t* data, int size, CodecFrame* out) override {
        const std::size_t count =
            8u * frameLength_ - std::min<std::size_t>(shortBy, 8u * frameLength_);
        pcm_.reset(new int16_t[count ? count : 1]);
        for (std::size_t i = 0; i < count; ++i) pcm_[i] = static_cast<int16_t>(data[i % size] << 6);
        out->data = pcm_.get();
        out->sampleCount = static_cast<uint32_t>(count);
        out->channels = 8;
        out->sampleRate = 48000;
        return 0;
    }
    std::size_t shortBy = 0;

private:
    int frameLength_;
    std::unique_ptr<int16_t[]> pcm_;
};

void read_alone(const std::vector<uint8_t>& config,
                const std::vector<std::vector<uint8_t>>& blocks) {
    vraudio::SpacBitReader reader;
    vraudio::SpacCodedConfig coded;
    auto c = exact(config);
    if (vraudio::read_spac_config(reader, c.get(), config.size(), &coded) != vraudio::kSpacReadOk)
        return;
    vrprocessor::SpacBlockMetadata metadata;
    vraudio::SpacCodedBlock block;
    for (const auto& bytes : blocks) {
        auto b = exact(bytes);
        if (vraudio::read_spac_block(reader, coded, b.get(), bytes.size(), &block) ==
            vraudio::kSpacReadOk)
            vraudio::spac_block_metadata(coded, block, &metadata);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    const uint8_t flags = in.byte();
    const bool loudspeakers = flags & 1;
    const bool coded = flags & 0x20;
    const int inFormat = coded ? kSpatialPcmCoded : 1 + ((flags >> 1) & 3) % 3;
    const int outFormat = coded ? kSpatialPcmInt16 : 1 + ((flags >> 3) & 3) % 3;
    const std::vector<uint8_t> header = in.take(std::min<int>(in.byte(), 8));
    const std::vector<uint8_t> config = in.take(in.u16());
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> shortBy;
    while (!in.done() && static_cast<int>(blocks.size()) < kMaxBlocks) {
        blocks.push_back(in.take(in.u16()));
        shortBy.push_back(in.byte());
    }
    read_alone(config, blocks);

    VekAudioDecoder* decoder = VekAudioDecoder::create(coded ? "spac" : "spac-raw");
    StandInCodec* codec = coded ? new StandInCodec(512 << ((flags >> 6) & 1)) : nullptr;
    auto headerBytes = exact(header);
    auto configBytes = exact(config);
    const CodecConfigBlob metadataConfig{configBytes.get(), static_cast<uint32_t>(config.size())};
    SpatialDecoderConfig dc{inFormat,
                            static_cast<uint16_t>(loudspeakers ? 5 : 2),
                            loudspeakers ? "5.0" : nullptr,
                            outFormat,
                            loudspeakers ? "loudspeakers" : "binaural",
                            {headerBytes.get(), static_cast<uint32_t>(header.size())},
                            1,
                            &metadataConfig};
    SpatialDecodedAudio info{};
    if (decoder->init(&dc, &info, codec) == kSpatialOk) {
        if (flags & 0x80) decoder->setOrientation(flags * 3.0, -20.0, 5.0);
        const std::size_t frameBytes = coded ? 64
                                             : static_cast<std::size_t>(info.sampleCount) *
                                                   info.channels *
                                                   (inFormat == 1   ? 2
                                                    : inFormat == 2 ? 3
                                                                    : 4);
        const std::size_t perDecode = coded ? (512u << ((flags >> 6) & 1)) / 512u : 1u;
        for (std::size_t b = 0; b + perDecode <= blocks.size(); b += perDecode) {
            std::vector<std::unique_ptr<uint8_t[]>> owned;
            std::vector<CodecConfigBlob> metadata;
            for (std::size_t j = 0; j < perDecode; ++j) {
                owned.push_back(exact(blocks[b + j]));
                metadata.push_back(
                    {owned.back().get(), static_cast<uint32_t>(blocks[b + j].size())});
            }
            // The audio: the metadata bytes repeated, shortened as the input says.
            std::vector<uint8_t> audio(frameBytes - std::min<std::size_t>(shortBy[b], frameBytes));
            for (std::size_t i = 0; i < audio.size(); ++i)
                audio[i] = blocks[b].empty() ? 0 : blocks[b][i % blocks[b].size()];
            if (codec) codec->shortBy = shortBy[b];
            auto audioBytes = exact(audio);
            SpatialDecodeInput input{audioBytes.get(), static_cast<uint32_t>(audio.size()),
                                     static_cast<uint16_t>(perDecode), metadata.data()};
            SpatialDecodedAudio out{};
            if (decoder->decode(&input, &out) == kSpatialOk && out.sampleCount) {
                // Touch the whole output: its claimed size must be real.
                volatile uint8_t sink = 0;
                const auto* o = static_cast<const uint8_t*>(out.data);
                const std::size_t bytes =
                    out.sampleCount * static_cast<std::size_t>(outFormat == 1   ? 2
                                                               : outFormat == 2 ? 3
                                                                                : 4);
                for (std::size_t i = 0; i < bytes; i += 64) sink = sink + o[i];
                sink = sink + o[bytes - 1];
            }
        }
    }
    VekAudioDecoder::destroy(decoder);
    if (codec) codec->destroy();
    return 0;
}
