// View matrices shared by the video item and the window headset device. Matrices are
// column-major float[16] (element m[row][column] at index column * 4 + row), as RenderView
// carries them.
#pragma once

namespace vekview {

// Near and far planes of the viewer's own views, metres.
constexpr float kNearM = 0.2f;
constexpr float kFarM = 10000.0f;

// Perspective projection with a vertical field of view in degrees and width / height aspect,
// computed in single precision (m[1][1] = 1 / tan(fovY / 2)).
void perspective(float fovYDeg, float aspect, float out[16]);

// The identity with a translation along x (metres): the eye's offset from the head.
void eyeTranslation(float xM, float out[16]);

}  // namespace vekview
