#pragma once
// Reads the two spatial-capture metadata bitstreams, as the tools write them:
//
// Configuration (once per stream), every field most significant bit first, no padding:
//   blockLength u16, unused u8, timeSlots u16, bandCount u16 (B),
//   B x (bandFrequency, diffuseGain, directGain) as IEEE-754 single bit patterns,
//   groupCount u8 (G), then per group: its channel count u8 (n) and
//   n x (channelAzimuth, channelElevation, channelDistance) as single bit patterns.
//   Exactly 8 + 12 B + G + 12 C bytes, C the sum of the group counts (the transport channels,
//   in group order).
// Block (once per processing block): per time slot, per band: azimuth code 9 bits and elevation
//   code 7 bits (two's complement), ratio code 8 bits (unsigned); exactly 3 x T x B bytes
//   (spac_block_size.h).
//
// The length of a configuration is checked against its counts before anything is sized from
// them, so a short buffer cannot ask for large arrays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiodecoder/vraudio/spac_bit_reader.h"
#include "vrprocessor/framework/spac_metadata.h"

namespace vraudio {

// Results of the readers.
constexpr int kSpacReadOk = 0;
constexpr int kSpacConfigUnreadable = -2;
constexpr int kSpacBlockUnreadable = -3;

// Largest band and time-slot counts a configuration may hold.
constexpr int kSpacMaxCount = 32767;

struct SpacCodedConfig {
    std::size_t expectedLength = 0;  // 8 + G + 12 B + 12 C bytes
    uint16_t blockLength = 0;        // frames per processing block
    uint8_t unused = 0;
    uint16_t timeSlots = 0;
    uint16_t bandCount = 0;
    uint8_t groupCount = 0;
    std::vector<uint8_t> groupChannels;  // groupCount entries
    uint16_t channelTotal = 0;           // sum of groupChannels
    // Single-precision bit patterns: bandCount entries each...
    std::vector<uint32_t> bandFrequency, diffuseGain, directGain;
    // ...and channelTotal entries each.
    std::vector<uint32_t> channelAzimuth, channelElevation, channelDistance;
};

struct SpacCodedEntry {
    uint16_t angles = 0;  // azimuth code in the low 9 bits, elevation code in the high 7
    uint8_t ratio = 0;
};

struct SpacCodedBlock {
    std::size_t expectedLength = 0;                  // 3 x T x B bytes
    std::vector<std::vector<SpacCodedEntry>> slots;  // [time slot][band]
};

// Reads a configuration of `length` bytes into *config. kSpacConfigUnreadable for no data, a
// band or time-slot count outside 1..kSpacMaxCount, or a length other than the counts give.
int read_spac_config(SpacBitReader& reader, const uint8_t* data, std::size_t length,
                     SpacCodedConfig* config);

// Reads one block of `length` bytes for `config`'s time slots and bands into *block, which it
// sizes. kSpacBlockUnreadable for no data or a length other than 3 x T x B (*block unchanged).
int read_spac_block(SpacBitReader& reader, const SpacCodedConfig& config, const uint8_t* data,
                    std::size_t length, SpacCodedBlock* block);

// The dequantisers, single precision: radians, radians, 0..1.
float spac_azimuth_rad(int code);    // code -256..255: code x pi / 256
float spac_elevation_rad(int code);  // code -64..63: code / 63 x pi / 2
float spac_ratio(int code);          // code 0..255: code / 255

// Two's-complement codes of an entry.
int spac_entry_azimuth_code(const SpacCodedEntry& e);
int spac_entry_elevation_code(const SpacCodedEntry& e);

// The configuration as the synthesis processors take it: counts and the bit patterns as floats.
vrprocessor::SpacMetadataConfig spac_metadata_config(const SpacCodedConfig& config);
// Fills *metadata (sized to the block's slots and bands) with the dequantised block.
void spac_block_metadata(const SpacCodedConfig& config, const SpacCodedBlock& block,
                         vrprocessor::SpacBlockMetadata* metadata);

}  // namespace vraudio
