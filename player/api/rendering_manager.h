// What the player object needs of the rendering manager, and a basic manager that the runtime
// makes until the projection renderers are registered: it keeps the provider's frames flowing
// (track map, frame pick and upload, end of file) and draws nothing.
//
// Threads: every call on the host's OpenGL thread with its context current, except reset, which
// also comes from the host's control thread; setHeadMatrix, renderView and reset share one lock.
#pragma once

#include <cstdint>

#include "player/api/eye_view.h"
#include "player/api/vek_player.h"
#include "player/base/critical_section.h"
#include "player/render/host_render_target.h"

namespace ZEL {

class VideoProvider;

class RenderingManager {
public:
    virtual ~RenderingManager() = default;
    // A framebuffer handle wrapping the host's framebuffer; 0 on failure. Every manager wraps
    // the host's framebuffers the same way (host_render_target.h); no lock.
    virtual uint32_t createRenderTarget(const VEK::NativeFramebuffer* framebuffer, uint16_t width,
                                        uint16_t height) {
        return createHostRenderTarget(framebuffer, width, height);
    }
    // Handle 0 is ignored.
    virtual void destroyRenderTarget(uint32_t handle) { destroyHostRenderTarget(handle); }
    // The OpenGL framebuffer behind a handle; 0 for handle 0.
    virtual uint32_t renderTargetNativeId(uint32_t handle) {
        return hostRenderTargetNativeId(handle);
    }
    virtual void attachProviderDefault(VideoProvider* provider) = 0;
    // Head rotation, column-major 4 x 4. Picks the due frame, uploads it and rebuilds the
    // renderers when the track set changed.
    virtual void setHeadMatrix(const float headMatrix[16]) = 0;
    virtual void renderView(const EyeView& view) = 0;
    virtual void endFrame() = 0;
    // Forgets the provider and the renderers built for it.
    virtual void reset() = 0;
};

class BasicRenderingManager : public RenderingManager {
public:
    void attachProviderDefault(VideoProvider* provider) override;
    void setHeadMatrix(const float headMatrix[16]) override;
    void renderView(const EyeView&) override {}
    void endFrame() override {}
    void reset() override;

private:
    CriticalSection lock_;
    VideoProvider* provider_ = nullptr;
};

}  // namespace ZEL
