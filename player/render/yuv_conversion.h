// How the renderers turn the samples of a YUV frame into RGB: one affine matrix a frame, chosen
// from the range and the matrix its stream signals (TextureSet::colorRange, colorMatrix), and
// handed to the fragment stage as the mat4 uniform "uYuvToRgb":
//     rgb = (uYuvToRgb * vec4(y, u, v, 1.0)).rgb, samples in [0, 1] as the textures return them.
// Camera files are often full-range BT.709 and HD files limited-range BT.709; drawn through one
// fixed BT.601 video-range matrix, their reds went dark and their highlights and shadows clipped.
//
// A frame that signals neither range nor matrix keeps the constants its path always had, so that
// such files look as before: the panorama renderers' NV12 path the video-range BT.601 matrix,
// the three-plane path and the identity and camera renderers their older 4:2:0 matrix. A frame
// that signals only one of the two takes video range, or BT.601, for the other. The packed 4:2:2
// path keeps its fixed constants: no decoder of this player delivers it, so nothing signals.
//
// Thread: the matrix is a pure function; setYuvToRgb runs on the host's OpenGL thread.
#pragma once

#include <cstdint>

#include "player/media/texture_set.h"
#include "player/render/render_handles.h"

namespace ZEL {

constexpr const char* kYuvToRgbUniform = "uYuvToRgb";

// The conversion a path keeps for frames that signal nothing.
enum class UnsignalledYuv {
    // y = Y - 16/255, u = U - 0.5, v = V - 0.5; r = 1.164 y + 1.596 v,
    // g = 1.164 y - 0.392 u - 0.813 v, b = 1.164 y + 2.017 u.
    kVideoRangeBt601,
    // y = (Y - 16/255) x 255/219, u = U - 128/255, v = V - 128/255; r = y + 1.403 v,
    // g = y - 0.344 u - 0.714 v, b = y + 1.770 u.
    kOlder420,
};

// The matrix for a frame's colorRange and colorMatrix (TextureColorRange, TextureColorMatrix),
// column-major 4 x 4 as OpenGL takes it. Unknown values count as unspecified.
void yuvToRgbMatrix(uint8_t colorRange, uint8_t colorMatrix, UnsignalledYuv unsignalled,
                    float out[16]);

// Sets the frame's matrix on the program (a program without the uniform ignores it).
void setYuvToRgb(ProgramHandle program, UniformHandle uniform, const TextureSet& set,
                 UnsignalledYuv unsignalled);

}  // namespace ZEL
