// Builders for sample-entry boxes, their configuration and property boxes, and the sample
// records of our own metadata tracks (layouts in docs/file-format.md). Every function answers
// complete boxes (header included) or raw sample bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mp4write/mp4_writer.h"

namespace mp4write {

// A child box: type and payload.
Bytes box(const std::string& type, const Bytes& payload);
// A full box: version, flags and payload.
Bytes fullBox(const std::string& type, uint8_t version, uint32_t flags, const Bytes& payload);

// Visual sample entry (avc1, avc3, hvc1, hev1, mp4v) with the given children.
Bytes visualEntry(const std::string& format, uint16_t width, uint16_t height,
                  const std::vector<Bytes>& children);
// The highest rate a version 0 sound description holds (16.16 fixed point).
constexpr uint32_t kMaxVersion0RateHz = 65535;
// The highest rate written at all. Version 2 stores a 64-bit float, but readers take the rate
// back as a 32-bit value (ours refuses it as 0 from 4e9 Hz on, others wrap a signed one):
// beyond a signed 32-bit rate a fixture would not say what it was written with.
constexpr uint32_t kMaxSoundRateHz = 0x7FFFFFFF;
// Audio sample entry (mp4a, sowt, twos): sound description version 0, or version 2 for a rate
// above kMaxVersion0RateHz.
Bytes audioEntry(const std::string& format, uint16_t channels, uint16_t bits, uint32_t rateHz,
                 const std::vector<Bytes>& children);
// `lpcm` with a QuickTime sound description version 2; flags: 1 float, 2 big-endian, 4 signed.
Bytes lpcmEntry(uint32_t channels, uint32_t bits, uint32_t rateHz, uint32_t flags,
                const std::vector<Bytes>& children);
// Metadata sample entry (vkpm, vksa, ...): reserved bytes, data reference index, children.
Bytes metadataEntry(const std::string& format, const std::vector<Bytes>& children);

// `esds` for MPEG-4 audio (object type 0x40, stream type 5) or visual (0x20, 4).
Bytes esdsBox(uint8_t objectType, uint8_t streamType, const Bytes& decoderSpecificInfo);

struct ChnlChannel {
    uint8_t speakerPosition = 0;
    int16_t azimuth = 0;
    int8_t elevation = 0;
};
struct ChnlSpec {
    uint8_t streamStructure = 1;
    uint8_t definedLayout = 0;
    uint64_t omittedChannelsMap = 0;
    std::vector<ChnlChannel> channels;  // with definedLayout 0: one per channel
    uint8_t objectCount = 0;
};
Bytes chnlBox(const ChnlSpec& spec);

Bytes vrvcBox(const std::vector<uint16_t>& lensEntries);

struct MicPosition {
    float azimuthDeg = 0, elevationDeg = 0, distanceM = 0;
};
struct SpacSpec {
    std::vector<std::pair<uint32_t, uint32_t>> bands;  // (low, high) hertz
    std::vector<std::vector<MicPosition>> arrays;
};
Bytes spacBox(const SpacSpec& spec);
Bytes spccBox(const Bytes& configuration);

// One versioned lens record of a projection-metadata sample (big-endian).
struct VersionedLensRecord {
    uint16_t type = 1;
    uint16_t eye = 0;     // written for type 4
    float lens[14] = {};  // types 1 to 3: centre x, centre y, focal, further, k1..k4,
                          // yaw, pitch, roll, three further values
    float crop[4] = {0, 0, 1, 1};
    float fieldOfViewDeg = 0;  // types 1 to 3
    float secondAngleDeg = 0;
};
Bytes versionedLensRecord(const VersionedLensRecord& r);

// One 92-byte lens record of a camera-metadata sample (little-endian).
struct CameraLensRecord {
    uint8_t lensId = 0;
    uint8_t projection = 0;
    uint8_t eyeMinusOne = 0;
    float yaw = 0, pitch = 0, roll = 0;
    float further[3] = {};
    float region[4] = {0, 0, 1, 1};
    float centreX = 0.5f, centreY = 0.5f, focal = 0, lensValue = 0;
    float k[4] = {};
    int32_t imageWidth = 1, imageHeight = 1;
    float fieldOfViewDeg = 0;
    uint8_t streamIndex = 255;
};
Bytes cameraLensRecord(const CameraLensRecord& r);
// Camera audio records: type 1 (20 bytes) or 2 (24 bytes); type 3 skip record (16 bytes).
Bytes cameraAudioRecord(uint8_t type, uint8_t key, uint8_t deviceCode, uint8_t mode);
Bytes cameraSkipRecord();

}  // namespace mp4write
