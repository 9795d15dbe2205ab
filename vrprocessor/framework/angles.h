#pragma once
// Degree/radian conversion of the processing library. Directions cross every interface in
// degrees and are radians inside; the conversions use the single-precision value of pi so that
// stored directions round the same way wherever they are made.

namespace vrprocessor {

constexpr float kPiF = 3.14159274f;
constexpr double kPiFD = static_cast<double>(kPiF);

inline float deg_to_rad(float deg) {
    return static_cast<float>(deg / 180.0 * kPiFD);
}
inline float rad_to_deg(float rad) {
    return static_cast<float>(rad * 180.0 / kPiFD);
}

}  // namespace vrprocessor
