#pragma once
// Per-channel direction state of a renderer's inputs (or of its analysis bands). Directions are
// radians inside; get/set take degrees. Arrays hold one float per channel.
#include <cstdint>
#include <vector>

namespace vrprocessor {

// Microphones whose band energies a direction set carries.
constexpr int kMaxAnalysisMics = 8;

struct SourceDirections {
    int count = 0;
    std::vector<float> azimuth;           // radians, positive to the left
    std::vector<float> elevation;         // radians, positive upwards
    std::vector<float> rotatedAzimuth;    // head frame, radians in [-pi, pi]
    std::vector<float> rotatedElevation;  // head frame, radians in [-pi/2, pi/2]
    std::vector<float> x, y, z;           // rotated unit vector: x forward, y left, z up
    // Direct ratio, 0.83 after reset. The binaural renderer reads it as the channel's direct share;
    // the spatial-capture analysis stores each band's direct-to-total energy ratio here.
    std::vector<float> value;
    std::vector<float> distance;  // 1.0 after reset
    // Written by the spatial-capture analysis, one entry per band:
    std::vector<float> energy;                           // band energy over all microphones
    std::vector<float> channelEnergy[kMaxAnalysisMics];  // band energy per microphone
    std::vector<int32_t> delayA;  // delay index 0..19 of the band triangle's second microphone
    std::vector<int32_t> delayB;  // delay index 0..19 of its third microphone
};

// Allocates the arrays for `count` channels and resets them. Returns null for a negative count.
SourceDirections* source_directions_create(int count);
// Coefficient 0.83, distance 1.0 and the default directions for `count` (at most the allocated
// count) on every channel.
void source_directions_reset(SourceDirections* sd, int count);
// Degrees and the stored distance; indices outside 0..count-1 leave the outputs untouched.
void source_directions_get(const SourceDirections* sd, int index, float* azimuthDeg,
                           float* elevationDeg, float* distance);
// Degrees in; indices outside 0..count-1 are ignored.
void source_directions_set(SourceDirections* sd, int index, float azimuthDeg, float elevationDeg,
                           float distance);
// Copies the set directions into the rotated arrays (no head rotation applies).
void source_directions_copy_unrotated(SourceDirections* sd, int count);
void source_directions_free(SourceDirections* sd);

}  // namespace vrprocessor
