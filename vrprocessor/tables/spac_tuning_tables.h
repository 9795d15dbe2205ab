#pragma once
// Per-band tuning of the spatial-capture engine, one value per band of the 32-band layout
// (spac/spac_array_model.h), band 0 first. The analysis stores them in the metadata it
// publishes; the synthesis scales its direct and diffuse streams by them.
namespace vrprocessor {
namespace spac_tuning {

constexpr int kBands = 32;

// Base gain of the direct (directional) stream.
extern const float kDirectGain[kBands];
// Base gain of the diffuse (ambient) stream.
extern const float kDiffuseGain[kBands];
// Equaliser of the square "tz0" array (tuning code 0).
extern const float kEqualiserTz0[kBands];
// Equaliser of the cube arrays (every other tuning code).
extern const float kEqualiserTz1[kBands];

// The equaliser of a tuning code.
inline const float* equaliser_for_tuning(int tuning) {
    return tuning == 0 ? kEqualiserTz0 : kEqualiserTz1;
}

}  // namespace spac_tuning
}  // namespace vrprocessor
