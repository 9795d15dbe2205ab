#include "vrprocessor/dsp/source_rotation.h"

#include <algorithm>
#include <cmath>

#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

constexpr double kHalfPiF = static_cast<double>(1.57079637f);

}  // namespace

void rotate_source_directions(SourceDirections* sd, double yawDeg, double pitchDeg, double rollDeg,
                              int count, float* yawOut) {
    const float yaw = static_cast<float>(yawDeg / 180.0 * kPiFD);
    const float pitch = static_cast<float>(pitchDeg / 180.0 * kPiFD);
    const float roll = static_cast<float>(rollDeg / -180.0 * kPiFD);
    *yawOut = yaw;
    if (!sd) return;

    const int n = std::min(std::max(count, 0), sd->count);
    for (int i = 0; i < n; ++i) {
        const float az = sd->azimuth[i] - yaw;
        const double el = sd->elevation[i];
        const double y0 = std::sin(static_cast<double>(az)) * std::cos(el);
        // Clamped: rounding may push y0 a hair past 1 and the root would turn NaN.
        const double l = std::sqrt(std::max(0.0, 1.0 - y0 * y0));
        const double alpha =
            std::atan2(std::sin(el), std::cos(static_cast<double>(az)) * std::cos(el));
        const float x1 = static_cast<float>(l * std::cos(alpha - pitch));
        const float z1 = static_cast<float>(l * std::cos(alpha - (pitch + kHalfPiF)));
        const double beta = std::atan2(static_cast<double>(z1), y0);
        const double t = std::sqrt(std::max(0.0, 1.0 - static_cast<double>(x1) * x1));
        const float y2 = static_cast<float>(t * std::cos(beta - roll));
        const float z2 = static_cast<float>(t * std::cos(beta - (roll + kHalfPiF)));
        sd->x[i] = x1;
        sd->y[i] = y2;
        sd->z[i] = z2;
        sd->rotatedAzimuth[i] = static_cast<float>(std::atan2(static_cast<double>(y2), x1));
        sd->rotatedElevation[i] = static_cast<float>(
            std::atan2(static_cast<double>(z2),
                       std::sqrt(static_cast<double>(x1) * x1 + static_cast<double>(y2) * y2)));
    }
}

void rotate_source_directions_fast(SourceDirections* sd, double yawDeg, double pitchDeg,
                                   double rollDeg, int count, float* yawOut) {
    const float yaw = static_cast<float>(yawDeg / 180.0 * kPiFD);
    const float pitch = static_cast<float>(pitchDeg / 180.0 * kPiFD);
    const float roll = static_cast<float>(rollDeg / -180.0 * kPiFD);
    *yawOut = yaw;
    if (!sd) return;
    // Pitch turns about the ears' axis, then roll about the forward axis (rotation matrices of
    // the same angles as the double-precision path).
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    const int n = std::min(std::max(count, 0), sd->count);
    for (int i = 0; i < n; ++i) {
        const float az = sd->azimuth[i] - yaw;
        const float el = sd->elevation[i];
        const float ce = std::cos(el);
        const float px = std::cos(az) * ce, py = std::sin(az) * ce, pz = std::sin(el);
        const float x1 = px * cp + pz * sp;
        const float z1 = pz * cp - px * sp;
        const float y2 = py * cr + z1 * sr;
        const float z2 = z1 * cr - py * sr;
        sd->x[i] = x1;
        sd->y[i] = y2;
        sd->z[i] = z2;
        sd->rotatedAzimuth[i] = std::atan2(y2, x1);
        sd->rotatedElevation[i] = std::atan2(z2, std::sqrt(x1 * x1 + y2 * y2));
    }
}

}  // namespace vrprocessor
