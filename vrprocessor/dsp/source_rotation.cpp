#include "vrprocessor/dsp/source_rotation.h"

#include <algorithm>
#include <cmath>

#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

constexpr double kHalfPiF = static_cast<double>(1.57079637f);

// atan2 in single precision without the library call, to a few 1e-7 radians: the ratio of the
// smaller to the larger magnitude is reduced to |t| <= tan(pi / 8) (atan t = pi / 4 +
// atan((t - 1) / (t + 1)) above it) and taken by the odd polynomial of the Cephes library's
// single-precision arc tangent; the octant and quadrant then follow from the signs and sizes.
// Zeros and NaN behave as std::atan2.
float fast_atan2(float y, float x) {
    constexpr float kPi = 3.14159265f;
    constexpr float kTanPiOver8 = 0.414213562f;
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float hi = std::max(ax, ay);
    if (hi == 0.0f) return std::signbit(x) ? std::copysign(kPi, y) : y;
    float t = std::min(ax, ay) / hi;
    float base = 0.0f;
    if (t > kTanPiOver8) {
        t = (t - 1.0f) / (t + 1.0f);
        base = kPi / 4.0f;
    }
    const float z = t * t;
    float r = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z -
               3.33329491539e-1f) *
                  z * t +
              t + base;
    if (ay > ax) r = kPi / 2.0f - r;
    if (x < 0.0f) r = kPi - r;
    return std::copysign(r, y);
}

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
        sd->rotatedAzimuth[i] = fast_atan2(y2, x1);
        sd->rotatedElevation[i] = fast_atan2(z2, std::sqrt(x1 * x1 + y2 * y2));
    }
}

}  // namespace vrprocessor
