#pragma once
// Pairs the members of two direction sets by similarity of direction (for example microphones
// and the loudspeakers that carry the diffuse sound), greedily and deterministically, and the
// index orderings it is built on. Set-up work only: matching is quadratic in the set sizes.
// Angles are degrees: azimuth from the front towards the left, elevation upwards. Equal sort
// keys keep their input order, so every result repeats exactly.

namespace vrprocessor {

// Writes pairCount pairs (sourceOut[p], targetOut[p]) of indices into the caller's arrays, in the
// order the pairs were made; pairCount is at most min(sourceCount, targetCount) (larger values
// are limited to it). Both azimuth arrays are wrapped in place into (-180, 180].
// With at least as many sources as targets, sources above the horizon are preferred (+0.01 on
// the dot product) and mirror-symmetric target pairs (azimuths a and -a, equal elevations) get
// mirror-symmetric sources whenever one is still unpaired. With fewer sources, sources below the
// horizon are preferred and ties within 1e-4 go to the target of closer elevation.
void match_direction_sets(float* sourceAzimuth, const float* sourceElevation, int sourceCount,
                          float* targetAzimuth, const float* targetElevation, int targetCount,
                          int* sourceOut, int* targetOut, int pairCount);

// order = 0..count-1 sorted by ascending azimuth (stable); sortedAzimuth and sortedElevation
// receive the directions in that order. Every array holds count entries.
void sort_directions_by_azimuth(const float* azimuth, const float* elevation, float* sortedAzimuth,
                                float* sortedElevation, int* order, int count);

// order = 0..count-1 sorted so that values[order[i]] ascend (stable).
void order_by_value(const float* values, int* order, int count);

}  // namespace vrprocessor
