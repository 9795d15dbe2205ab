/*
 * Turns the two metadata bitstreams into coded structures, and those into the float structures the
 * synthesis takes. A configuration is read first, because its time-slot and band counts fix the
 * exact length and shape of each block. Both readers check the length before sizing arrays and
 * reset the caller's bit reader to the new buffer, so one reader can serve both in turn. Coded
 * values stay integers until the conversion functions at the end dequantise them.
 */
#include "audiodecoder/vraudio/spac_metadata_reader.h"

#include <cstring>

#include "audiodecoder/vraudio/spac_block_size.h"

namespace vraudio {
namespace {

constexpr int kBitsPerFloat = 32;
constexpr int kFloatsPerBand = 3;
constexpr int kFloatsPerChannel = 3;

// Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, not 1065353216.
float float_of(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The stream interleaves the three values of an entry while memory keeps an array for each, so the
// order of the arguments must be the order of the fields in the stream.
void read_floats(SpacBitReader& reader, std::vector<uint32_t>* a, std::vector<uint32_t>* b,
                 std::vector<uint32_t>* c, std::size_t index) {
    (*a)[index] = reader.read(kBitsPerFloat);
    (*b)[index] = reader.read(kBitsPerFloat);
    (*c)[index] = reader.read(kBitsPerFloat);
}

}  // namespace

int read_spac_config(SpacBitReader& reader, const uint8_t* data, std::size_t length,
                     SpacCodedConfig* out) {
    if (!data || length == 0) return kSpacConfigUnreadable;
    reader.reset(data, length);

    // First pass: the counts only, and from them the exact length. The skips are arithmetic,
    // so the pass costs at most 256 small reads whatever the counts say.
    SpacCodedConfig c;
    c.blockLength = static_cast<uint16_t>(reader.read(16));
    c.unused = static_cast<uint8_t>(reader.read(8));
    c.timeSlots = static_cast<uint16_t>(reader.read(16));
    c.bandCount = static_cast<uint16_t>(reader.read(16));
    if (c.timeSlots < 1 || c.timeSlots > kSpacMaxCount || c.bandCount < 1 ||
        c.bandCount > kSpacMaxCount)
        return kSpacConfigUnreadable;
    reader.skip(static_cast<uint64_t>(c.bandCount) * kFloatsPerBand * kBitsPerFloat);
    c.groupCount = static_cast<uint8_t>(reader.read(8));
    uint32_t channels = 0;
    for (int g = 0; g < c.groupCount; ++g) {
        // In a short buffer this may read wrapped bytes and give a meaningless count; the length
        // comparison below catches that.
        const uint32_t n = reader.read(8);
        channels += n;
        reader.skip(static_cast<uint64_t>(n) * kFloatsPerChannel * kBitsPerFloat);
    }
    // This equals the bytes the first pass went over, so a matching length also proves that no
    // read wrapped. With 32 bands and one group of 8 channels it is 8 + 1 + 384 + 96 = 489.
    c.expectedLength = 8 + c.groupCount + 12u * c.bandCount + 12u * channels;
    if (length != c.expectedLength) return kSpacConfigUnreadable;

    // Second pass: the counts are now backed by that many bytes.
    reader.rewind();
    c.groupChannels.reserve(c.groupCount);
    // Fits 16 bits: at most 255 groups of 255 channels make 65025.
    c.channelTotal = static_cast<uint16_t>(channels);
    for (auto* v : {&c.bandFrequency, &c.diffuseGain, &c.directGain}) v->assign(c.bandCount, 0);
    for (auto* v : {&c.channelAzimuth, &c.channelElevation, &c.channelDistance})
        v->assign(channels, 0);
    reader.skip(56);  // blockLength, unused, timeSlots, bandCount: already read
    for (std::size_t b = 0; b < c.bandCount; ++b)
        read_floats(reader, &c.bandFrequency, &c.diffuseGain, &c.directGain, b);
    reader.skip(8);  // groupCount
    std::size_t channel = 0;
    for (int g = 0; g < c.groupCount; ++g) {
        const uint8_t n = static_cast<uint8_t>(reader.read(8));
        c.groupChannels.push_back(n);
        for (int i = 0; i < n; ++i, ++channel)
            read_floats(reader, &c.channelAzimuth, &c.channelElevation, &c.channelDistance,
                        channel);
    }
    reader.byteAlign();
    // The result is moved to *out only after this last check, so a failed read leaves the caller's
    // configuration as it was.
    if (reader.bitsRead() != 8u * length) return kSpacConfigUnreadable;
    *out = std::move(c);
    return kSpacReadOk;
}

int read_spac_block(SpacBitReader& reader, const SpacCodedConfig& config, const uint8_t* data,
                    std::size_t length, SpacCodedBlock* block) {
    const std::size_t expected =
        static_cast<std::size_t>(spac_block_bytes(config.timeSlots, config.bandCount));
    // Must precede the resizing below: it keeps *block intact on refusal and ties the memory asked
    // for to bytes that are really there.
    if (!data || length == 0 || length != expected) return kSpacBlockUnreadable;
    reader.reset(data, length);
    block->expectedLength = expected;
    block->slots.resize(config.timeSlots);
    for (auto& slot : block->slots) {
        slot.resize(config.bandCount);
        for (SpacCodedEntry& e : slot) {
            const uint32_t azimuth = reader.read(9);
            const uint32_t elevation = reader.read(7);
            // The stream has the azimuth first, but it is stored in the low bits: azimuth bits 511
            // and elevation bits 1 give 1 << 9 | 511 = 1023.
            e.angles = static_cast<uint16_t>(elevation << 9 | azimuth);
            e.ratio = static_cast<uint8_t>(reader.read(8));
        }
    }
    reader.byteAlign();
    return reader.bitsRead() == 8u * length ? kSpacReadOk : kSpacBlockUnreadable;
}

// The last factor is 1/256, so code 128 gives a quarter turn and -256 gives -pi, while pi itself
// is never reached.
float spac_azimuth_rad(int code) {
    return static_cast<float>(code) * 3.1415927f * 0.00390625f;
}

// Dividing by 63 lets the top code reach exactly straight up; code -64 then lands slightly beyond
// straight down, at about -91.4 degrees.
float spac_elevation_rad(int code) {
    return static_cast<float>(code) / 63.0f * 1.5707964f;
}

float spac_ratio(int code) {
    return static_cast<float>(code) / 255.0f;
}

int spac_entry_azimuth_code(const SpacCodedEntry& e) {
    const int raw = e.angles & 0x1FF;
    // Sign-extends nine bits: 255 stays 255, 256 becomes -256 and 511 becomes -1.
    return raw >= 256 ? raw - 512 : raw;
}

int spac_entry_elevation_code(const SpacCodedEntry& e) {
    // The same for seven bits: 63 stays 63, 64 becomes -64 and 127 becomes -1.
    const int raw = e.angles >> 9 & 0x7F;
    return raw >= 64 ? raw - 128 : raw;
}

// Moves values over bit for bit, NaN and infinity included; judging them is left to the
// configuration check.
vrprocessor::SpacMetadataConfig spac_metadata_config(const SpacCodedConfig& c) {
    vrprocessor::SpacMetadataConfig m(c.bandCount, c.timeSlots, c.channelTotal);
    for (std::size_t b = 0; b < c.bandCount; ++b) {
        m.bandFrequency[b] = float_of(c.bandFrequency[b]);
        m.diffuseGain[b] = float_of(c.diffuseGain[b]);
        m.directGain[b] = float_of(c.directGain[b]);
    }
    for (std::size_t i = 0; i < c.channelTotal; ++i) {
        m.channelAzimuth[i] = float_of(c.channelAzimuth[i]);
        m.channelElevation[i] = float_of(c.channelElevation[i]);
        m.channelDistance[i] = float_of(c.channelDistance[i]);
    }
    return m;
}

void spac_block_metadata(const SpacCodedConfig& c, const SpacCodedBlock& block,
                         vrprocessor::SpacBlockMetadata* m) {
    // Rebuilds *m only when its shape differs, so a caller passing the same object for block after
    // block reuses its arrays.
    if (m->bandCount != c.bandCount || m->timeSlots != c.timeSlots ||
        m->azimuth.size() != c.timeSlots)
        *m = vrprocessor::SpacBlockMetadata(c.bandCount, c.timeSlots);
    // Bounded by both sides: a block with fewer slots or bands than the configuration leaves the
    // remaining entries of *m at their earlier values.
    for (std::size_t t = 0; t < block.slots.size() && t < m->azimuth.size(); ++t) {
        const auto& slot = block.slots[t];
        for (std::size_t b = 0; b < slot.size() && b < m->azimuth[t].size(); ++b) {
            m->azimuth[t][b] = spac_azimuth_rad(spac_entry_azimuth_code(slot[b]));
            m->elevation[t][b] = spac_elevation_rad(spac_entry_elevation_code(slot[b]));
            m->ratio[t][b] = spac_ratio(slot[b].ratio);
        }
    }
}

}  // namespace vraudio
