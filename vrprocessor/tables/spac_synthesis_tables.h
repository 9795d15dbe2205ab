#pragma once
// Per-band constants of the spatial-capture synthesis, band 0 first, over the 32-band layout
// (spac/spac_array_model.h): how fast the panning gains follow a band's direction, and the
// exponents of the gain normalisation of the low bands. The direct and diffuse base gains and
// the array equalisers are in spac_tuning_tables.h.
namespace vrprocessor {
namespace spac_synthesis_tables {

constexpr int kBands = 32;
// Bands whose panning gains are normalised with an exponent of their own; the bands above use
// the energy (p = 2) norm.
constexpr int kNormBands = 15;

// Smoothing coefficient of the panning gains while the head is still (slow) and while it turns
// by about 1.5 to 2.5 degrees a block (fast).
extern const float kSlowAlpha[kBands];
extern const float kFastAlpha[kBands];

// Exponent p of the p-norm each low band's gains are normalised by, and 1/p. Both are stored as
// given, to four decimals: neither is computed from the other.
extern const float kNormExponent[kNormBands];
extern const float kNormInverse[kNormBands];

}  // namespace spac_synthesis_tables
}  // namespace vrprocessor
