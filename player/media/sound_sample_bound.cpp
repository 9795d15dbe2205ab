/*
 * Picks the limit by codec: a PCM entry anywhere in the configuration list gives one from its
 * channels and width, else the first decoder-specific entry gives the AAC one; without either, or
 * without a format, the general AAC maximum applies.
 */
#include "player/media/sound_sample_bound.h"

#include "player/aac/aac_unit_limits.h"
#include "player/media/media_format.h"

namespace ZEL {

namespace {

// The PCM description (12 bytes, big-endian): u16 channels, u16 bits per value, u32 rate,
// u32 flags.
uint64_t pcmMaxSampleBytes(const TRELLAN::DecoderSpecificInfo& entry) {
    const uint8_t* d = entry.data.elements;
    uint32_t channels = entry.data.size() >= 2 ? (uint32_t{d[0]} << 8) | d[1] : 0;
    uint32_t bits = entry.data.size() >= 4 ? (uint32_t{d[2]} << 8) | d[3] : 0;
    // A missing, zero or oversized field takes the largest value, so a damaged entry widens the
    // bound, but only up to a fixed ceiling.
    if (channels == 0 || channels > kPcmMaxChannels) channels = kPcmMaxChannels;
    uint32_t bytes = (bits + 7) / 8;
    if (bytes == 0 || bytes > kPcmMaxBytesPerValue) bytes = kPcmMaxBytesPerValue;
    // Two channels of 16 bits: 2 x 2 x 192000 = 768000 bytes.
    return uint64_t{channels} * bytes * kPcmMaxSampleFrames;
}

}  // namespace

uint64_t maxSoundSampleBytes(MediaFormat* format) {
    uint32_t count = 0;
    const TRELLAN::DecoderSpecificInfo* entries =
        format ? format->decoderConfigList(&count) : nullptr;
    for (uint32_t i = 0; entries && i < count; ++i) {
        if (entries[i].type == TRELLAN::kConfigPcm) return pcmMaxSampleBytes(entries[i]);
    }
    for (uint32_t i = 0; entries && i < count; ++i) {
        if (entries[i].type == TRELLAN::kConfigDecoderSpecific) {
            return dulaudiodecoder::aacMaxUnitBytes(entries[i].data.elements,
                                                    entries[i].data.size());
        }
    }
    return dulaudiodecoder::kAacMaxUnitBytes;
}

}  // namespace ZEL
