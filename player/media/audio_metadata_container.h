#pragma once

// What the metadata of a file says about an audio channel set: a channel layout (channel layout
// box) or the description of a camera's audio capture (camera-metadata records). Made by the
// metadata store, owned by its audio map, read by the audio path. Plain value; copyable.

#include <cstdint>

#include "player/media/vr_records.h"

namespace ZEL {

class AudioMetadataContainer {
public:
    // kind(): -1 empty, 1 channel layout, 0 or 2 a camera audio record (2 when it has channel
    // flags).
    enum Kind { kEmpty = -1, kCameraRecord = 0, kChannelLayout = 1, kCameraRecordFlagged = 2 };

    // Sizes of the two camera audio records (bytes); only their first four bytes are read.
    static constexpr int kCaptureRecordSize = 20;
    static constexpr int kMicrophoneRecordSize = 24;

    AudioMetadataContainer() = default;
    AudioMetadataContainer(const AudioMetadataContainer&) = default;
    AudioMetadataContainer& operator=(const AudioMetadataContainer&) = default;
    virtual ~AudioMetadataContainer() = default;

    int kind() const { return kind_; }
    bool reset();
    bool setChannelLayout(const AudioChannelLayout& layout);
    // `record` points at a camera audio record of at least 4 bytes: type, key, device code,
    // mode. Mode 3 gives channel flags 1, mode 4 flags 2, anything else 0.
    bool setMicrophoneRecord(const uint8_t* record);
    bool setCaptureRecord(const uint8_t* record);
    const AudioChannelLayout& channelLayout() const { return layout_; }
    uint8_t deviceCode() const { return deviceCode_; }
    int channelFlags() const { return channelFlags_; }

private:
    bool setCameraRecord(const uint8_t* record);

    int kind_ = kEmpty;
    AudioChannelLayout layout_{};
    uint8_t deviceCode_ = 255;
    int channelFlags_ = 0;
};

}  // namespace ZEL
