#pragma once
// Writes the spatial-capture direction metadata as the two bitstreams the spatial decoder reads:
// the configuration (once per stream) and the block metadata (once per processing block). Every
// field is written most significant bit first, fields back to back; every field is a whole
// number of bytes, so nothing is padded.
//
// Configuration: blockLength u16, an unused byte (0), timeSlots u16, bandCount u16, then per band
// bandFrequency, diffuseGain and directGain as IEEE-754 single-precision bit patterns, then one
// group (groupCount u8 = 1) holding every transport channel: its channel count u8, then per
// channel channelAzimuth, channelElevation and channelDistance as float bit patterns. Length:
// 8 + 1 + 12 x bands + 12 x channels bytes.
//
// Block: per time slot, per band: azimuth code (9 bits, two's complement), elevation code
// (7 bits, two's complement), ratio code (8 bits, unsigned); 3 x timeSlots x bands bytes.
//   azimuth code   = round(azimuth / pi x 256), limited to -256 .. 255
//   elevation code = round(elevation / (pi/2) x 63), limited to -64 .. 63
//   ratio code     = round(ratio x 255), limited to 0 .. 255
// Angles are radians; a non-finite value is written as code 0.
//
// Only the tools write metadata; the audio libraries read it.
#include <cstdint>
#include <string>
#include <vector>

#include "vrprocessor/framework/spac_metadata.h"

namespace vekspatial {

// Appends the configuration bitstream of `config` for blocks of blockLength frames to *out.
// False with a reason (nothing appended) when a count does not fit its field: blockLength
// 1..65535, timeSlots and bandCount 1..32767, 0..255 transport channels, or vectors shorter than
// their counts.
bool write_spac_config(const vrprocessor::SpacMetadataConfig& config, int blockLength,
                       std::vector<uint8_t>* out, std::string* error);

// Appends the block bitstream of `block` (timeSlots rows of bandCount values) to *out. False with
// a reason (nothing appended) when the matrices are shorter than the counts.
bool write_spac_block(const vrprocessor::SpacBlockMetadata& block, std::vector<uint8_t>* out,
                      std::string* error);

// The quantisers above, for tests and tools.
int spac_azimuth_code(float azimuthRad);
int spac_elevation_code(float elevationRad);
int spac_ratio_code(float ratio);

}  // namespace vekspatial
