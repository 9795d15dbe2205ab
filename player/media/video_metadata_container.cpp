/*
 * Keeps one metadata record, lens or projection, and derives viewing values from the lens one. A
 * setter copies its record and marks the kind. computeOrientation must then be called for the
 * quaternion and direction to follow new angles, while the principal offsets are computed afresh
 * at each call.
 */
#include "player/media/video_metadata_container.h"

#include <cmath>

namespace ZEL {

namespace {

// Degrees to radians as the renderers expect it (single-precision constant).
constexpr float kDegToRad = 0.017453292f;

struct Quat {
    float x, y, z, w;
};

// Hamilton product: the order matters, as the result rotates by b first, then by a.
Quat multiply(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The axis must have unit length for the result to be a pure rotation.
Quat axisAngle(float ax, float ay, float az, float angleRad) {
    const float s = std::sin(angleRad * 0.5f);
    return {ax * s, ay * s, az * s, std::cos(angleRad * 0.5f)};
}

}  // namespace

bool VideoMetadataContainer::reset() {
    kind_ = kEmpty;
    trackId_ = 255;
    auxiliaryId_ = 255;
    return true;
}

bool VideoMetadataContainer::setProjectionRecord(const ProjectionRecord& record, uint8_t id) {
    projection_ = record;
    kind_ = kProjection;
    trackId_ = id;
    return true;
}

bool VideoMetadataContainer::setLensRecord(const LensRecord& record) {
    lens_ = record;
    lens_.recordType = 0;
    kind_ = kLens;
    trackId_ = record.lensId;
    auxiliaryId_ = record.auxiliaryId;
    return true;
}

void VideoMetadataContainer::computeOrientation() {
    const Quat qYaw = axisAngle(0, 1, 0, lens_.yawDeg * kDegToRad);
    const Quat qPitch = axisAngle(1, 0, 0, lens_.pitchDeg * kDegToRad);
    const Quat qRoll = axisAngle(0, 0, 1, lens_.rollDeg * kDegToRad);
    // Roll acts first, then pitch, then yaw. Yaw 90 alone turns the direction to about (-1, 0, 0).
    const Quat q = multiply(multiply(qYaw, qPitch), qRoll);
    orientation_.x = q.x;
    orientation_.y = q.y;
    orientation_.z = q.z;
    orientation_.w = q.w;
    // v' = q v q*, with v = (0, 0, -1) as a pure quaternion.
    const Quat v{0, 0, -1, 0};
    const Quat conj{-q.x, -q.y, -q.z, q.w};
    const Quat r = multiply(multiply(q, v), conj);
    direction_[0] = r.x;
    direction_[1] = r.y;
    direction_[2] = r.z;
}

// The kind is checked because lens_ outlives reset and setProjectionRecord. A centre of 1100 in an
// image 2000 wide, with region width 0.5, gives (0.55 - 0.5) x 0.5 = 0.025.
float VideoMetadataContainer::principalOffsetX() const {
    if (kind_ != kLens || lens_.imageWidth <= 0 || lens_.regionWidth > 1.0f) return 0.0f;
    return static_cast<float>((static_cast<double>(lens_.centreX) / lens_.imageWidth - 0.5) *
                              static_cast<double>(lens_.regionWidth));
}

float VideoMetadataContainer::principalOffsetY() const {
    if (kind_ != kLens || lens_.imageHeight <= 0 || lens_.regionHeight > 1.0f) return 0.0f;
    return static_cast<float>((static_cast<double>(lens_.centreY) / lens_.imageHeight - 0.5) *
                              static_cast<double>(lens_.regionHeight));
}

}  // namespace ZEL
