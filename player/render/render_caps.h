// What the graphics driver behind the render context can do.
#pragma once

#include <cstdint>

#include "player/render/texture_format.h"

namespace ZEL {

// Renderer types: -1 invalid, 0 null, 1 OpenGL ES, 2 OpenGL, 3 D3D11, 4 D3D12, 5 Metal,
// 6 Vulkan. Only 0, 1 and 2 make a context.
using RendererType = int32_t;
namespace RendererTypes {
enum : int32_t { Invalid = -1, Null = 0, OpenGLES = 1, OpenGL = 2, D3D11, D3D12, Metal, Vulkan };
}

struct RenderCaps {
    int32_t rendererType = -1;  // -1 until a context filled the record
    uint16_t maxTextureUnits = 0;
    uint16_t maxTextureSize = 0;
    uint16_t max3dTextureSize = 0;
    uint16_t maxCubeMapSize = 0;
    uint16_t maxColorAttachments = 0;  // at most 32
    uint8_t formatSupported[kTextureFormatCount] = {};
    uint8_t formatReserved[kTextureFormatCount] = {};  // no context fills it
    // The driver's texts, or "ZEL_NULL" where it returns none; static storage of the driver.
    const char* version = nullptr;
    const char* shadingLanguageVersion = nullptr;
    const char* vendor = nullptr;
    const char* renderer = nullptr;
};

}  // namespace ZEL
