// Small 3D helpers of the projection renderers and the rendering manager.
//
// Matrices are 4 x 4 floats, column-major as OpenGL takes them: element (row r, column c) is
// m[c * 4 + r], and M x v means x' = m0 x + m4 y + m8 z + m12. Quaternions are (x, y, z, w).
// Angles are radians unless a name says degrees. Pure functions, any thread.
#pragma once

#include "player/api/vek_player.h"

namespace ZEL {
namespace Math {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

void setIdentity(float m[16]);
// out = a x b; out may alias neither input.
void multiply(const float a[16], const float b[16], float out[16]);
void transpose(const float m[16], float out[16]);
// Rotation matrix of a unit quaternion (the rotation that turns a vector by q).
void matrixFromQuaternion(const VEK::Quaternion& q, float out[16]);
// The product qY(yaw) x qX(pitch) x qZ(-roll) of turns about +Y, +X and -Z (radians).
VEK::Quaternion quaternionFromEuler(float yaw, float pitch, float roll);
// v turned by q (q v q*); out may alias v.
void rotateVector(const VEK::Quaternion& q, const float v[3], float out[3]);
// The upper 3 x 3 of m applied to v; out may alias v.
void transformDirection(const float m[16], const float v[3], float out[3]);

float dot3(const float a[3], const float b[3]);
void cross3(const float a[3], const float b[3], float out[3]);
float length3(const float v[3]);
// Angle between two unit vectors in radians; the dot product is limited to [-1, 1] so that
// rounding never yields NaN.
float angleBetween(const float a[3], const float b[3]);

// OpenGL perspective projection: vertical field of view in radians, width / height, clip planes.
void perspective(float fovY, float aspect, float zNear, float zFar, float out[16]);

}  // namespace Math
}  // namespace ZEL
