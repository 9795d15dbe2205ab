#pragma once
// Per-channel gain and mute of a renderer's inputs, with the effective gain the signal path
// applies (0 while muted) kept ready as one array for the analysis filterbank.
// Invariant after every set: effective[i] = mutes[i] ? 0 : gains[i].
#include <cstdint>

namespace vrprocessor {

struct ChannelGains {
    float* gains;      // count, 1.0 at creation
    int16_t* mutes;    // count, 0 at creation; nonzero mutes
    float* effective;  // count, 1.0 at creation
    int count;
};

// Returns 0, or 1 with *out null for a negative count or when memory runs out.
int channel_gains_create(ChannelGains** out, int count);
void channel_gains_free(ChannelGains* g);
// 0 for a missing record or an index outside 0..count-1.
double channel_gains_get_gain(const ChannelGains* g, int index);
int channel_gains_get_mute(const ChannelGains* g, int index);
// Ignored for a missing record or an index outside 0..count-1. The gain is stored in single
// precision; the mute as a 16-bit value (65536 is stored as 0 and does not mute).
void channel_gains_set_gain(ChannelGains* g, int index, double gain);
void channel_gains_set_mute(ChannelGains* g, int index, int mute);
// count floats, or null for a missing record.
float* channel_gains_effective(ChannelGains* g);

}  // namespace vrprocessor
