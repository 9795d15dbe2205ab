#pragma once
// How large an AAC access unit can be, from the stream's AudioSpecificConfig. A unit larger than
// its codec allows is damage (a sample table that claims megabytes for a frame): the reader and
// the queues refuse it by its size before a byte of it is read or copied, and its time passes
// as silence. Header-only: the file reader's sound path asks it without linking the decoder.

#include <cstddef>
#include <cstdint>

namespace dulaudiodecoder {

// The decoder input buffer holds 6,144 bits per channel: no AAC frame of a channel is larger.
constexpr uint64_t kAacMaxUnitBytesPerChannel = 6144 / 8;
// The most channels AAC carries (a program configuration's full-bandwidth channels); a
// configuration that names no standard layout is allowed that many.
constexpr uint32_t kAacMaxChannels = 48;
// The largest unit of any AAC stream.
constexpr uint64_t kAacMaxUnitBytes = kAacMaxUnitBytesPerChannel * kAacMaxChannels;

// Channels of a channelConfiguration value (the standard layouts, 22.2 the largest); 0 for 0
// (a program configuration element decides) and for reserved values.
constexpr uint32_t aacConfigurationChannels(uint32_t channelConfiguration) {
    constexpr uint32_t kChannels[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};
    return channelConfiguration < 16 ? kChannels[channelConfiguration] : 0;
}

// The largest access unit the stream of `config` (an AudioSpecificConfig, `size` bytes) can
// have: 768 bytes per channel of its channel configuration; kAacMaxUnitBytes when the
// configuration is missing, cut short or leaves the layout to a program configuration element.
inline uint64_t aacMaxUnitBytes(const uint8_t* config, size_t size) {
    if (!config || size < 2) return kAacMaxUnitBytes;
    // audioObjectType (5 bits, 31: 6 more), samplingFrequencyIndex (4 bits, 15: a 24-bit
    // rate), channelConfiguration (4 bits).
    uint64_t bits = 0;
    const size_t n = size < 8 ? size : 8;
    for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | (i < n ? config[i] : 0);
    const size_t available = n * 8;
    size_t at = 5;
    if (((bits >> (64 - 5)) & 0x1F) == 31) at += 6;
    const bool explicitRate = ((bits >> (64 - at - 4)) & 0xF) == 15;
    at += explicitRate ? 4 + 24 : 4;
    if (at + 4 > available) return kAacMaxUnitBytes;
    const uint32_t channels = aacConfigurationChannels((bits >> (64 - at - 4)) & 0xF);
    return channels ? kAacMaxUnitBytesPerChannel * channels : kAacMaxUnitBytes;
}

}  // namespace dulaudiodecoder
