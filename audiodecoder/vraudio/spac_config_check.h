#pragma once
// Whether a readable metadata configuration can be rendered as sound rather than noise or
// silence. The reader (spac_metadata_reader.h) only checks that the counts match the bytes; the
// values are single-precision bit patterns straight from the file, and one flipped bit in an
// exponent turns a gain of 0.28 into 1e38 or NaN, which the synthesis would play at full scale or
// as silence. A configuration is refused when it holds what no capture device writes:
//   - a gain that is not finite, negative, or more than about 3 dB above the largest the
//     analysis stores (its tuning tables times the larger equaliser; the mobile analysis writes
//     1.0), so that a refused gain can never be one a real device made;
//   - every direct and every diffuse gain 0: the synthesis would play digital silence, which
//     the player would take for success instead of playing the transport as plain sound;
//   - a transport channel whose azimuth, elevation or distance is not finite;
//   - for the eight-channel renderers, microphone directions over which no triangulation can be
//     built (all at one azimuth, all on one ring, all at the centre): those renderers play
//     nothing without one.
#include "vrprocessor/framework/spac_metadata.h"

namespace vraudio {

// Largest accepted gains.
constexpr float kSpacMaxDirectGain = 1.4f;   // the analysis writes at most 0.991
constexpr float kSpacMaxDiffuseGain = 2.0f;  // the analysis writes at most 1.454

// Why the renderers cannot play `config` (words for the tools), or null when they can.
// `needsTriangulation`: the renderer is one of the eight-channel ones.
const char* spac_config_refusal(const vrprocessor::SpacMetadataConfig& config,
                                bool needsTriangulation);

// True when every band's gains are values a capture device could have written, and some gain
// lets sound through.
bool spac_config_gains_usable(const vrprocessor::SpacMetadataConfig& config);

// True when the transport channels' geometry is finite and, with `needsTriangulation`, the
// microphone directions (taken from the positions as the renderers take them) span a
// triangulation.
bool spac_config_geometry_usable(const vrprocessor::SpacMetadataConfig& config,
                                 bool needsTriangulation);

}  // namespace vraudio
