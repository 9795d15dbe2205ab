// Stream configuration of the AAC-LC decoder core: the ADTS synchroniser and header, the ADIF
// header and the AudioSpecificConfig. Every open decides the sampling-frequency index, the
// profile and the channel count that each block is checked against.
#include <cstring>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_decoder_core.h"
#include "player/aac/aac_program_config.h"

namespace dulaudiodecoder {
namespace {

// Twelve one bits. Coded audio can hold the same run, so a match only makes parseAdtsHeader look
// at the fixed header behind it.
constexpr uint32_t kSyncWord = 0xFFF;
constexpr int kSyncBits = 12;
constexpr int kVariableHeaderBits = 28;
// The search gives up after this many bits without an acceptable header.
constexpr uint32_t kMaxSearchBits = 0x3FFFF;
// ADTS headers and program configurations store the object type minus one, so LC is 1 there and 2
// in an AudioSpecificConfig.
constexpr int kProfileLc = 1;
constexpr int kObjectTypeLc = 2;
constexpr int kObjectTypeSbr = 5;
constexpr uint32_t kSyncExtensionType = 0x2B7;
constexpr int kExplicitRateIndex = 15;

// Reads an AudioSpecificConfig most significant bit first; a read past the end wraps to the
// start of the buffer, so it never leaves it.
class RingBitReader {
public:
    // The size must not be zero, or the modulo in read() divides by zero;
    // initFromAudioSpecificConfig turns away sizes below 2 first.
    RingBitReader(const uint8_t* data, uint32_t size) : data_(data), bits_(size * 8u) {}
    uint32_t read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t p = pos_ % bits_;
            // Position 10 is byte 1, shifted right by 5. In a 2-byte buffer position 17 wraps to
            // bit 1 of byte 0.
            v = (v << 1) | ((data_[p >> 3] >> (7 - (p & 7))) & 1u);
            ++pos_;
        }
        return v;
    }
    // Position 13 moves on by 3 to 16; position 16 is aligned already and stays, thanks to the
    // outer mask.
    void byteAlign() { pos_ += (8 - (pos_ & 7)) & 7; }
    // pos_ keeps counting past the end while reads wrap, so the difference is held at 0 instead of
    // running below it.
    uint32_t bitsLeft() const { return pos_ >= bits_ ? 0 : bits_ - pos_; }

private:
    const uint8_t* data_;
    uint32_t bits_;
    uint32_t pos_ = 0;
};

// Fixed-header fields of the current 16-bit layout.
int headerId(uint32_t w) {
    // The syncword is no longer part of w. A frame starting FF F1 4C 80 gives w = 0x14C8: ID 0,
    // layer 0, no CRC, profile 1 (LC), rate index 3 (48 kHz), channel configuration 2.
    return static_cast<int>((w >> 15) & 1);
}
int headerLayer(uint32_t w) {
    return static_cast<int>((w >> 13) & 3);
}
int headerProtectionAbsent(uint32_t w) {
    return static_cast<int>((w >> 12) & 1);
}
int headerProfile(uint32_t w) {
    return static_cast<int>((w >> 10) & 3);
}
int headerSfIndex(uint32_t w) {
    return static_cast<int>((w >> 6) & 15);
}
int headerChannelConfig(uint32_t w) {
    return static_cast<int>((w >> 2) & 7);
}

}  // namespace

// Returns 0 for a header, 1 when there is none to be had and 2 when more bytes are needed, with an
// estimate in moreNeeded. The search restarts at data on each call, so after a 2 the caller passes
// the same bytes again with more behind them. The first accepted header locks sync_, and later
// ones are measured against it.
int CDecoder::parseAdtsHeader(const uint8_t* data, uint32_t size, int* headerBytes, int* moreNeeded,
                              int* adtsFrameBytes) {
    if (adif_) return 0;
    if (!data) return 1;
    AacBitReader r(data, size);
    if (r.bitsLeft() < 21) {
        if (moreNeeded) *moreNeeded = 6;
        return 2;
    }
    uint32_t window = r.read(kSyncBits);
    uint32_t searched = kSyncBits;
    const int bits = sync_.headerBits;
    for (;;) {
        if (window == kSyncWord) {
            // Nothing in sync_ has changed yet, so a repeated call with more data meets this
            // syncword again and decides the same way.
            if (r.bitsLeft() < static_cast<size_t>(bits)) {
                if (moreNeeded) *moreNeeded = 18;
                return 2;
            }
            const uint32_t word = r.peek(bits);
            // The 16-bit view of the word: the legacy layout carries two emphasis bits behind it.
            const uint32_t fixed = bits == 18 ? word >> 2 : word;
            bool accept = false;
            if (sync_.lockState == 0) {
                if (headerLayer(fixed) == 0) {
                    // ID 0 has no emphasis bits here, so the layout drops to 16 bits. The
                    // reference must be the 16-bit view then, because later calls peek only 16
                    // bits.
                    if (sync_.legacy && headerId(fixed) == 0) {
                        sync_.headerBits = 16;
                        sync_.reference = fixed;
                    } else {
                        sync_.reference = word;
                    }
                    sync_.lockState = 1;
                    accept = true;
                }
            } else {
                // Once locked, every fixed-header bit must repeat. That rejects chance syncwords
                // in the payload, and also a header with another rate or channel count while the
                // lock lasts.
                accept = word == sync_.reference ||
                         (sync_.headerBits == 16 && bits == 18 && fixed == sync_.reference);
            }
            if (accept) {
                // peeked is the 16-bit view in either layout, so the header accessors work on it
                // without knowing the layout.
                sync_.peeked = sync_.headerBits == 18 ? word >> 2 : fixed;
                break;
            }
        }
        // Tested before the end of the data, so a long run without a header ends as a failure and
        // not as one more request for bytes.
        if (searched > kMaxSearchBits) return 1;
        if (r.bitsLeft() == 0) {
            if (moreNeeded) *moreNeeded = 18;
            return 2;
        }
        // The mask keeps the window at 12 bits and frees the lowest for the new one: 0x7FF
        // followed by a 1 becomes 0xFFF. Moving by single bits finds a syncword that is not
        // byte-aligned.
        window = ((window << 1) & 0xFFE) | r.readBit();
        ++searched;
    }

    // Header step: the fixed part, the variable part, then block positions and CRC when the
    // frame is protected. Only the bytes this header needs are required.
    const uint32_t fixed = sync_.peeked;
    const size_t needBits = static_cast<size_t>(sync_.headerBits) + kVariableHeaderBits;
    if (r.bitsLeft() < needBits) {
        // Rounded up to whole bytes: 44 bits needed with 30 left is 14 short, so 2 bytes.
        if (moreNeeded) *moreNeeded = static_cast<int>((needBits - r.bitsLeft() + 7) / 8);
        return 2;
    }
    r.skip(static_cast<size_t>(sync_.headerBits));
    const uint32_t variable = r.peek(kVariableHeaderBits);
    const int extraBlocks = static_cast<int>(variable & 3);
    // A protected frame carries one 16-bit position for each block after the first, then the CRC:
    // four blocks need 16 * 3 + 16 = 64 bits.
    const size_t protectBits =
        headerProtectionAbsent(fixed) ? 0 : static_cast<size_t>(16 * extraBlocks + 16);
    if (r.bitsLeft() < kVariableHeaderBits + protectBits) {
        if (moreNeeded) {
            *moreNeeded =
                static_cast<int>((kVariableHeaderBits + protectBits - r.bitsLeft() + 7) / 8);
        }
        return 2;
    }
    r.skip(kVariableHeaderBits);
    // Stored only once the whole header is there, so a cut header leaves the previous frame's
    // variable part in place.
    sync_.variable = variable;
    if (!headerProtectionAbsent(fixed)) {
        for (int i = 0; i < extraBlocks; ++i) sync_.blockPosition[i] = static_cast<int>(r.read(16));
        sync_.headerCrc = static_cast<int>(r.read(16));
    }
    sync_.step = 2;
    // Counted from the start of data, bytes skipped before the syncword included. A header found
    // at once takes 12 + 16 + 28 bits = 7 bytes, or 9 with the CRC of a single block.
    sync_.headerBytes = static_cast<int>(r.bitsRead() / 8);
    if (headerBytes) *headerBytes = sync_.headerBytes;
    if (adtsFrameBytes) *adtsFrameBytes = static_cast<int>((variable >> 13) & 0x1FFF);
    return 0;
}

// Returns the header's length in bytes, or -1 when the data ends inside it. Fields are read
// unchecked and overrun() is asked afterwards, so adifHeader_ holds usable values only after a
// non-negative result.
int CDecoder::parseAdif(const uint8_t* data, uint32_t size) {
    AacBitReader r(data, size);
    AacAdifHeader& h = adifHeader_;
    r.skip(32);  // "ADIF"
    h.copyrightIdPresent = static_cast<int>(r.read(1));
    if (h.copyrightIdPresent) {
        for (int i = 0; i < 9; ++i) h.copyrightId[i] = static_cast<uint8_t>(r.read(8));
    }
    h.originalCopy = static_cast<int>(r.read(1));
    h.home = static_cast<int>(r.read(1));
    h.bitstreamType = static_cast<int>(r.read(1));
    h.bitrate = static_cast<int>(r.read(23));
    h.numProgramConfigElements = static_cast<int>(r.read(4));
    h.bufferFullness = 0;
    if (adifFirst_ && h.bitstreamType == 0) h.bufferFullness = static_cast<int>(r.read(20));
    // The field stores the count minus one, so 0 still means one element. They all go into the
    // same h.pce and the last one stays.
    for (int i = 0; i <= h.numProgramConfigElements; ++i) {
        // adifFirst_ selects where the buffer fullness stands: once ahead of all elements, or
        // again before each of them.
        if (!adifFirst_ && h.bitstreamType == 0) h.bufferFullness = static_cast<int>(r.read(20));
        parseProgramConfig(r, h.pce, true);
        if (r.overrun()) return -1;
    }
    r.byteAlign();
    if (r.overrun()) return -1;
    return static_cast<int>(r.bitsRead() / 8);
}

// Puts the configured defaults into the outputs first, so a failed open still leaves values there.
// Success returns the header length for ADIF and 0 for ADTS; for ADTS, status tells a cut header
// (2) from a failed search (1), as both return -1.
int CDecoder::initFromStream(const uint8_t* data, uint32_t size, int* headerBytes, int* moreNeeded,
                             int* adtsFrameBytes, int* sampleRate, int* channels, int* frameLength,
                             int* status) {
    profile_ = config_.objectType;
    sfIndex_ = indexOfSampleRate(config_.defaultSampleRate);
    if (sampleRate) *sampleRate = sampleRateOfIndex(sfIndex_);
    if (channels) *channels = 2;
    if (frameLength) *frameLength = kFrameSamples;
    if (status) *status = 1;
    if (!data) return -1;

    // A stream already taken as ADTS is not tested for ADIF again; initFromAudioSpecificConfig
    // clears that choice.
    if (!adts_ && size >= 4 && std::memcmp(data, "ADIF", 4) == 0) {
        adif_ = true;
        const int bytes = parseAdif(data, size);
        if (status) *status = 0;
        if (bytes < 0) return -1;
        const AacProgramConfig& pce = adifHeader_.pce;
        profile_ = pce.objectType;
        // Checked before the index is used to look up a rate.
        if (pce.samplingFrequencyIndex >= kSampleRateIndexCount) return -1;
        sfIndex_ = pce.samplingFrequencyIndex;
        configuredChannels_ = pce.channels;
        blockCapacity_ = 1;
        if (sampleRate) *sampleRate = sampleRateOfIndex(sfIndex_);
        if (channels) *channels = configuredChannels_;
        if (headerBytes) *headerBytes = bytes;
        return profile_ == kProfileLc ? bytes : -1;
    }

    adts_ = true;
    const int rc = parseAdtsHeader(data, size, headerBytes, moreNeeded, adtsFrameBytes);
    if (status) *status = rc;
    if (rc != 0) return -1;
    const uint32_t fixed = sync_.peeked;
    // Indexes 12 to 15 have no band tables and no rate: such a header cannot be decoded.
    if (headerSfIndex(fixed) >= kSampleRateIndexCount) return -1;
    sfIndex_ = headerSfIndex(fixed);
    profile_ = headerProfile(fixed);
    const int config = headerChannelConfig(fixed);
    // Configuration 7 is the 8-channel layout (C, L/R, Ls/Rs, Lb/Rb, LFE).
    configuredChannels_ = config == 7 ? 8 : config;
    // The field is the block count minus one, so a frame holds one to four blocks.
    blockCapacity_ = static_cast<int>(sync_.variable & 3) + 1;
    if (sampleRate) *sampleRate = sampleRateOfIndex(sfIndex_);
    if (channels) *channels = configuredChannels_;
    return profile_ == kProfileLc ? 0 : -1;
}

// Reads the fields in stream order into asc_. The bytes 12 10 split into 00010 0100 0010 000:
// object type 2 (LC), rate index 4 (44.1 kHz), two channels, three clear flags and no bits left
// for an extension.
int CDecoder::parseAscFields(const uint8_t* data, uint32_t size) {
    RingBitReader r(data, size);
    AacAudioSpecificConfig& a = asc_;
    a = AacAudioSpecificConfig{};
    a.objectTypeMinus1 = static_cast<int>(r.read(5)) - 1;
    a.samplingFrequencyIndex = static_cast<int>(r.read(4));
    a.sampleRate = a.samplingFrequencyIndex == kExplicitRateIndex
                       ? static_cast<int>(r.read(24))
                       : sampleRateOfIndex(a.samplingFrequencyIndex);
    a.channelConfiguration = static_cast<int>(r.read(4));
    a.channels = a.channelConfiguration == 7 ? 8 : a.channelConfiguration;
    // SBR named up front: its rate comes next, then the object type of the core stream, which
    // replaces the 5 read first.
    if (a.objectTypeMinus1 == kObjectTypeSbr - 1) {
        a.extensionObjectTypeMinus1 = kObjectTypeSbr - 1;
        a.sbrPresent = 1;
        a.extensionSamplingFrequencyIndex = static_cast<int>(r.read(4));
        a.extensionSampleRate = a.extensionSamplingFrequencyIndex == kExplicitRateIndex
                                    ? static_cast<int>(r.read(24))
                                    : sampleRateOfIndex(a.extensionSamplingFrequencyIndex);
        a.objectTypeMinus1 = static_cast<int>(r.read(5)) - 1;
    }
    // The fields below are laid out this way for LC, so another type is refused before they are
    // read.
    if (a.objectTypeMinus1 != kObjectTypeLc - 1) return -1;

    a.frameLengthFlag = static_cast<int>(r.read(1));
    a.dependsOnCoreCoder = static_cast<int>(r.read(1));
    if (a.dependsOnCoreCoder) a.coreCoderDelay = static_cast<int>(r.read(14));
    const int extensionFlag = static_cast<int>(r.read(1));
    int profile = a.objectTypeMinus1;
    int sfIndex = a.samplingFrequencyIndex;
    // Configuration 0 leaves the layout to a program configuration element, whose profile and rate
    // index replace the ones read above.
    if (a.channelConfiguration == 0) {
        parseProgramConfig(r, pce_, false);
        a.channels = pce_.channels;
        profile = pce_.objectType;
        sfIndex = pce_.samplingFrequencyIndex;
    } else if (sfIndex == kExplicitRateIndex) {
        sfIndex = indexOfSampleRate(a.sampleRate);
    }
    if (extensionFlag) r.read(1);  // extensionFlag3
    // The 11-bit marker and the 5-bit type need 16 bits. With fewer left the reader would wrap and
    // take the config's first bytes for an extension.
    if (!a.sbrPresent && r.bitsLeft() > 15) {
        a.syncExtension = static_cast<int>(r.read(11));
        if (static_cast<uint32_t>(a.syncExtension) == kSyncExtensionType) {
            a.extensionObjectTypeMinus1 = static_cast<int>(r.read(5)) - 1;
            if (a.extensionObjectTypeMinus1 == kObjectTypeSbr - 1) {
                a.sbrPresent = static_cast<int>(r.read(1));
                if (a.sbrPresent) {
                    a.extensionSamplingFrequencyIndex = static_cast<int>(r.read(4));
                    if (a.extensionSamplingFrequencyIndex == kExplicitRateIndex) {
                        a.extensionSampleRate = static_cast<int>(r.read(24));
                    }
                }
            }
        }
    }
    // Indexes 12 to 14 have no band tables; 15 was mapped from the explicit rate above.
    if (sfIndex >= kSampleRateIndexCount) return -1;
    // Set only after the checks on type and rate index; a refusal before this point leaves the
    // defaults the caller set.
    profile_ = profile;
    sfIndex_ = sfIndex;
    configuredChannels_ = a.channels;
    // Tested again because the profile may have come from the program configuration element.
    return profile_ == kProfileLc ? 0 : -1;
}

// Opens a stream without frame headers, so both header formats are switched off. On failure the
// rate and channel outputs keep the defaults and frameLength stays 0.
int CDecoder::initFromAudioSpecificConfig(const uint8_t* data, uint32_t size, int* sampleRate,
                                          int* channels, int* frameLength) {
    adts_ = false;
    adif_ = false;
    profile_ = config_.objectType;
    sfIndex_ = indexOfSampleRate(config_.defaultSampleRate);
    if (channels) *channels = 2;
    if (sampleRate) *sampleRate = sampleRateOfIndex(sfIndex_);
    if (frameLength) *frameLength = 0;
    // Object type, rate index, channel configuration and three flags fill 16 bits, so no shorter
    // config is complete.
    if (!data || size < 2) return -1;
    if (parseAscFields(data, size) != 0) return -1;
    if (sampleRate) *sampleRate = sampleRateOfIndex(sfIndex_);
    if (channels) *channels = configuredChannels_;
    if (frameLength) *frameLength = asc_.frameLengthFlag ? 960 : kFrameSamples;
    return 0;
}

// The frame length in the last parsed header counts the header too, so the header is taken off: a
// 371-byte frame without CRC leaves 371 - 7 = 364.
int CDecoder::adtsPayloadBytes() {
    const uint32_t fixed = sync_.peeked;
    const int frameBytes = static_cast<int>((sync_.variable >> 13) & 0x1FFF);
    int bits;
    if (sync_.headerBits == 18) {
        bits = headerProtectionAbsent(fixed) ? 18 + 40 : 18 + 56;
        if (headerId(fixed) == 0) bits += 6;
    } else {
        // 12 + 16 + 28 = 56 bits. With a CRC and four blocks it is 56 + 64 = 120 bits, 15 bytes.
        bits = 16 + 40;
        if (!headerProtectionAbsent(fixed)) bits += 16 * (static_cast<int>(sync_.variable & 3) + 1);
    }
    return frameBytes - bits / 8;
}

}  // namespace dulaudiodecoder
