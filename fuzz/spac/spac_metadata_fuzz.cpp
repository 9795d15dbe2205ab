// libFuzzer target over the spatial decoder's inputs: a metadata configuration, the "spac-raw"
// header and a run of block-metadata bitstreams with their transport audio, through init and
// decode of "spac-raw" or "spac" (with a stand-in coded-audio decoder), and the configuration
// and blocks through the metadata reader on their own. It fails on what a listener would hear
// as a fault, not only on what the sanitizers catch: a rendered sample that is not finite, or a
// rendered block more than 12 dB above the loudest transport the decoder was recently given.
//
// Input layout:
//   byte 0    flags: bit 0 loudspeaker output ("5.0", else binaural); bits 1-2 input format
//             of "spac-raw" (1 + value % 3), or 0: the metadata renderer on its own, without
//             the decoders around it; bits 3-4 output format (likewise); bit 5 decoder "spac"
//             (int16 out, coded frames of 512 << bit 6 frames); bit 7 turn the head after init
//   byte 1    bit 7 clear: header length 0..8 (spac-raw), then that many header bytes, then
//             u16 BE configuration length and the configuration;
//             bit 7 set: one of the built-in configurations (value % 3: eight microphones on
//             a cube, eight on two square rings, two microphones) with its own header, then
//             one byte of patch count (value % 5) and per patch a u16 BE byte offset and the
//             four bytes written there (most significant first), so that a mutation can change
//             one value of a well-formed configuration
//   then blocks until the input ends: u16 BE metadata length, the metadata, and one byte that
//   shortens the block's audio by that many samples (0: exactly one block of audio)
// Every buffer handed over lives in a heap block of exactly its size, so a read past it is caught.
//
// Set-up is the expensive part of a run: the synthesis processors build their filters and room
// responses, which depend only on the processor's kind, channels, block length and layout, not
// on the configuration's values. The metadata renderer keeps its processor when initialised
// again for the same shape, so renderers are kept per shape and every input with an acceptable
// configuration only hands its configuration to one; a configuration it would refuse goes to a
// fresh renderer, whose refusal costs nothing. The decoders around the renderer cannot be
// initialised twice: a decoder is kept per exact set-up (flags, header and configuration) and
// reused by later inputs that differ only in their blocks. Reused renderers and decoders carry
// their history, so the level check compares against the transport of their recent blocks, not
// only of this input's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "audiodecoder/vraudio/spac_config_check.h"
#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "audiodecoder/vraudio/vr_spac_meta_decoder.h"
#include "vekaudiodecoder/vek_audio_decoder.h"

using namespace vekaudiodecoder;

namespace {

// At most this many blocks per input keeps each run short.
constexpr int kMaxBlocks = 6;
// Decoders kept for reuse, the least recently used dropped first.
constexpr std::size_t kKeptDecoders = 16;
// Blocks of transport a rendered block may still carry (the longest room response and the
// low-complexity engine's look-ahead are well within it).
constexpr std::size_t kHistoryBlocks = 128;
// 12 dB in power, and a floor below which nothing is judged (-60 dBFS).
constexpr double kMaxGainOverTransport = 15.85;
constexpr double kLevelFloor = 1e-6;

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool has(std::size_t n) const { return size_ - at_ >= n; }
    uint8_t byte() { return has(1) ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) << 16 | u16(); }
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

void put_u16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

void put_float(std::vector<uint8_t>* out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u16(out, bits >> 16);
    put_u16(out, bits & 0xFFFF);
}

// A configuration as the capture devices write them: 32 bands, blocks of 512 frames, one time
// slot, one group of microphones at the given directions (degrees) and 2 cm from the centre.
std::vector<uint8_t> built_in_config(const std::vector<std::pair<float, float>>& microphones) {
    constexpr float kDegrees = 3.14159265f / 180.0f;
    std::vector<uint8_t> c;
    put_u16(&c, 512);
    c.push_back(0);
    put_u16(&c, 1);
    put_u16(&c, 32);
    for (int b = 0; b < 32; ++b) {
        put_float(&c, 47.0f * static_cast<float>(b + 1));
        put_float(&c, 0.95f - 0.003f * static_cast<float>(b));  // diffuse
        put_float(&c, 0.7f - 0.01f * static_cast<float>(b));    // direct
    }
    c.push_back(1);
    c.push_back(static_cast<uint8_t>(microphones.size()));
    for (const auto& m : microphones) {
        put_float(&c, m.first * kDegrees);
        put_float(&c, m.second * kDegrees);
        put_float(&c, 0.02f);
    }
    return c;
}

const std::vector<uint8_t>& built_in(int which) {
    static const std::vector<uint8_t> configs[3] = {
        built_in_config({{45, 35},
                         {135, 35},
                         {-135, 35},
                         {-45, 35},
                         {45, -35},
                         {135, -35},
                         {-135, -35},
                         {-45, -35}}),
        built_in_config(
            {{0, 30}, {90, 30}, {180, 30}, {-90, 30}, {0, -30}, {90, -30}, {180, -30}, {-90, -30}}),
        built_in_config({{90, 0}, {-90, 0}}),
    };
    return configs[which];
}

// Decodes every access unit into a frame of `frameLength` x channels samples, less `shortBy`.
class StandInCodec final : public AudioDecoder {
public:
    StandInCodec(int frameLength, int channels)
        : AudioDecoder("aac"), frameLength_(frameLength), channels_(channels) {}
    void destroy() override { delete this; }
    int init(const CodecConfigBlob*, CodecParameters* params) override {
        params->channels = static_cast<uint16_t>(channels_);
        params->sampleRate = 48000;
        params->frameLength = frameLength_;
        params->sampleCount = static_cast<uint32_t>(channels_ * frameLength_);
        return 0;
    }
    int decode(const uint8_t* data, int size, CodecFrame* out) override {
        const std::size_t full = static_cast<std::size_t>(channels_) * frameLength_;
        const std::size_t count = full - std::min<std::size_t>(shortBy, full);
        pcm_.reset(new int16_t[count ? count : 1]);
        for (std::size_t i = 0; i < count; ++i) pcm_[i] = static_cast<int16_t>(data[i % size] << 6);
        lastCount = count;
        out->data = pcm_.get();
        out->sampleCount = static_cast<uint32_t>(count);
        out->channels = static_cast<uint16_t>(channels_);
        out->sampleRate = 48000;
        return 0;
    }
    const int16_t* pcm() const { return pcm_.get(); }
    std::size_t shortBy = 0;
    std::size_t lastCount = 0;

private:
    int frameLength_;
    int channels_;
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

int sample_bytes(int format) {
    return format == kSpatialPcmInt16 ? 2 : format == kSpatialPcmInt24BE ? 3 : 4;
}

// Sample i of an interleaved buffer in `format`, in -1..1 for the integer formats.
double sample_at(const uint8_t* p, int format, std::size_t i) {
    if (format == kSpatialPcmInt16) {
        int16_t s;
        std::memcpy(&s, p + 2 * i, 2);
        return s / 32768.0;
    }
    if (format == kSpatialPcmInt24BE) {
        const uint8_t* b = p + 3 * i;
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                                            static_cast<uint32_t>(b[1]) << 16 |
                                            static_cast<uint32_t>(b[2]) << 8);
        return v / 2147483648.0;
    }
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f;
}

// Mean square of the finite samples; a non-finite one sets *nonFinite.
double mean_square(const uint8_t* p, int format, std::size_t count, bool* nonFinite) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = sample_at(p, format, i);
        if (!std::isfinite(v)) {
            *nonFinite = true;
            continue;
        }
        sum += v * v;
    }
    return count ? sum / static_cast<double>(count) : 0.0;
}

[[noreturn]] void fail(const char* what, double outputMs, double transportMs) {
    std::fprintf(stderr, "spac_metadata_fuzz: %s (output %.3g, loudest recent transport %.3g)\n",
                 what, outputMs, transportMs);
    std::abort();
}

// The level check over the blocks a renderer or decoder has been given.
class LevelWatch {
public:
    void addTransport(double meanSquare) {
        recent_.push_back(meanSquare);
        if (recent_.size() > kHistoryBlocks) recent_.erase(recent_.begin());
    }
    void checkOutput(const uint8_t* samples, int format, std::size_t count) const {
        bool nonFinite = false;
        const double output = mean_square(samples, format, count, &nonFinite);
        double loudest = 0.0;
        for (double v : recent_) loudest = std::max(loudest, v);
        if (nonFinite) fail("a rendered sample is not finite", output, loudest);
        if (output > kMaxGainOverTransport * loudest + kLevelFloor)
            fail("rendered more than 12 dB above the transport", output, loudest);
    }

private:
    std::vector<double> recent_;  // mean squares, oldest first
};

struct SetUp {
    bool coded = false;
    bool loudspeakers = false;
    int inFormat = 0;
    int outFormat = 0;
    int frameLength = 512;
    int channels = 8;  // of the stand-in codec
    std::vector<uint8_t> header;
    std::vector<uint8_t> config;

    std::string key() const {
        std::string k{static_cast<char>(coded),
                      static_cast<char>(loudspeakers),
                      static_cast<char>(inFormat),
                      static_cast<char>(outFormat),
                      static_cast<char>(frameLength >> 8),
                      static_cast<char>(channels),
                      static_cast<char>(header.size())};
        k.append(header.begin(), header.end());
        k.append(config.begin(), config.end());
        return k;
    }
};

// A decoder initialised for one set-up, with the transport levels of its recent blocks.
struct KeptDecoder {
    std::string key;
    VekAudioDecoder* decoder = nullptr;
    StandInCodec* codec = nullptr;
    SpatialDecodedAudio info{};
    LevelWatch watch;

    KeptDecoder() = default;
    KeptDecoder(const KeptDecoder&) = delete;
    KeptDecoder& operator=(const KeptDecoder&) = delete;
    ~KeptDecoder() {
        VekAudioDecoder::destroy(decoder);
        if (codec) codec->destroy();
    }
};

std::list<std::unique_ptr<KeptDecoder>>& kept() {
    static std::list<std::unique_ptr<KeptDecoder>> decoders;
    return decoders;
}

// The kept decoder of this set-up, or a new one (null when init refuses the set-up).
KeptDecoder* decoder_for(const SetUp& s) {
    auto& list = kept();
    const std::string key = s.key();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->key != key) continue;
        list.splice(list.begin(), list, it);
        return list.front().get();
    }
    auto d = std::make_unique<KeptDecoder>();
    d->key = key;
    d->decoder = VekAudioDecoder::create(s.coded ? "spac" : "spac-raw");
    d->codec = s.coded ? new StandInCodec(s.frameLength, s.channels) : nullptr;
    auto headerBytes = exact(s.header);
    auto configBytes = exact(s.config);
    const CodecConfigBlob metadataConfig{configBytes.get(), static_cast<uint32_t>(s.config.size())};
    SpatialDecoderConfig dc{s.inFormat,
                            static_cast<uint16_t>(s.loudspeakers ? 5 : 2),
                            s.loudspeakers ? "5.0" : nullptr,
                            s.outFormat,
                            s.loudspeakers ? "loudspeakers" : "binaural",
                            {headerBytes.get(), static_cast<uint32_t>(s.header.size())},
                            1,
                            &metadataConfig};
    if (d->decoder->init(&dc, &d->info, d->codec) != kSpatialOk) return nullptr;
    list.push_front(std::move(d));
    if (list.size() > kKeptDecoders) list.pop_back();
    return list.front().get();
}

// Reads the set-up part of the input.
SetUp read_set_up(Input& in) {
    SetUp s;
    const uint8_t flags = in.byte();
    s.loudspeakers = flags & 1;
    s.coded = flags & 0x20;
    s.inFormat = s.coded ? kSpatialPcmCoded : 1 + ((flags >> 1) & 3) % 3;
    s.outFormat = s.coded ? kSpatialPcmInt16 : 1 + ((flags >> 3) & 3) % 3;
    s.frameLength = 512 << ((flags >> 6) & 1);
    const uint8_t source = in.byte();
    if (source & 0x80) {
        s.config = built_in(source % 3);
        s.channels = source % 3 == 2 ? 2 : 8;
        s.header = {0x00, 0x00, 0xBB, 0x80, 0x00, static_cast<uint8_t>(s.channels)};
        for (int n = in.byte() % 5; n > 0; --n) {
            const std::size_t at = in.u16() % s.config.size();
            const uint32_t value = in.u32();
            for (int i = 0; i < 4 && at + i < s.config.size(); ++i)
                s.config[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
    } else {
        s.header = in.take(std::min<int>(source, 8));
        s.config = in.take(in.u16());
    }
    return s;
}

// A renderer kept for one processor shape, with the level watch of the blocks it was given.
struct KeptRenderer {
    std::string shape;
    std::unique_ptr<vraudio::VRDecoder> renderer{vraudio::createVRDecoder(0)};
    LevelWatch watch;
};

// Whether the renderer would take this configuration (the checks of its init, which the
// renderer repeats): only then is a kept renderer initialised with it.
bool renderer_would_accept(const std::vector<uint8_t>& config, int transportChannels,
                           bool loudspeakers) {
    vraudio::SpacBitReader reader;
    vraudio::SpacCodedConfig coded;
    if (config.empty() ||
        vraudio::read_spac_config(reader, config.data(), config.size(), &coded) !=
            vraudio::kSpacReadOk ||
        coded.bandCount != vraudio::kSpacRendererBands || coded.blockLength == 0 ||
        coded.channelTotal != transportChannels)
        return false;
    const vrprocessor::SpacMetadataConfig values = vraudio::spac_metadata_config(coded);
    const bool eightChannel = loudspeakers || transportChannels == 8;
    return vraudio::spac_config_gains_usable(values, eightChannel) &&
           vraudio::spac_config_geometry_usable(values, eightChannel);
}

// The metadata renderer alone: transport channels from the header (8 when it has none), 16-bit
// transport made from the metadata bytes.
void render_alone(const SetUp& s, uint8_t flags, const std::vector<std::vector<uint8_t>>& blocks) {
    const int channels = s.header.size() >= 6 ? (s.header[4] << 8 | s.header[5]) : 8;
    if (channels < 1 || channels > 16) return;
    const int outputs = s.loudspeakers ? 5 : 2;
    const int blockLength = s.config.size() >= 2 ? (s.config[0] << 8 | s.config[1]) : 0;
    vraudio::VRDecoderConfig rc;
    rc.sampleRate = 48000;
    rc.transportChannels = channels;
    rc.outputChannels = outputs;
    rc.layoutName = s.loudspeakers ? "5.0" : nullptr;
    rc.loudspeakers = s.loudspeakers ? 1 : 0;
    auto configBytes = exact(s.config);
    rc.metadataConfig = configBytes.get();
    rc.metadataConfigLength = static_cast<int>(s.config.size());
    int length = 0;
    if (!renderer_would_accept(s.config, channels, s.loudspeakers)) {
        std::unique_ptr<vraudio::VRDecoder> fresh(vraudio::createVRDecoder(0));
        fresh->init(rc, &length);
        return;
    }
    static std::list<KeptRenderer> renderers;
    const std::string shape = std::to_string(channels) + "/" + std::to_string(outputs) + "/" +
                              std::to_string(blockLength);
    auto it = renderers.begin();
    while (it != renderers.end() && it->shape != shape) ++it;
    if (it == renderers.end()) {
        renderers.emplace_front();
        renderers.front().shape = shape;
        if (renderers.size() > kKeptDecoders) renderers.pop_back();
    } else {
        renderers.splice(renderers.begin(), renderers, it);
    }
    KeptRenderer& kept = renderers.front();
    if (kept.renderer->init(rc, &length) != vraudio::kVrOk || length < 1 || length > 4096) return;
    if (flags & 0x80) kept.renderer->setOrientation(flags * 3.0, -20.0, 5.0);
    std::vector<float> transport(static_cast<std::size_t>(channels) * length);
    std::vector<float> output(static_cast<std::size_t>(outputs) * length);
    for (const auto& block : blocks) {
        double sum = 0.0;
        for (std::size_t i = 0; i < transport.size(); ++i) {
            const uint8_t hi = block.empty() ? 0 : block[(2 * i) % block.size()];
            const uint8_t lo = block.empty() ? 0 : block[(2 * i + 1) % block.size()];
            transport[i] = static_cast<int16_t>(hi << 8 | lo) / 32768.0f;
            sum += double(transport[i]) * transport[i];
        }
        kept.watch.addTransport(sum / static_cast<double>(transport.size()));
        auto metadata = exact(block);
        const int result = kept.renderer->process(transport.data(), output.data(), metadata.get(),
                                                  static_cast<int>(block.size()));
        if (result != vraudio::kVrOk && result != vraudio::kVrBlockUnreadable) continue;
        kept.watch.checkOutput(reinterpret_cast<const uint8_t*>(output.data()), kSpatialPcmFloat32,
                               output.size());
    }
}

void decode_blocks(KeptDecoder* d, const SetUp& s, const std::vector<std::vector<uint8_t>>& blocks,
                   const std::vector<uint8_t>& shortBy) {
    const std::size_t frameBytes = s.coded ? 64
                                           : static_cast<std::size_t>(d->info.sampleCount) *
                                                 d->info.channels * sample_bytes(s.inFormat);
    const std::size_t perDecode = s.coded ? static_cast<std::size_t>(s.frameLength) / 512u : 1u;
    for (std::size_t b = 0; b + perDecode <= blocks.size(); b += perDecode) {
        std::vector<std::unique_ptr<uint8_t[]>> owned;
        std::vector<CodecConfigBlob> metadata;
        for (std::size_t j = 0; j < perDecode; ++j) {
            owned.push_back(exact(blocks[b + j]));
            metadata.push_back({owned.back().get(), static_cast<uint32_t>(blocks[b + j].size())});
        }
        // The audio: the metadata bytes repeated, shortened as the input says.
        std::vector<uint8_t> audio(frameBytes - std::min<std::size_t>(shortBy[b], frameBytes));
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] = blocks[b].empty() ? 0 : blocks[b][i % blocks[b].size()];
        if (d->codec) d->codec->shortBy = shortBy[b];
        auto audioBytes = exact(audio);
        SpatialDecodeInput input{audioBytes.get(), static_cast<uint32_t>(audio.size()),
                                 static_cast<uint16_t>(perDecode), metadata.data()};
        SpatialDecodedAudio out{};
        if (d->decoder->decode(&input, &out) != kSpatialOk || !out.sampleCount) continue;

        // What the renderer was given, as the decoder reads it.
        // A non-finite transport sample counts as nothing here; the output must stay finite.
        bool ignored = false;
        const double transport =
            s.coded ? mean_square(reinterpret_cast<const uint8_t*>(d->codec->pcm()),
                                  kSpatialPcmInt16, d->codec->lastCount, &ignored)
                    : mean_square(audioBytes.get(), s.inFormat,
                                  audio.size() / sample_bytes(s.inFormat), &ignored);
        d->watch.addTransport(transport);
        d->watch.checkOutput(static_cast<const uint8_t*>(out.data), s.outFormat, out.sampleCount);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    const uint8_t flags = size > 0 ? data[0] : 0;
    const SetUp s = read_set_up(in);
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> shortBy;
    while (!in.done() && static_cast<int>(blocks.size()) < kMaxBlocks) {
        blocks.push_back(in.take(in.u16()));
        shortBy.push_back(in.byte());
    }
    read_alone(s.config, blocks);
    if (!s.coded && (flags & 0x06) == 0) {
        render_alone(s, flags, blocks);
        return 0;
    }
    KeptDecoder* d = decoder_for(s);
    if (!d) return 0;
    if (flags & 0x80) d->decoder->setOrientation(flags * 3.0, -20.0, 5.0);
    decode_blocks(d, s, blocks, shortBy);
    return 0;
}
