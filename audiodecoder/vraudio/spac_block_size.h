#pragma once
// How many bytes one block of spatial-capture metadata takes for a configuration: the block
// layout of spac_metadata_reader.h (per time slot, per band: azimuth code 9 bits, elevation code
// 7 bits, ratio code 8 bits, no padding), sized by the counts in the configuration's fixed head
// (blockLength u16, unused u8, timeSlots u16, bandCount u16, most significant byte first).
//
// Header-only: the reader sizes the blocks it reads by it, and the player's container reader
// bounds a metadata sample by it without linking the readers. A metadata sample carries one
// block, so a sample larger than this holds no block the decoder can read.
#include <cstddef>
#include <cstdint>

namespace vraudio {

// Bits of one block entry (one band of one time slot); a whole number of bytes.
constexpr uint64_t kSpacEntryBits = 9 + 7 + 8;
static_assert(kSpacEntryBits % 8 == 0, "block entries fill whole bytes");
constexpr uint64_t kSpacEntryBytes = kSpacEntryBits / 8;

// Bytes of the configuration's head, up to and including its band count.
constexpr std::size_t kSpacConfigHeadBytes = 7;

// Bytes of one block of `timeSlots` x `bandCount` entries.
inline uint64_t spac_block_bytes(uint64_t timeSlots, uint64_t bandCount) {
    return kSpacEntryBytes * timeSlots * bandCount;
}

// Bytes of one block for the configuration of `length` bytes at `config`, by the counts its head
// gives (at most 3 x 65535 x 65535); 0 when it is too short to give them or a count is 0, so that
// no block can be read with it (the decoder refuses such a configuration).
inline uint64_t spac_config_block_bytes(const uint8_t* config, std::size_t length) {
    if (!config || length < kSpacConfigHeadBytes) return 0;
    const uint32_t timeSlots = uint32_t{config[3]} << 8 | config[4];
    const uint32_t bandCount = uint32_t{config[5]} << 8 | config[6];
    return spac_block_bytes(timeSlots, bandCount);
}

}  // namespace vraudio
