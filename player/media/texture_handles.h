// How a video decoder's own OpenGL textures become render-device texture handles.
//
// The render device installs its wrapper when it starts (kind "existing native texture");
// until one is installed a handle is the OpenGL texture name itself, which is what a host
// without the render device (tests, tools) reads back.
// Threads: install before the first upload; wrap and release run on the host's OpenGL thread.
#pragma once

#include <cstdint>

namespace ZEL {

// Render-device texture formats the decoder asks for.
constexpr uint32_t kTextureFormatR8 = 17;
constexpr uint32_t kTextureFormatRG8 = 29;

struct TextureHandleFunctions {
    // A handle for an existing OpenGL 2D texture of the given format and size; 0 on failure.
    uint32_t (*wrap)(uint32_t glTexture, uint32_t format, uint16_t width, uint16_t height);
    void (*release)(uint32_t handle);
};

// Null restores the identity (handle = OpenGL name).
void setTextureHandleFunctions(const TextureHandleFunctions* functions);
uint32_t wrapNativeTexture(uint32_t glTexture, uint32_t format, uint16_t width, uint16_t height);
void releaseTextureHandle(uint32_t handle);

}  // namespace ZEL
