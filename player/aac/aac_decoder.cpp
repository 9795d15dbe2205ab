// Life cycle, configuration record and error texts of the AAC-LC decoder core.
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_decoder_core.h"

namespace dulaudiodecoder {
namespace {

// The index is the AacCoreError value, so the order must follow that enum from 0 to 8.
// kAacBlockFailure (666) lies beyond the table and gets the unknown text.
const char* const kErrorTexts[9] = {
    "No error",
    "Gain control not yet implemented",
    "Pulse coding not allowed in short blocks",
    "Invalid huffman codebook",
    "Negative scalefactor found, should be impossible",
    "Unable to find ADTS syncword",
    "Channel coupling not yet implemented",
    "Main profile not supported",
    "ADIF stream error",
};
const char kUnknownErrorText[] = "Unknown error";

// Default seed: the calendar time, as the decoder always did, mixed with a process counter so
// that decoders made in the same second do not produce the same noise.
uint32_t defaultNoiseSeed() {
    static std::atomic<uint32_t> counter{0};
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // Relaxed order is enough, since only the distinctness of the counter values matters. The sum
    // may wrap, which is defined for unsigned values.
    return now + 0x9E3779B9u * counter.fetch_add(1, std::memory_order_relaxed);
}

std::atomic<AacNoiseSeedHook> gSeedHook{nullptr};

}  // namespace

AacNoiseSeedHook setAacNoiseSeedHook(AacNoiseSeedHook hook) {
    return gSeedHook.exchange(hook);
}

// Room for two channels beyond 32: a pair that starts at channel 31 may still be taken, so 34 x
// 1024 = 34816 floats are set aside. The state reset() sets is not established here; aacCoreCreate
// calls it right after construction.
CDecoder::CDecoder()
    : elements_(new AacElement[kMaxBlockElements]),
      spectra_(static_cast<size_t>(kMaxBlockChannels + 2) * kFrameSamples, 0.0f) {}

CDecoder::~CDecoder() = default;

const char* CDecoder::errorText(int code) {
    if (code >= 0 && code < 9) return kErrorTexts[code];
    return kUnknownErrorText;
}

// Leaves the parsed stream parameters (asc_, sfIndex_, profile_) and the tool counters as they
// are. The buffers are emptied but keep their capacity; release() is what gives the memory back.
int CDecoder::reset() {
    config_ = AacDecoderConfig{};
    adts_ = false;
    adif_ = false;
    blockCrc_ = true;
    adifFirst_ = true;
    sync_ = AacAdtsSync{};
    sync_.headerBits = 16;
    frameCounter_ = 0;
    blockCapacity_ = 1;
    output_.clear();
    for (AacChannelState& ch : channels_) {
        ch.previousShape = 0;
        ch.overlap.clear();
        ch.time.clear();
    }
    const AacNoiseSeedHook hook = gSeedHook.load();
    // The remainder keeps the seed in 0..99999999, the range of seed_.
    seed_ = static_cast<int64_t>((hook ? hook() : defaultNoiseSeed()) % 100000000u);
    // Two statements fix the order of the draws: the first sets sign and scale, the second the
    // magnitude. With a = 0.25 and b = 0.5 the product is 0.5 * 32768 * -0.5 = -8192. It passes
    // through int32_t because converting a negative float straight to an unsigned type is
    // undefined.
    const float a = drawSeed();
    const float b = drawSeed();
    noiseState_ = static_cast<uint32_t>(static_cast<int32_t>(b * 32768.0f * (2.0f * a - 1.0f)));
    std::memset(savedNoise_, 0, sizeof(savedNoise_));
    drc_ = AacDrcState{};
    drc_.numBands = 1;
    drc_.bandTop[0] = 255;
    drc_.dynRngSgn[0] = 1;
    return 0;
}

// Refreshes the two fields from the current stream state on each call, replacing what
// setConfiguration stored there. The pointer refers to a member and lives as long as the decoder.
AacDecoderConfig* CDecoder::configuration() {
    config_.objectType = profile_;
    config_.defaultSampleRate = sampleRateOfIndex(sfIndex_);
    return &config_;
}

int CDecoder::setConfiguration(const AacDecoderConfig* config) {
    if (!config) return 0;
    config_.reserved = config->reserved;
    config_.objectType = config->objectType;
    config_.defaultSampleRate = config->defaultSampleRate;
    // Only 16-bit output is produced; other formats are kept out rather than half supported.
    config_.outputFormat = 1;
    return 1;
}

// Swapping with an empty temporary frees the storage, which clear() would not do.
void CDecoder::release() {
    for (AacChannelState& ch : channels_) {
        std::vector<float>().swap(ch.overlap);
        std::vector<float>().swap(ch.time);
    }
    std::vector<int16_t>().swap(output_);
    blockCapacity_ = 1;
}

// Keeps the buffers allocated and the running noise generator untouched. An overlap that is still
// empty needs no work, because it is zero when first allocated.
void CDecoder::flush() {
    for (AacChannelState& ch : channels_) {
        if (!ch.overlap.empty()) std::fill(ch.overlap.begin(), ch.overlap.end(), 0.0f);
        // The next frame's first half is windowed with the previous frame's shape: after a seek
        // there is none, as at the start of a stream.
        ch.previousShape = 0;
    }
    std::memset(savedNoise_, 0, sizeof(savedNoise_));
}

int CDecoder::frameLength() {
    return asc_.frameLengthFlag ? 960 : 1024;
}

int CDecoder::rawBlocksPerFrame() {
    // The low two bits hold the block count minus one: 0 means one block, 3 means four.
    return adts_ ? static_cast<int>(sync_.variable & 3) + 1 : 1;
}

int CDecoder::isNotAdif() {
    return adif_ ? 0 : 1;
}

void CDecoder::resetSync() {
    if (adif_) {
        adifFirst_ = false;
        return;
    }
    sync_ = AacAdtsSync{};
    sync_.legacy = true;
    sync_.headerBits = 18;
    blockCrc_ = false;
}

int CDecoder::streamKind() {
    return adif_ ? 0 : adts_ ? 1 : 2;
}

int CDecoder::blockCrcEnabled() {
    return adts_ ? (blockCrc_ ? 1 : 0) : 1;
}

int CDecoder::frameBytes(AacFrameInfo* info, const uint8_t* data, size_t size) {
    // The 13-bit frame length sits above 11 bits of buffer fullness and 2 bits of block count,
    // hence the shift by 13. It comes from the last header parsed, not from `data`. ADIF carries
    // no length, so there the unit has to be parsed to find its end.
    if (adts_) return static_cast<int>((sync_.variable >> 13) & 0x1FFF);
    if (adif_) return measureFrame(info, data, size);
    return 0;
}

int aacCoreCreate(IDecoder** out) {
    if (!out) return -1;
    CDecoder* decoder = nullptr;
    try {
        decoder = new CDecoder();
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return -1;
    }
    *out = decoder;
    // Runs outside the try block; it only clears vectors and sets fields, so it allocates nothing.
    decoder->reset();
    return 0;
}

int aacCoreDestroy(IDecoder** holder) {
    if (!holder) return 0;
    if (*holder) {
        (*holder)->release();
        // Deleting through the interface relies on IDecoder's virtual destructor. The holder is
        // then cleared, so a second call finds null and does nothing.
        delete *holder;
        *holder = nullptr;
    }
    return 0;
}

}  // namespace dulaudiodecoder
