/*
 * Decodes the payloads of sample description boxes into channel counts and rates, speaker layouts,
 * frequency bands, microphone positions and lens entries. Each parser walks a fresh cursor over
 * its payload and keeps no state between calls. The cursors remember a read past the end, so a
 * group of reads is followed by one ok() check. For MPEG-4 audio, the bytes
 * parseEsdsDecoderSpecificInfo extracts are what parseAudioSpecificConfig takes.
 */
#include "trellan/src/properties.h"

#include "trellan/src/byte_cursor.h"

namespace trellan {
namespace {

// MPEG-4 descriptor tags inside `esds`.
constexpr uint8_t kTagEsDescriptor = 3;
constexpr uint8_t kTagDecoderConfig = 4;
constexpr uint8_t kTagDecoderSpecific = 5;

// Reads a descriptor header: tag and an expandable size of at most four bytes.
bool descriptor(ByteCursor& c, uint8_t& tag, ByteCursor& body) {
    tag = c.u8();
    uint32_t size = 0;
    // Each byte adds seven bits and its top bit says another follows: 0x81 0x05 gives 1 * 128 + 5
    // = 133. Four bytes make at most 28 bits, so the size cannot overflow.
    for (int i = 0; i < 4; ++i) {
        uint8_t b = c.u8();
        size = (size << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    if (!c.ok()) return false;
    // Some writers round the size up past the parent; clamp as FFmpeg does.
    if (size > c.left()) size = static_cast<uint32_t>(c.left());
    body = c.sub(size);
    return c.ok();
}

// Reads bits most significant first.
class BitReader {
public:
    BitReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    uint32_t bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            // The failure sticks and later reads return 0, so callers may read several fields and
            // test ok() once, before trusting any of them.
            if (pos_ >= n_ * 8) {
                ok_ = false;
                return 0;
            }
            v = (v << 1) | ((p_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
            ++pos_;
        }
        return v;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// ISO/IEC 14496-3 sampling frequency table, by samplingFrequencyIndex.
constexpr uint32_t kAacSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
// Escape values of the AudioSpecificConfig.
constexpr uint32_t kAudioObjectTypeEscape = 31;
constexpr uint32_t kSampleRateIndexExplicit = 15;
// channelConfiguration 7 is 7.1: eight channels.
constexpr uint32_t kChannelConfigSevenOne = 7;

}  // namespace

bool parseAudioSpecificConfig(const Bytes& asc, uint32_t& channels, uint32_t& rateHz) {
    BitReader r(asc.data(), asc.size());
    uint32_t objectType = r.bits(5);
    // The extended type is not needed, but its six bits must be consumed for the fields after it
    // to line up.
    if (objectType == kAudioObjectTypeEscape) r.bits(6);
    uint32_t index = r.bits(4);
    // Bytes 0x12 0x10 read as type 2, index 4 and configuration 2: 44100 Hz, two channels. Indexes
    // 13 and 14 have no rate and give 0, which is refused below.
    uint32_t rate = index == kSampleRateIndexExplicit ? r.bits(24)
                    : index < 13                      ? kAacSampleRates[index]
                                                      : 0;
    uint32_t config = r.bits(4);
    if (!r.ok() || config == 0 || rate == 0) return false;
    channels = config == kChannelConfigSevenOne ? 8 : config;
    if (config > kChannelConfigSevenOne) return false;
    rateHz = rate;
    return true;
}

bool parseEsdsDecoderSpecificInfo(const Bytes& esds, Bytes& out) {
    ByteCursor c(esds.data(), esds.size());
    c.skip(4);
    uint8_t tag;
    ByteCursor es;
    if (!descriptor(c, tag, es) || tag != kTagEsDescriptor) return false;
    es.skip(2);
    uint8_t flags = es.u8();
    // The flags announce optional fields, in this order: a two-byte stream dependency, a URL
    // behind its length byte, and a two-byte clock reference. Each must be stepped over to reach
    // the nested descriptors.
    if (flags & 0x80) es.skip(2);
    if (flags & 0x40) es.skip(es.u8());
    if (flags & 0x20) es.skip(2);
    if (!es.ok()) return false;
    ByteCursor dc;
    while (es.left() > 0) {
        if (!descriptor(es, tag, dc)) return false;
        if (tag == kTagDecoderConfig) break;
    }
    // The loop also ends when the body is used up; `tag` then holds the last one read, or the ES
    // descriptor's own if nothing was nested.
    if (tag != kTagDecoderConfig) return false;
    // The fixed fields of the decoder config (1 + 4 + 4 + 4 bytes) come before its nested
    // descriptors.
    if (!dc.skip(13)) return false;
    ByteCursor dsi;
    while (dc.left() > 0) {
        if (!descriptor(dc, tag, dsi)) return false;
        if (tag == kTagDecoderSpecific) {
            out.assign(dsi.here(), dsi.here() + dsi.left());
            return true;
        }
    }
    return false;
}

bool parseChnl(const Bytes& chnl, uint32_t channelCount, TRELLAN::chnlProperty& out) {
    ByteCursor c(chnl.data(), chnl.size());
    uint8_t version = c.u8();
    c.skip(3);
    if (!c.ok() || version != 0) return false;
    out.streamStructure = c.u8();
    out.channelCount = static_cast<uint16_t>(channelCount);
    if (out.streamStructure & TRELLAN::kStreamStructureChannels) {
        out.definedLayout = c.u8();
        // Layout 0 lists a position for each channel; another value names a predefined layout,
        // followed by a 64-bit map of the channels left out of it.
        if (out.definedLayout == 0) {
            // Each entry takes at least one byte: a count past the box is broken.
            if (channelCount > c.left()) return false;
            if (!out.channels.resize(channelCount)) return false;
            for (uint32_t i = 0; i < channelCount; ++i) {
                TRELLAN::ChannelLayout& e = out.channels[i];
                e.speakerPosition = c.u8();
                // An explicit position takes four bytes instead of one, so the count check above
                // is only a lower bound and the final ok() catches a list cut short.
                if (e.speakerPosition == TRELLAN::kSpeakerPositionExplicit) {
                    e.azimuth = c.i16();
                    e.elevation = c.i8();
                }
            }
        } else {
            out.omittedChannelsMap = c.u64();
        }
    }
    if (out.streamStructure & TRELLAN::kStreamStructureObjects) out.objectCount = c.u8();
    if (!c.ok()) {
        out.channels.clear();
        return false;
    }
    return true;
}

bool parseSpaC(const Bytes& spaC, TRELLAN::spaCProperty& out) {
    ByteCursor c(spaC.data(), spaC.size());
    c.skip(4);
    uint8_t bands = c.u8();
    // A band is two 32-bit values; checking the count first keeps a broken one from sizing the
    // list.
    if (!c.ok() || uint64_t(bands) * 8 > c.left()) return false;
    if (!out.frequencyBands.resize(bands)) return false;
    for (uint32_t i = 0; i < bands; ++i) {
        out.frequencyBands[i].lowHz = c.u32();
        out.frequencyBands[i].highHz = c.u32();
    }
    uint8_t arrays = c.u8();
    if (!c.ok() || !out.microphonePositions.resize(arrays)) return false;
    for (uint32_t a = 0; a < arrays; ++a) {
        uint8_t mics = c.u8();
        if (!c.ok() || uint64_t(mics) * 12 > c.left()) return false;
        TRELLAN::DynArray<TRELLAN::MicPositionType>& list = out.microphonePositions[a];
        if (!list.resize(mics)) return false;
        for (uint32_t m = 0; m < mics; ++m) {
            list[m].azimuthDeg = c.f32();
            list[m].elevationDeg = c.f32();
            list[m].distanceM = c.f32();
        }
    }
    return c.ok();
}

bool parseVrvC(const Bytes& vrvC, TRELLAN::vrvCProperty& out) {
    ByteCursor c(vrvC.data(), vrvC.size());
    c.skip(4);
    uint16_t count = c.u16();
    // With the whole list known to fit, the reads below cannot run short and need no check of
    // their own.
    if (!c.ok() || uint64_t(count) * 2 > c.left()) return false;
    if (!out.lensEntries.resize(count)) return false;
    for (uint32_t i = 0; i < count; ++i) out.lensEntries[i] = c.u16();
    return true;
}

}  // namespace trellan
