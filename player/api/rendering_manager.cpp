#include "player/api/rendering_manager.h"

#include "player/media/video_provider.h"
#include "player/render/render_device.h"

namespace ZEL {

uint32_t BasicRenderingManager::createRenderTarget(const VEK::NativeFramebuffer* framebuffer,
                                                   uint16_t width, uint16_t height) {
    if (!framebuffer) return 0;
    NativeFramebufferDesc desc;
    desc.width = width;
    desc.height = height;
    desc.glFramebuffer = &framebuffer->glFramebuffer;
    return RenderDevice::createFramebufferFromNative(desc).value;
}

void BasicRenderingManager::destroyRenderTarget(uint32_t handle) {
    if (handle == 0) return;
    RenderDevice::destroyFramebuffer(FramebufferHandle{handle});
}

uint32_t BasicRenderingManager::renderTargetNativeId(uint32_t handle) {
    if (handle == 0) return 0;
    return RenderDevice::nativeFramebufferId(FramebufferHandle{handle});
}

void BasicRenderingManager::attachProviderDefault(VideoProvider* provider) {
    ScopedLock lock(&lock_);
    provider_ = provider;
}

void BasicRenderingManager::setHeadMatrix(const float*) {
    ScopedLock lock(&lock_);
    if (!provider_ || !provider_->hasSource()) return;
    if (provider_->tracksChanged()) provider_->tracks();
    provider_->updateFrame();
}

void BasicRenderingManager::reset() {
    ScopedLock lock(&lock_);
    provider_ = nullptr;
}

}  // namespace ZEL
