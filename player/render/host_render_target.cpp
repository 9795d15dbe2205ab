/*
 * Passes the host's framebuffers to RenderDevice and hands them around as plain 32-bit handle
 * values, with 0 meaning no target in all three functions.
 */
#include "player/render/host_render_target.h"

#include "player/render/render_device.h"

namespace ZEL {

uint32_t createHostRenderTarget(const VEK::NativeFramebuffer* framebuffer, uint16_t width,
                                uint16_t height) {
    if (!framebuffer) return 0;
    NativeFramebufferDesc desc;
    desc.width = width;
    desc.height = height;
    // This is the address of the host's field, so framebuffer must stay valid during the call.
    desc.glFramebuffer = &framebuffer->glFramebuffer;
    return RenderDevice::createFramebufferFromNative(desc).value;
}

void destroyHostRenderTarget(uint32_t handle) {
    if (handle == 0) return;
    RenderDevice::destroyFramebuffer(FramebufferHandle{handle});
}

uint32_t hostRenderTargetNativeId(uint32_t handle) {
    if (handle == 0) return 0;
    return RenderDevice::nativeFramebufferId(FramebufferHandle{handle});
}

}  // namespace ZEL
