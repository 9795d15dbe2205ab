// Descriptions handed to the render device's create operations.
#pragma once

#include <cstdint>

#include "player/render/render_handles.h"
#include "player/render/vertex_layout.h"

namespace ZEL {

// A vertex buffer: its vertex count is size / layout.stride (0 when the stride is 0).
struct VertexBufferDesc {
    VertexLayout layout;
    uint32_t usage = 0;          // BufferUsage
    const void* data = nullptr;  // size bytes, or null for storage only
    uint32_t size = 0;
};

// Unsigned 32-bit indices; the index count is size / 4.
struct IndexBufferDesc {
    uint32_t usage = 0;
    const void* data = nullptr;
    uint32_t size = 0;
};

// Wraps a texture the caller made and keeps owning (the video decoder's R8 and RG8 planes).
struct TextureDesc {
    uint32_t kind = 0;  // TextureKind
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t format = 0;                      // TextureFormat
    const uint32_t* nativeTexture = nullptr;  // points to the OpenGL texture name
};

// A texture the context creates and fills. data holds extraMipLevels + 1 levels one after
// another, each bitsPerPixel / 8 x (width >> L) x (height >> L) bytes, tightly packed; dataSize
// says how many bytes data holds, and a description whose levels need more is refused.
struct TextureDataDesc {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t extraMipLevels = 0;
    uint8_t generateMipmaps = 0;
    int32_t format = -1;  // TextureFormat
    int32_t wrapS = 0;    // WrapMode
    int32_t wrapT = 0;
    int32_t wrapR = 0;   // 3D only
    int32_t filter = 0;  // TextureFilter
    const void* data = nullptr;
    uint64_t dataSize = 0;
};

struct TextureSampler {
    int32_t wrapS = 0;
    int32_t wrapT = 0;
    int32_t wrapR = 0;
    int32_t filter = 0;
};

// discardFlags: bits 0-7 colour attachments 0-7; bits 8-9 depth (1), stencil (2), both (3).
// Kept with the framebuffer; nothing is discarded.
struct FramebufferDesc {
    int32_t colorFormat = -1;  // -1 none
    int32_t depthFormat = -1;  // -1 none; a format with depth bits, stencil bits or both
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t reserved = 0;
    uint16_t discardFlags = 0;
};

struct FramebufferTexturesDesc {
    const TextureHandle* textures = nullptr;  // count handles
    uint8_t count = 0;                        // at most 32; more is refused
    uint8_t ownsTextures = 0;                 // destroy the textures with the framebuffer
    uint16_t discardFlags = 0;
};

// The host's framebuffer, wrapped; the context never deletes or configures it.
struct NativeFramebufferDesc {
    uint16_t width = 0;
    uint16_t height = 0;
    const uint32_t* glFramebuffer = nullptr;
};

}  // namespace ZEL
