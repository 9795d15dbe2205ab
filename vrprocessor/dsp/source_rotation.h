#pragma once
// Turns the directions of a renderer's inputs into the listener's head frame, once per block:
// yaw first (a subtraction from the azimuth), then pitch, then roll.
#include "vrprocessor/framework/source_directions.h"

namespace vrprocessor {

// Angles in degrees (listener control). Rotates channels 0..count-1 (at most the record's count)
// from azimuth/elevation into rotatedAzimuth, rotatedElevation and x, y, z; the set directions
// are never changed. Writes the yaw in radians to *yawOut, even for count 0.
void rotate_source_directions(SourceDirections* sd, double yawDeg, double pitchDeg, double rollDeg,
                              int count, float* yawOut);

// The same rotation in single precision for renderers that turn many directions every block:
// each direction becomes a unit vector that one rotation matrix turns, which takes two sines and
// cosines and two polynomial arc tangents instead of a dozen double-precision calls. The vector
// and angles agree with rotate_source_directions to a few 1e-6 (well under a thousandth of a
// degree).
void rotate_source_directions_fast(SourceDirections* sd, double yawDeg, double pitchDeg,
                                   double rollDeg, int count, float* yawOut);

}  // namespace vrprocessor
