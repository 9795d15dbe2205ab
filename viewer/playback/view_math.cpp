#include "viewer/playback/view_math.h"

#include <cmath>
#include <cstring>

namespace vekview {

void perspective(float fovYDeg, float aspect, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    // acos(0) * 2 / 360 is half a degree in radians: the tangent takes half the field of view.
    const float halfAngle = static_cast<float>(std::acos(0.0) * 2.0 / 360.0) * fovYDeg;
    const float f = 1.0f / std::tan(halfAngle);
    out[0] = f / aspect;
    out[5] = f;
    out[10] = -(kFarM + kNearM) / (kFarM - kNearM);
    out[14] = -2.0f * kFarM * kNearM / (kFarM - kNearM);
    out[11] = -1.0f;
}

void eyeTranslation(float xM, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
    out[12] = xM;
}

}  // namespace vekview
