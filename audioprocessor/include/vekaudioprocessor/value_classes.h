#pragma once
// Value classes that carry layouts and configurations across the library boundary. They are
// built, copied and destroyed only through this library's exports.
// Angles are degrees: azimuth positive to the left (counter-clockwise seen from above),
// elevation positive upwards.
#include "vekaudioprocessor/export.h"
#include "vekaudioprocessor/sp_error.h"

namespace vekaudioprocessor {

enum SpatialOutputMode {
    OUTPUT_HEADPHONES = 0,
    OUTPUT_HEADPHONES_LISTENER = 1,  // headphones with a listener control
    OUTPUT_LOUDSPEAKERS = 2,
    OUTPUT_SPHERICAL_HARMONICS = 3,  // any other value is handled as headphones
};

enum SpatialStreamType {
    STREAM_MICROPHONE_ARRAY = 0,     // the device is chosen by name
    STREAM_OBJECTS = 1,              // positions set through the position control
    STREAM_CHANNEL_BED = 2,          // positions from the input layout
    STREAM_SPHERICAL_HARMONICS = 3,  // four first-order channels
};

// A loudspeaker or channel layout: a channel count, one (azimuth, elevation) pair per channel
// and a layout name. Named layouts fill count and directions from the library's table; the
// "custom" layout takes positions one by one.
class VEKAUDIOPROCESSOR_API LoudspeakerConfig {
public:
    LoudspeakerConfig();
    LoudspeakerConfig(const LoudspeakerConfig& other);
    LoudspeakerConfig& operator=(const LoudspeakerConfig& other);
    ~LoudspeakerConfig();

    int ChannelCount() const;
    // The layout name; an empty string when none.
    const char* Layout() const;
    // SP_ERROR_INDEX for an index outside 0..ChannelCount()-1 or beyond the positions held.
    SP_ERROR LoudspeakerPosition(int index, double& azimuth, double& elevation) const;
    // 1..32 makes a "custom" layout of that many (0, 0) positions; 0 clears the layout.
    // A count below 0 or above 32 returns SP_ERROR_CHANNEL_MISMATCH: ChannelCount() then reports
    // it while name and positions keep their previous contents.
    SP_ERROR SetChannelCount(int count);
    // A name of the table sets count and directions; "custom" and "bypass" keep the count with
    // (0, 0) positions; an empty (or null) name clears the layout. Any other name returns
    // SP_ERROR_UNKNOWN_LAYOUT and leaves an empty layout.
    SP_ERROR SetLayout(const char* name);
    // Only on a "custom" layout (SP_ERROR_NOT_CUSTOM_LAYOUT), for an index in range
    // (SP_ERROR_INDEX) and angles in range (SP_ERROR_ANGLE).
    SP_ERROR SetLoudspeakerPosition(int index, double azimuth, double elevation);

private:
    struct Impl;
    Impl* impl_;
};

// Equal channel counts and equal positions (exact); names are not compared.
VEKAUDIOPROCESSOR_API bool operator==(const LoudspeakerConfig& a, const LoudspeakerConfig& b);
VEKAUDIOPROCESSOR_API bool operator!=(const LoudspeakerConfig& a, const LoudspeakerConfig& b);

// What the processor is to produce.
class VEKAUDIOPROCESSOR_API SpatialProcessorConfig {
public:
    SpatialProcessorConfig();
    SpatialProcessorConfig(const SpatialProcessorConfig& other);
    SpatialProcessorConfig& operator=(const SpatialProcessorConfig& other);
    ~SpatialProcessorConfig();

    LoudspeakerConfig outputLayout;  // empty for headphones and spherical harmonics
    int maxInputChannels;            // at most 32
    int outputChannels;              // 2 headphones, 1..22 loudspeakers, 4 spherical harmonics
    int reserved;                    // must be 0
    int outputMode;                  // SpatialOutputMode
    int blockSize;                   // frames per Process
    int sampleRate;                  // hertz; only 48000
};

// What one input stream carries.
class VEKAUDIOPROCESSOR_API StreamConfig {
public:
    StreamConfig();
    StreamConfig(const StreamConfig& other);
    StreamConfig& operator=(const StreamConfig& other);
    ~StreamConfig();

    int channelCount;               // at most 32
    int sampleFormat;               // must be 1 (planar float)
    int streamType;                 // SpatialStreamType, STREAM_CHANNEL_BED by default
    LoudspeakerConfig inputLayout;  // layout of a channel-bed stream

    // Microphone-array device or renderer choice; null stores an empty name.
    void SetDeviceName(const char* name);
    const char* GetDeviceName() const;
    bool DeviceNameMatches(const char* name) const;

private:
    char* deviceName_;
};

}  // namespace vekaudioprocessor
