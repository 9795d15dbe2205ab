#pragma once
// The 36 directions at which the binaural renderers' ear filters are stored, in table order:
// five rings (about -46, -22, 0, +22 and +44 degrees of elevation). Degrees, azimuth positive to
// the left, elevation positive upwards. Shared by the table generator (which measures the ear
// filters and the panning grid at these points) and the loaders (which hand them to the
// renderers in radians).

namespace vrprocessor {

constexpr int kMeasuredDirectionCount = 36;

constexpr float kMeasuredAzimuthDeg[kMeasuredDirectionCount] = {
    -90, 148,  30,                                                 // about -46
    -30, -68,  -107, -151, 167,  128,  96,  51,  11,               // about -22
    4,   -30,  -62,  -88,  -122, -148, 179, 153, 121, 95, 57, 31,  // horizon
    -10, -48,  -86,  -127, -170, 148,  110, 72,  32,               // about +22
    -30, -147, 98,                                                 // about +44
};

constexpr float kMeasuredElevationDeg[kMeasuredDirectionCount] = {
    -46, -46, -47,                                         // about -46
    -22, -22, -22, -21, -22, -22, -23, -23, -23,           // about -22
    -1,  0,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0,  // horizon
    22,  22,  21,  21,  22,  22,  22,  22,  22,            // about +22
    44,  43,  45,                                          // about +44
};

}  // namespace vrprocessor
