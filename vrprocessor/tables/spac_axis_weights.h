#pragma once
// Weights of the high-band energy vector of the spatial-capture analysis, one table per array
// arrangement, indexed [arrangement][plane][microphone][band]: arrangement 0 the square "tz0"
// array, 1 the cube (every other tuning); plane 0 omnidirectional (not read by the analysis),
// planes 1, 2, 3 the x, y and z components. Each weight is the microphone's direction along the
// axis (the square array: the component of its unit vector; the cube: its sign) times a positive
// band weight shared by the three planes. Generated at build time by vek_spac_tablegen.
namespace vrprocessor {
namespace spac_tables {

constexpr int kAxisArrangements = 2;
constexpr int kAxisPlanes = 4;
constexpr int kAxisMics = 8;
constexpr int kAxisBands = 32;

extern const float kAxisWeights[kAxisArrangements][kAxisPlanes][kAxisMics][kAxisBands];

// The arrangement row of a tuning code.
constexpr int axis_weights_arrangement(int tuning) {
    return tuning == 0 ? 0 : 1;
}

}  // namespace spac_tables
}  // namespace vrprocessor
