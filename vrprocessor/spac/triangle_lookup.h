#pragma once
// The three members of a fixed direction set (the microphones of an array) that surround a
// direction, closest first, with their panning gains. Built once over the set: a triangulated
// amplitude panner (dsp/loudspeaker_panner.h) plus a table of 360 x 181 whole-degree cells that
// names, per cell, the three members that matter, ordered by their closeness to the cell's
// direction. Each query costs one panner evaluation and one table read.
//
// Angles are degrees: azimuth from the front (x) towards the left (y), elevation upwards.
// Built on the set-up thread; a query writes the lookup's scratch gains, so one lookup serves one
// thread at a time. Nothing is allocated per query.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct LoudspeakerPanner;

struct TriangleLookup {
    static constexpr int kAzimuthCells = 360;    // azimuth 0..359 degrees
    static constexpr int kElevationCells = 181;  // elevation -90..90 degrees

    LoudspeakerPanner* panner = nullptr;  // owned
    // kAzimuthCells x kElevationCells x 3 member indices; cell = azimuth x 181 + elevation + 90.
    std::vector<uint8_t> cells;
    int memberCount = 0;
    std::vector<float> gains;  // memberCount: scratch of the last panner evaluation
};

// Builds the lookup over `count` directions (degrees, count floats each) into *out. *out is null
// when no panner can be built over them (fewer than 2 or more than 26 members, or no triangle)
// or memory runs out.
void triangle_lookup_build(TriangleLookup** out, const float* azimuthDeg, const float* elevationDeg,
                           int count);

// The three members of the direction's cell, closest first, and each one's panning gain for the
// exact direction. Any finite azimuth is wrapped into 0..359; elevations beyond +-90 use the edge
// rows; a non-finite angle counts as 0. A member may repeat when fewer than three have a gain.
void triangle_lookup_query(TriangleLookup* lookup, float azimuthDeg, float elevationDeg,
                           float gains[3], int members[3]);

// The table cell a query reads (exposed for tests).
int triangle_lookup_cell(float azimuthDeg, float elevationDeg);

// Frees the panner and the lookup; null is ignored.
void triangle_lookup_free(TriangleLookup* lookup);

}  // namespace vrprocessor
