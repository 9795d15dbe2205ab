/*
 * Serialises MP4 sample entries, their configuration boxes and fixed-layout metadata records into
 * byte vectors. The box functions share one pattern: open a box in a BoxBuilder, append the fields
 * in file order, close it with the position that open returned, and hand the bytes out. Children
 * arrive as finished boxes and are appended unchanged, so callers build from the inside out. The
 * two sound description versions meet in audioEntry, which picks one by sample rate. The camera
 * records use no builder: they start as zeroed buffers of fixed size and are filled at fixed
 * little-endian offsets.
 */
#include "tools/mp4write/sample_entries.h"

#include <cstring>

#include "tools/mp4write/box_builder.h"

namespace mp4write {
namespace {

// Size of the fixed camera records (docs/file-format.md).
constexpr size_t kCameraLensRecordBytes = 92;
constexpr size_t kCameraCaptureRecordBytes = 20;
// Used for every type other than 1 in cameraAudioRecord, not for type 2 alone.
constexpr size_t kCameraMicrophoneRecordBytes = 24;
constexpr size_t kCameraSkipRecordBytes = 16;
// Depth of a 24-bit colour picture, as every visual sample entry states it.
constexpr uint16_t kVisualDepth = 0x0018;

// The eight bytes that start each sample entry, so this must come straight after the box is
// opened. Index 1 names the first data reference of the track.
void sampleEntryHeader(BoxBuilder& b) {
    b.zeros(6);
    b.u16(1);  // data_reference_index
}

void children(BoxBuilder& b, const std::vector<Bytes>& list) {
    for (const Bytes& c : list) b.bytes(c);
}

// Writes four bytes lowest first, without growing the buffer: the caller must have sized `out` to
// at least at + 4. 0x01020304 becomes 04 03 02 01.
void putLe32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
void putLeFloat(Bytes& out, size_t at, float f) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the value, so 1.0f (0x3F800000) is stored as 00
    // 00 80 3F.
    std::memcpy(&bits, &f, 4);
    putLe32(out, at, bits);
}

// MPEG-4 descriptor with a four-byte expandable size, as FFmpeg writes them.
void descriptor(BoxBuilder& b, uint8_t tag, const Bytes& body) {
    b.u8(tag);
    uint32_t n = static_cast<uint32_t>(body.size());
    // Seven bits of the size go in each byte, and the top bit says that another size byte follows.
    // A body of 300 bytes gives 80 80 82 2C: 2 x 128 + 44. Four bytes hold sizes below 2^28.
    b.u8(0x80 | ((n >> 21) & 0x7F));
    b.u8(0x80 | ((n >> 14) & 0x7F));
    b.u8(0x80 | ((n >> 7) & 0x7F));
    b.u8(n & 0x7F);
    b.bytes(body);
}

}  // namespace

Bytes box(const std::string& type, const Bytes& payload) {
    BoxBuilder b;
    size_t at = b.open(type.c_str());
    b.bytes(payload);
    b.close(at);
    return std::move(b.bytes());
}

Bytes fullBox(const std::string& type, uint8_t version, uint32_t flags, const Bytes& payload) {
    BoxBuilder b;
    size_t at = b.openFull(type.c_str(), version, flags);
    b.bytes(payload);
    b.close(at);
    return std::move(b.bytes());
}

// The fixed fields from the entry header to pre_defined take 78 bytes; a reader looks for the
// first child right behind them, so no field may be added or dropped.
Bytes visualEntry(const std::string& format, uint16_t width, uint16_t height,
                  const std::vector<Bytes>& list) {
    BoxBuilder b;
    size_t at = b.open(format.c_str());
    sampleEntryHeader(b);
    b.zeros(16);
    b.u16(width);
    b.u16(height);
    b.u32(0x00480000);  // 72 dpi
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);     // frame count
    b.zeros(32);  // compressor name
    b.u16(kVisualDepth);
    b.u16(0xFFFF);  // pre_defined -1
    children(b, list);
    b.close(at);
    return std::move(b.bytes());
}

namespace {

// Flags of a version 2 sound description (kAudioFormatFlagIsBigEndian 2, IsSignedInteger 4).
constexpr uint32_t kPcmSigned = 4;
constexpr uint32_t kPcmSignedBigEndian = 4 | 2;

// QuickTime sound description version 2: the rate as a 64-bit float, so any rate fits.
Bytes soundDescriptionV2(const std::string& format, uint32_t channels, uint32_t bits,
                         uint32_t rateHz, uint32_t flags, uint32_t bytesPerPacket,
                         uint32_t framesPerPacket, const std::vector<Bytes>& list) {
    // Shared by audioEntry for high rates and by lpcmEntry for every rate. The callers work out
    // the flags and packet figures; nothing is derived here.
    BoxBuilder b;
    size_t at = b.open(format.c_str());
    sampleEntryHeader(b);
    b.u16(2);  // version 2
    b.u16(0);
    b.u32(0);
    b.u16(3);       // always 3
    b.u16(16);      // always 16
    b.u16(0xFFFE);  // always -2
    b.u16(0);
    b.u32(0x00010000);  // always 65536
    // Counts the 8-byte box header, the 8-byte entry header and 56 bytes of fields, up to
    // framesPerPacket. The children start after it and are not included.
    b.u32(72);          // size of the version 2 structure
    b.f64(static_cast<double>(rateHz));
    b.u32(channels);
    b.u32(0x7F000000);
    b.u32(bits);
    b.u32(flags);
    b.u32(bytesPerPacket);
    b.u32(framesPerPacket);
    children(b, list);
    b.close(at);
    return std::move(b.bytes());
}

}  // namespace

Bytes audioEntry(const std::string& format, uint16_t channels, uint16_t bits, uint32_t rateHz,
                 const std::vector<Bytes>& list) {
    // Version 0 keeps the rate as 16.16 fixed point: 96000 Hz would read back as 30464.
    if (rateHz > kMaxVersion0RateHz) {
        // Only these two formats are treated as uncompressed, where a packet is one frame: `twos`
        // with 2 channels of 24 bits gets flags 6 and 6 bytes per packet. Other formats get zeros
        // for flags, bytes and frames, since their packet size is not fixed by channels and bits.
        const bool pcm = format == "sowt" || format == "twos";
        const uint32_t flags = format == "twos" ? kPcmSignedBigEndian : pcm ? kPcmSigned : 0;
        return soundDescriptionV2(format, channels, bits, rateHz, flags,
                                  pcm ? channels * bits / 8u : 0u, pcm ? 1u : 0u, list);
    }
    BoxBuilder b;
    size_t at = b.open(format.c_str());
    sampleEntryHeader(b);
    b.zeros(8);  // version 0, revision, vendor
    b.u16(channels);
    b.u16(bits);
    b.u32(0);  // compression id, packet size
    // The whole hertz go in the upper 16 bits and the fraction stays 0: 48000 becomes 0xBB800000.
    // The branch above keeps larger rates from losing their top bits here.
    b.u32(rateHz << 16);
    children(b, list);
    b.close(at);
    return std::move(b.bytes());
}

// One packet is one frame across all channels, so 6 channels of 24 bits make 18 bytes per packet.
Bytes lpcmEntry(uint32_t channels, uint32_t bits, uint32_t rateHz, uint32_t flags,
                const std::vector<Bytes>& list) {
    return soundDescriptionV2("lpcm", channels, bits, rateHz, flags, channels * bits / 8, 1, list);
}

// An empty list, as importTrack passes, leaves an entry that ends after its data reference index.
Bytes metadataEntry(const std::string& format, const std::vector<Bytes>& list) {
    BoxBuilder b;
    size_t at = b.open(format.c_str());
    sampleEntryHeader(b);
    children(b, list);
    b.close(at);
    return std::move(b.bytes());
}

// Built from the inside out, because each descriptor states the size of its body first: the
// decoder configuration (4) holds the specific info (5), and the ES descriptor (3) holds 4 and
// then 6.
Bytes esdsBox(uint8_t objectType, uint8_t streamType, const Bytes& dsi) {
    BoxBuilder dcd;
    dcd.u8(objectType);
    // The stream type fills the upper six bits, the upstream bit is 0 and the last bit is reserved
    // as 1: audio (5) gives 0x15, visual (4) gives 0x11.
    dcd.u8((streamType << 2) | 1);
    dcd.u24(0);  // buffer size
    dcd.u32(0);  // max bitrate
    dcd.u32(0);  // average bitrate
    // Without specific info the descriptor is left out altogether, not written with size 0.
    if (!dsi.empty()) descriptor(dcd, 5, dsi);
    BoxBuilder es;
    es.u16(1);  // ES_ID
    es.u8(0);
    descriptor(es, 4, dcd.bytes());
    descriptor(es, 6, Bytes{2});  // SLConfig: predefined MP4
    BoxBuilder b;
    size_t at = b.openFull("esds", 0, 0);
    descriptor(b, 3, es.bytes());
    b.close(at);
    return std::move(b.bytes());
}

// Bit 1 of streamStructure announces channels and bit 2 objects; a value of 3 writes both parts,
// channels first.
Bytes chnlBox(const ChnlSpec& s) {
    BoxBuilder b;
    size_t at = b.openFull("chnl", 0, 0);
    b.u8(s.streamStructure);
    if (s.streamStructure & 1) {
        b.u8(s.definedLayout);
        // No channel count is written, so the list must have as many entries as the sample entry
        // states channels.
        if (s.definedLayout == 0) {
            for (const ChnlChannel& c : s.channels) {
                b.u8(c.speakerPosition);
                // Position 126 means that explicit angles follow, so such a channel takes four
                // bytes instead of one. The casts keep the two's complement bits: azimuth -30 is
                // written as FF E2.
                if (c.speakerPosition == 126) {
                    b.u16(static_cast<uint16_t>(c.azimuth));
                    b.u8(static_cast<uint8_t>(c.elevation));
                }
            }
        } else {
            b.u64(s.omittedChannelsMap);
        }
    }
    if (s.streamStructure & 2) b.u8(s.objectCount);
    b.close(at);
    return std::move(b.bytes());
}

Bytes vrvcBox(const std::vector<uint16_t>& lensEntries) {
    BoxBuilder b;
    size_t at = b.openFull("vrvC", 0, 0);
    b.u16(static_cast<uint16_t>(lensEntries.size()));
    for (uint16_t e : lensEntries) b.u16(e);
    b.close(at);
    return std::move(b.bytes());
}

// The band, array and microphone counts are one byte each, so no list may exceed 255;
// spacFromConfig refuses configurations that would.
Bytes spacBox(const SpacSpec& s) {
    BoxBuilder b;
    size_t at = b.openFull("SpaC", 0, 0);
    b.u8(static_cast<uint8_t>(s.bands.size()));
    for (auto& band : s.bands) {
        b.u32(band.first);
        b.u32(band.second);
    }
    b.u8(static_cast<uint8_t>(s.arrays.size()));
    for (auto& array : s.arrays) {
        b.u8(static_cast<uint8_t>(array.size()));
        for (const MicPosition& m : array) {
            b.f32(m.azimuthDeg);
            b.f32(m.elevationDeg);
            b.f32(m.distanceM);
        }
    }
    b.close(at);
    return std::move(b.bytes());
}

Bytes spccBox(const Bytes& configuration) {
    return box("spcC", configuration);
}

// The length depends on the type, with no padding: 82 bytes for types 1 to 3, 24 for type 4 and 22
// for any other.
Bytes versionedLensRecord(const VersionedLensRecord& r) {
    BoxBuilder b;
    b.u16(r.type);
    const bool lens = r.type >= 1 && r.type <= 3;
    if (r.type == 4) b.u16(r.eye);
    if (lens)
        for (float v : r.lens) b.f32(v);
    for (float v : r.crop) b.f32(v);
    if (lens) b.f32(r.fieldOfViewDeg);
    b.f32(r.secondAngleDeg);
    return std::move(b.bytes());
}

Bytes cameraLensRecord(const CameraLensRecord& r) {
    Bytes out(kCameraLensRecordBytes, 0);
    out[0] = 0;
    out[1] = r.lensId;
    out[2] = r.projection;
    out[3] = r.eyeMinusOne;
    // The order here is the file layout: 18 floats from offset 4 to 75, directly before the image
    // width at 76. Inserting or moving a value shifts all that follow.
    const float head[] = {r.yaw,        r.pitch,     r.roll,      r.further[0], r.further[1],
                          r.further[2], r.region[0], r.region[1], r.region[2],  r.region[3],
                          r.centreX,    r.centreY,   r.focal,     r.lensValue,  r.k[0],
                          r.k[1],       r.k[2],      r.k[3]};
    for (size_t i = 0; i < sizeof head / sizeof head[0]; ++i) putLeFloat(out, 4 + 4 * i, head[i]);
    putLe32(out, 76, static_cast<uint32_t>(r.imageWidth));
    putLe32(out, 80, static_cast<uint32_t>(r.imageHeight));
    putLeFloat(out, 84, r.fieldOfViewDeg);
    // Bytes 89 to 91 stay zero and pad the record to 92.
    out[88] = r.streamIndex;
    return out;
}

// Only the first four bytes carry values; the rest of the record stays zero.
Bytes cameraAudioRecord(uint8_t type, uint8_t key, uint8_t deviceCode, uint8_t mode) {
    Bytes out(type == 1 ? kCameraCaptureRecordBytes : kCameraMicrophoneRecordBytes, 0);
    out[0] = type;
    out[1] = key;
    out[2] = deviceCode;
    out[3] = mode;
    return out;
}

Bytes cameraSkipRecord() {
    Bytes out(kCameraSkipRecordBytes, 0);
    out[0] = 3;
    return out;
}

}  // namespace mp4write
