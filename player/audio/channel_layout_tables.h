#pragma once
// Loudspeaker directions of the MP4 channel layout codes: the output channel positions that a
// listed layout names per channel, and the speaker lists of the defined channel configurations.
// Angles are degrees: azimuth positive to the left, elevation positive upwards.

#include <cstdint>

namespace ZEL {

struct SpeakerDirection {
    int16_t azimuthDeg;
    int8_t elevationDeg;
    bool lfe;      // takes a channel but has no direction
    bool skipped;  // a position the renderer does not place
};

// Direction of an output channel position code below 32.
constexpr int kSpeakerPositionCodes = 32;
// Code that carries its own azimuth and elevation.
constexpr uint8_t kExplicitSpeakerPosition = 126;
SpeakerDirection speakerPositionDirection(uint8_t code);

// Speaker list of a defined channel configuration in channel order; count 0 for
// configurations without a list (1, 8, 21 and above).
struct DefinedLayout {
    const SpeakerDirection* speakers;
    int count;
};
DefinedLayout definedLayoutSpeakers(uint8_t definedLayout);

// Whether channel `i` of a defined layout is omitted by the layout's omitted-channel bits. The
// bits are stored with the first byte's channels in the top byte: channel i is bit
// 56 - 8 * (i / 8) + (i % 8).
bool isChannelOmitted(uint64_t omittedChannelsMap, int i);

}  // namespace ZEL
