// The internal form of VEK::RenderView that the rendering manager reads, and the matrix of a
// head-orientation quaternion. Matrices are column-major, 16 floats.
#pragma once

#include <cstdint>

#include "player/api/vek_player.h"
#include "player/render/render_math.h"  // Math::matrixFromQuaternion

namespace ZEL {

struct EyeView {
    uint32_t renderTarget;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint32_t eye;  // 0 left, 1 right
    float projection[16];
    float eyeTransform[16];
};

// x and y move in front of width and height; any non-zero eye becomes 1.
EyeView toEyeView(const VEK::RenderView& view);
VEK::RenderView toRenderView(const EyeView& view);

namespace Math {
// Unit quaternion of a rotation matrix (trace method).
VEK::Quaternion quaternionFromRotationMatrix(const float m[16]);
}  // namespace Math

}  // namespace ZEL
