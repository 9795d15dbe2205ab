// Render targets that wrap the host's own framebuffers, shared by every rendering manager.
//
// Thread: the host's OpenGL thread with its context current; no locks (the render device's).
#pragma once

#include <cstdint>

#include "player/api/vek_player.h"

namespace ZEL {

// A framebuffer handle wrapping the host's framebuffer (width x height pixels); 0 for a null
// framebuffer or when the device refuses it.
uint32_t createHostRenderTarget(const VEK::NativeFramebuffer* framebuffer, uint16_t width,
                                uint16_t height);
// Handle 0 is ignored; so is a stale one.
void destroyHostRenderTarget(uint32_t handle);
// The OpenGL framebuffer behind a handle; 0 for handle 0.
uint32_t hostRenderTargetNativeId(uint32_t handle);

}  // namespace ZEL
