// GLSL sources of the projection renderers. The renderers put a prelude in front of them
// (version line, pixel-format define, their own defines, SAMPLER_TYPE); see video_renderer.h.
//
// Every source compiles as GLSL 1.50 and as older GLSL: below 130, in/out become
// attribute/varying, texture becomes texture2D and the result goes to gl_FragColor. Under
// OpenGL ES the fragment stage takes high precision when it has it, else medium.
#pragma once

namespace ZEL {
namespace ShaderSources {

// Shared by the equirectangular and Lambert renderers. Neither carries a version line: both
// stages get the renderer's prelude.
extern const char* const kPanoramaVertex;
extern const char* const kPanoramaFragment;

extern const char* const kCubeVertex;    // no version line
extern const char* const kCubeFragment;  // defines CUBE_SHADER itself

extern const char* const kIdentityVertex;  // carries its own version line
extern const char* const kIdentityFragment;
extern const char* const kIdentityBlendFragment;

extern const char* const kCameraVertex;  // no version line
extern const char* const kCameraFragment;

extern const char* const kWatermarkVertex;    // carries its own version line
extern const char* const kWatermarkFragment;  // carries its own version line

}  // namespace ShaderSources
}  // namespace ZEL
