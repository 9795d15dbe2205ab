#pragma once
// Ear filters of the first-order spherical-harmonic binaural decoder, generated at build time
// by vek_sh_tablegen from the measured head-related data (MIT KEMAR, MIT Media Lab 1994).
//
// Layout: kShEarFilterCount filters of kShEarBins bins, ear 0 (left) channels W, Y, Z, X, then
// ear 1 (right) in the same order; all real parts first, then all imaginary parts. Each is
// the spectrum (1024-point transform at 48 kHz) of a response of at most 512 taps, so a
// 512-sample block convolves linearly by overlap-add. Channel convention: a source of unit
// gain at azimuth a, elevation e contributes W = 1, Y = cos e sin a, Z = sin e, X = cos e cos a.

namespace vrprocessor {
namespace stored {

constexpr int kShEarTransform = 1024;
constexpr int kShEarBins = kShEarTransform / 2 + 1;
constexpr int kShEarChannels = 4;
constexpr int kShEarFilterCount = 2 * kShEarChannels;

extern const float kShEarFilters[2 * kShEarFilterCount * kShEarBins];

}  // namespace stored
}  // namespace vrprocessor
