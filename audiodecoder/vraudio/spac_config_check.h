#pragma once
// Whether a readable metadata configuration can be rendered as sound rather than noise or
// silence. The reader (spac_metadata_reader.h) only checks that the counts match the bytes; the
// values are single-precision bit patterns straight from the file, and one flipped bit in an
// exponent turns a gain of 0.28 into 1e38 or NaN, which the synthesis would play at full scale or
// as silence. A configuration is refused when it holds what no capture device writes:
//   - a gain that is not finite, negative, or more than about 3 dB above the largest the
//     analysis stores (its tuning tables times the larger equaliser; the mobile analysis writes
//     1.0), so that a refused gain can never be one a real device made;
//   - every gain that lets the renderer's sound through 0, or so small that it is 0 in effect
//     (a denormal such as 1e-45, which a damaged exponent makes): the synthesis would play
//     digital silence, which the player would take for success instead of playing the transport
//     as plain sound. The eight-channel renderers play a band's direct part at its direct gain
//     and its diffuse part at its diffuse gain, so for them every direct and every diffuse gain;
//     the low-complexity renderer (the other transports) plays all of a band at its diffuse gain
//     and never reads the direct one, so for it every diffuse gain;
//   - a transport channel whose azimuth, elevation or distance is not finite;
//   - for the eight-channel renderers, microphone directions over which no triangulation can be
//     built (all at one azimuth, all on one ring, all at the centre): those renderers play
//     nothing without one.
#include "vrprocessor/framework/spac_metadata.h"

namespace vraudio {

// Largest accepted gains.
constexpr float kSpacMaxDirectGain = 1.4f;   // the analysis writes at most 0.991
constexpr float kSpacMaxDiffuseGain = 2.0f;  // the analysis writes at most 1.454

// Gains below this count as 0: what they render lies under the least step of the 16-bit output.
// A capture's transport sits around -30 dBFS, leaving headroom for loud sources; at this gain
// (-60 dB) that renders at -90 dBFS, one 16-bit step, and at smaller gains the output is digital
// silence but for a stray step, which the player would take for success instead of playing the
// transport as plain sound. The smallest gain the analysis writes is 0.0675 (the tz0
// equaliser's deepest band times its direct gain), 36 dB above this, so no device's gain is
// taken for 0. Denormals (under 1.2e-38), which a damaged gain whose exponent bits are all 0
// holds, lie far below it.
constexpr float kSpacMinGain = 1e-3f;

// Why the renderers cannot play `config` (words for the tools), or null when they can.
// `eightChannel`: the renderer is one of the eight-channel ones (kinds 9 and 10), not the
// low-complexity one (kind 12).
const char* spac_config_refusal(const vrprocessor::SpacMetadataConfig& config, bool eightChannel);

// True when every band's gains are values a capture device could have written, and some gain
// lets the renderer's sound through (`eightChannel` as above).
bool spac_config_gains_usable(const vrprocessor::SpacMetadataConfig& config, bool eightChannel);

// True when the transport channels' geometry is finite and, with `needsTriangulation`, the
// microphone directions (taken from the positions as the renderers take them) span a
// triangulation.
bool spac_config_geometry_usable(const vrprocessor::SpacMetadataConfig& config,
                                 bool needsTriangulation);

}  // namespace vraudio
