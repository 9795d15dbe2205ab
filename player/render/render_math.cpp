/*
 * Matrix, quaternion and vector arithmetic for drawing: quaternions become column-major matrices,
 * which turn directions or are multiplied into larger transforms. The small functions build on
 * each other, rotateVector on matrixFromQuaternion and transformDirection, length3 and
 * angleBetween on dot3. No state is kept, so a result depends on the arguments alone.
 */
#include "player/render/render_math.h"

#include <cmath>
#include <cstring>

namespace ZEL {
namespace Math {

void setIdentity(float m[16]) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Column c of out is a applied to column c of b, so on a vector b acts first. out is written while
// both inputs are still being read, hence the ban on aliasing.
void multiply(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
}

void transpose(const float m[16], float out[16]) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) out[r * 4 + c] = m[c * 4 + r];
    }
}

void matrixFromQuaternion(const VEK::Quaternion& q, float m[16]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // The 1 - 2(...) form holds for unit length only; (0, 0, 0, 1) gives the identity.
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + w * z);
    m[2] = 2 * (x * z - w * y);
    m[3] = 0;
    m[4] = 2 * (x * y - w * z);
    m[5] = 1 - 2 * (x * x + z * z);
    m[6] = 2 * (y * z + w * x);
    m[7] = 0;
    m[8] = 2 * (x * z + w * y);
    m[9] = 2 * (y * z - w * x);
    m[10] = 1 - 2 * (x * x + y * y);
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

VEK::Quaternion quaternionFromEuler(float a, float b, float c) {
    const float sa = std::sin(a * 0.5f), ca = std::cos(a * 0.5f);
    const float sb = std::sin(b * 0.5f), cb = std::cos(b * 0.5f);
    const float sc = std::sin(c * 0.5f), cc = std::cos(c * 0.5f);
    VEK::Quaternion q;
    q.x = sb * ca * cc - cb * sa * sc;
    q.y = cb * sa * cc + sb * ca * sc;
    q.z = -cb * ca * sc - sb * sa * cc;
    q.w = cb * ca * cc - sb * sa * sc;
    return q;
}

void rotateVector(const VEK::Quaternion& q, const float v[3], float out[3]) {
    float m[16];
    matrixFromQuaternion(q, m);
    transformDirection(m, v, out);
}

void transformDirection(const float m[16], const float v[3], float out[3]) {
    // Copied first, so that writing out[0] does not spoil v when both are the same array.
    const float x = v[0], y = v[1], z = v[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[2] * x + m[6] * y + m[10] * z;
}

float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void cross3(const float a[3], const float b[3], float out[3]) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

float length3(const float v[3]) {
    return std::sqrt(dot3(v, v));
}

float angleBetween(const float a[3], const float b[3]) {
    float d = dot3(a, b);
    if (d > 1.0f) d = 1.0f;
    if (d < -1.0f) d = -1.0f;
    return std::acos(d);
}

// m[11] = -1 puts -z into w: a point at z = -zNear lands on depth -1, one at -zFar on +1. Equal
// clip planes, a zero aspect or a zero fovY divide by zero.
void perspective(float fovY, float aspect, float zNear, float zFar, float m[16]) {
    std::memset(m, 0, 16 * sizeof(float));
    const float f = 1.0f / std::tan(fovY * 0.5f);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0f;
    m[14] = 2.0f * zFar * zNear / (zNear - zFar);
}

}  // namespace Math
}  // namespace ZEL
