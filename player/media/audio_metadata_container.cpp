/*
 * Fills a container from a channel layout or a camera audio record; each source overwrites layout,
 * device code and channel flags together, so nothing of an earlier one remains.
 */
#include "player/media/audio_metadata_container.h"

namespace ZEL {

namespace {
// Camera audio record modes that carry channel flags.
constexpr uint8_t kModeFlags1 = 3;
constexpr uint8_t kModeFlags2 = 4;
}  // namespace

// Only the kind changes: the other fields keep their old values, so check kind() before reading
// them.
bool AudioMetadataContainer::reset() {
    kind_ = kEmpty;
    return true;
}

bool AudioMetadataContainer::setChannelLayout(const AudioChannelLayout& layout) {
    layout_ = layout;
    kind_ = kChannelLayout;
    deviceCode_ = 255;
    channelFlags_ = 0;
    return true;
}

bool AudioMetadataContainer::setCameraRecord(const uint8_t* record) {
    layout_ = AudioChannelLayout{};
    layout_.index = record[1];
    // Mode 4 gives flags 2 and kind 2; mode 5 gives flags 0 and kind 0.
    channelFlags_ = record[3] == kModeFlags1 ? 1 : record[3] == kModeFlags2 ? 2 : 0;
    kind_ = channelFlags_ != 0 ? kCameraRecordFlagged : kCameraRecord;
    deviceCode_ = record[2];
    return true;
}

bool AudioMetadataContainer::setMicrophoneRecord(const uint8_t* record) {
    return setCameraRecord(record);
}

bool AudioMetadataContainer::setCaptureRecord(const uint8_t* record) {
    return setCameraRecord(record);
}

}  // namespace ZEL
