// Hooks for tests only: the device's process-wide state normally lives from load to process end.
#pragma once

#include <cstdint>

namespace ZEL {
namespace RenderDeviceTesting {

// Shuts a live context down, then puts pools, framebuffer records, capability copy, host
// target, extension flags and OpenGL entry points back to their load-time state.
void resetProcessState();

// Sets the generation an index of the texture pool will hand out next (1..65535).
void setTextureGeneration(uint32_t index, uint16_t generation);

// Number of free indices in the vertex-buffer and texture pools.
uint32_t freeVertexBuffers();
uint32_t freeTextures();

}  // namespace RenderDeviceTesting
}  // namespace ZEL
