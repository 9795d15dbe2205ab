/*
 * Copies a host's view record into the internal layout and back, and turns a rotation matrix into
 * a quaternion. The copies go field by field because the two records order their fields
 * differently. Nothing here keeps state.
 */
#include "player/api/eye_view.h"

#include <cmath>
#include <cstring>

namespace ZEL {

EyeView toEyeView(const VEK::RenderView& view) {
    EyeView e;
    e.renderTarget = view.renderTarget;
    e.x = view.x;
    e.y = view.y;
    e.width = view.width;
    e.height = view.height;
    e.eye = view.eye != 0 ? 1 : 0;
    std::memcpy(e.projection, view.projection, sizeof(e.projection));
    std::memcpy(e.eyeTransform, view.eyeTransform, sizeof(e.eyeTransform));
    return e;
}

VEK::RenderView toRenderView(const EyeView& e) {
    VEK::RenderView view;
    view.renderTarget = e.renderTarget;
    view.width = e.width;
    view.height = e.height;
    view.x = e.x;
    view.y = e.y;
    view.eye = e.eye;
    std::memcpy(view.projection, e.projection, sizeof(view.projection));
    std::memcpy(view.eyeTransform, e.eyeTransform, sizeof(view.eyeTransform));
    return view;
}

namespace Math {

VEK::Quaternion quaternionFromRotationMatrix(const float m[16]) {
    // Column-major: element (row r, column c) is m[c * 4 + r].
    auto at = [m](int r, int c) { return m[c * 4 + r]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    VEK::Quaternion q{0, 0, 0, 1};
    // Each branch takes the root for the component of largest magnitude, so s, four times that
    // component, is never close to zero as a divisor. The identity has trace 3, so s = 4, w = 1
    // and the rest are 0.
    if (trace >= m[0] && trace >= m[5] && trace >= m[10]) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (at(2, 1) - at(1, 2)) / s;
        q.y = (at(0, 2) - at(2, 0)) / s;
        q.z = (at(1, 0) - at(0, 1)) / s;
    } else if (m[0] >= m[5] && m[0] >= m[10]) {
        // Half turns end up in these branches. About x the diagonal is 1, -1, -1 and the trace -1,
        // so s = 4, x = 1 and w = 0.
        const float s = std::sqrt(1.0f + at(0, 0) - at(1, 1) - at(2, 2)) * 2;
        q.w = (at(2, 1) - at(1, 2)) / s;
        q.x = 0.25f * s;
        q.y = (at(0, 1) + at(1, 0)) / s;
        q.z = (at(0, 2) + at(2, 0)) / s;
    } else if (m[5] >= m[10]) {
        const float s = std::sqrt(1.0f + at(1, 1) - at(0, 0) - at(2, 2)) * 2;
        q.w = (at(0, 2) - at(2, 0)) / s;
        q.x = (at(0, 1) + at(1, 0)) / s;
        q.y = 0.25f * s;
        q.z = (at(1, 2) + at(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + at(2, 2) - at(0, 0) - at(1, 1)) * 2;
        q.w = (at(1, 0) - at(0, 1)) / s;
        q.x = (at(0, 2) + at(2, 0)) / s;
        q.y = (at(1, 2) + at(2, 1)) / s;
        q.z = 0.25f * s;
    }
    // Takes out the rounding error of a matrix that is not exactly orthonormal; a zero length is
    // left undivided.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 0) {
        q.x /= n;
        q.y /= n;
        q.z /= n;
        q.w /= n;
    }
    return q;
}

}  // namespace Math
}  // namespace ZEL
