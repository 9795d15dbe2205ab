#pragma once
// The table of named loudspeaker and channel layouts (degrees, channel order).

namespace spatialprocessorint {

constexpr int kMaxNamedLayoutChannels = 14;

struct NamedLayout {
    const char* name;
    int count;
    double azimuths[kMaxNamedLayoutChannels];
    double elevations[kMaxNamedLayoutChannels];
};

// The named layout called `name` (exact, case-sensitive), or null. "custom" and "bypass" are
// not in this table: they keep the channel count they are given.
const NamedLayout* find_named_layout(const char* name);

// Layout names a loudspeaker output accepts.
bool is_allowed_loudspeaker_layout(const char* name);
// Output layouts whose table directions replace the default directions by count.
bool is_repositioned_output_layout(const char* name);
// Channel-bed layouts whose table directions are written into the renderer's inputs.
bool is_repositioned_input_layout(const char* name);

}  // namespace spatialprocessorint
