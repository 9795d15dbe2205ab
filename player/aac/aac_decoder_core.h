#pragma once
// CDecoder, the only implementation of IDecoder, and the records it keeps per stream. Internal
// to the decoder module: other code uses IDecoder through aacCoreCreate.

#include <cstdint>
#include <memory>
#include <vector>

#include "player/aac/aac_bit_reader.h"
#include "player/aac/aac_channel_stream.h"
#include "player/aac/aac_decoder.h"

namespace dulaudiodecoder {

// Channels the per-channel state covers; a block stops taking elements at 32 channels, so a
// pair starting at channel 31 reaches 33 at most.
constexpr int kMaxChannels = 64;
constexpr int kMaxBlockChannels = 32;
constexpr int kMaxBlockElements = 24;
constexpr int kFrameSamples = 1024;
constexpr int kSavedNoiseStates = 51;

enum AacElementId {
    kSce = 0,
    kCpe = 1,
    kCce = 2,
    kLfe = 3,
    kDse = 4,
    kPce = 5,
    kFil = 6,
    kEnd = 7
};

struct AacProgramConfig {
    int elementInstanceTag;
    int objectType;
    int samplingFrequencyIndex;
    int numFront, numSide, numBack, numLfe, numAssocData, numValidCc;
    int monoMixdownPresent, monoMixdownElement;
    int stereoMixdownPresent, stereoMixdownElement;
    int matrixMixdownIdxPresent, matrixMixdownIdx, pseudoSurroundEnable;
    int frontIsCpe[16], frontTag[16], sideIsCpe[16], sideTag[16], backIsCpe[16], backTag[16];
    int lfeTag[16], assocDataTag[16], ccIsIndSw[16], ccTag[16];
    int channels;
    int commentBytes;
    char comment[257];
};

struct AacAudioSpecificConfig {
    int objectTypeMinus1;
    int samplingFrequencyIndex;
    int sampleRate;
    int channelConfiguration;
    int channels;
    int frameLengthFlag;
    int dependsOnCoreCoder;
    int coreCoderDelay;
    int extensionObjectTypeMinus1;
    int sbrPresent;
    int extensionSamplingFrequencyIndex;
    int extensionSampleRate;
    int syncExtension;
};

struct AacAdifHeader {
    int copyrightIdPresent;
    uint8_t copyrightId[9];
    int originalCopy, home, bitstreamType, bitrate, numProgramConfigElements, bufferFullness;
    AacProgramConfig pce;
};

struct AacAdtsSync {
    int lockState;   // 0 none accepted yet, 1 locked on `reference`
    bool legacy;     // 18-bit fixed header with emphasis
    int headerBits;  // fixed-header bits after the sync word: 16 or 18
    int headerBytes;
    uint32_t peeked;     // last fixed-header word
    uint32_t reference;  // fixed-header word of the lock
    uint32_t variable;   // 28-bit variable header of the last frame
    int blockPosition[3];
    int headerCrc;
    int blockCrc;
    int step;
};

struct AacDrcState {
    float cut;
    int boost;
    bool apply;  // nothing switches it on: DRC is parsed, never applied
    bool present;
    int numBands;
    int pceInstanceTag;
    int excludedChannelsPresent;
    uint8_t excludeMask[64];
    int bandTop[17];
    int progRefLevel;
    int dynRngSgn[17];
    int dynRngCtl[17];
};

struct AacElement {
    int id;
    int firstChannel;
    int secondChannel;
    int tag;
    int commonWindow;
    AacChannelStream cs[2];
};

struct AacChannelState {
    int previousShape = 0;
    std::vector<float> overlap;  // 1024, zero when first allocated
    std::vector<float> time;     // 2048; the first 1024 receive the block's output
};

// How often each coding tool was met, counted per channel block (noise, TNS, windows) or per
// pair (mid/side, intensity). Cheap enough to keep always; tests read it to show a corpus
// exercised every tool.
struct AacToolCounters {
    uint64_t blocks = 0;
    uint64_t shortWindows = 0;
    uint64_t shapeSwitches = 0;  // window shape differs from the channel's previous block
    uint64_t kbdWindows = 0;
    uint64_t tns = 0;
    uint64_t noise = 0;
    uint64_t intensity = 0;
    uint64_t intensityAllMidSide = 0;  // channel pairs with intensity under ms_mask_present 2
    uint64_t midSide = 0;
    uint64_t pulses = 0;
};

class CDecoder final : public IDecoder {
public:
    CDecoder();
    ~CDecoder() override;

    const char* errorText(int code) override;
    int reset() override;
    AacDecoderConfig* configuration() override;
    int setConfiguration(const AacDecoderConfig* config) override;
    void release() override;
    const int16_t* decodeFrame(AacFrameInfo* info, const uint8_t* data, size_t size) override;
    void flush() override;
    int initFromAudioSpecificConfig(const uint8_t* data, uint32_t size, int* sampleRate,
                                    int* channels, int* frameLength) override;
    int initFromStream(const uint8_t* data, uint32_t size, int* headerBytes, int* moreNeeded,
                       int* adtsFrameBytes, int* sampleRate, int* channels, int* frameLength,
                       int* status) override;
    int parseAdtsHeader(const uint8_t* data, uint32_t size, int* headerBytes, int* moreNeeded,
                        int* adtsFrameBytes) override;
    int frameBytes(AacFrameInfo* info, const uint8_t* data, size_t size) override;
    int frameLength() override;
    int rawBlocksPerFrame() override;
    int isNotAdif() override;
    void resetSync() override;
    int streamKind() override;
    int blockCrcEnabled() override;
    int adtsPayloadBytes() override;
    int measureFrame(AacFrameInfo* info, const uint8_t* data, size_t size) override;

    const AacToolCounters& toolCounters() const { return counters_; }
    // Silences substituted noise (for tests that separate noise from the rest of the signal).
    void setNoiseMuted(bool muted) { noiseMuted_ = muted; }
    // Blocks in which band k (0..50, long-window layout) of channel c (0..7) carried noise; a
    // short window's noise band counts for the long bands that cover its frequencies.
    uint32_t noiseBandCount(int channel, int band) const {
        return noiseBands_[channel & 7][band % kMaxBands];
    }
    // Blocks in which band k (long-window layout, as above) of channel c was intensity-coded
    // under ms_mask_present 2: the bands whose phase FFmpeg's decoder inverts and ours does not.
    uint32_t intensityAllMidSideBandCount(int channel, int band) const {
        return intensityAllMidSideBands_[channel & 7][band % kMaxBands];
    }

private:
    // Frame flow (aac_raw_block.cpp).
    const int16_t* runFrame(AacFrameInfo* info, const uint8_t* data, size_t size, bool measure);
    int decodeBlock(AacBitReader& reader, AacFrameInfo* info, int block, int blocks, bool measure);
    int readDataStreamElement(AacBitReader& reader, AacFrameInfo* info);
    const int16_t* failFrame(AacFrameInfo* info, int code, int blocks);
    bool ensureOutput(size_t samples);
    int samplesPerBlock();
    int outputRate();
    void dequantize(const AacChannelStream& cs, const int16_t* quant, float* spectrum);

    // Coding tools on the spectrum: M/S, intensity, noise substitution, TNS (aac_coding_tools.cpp).
    void applyMidSide(AacElement& element, float* left, float* right);
    void applyIntensity(AacElement& element, const float* left, float* right);
    void applyNoise(const AacChannelStream& cs, float* spectrum, int channel);
    void applyTns(const AacChannelStream& cs, float* spectrum);
    int parseFillElement(AacBitReader& reader);
    int parseDynamicRangeInfo(AacBitReader& reader);
    void generateNoiseBand(uint32_t& state, float* lines, int size, int energyValue);
    float drawSeed();
    void reseedNoise();

    // Configuration (aac_stream_config.cpp).
    int parseAdif(const uint8_t* data, uint32_t size);
    int parseAscFields(const uint8_t* data, uint32_t size);

    AacDecoderConfig config_;
    bool adts_ = false;
    bool adif_ = false;
    int sfIndex_ = 4;
    int profile_ = 1;
    int configuredChannels_ = 0;
    bool blockCrc_ = true;
    bool adifFirst_ = true;
    uint32_t frameCounter_ = 0;
    int blockCapacity_ = 1;
    AacAdtsSync sync_{};
    AacAudioSpecificConfig asc_{};
    AacProgramConfig pce_{};
    AacAdifHeader adifHeader_{};

    std::vector<int16_t> output_;
    AacChannelState channels_[kMaxChannels];

    // Work areas of one block.
    std::unique_ptr<AacElement[]> elements_;
    std::vector<float> spectra_;  // (kMaxBlockChannels + 2) x 1024
    int16_t quant_[2][kFrameSamples];

    AacDrcState drc_{};
    uint32_t noiseState_ = 0;
    uint32_t savedNoise_[kSavedNoiseStates] = {};
    int64_t seed_ = 0;  // this decoder's seed generator, 0..99999999
    AacToolCounters counters_;
    bool noiseMuted_ = false;
    uint32_t noiseBands_[8][kMaxBands] = {};
    uint32_t intensityAllMidSideBands_[8][kMaxBands] = {};
};

}  // namespace dulaudiodecoder
