#pragma once
// Whether a readable metadata configuration can be rendered as sound rather than noise or
// silence. The reader (spac_metadata_reader.h) only checks that the counts match the bytes; the
// values are single-precision bit patterns straight from the file, and one flipped bit in an
// exponent turns a gain of 0.28 into 1e38 or NaN, which the synthesis would play at full scale or
// as silence. A configuration is refused when it holds what no capture device writes:
//   - a gain that is not finite, negative, or more than about 3 dB above the largest the
//     analysis stores (its tuning tables times the larger equaliser; the mobile analysis writes
//     1.0), so that a refused gain can never be one a real device made;
//   - gains that together let so little of the renderer's sound through that it is digital
//     silence (kSpacMinGain below): all 0, a denormal such as 1e-45 (which a damaged exponent
//     makes) in every band, or every band silent but one at a faint gain; the player would take
//     that silence for success instead of playing the transport as plain sound. The
//     eight-channel renderers play a band's direct part at its direct gain and its diffuse part
//     at its diffuse gain, so for them a band counts at the larger of the two; the
//     low-complexity renderer (the other transports) plays all of a band at its diffuse gain
//     and never reads the direct one, so for it a band counts at its diffuse gain;
//   - a transport channel whose azimuth, elevation or distance is not finite;
//   - for the eight-channel renderers, microphone directions over which no triangulation can be
//     built (all at one azimuth, all on one ring, all at the centre): those renderers play
//     nothing without one.
#include "vrprocessor/framework/spac_metadata.h"

namespace vraudio {

// Largest accepted gains.
constexpr float kSpacMaxDirectGain = 1.4f;   // the analysis writes at most 0.991
constexpr float kSpacMaxDiffuseGain = 2.0f;  // the analysis writes at most 1.454

// The least the gains may let through together, as the RMS over the bands of each band's gain
// (the one its renderer plays it at, as above): under it a transport at an ordinary capture level
// renders under one step of the 16-bit output.
// The synthesis scales each band's part of the transport by that band's gain, and the bands fill
// disjoint bins, so the output's power is the sum over the bands of the transport's power in the
// band times the gain squared (each block's direct-to-total ratio splits a band between its
// direct and diffuse streams and changes from block to block, so a band is taken at its louder
// stream). How the transport's power falls into the bands depends on the sound, which the
// configuration does not know; taken as spread evenly over them, the output's level is the
// transport's times the RMS of the gains, which for one gain g in every band is g. A capture's
// transport sits around -30 dBFS, leaving headroom for loud sources; at an RMS of 1e-3 (-60 dB)
// it renders at -90 dBFS, one 16-bit step, and below that the output is digital silence but for
// a stray step. Pink noise that a device's own gains render at -30 to -34 dBFS renders at -87 to
// -88 dBFS with every band at 1e-3, which is accepted; with one band at 1e-3 and the others at 0
// (an RMS of 1e-3 / sqrt(32), 15 dB less) it renders as nothing or a few stray steps (-93 dBFS at
// most, under -110 dBFS or no step at all in most bands), which is refused. A faint band among
// ordinary ones lowers the RMS only a little. The analysis writes a gain in every band, the
// smallest 0.0675 (the tz0 equaliser's deepest band times its direct gain), so a device's gains lie
// at least 36 dB above this (that gain in one band alone would still lie 21 dB above it) and none
// is refused. Denormals (under 1.2e-38), which a damaged gain whose exponent bits are all 0 holds,
// lie far below it.
constexpr float kSpacMinGain = 1e-3f;

// Why the renderers cannot play `config` (words for the tools), or null when they can.
// `eightChannel`: the renderer is one of the eight-channel ones (kinds 9 and 10), not the
// low-complexity one (kind 12).
const char* spac_config_refusal(const vrprocessor::SpacMetadataConfig& config, bool eightChannel);

// True when every band's gains are values a capture device could have written, and together they
// let the renderer's sound through (`eightChannel` as above).
bool spac_config_gains_usable(const vrprocessor::SpacMetadataConfig& config, bool eightChannel);

// True when the transport channels' geometry is finite and, with `needsTriangulation`, the
// microphone directions (taken from the positions as the renderers take them) span a
// triangulation.
bool spac_config_geometry_usable(const vrprocessor::SpacMetadataConfig& config,
                                 bool needsTriangulation);

}  // namespace vraudio
