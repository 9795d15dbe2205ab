#pragma once
// The stored geometry of the spatial-capture engine: the 32-band layout of the direction
// metadata over the 513 bins of a 1024-point frame at 48 kHz, and the microphone positions and
// input orders of the two array tunings. Header-only so that the build-time table generator
// reads the same values as the library.
#include <cstdint>

namespace vrprocessor {
namespace spac_tables {

constexpr int kBands = 32;
constexpr int kMics = 8;

// Last STFT bin of each band; band 0 starts at bin 0, every other band at the bin after the
// previous band's last.
inline constexpr int32_t kBandEdge[kBands] = {1,   2,   3,   4,   5,   7,   9,   11,  13,  16, 19,
                                              22,  26,  31,  36,  42,  49,  56,  65,  75,  87, 100,
                                              115, 133, 152, 175, 201, 231, 264, 303, 347, 512};
// Band frequency in Hz: the last bin times 46.875 Hz, rounded; band 31 keeps bin 511's value.
inline constexpr float kBandFrequency[kBands] = {
    47,   94,   141,  188,  234,  328,   422,   516,   609,   750,  891,
    1031, 1219, 1453, 1688, 1969, 2297,  2625,  3047,  3516,  4078, 4688,
    5391, 6234, 7125, 8203, 9422, 10828, 12375, 14203, 16266, 23953};

// Microphone positions (x front, y left, z up), lower ring first, then the upper ring in the same
// azimuth order. One unit is half the side of the cube.
// Tuning 0 ("tz0"): the square arrangement, azimuths 0, 90, 180, -90 at elevations -+35.26 deg.
inline constexpr float kSquarePositions[kMics][3] = {
    {1, 0, -0.7071f}, {0, 1, -0.7071f}, {-1, 0, -0.7071f}, {0, -1, -0.7071f},
    {1, 0, 0.7071f},  {0, 1, 0.7071f},  {-1, 0, 0.7071f},  {0, -1, 0.7071f}};
// Every other tuning: the cube, azimuths 45, 135, -135, -45 at elevations -+35.26 deg.
inline constexpr float kCubePositions[kMics][3] = {{1, 1, -1},  {-1, 1, -1}, {-1, -1, -1},
                                                   {1, -1, -1}, {1, 1, 1},   {-1, 1, 1},
                                                   {-1, -1, 1}, {1, -1, 1}};
// Analysis slot of each input plane: the square array's inputs arrive in the device's own order.
inline constexpr int32_t kSquareInputOrder[kMics] = {5, 1, 4, 0, 7, 3, 6, 2};
inline constexpr int32_t kIdentityInputOrder[kMics] = {0, 1, 2, 3, 4, 5, 6, 7};

// The tuning code of the square arrangement; every other code uses the cube.
constexpr int kSquareTuning = 0;

constexpr const float (*mic_positions(int tuning))[3] {
    return tuning == kSquareTuning ? kSquarePositions : kCubePositions;
}
constexpr const int32_t* input_order(int tuning) {
    return tuning == kSquareTuning ? kSquareInputOrder : kIdentityInputOrder;
}

}  // namespace spac_tables
}  // namespace vrprocessor
