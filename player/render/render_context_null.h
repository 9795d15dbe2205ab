// The render context of renderer type 0: accepts every operation and draws nothing, so the
// device, the renderers and the handle bookkeeping run without a graphics API.
#pragma once

#include "player/render/render_context.h"

namespace ZEL {

// Stands in for a graphics API by answering each call from the device with a fixed value and
// touching no memory, not even its arguments. RenderDevice::init builds it for the null type, and
// from then on the device calls it through the IRenderContext interface. The answers matter only
// where the device acts on them: init and the creates return true, so contexts and handles are
// kept, while setUniform returns false and nativeFramebufferId returns 0. It adds no state of its
// own, so it demands no order of calls.
class RenderContextNull final : public IRenderContext {
public:
    explicit RenderContextNull(const void* nativeContext) : IRenderContext(0, nativeContext) {}

    // A false here would make RenderDevice::init destroy the object again and return kInitFailed.
    bool init() override { return true; }
    void shutdown() override {}
    void beginFrame() override {}
    void endFrame() override {}
    void caps(RenderCaps*) override {}  // the device's copy keeps its load-time content
    bool reservedQueryA() override { return true; }
    bool reservedQueryB() override { return true; }

    void setRasterizerState(const RasterizerState*, bool) override {}
    void setBlendState(const BlendState*, bool) override {}
    void setDepthStencilState(const DepthStencilState*, bool) override {}
    void setScissor(const Rect*, bool) override {}
    void setViewport(const Rect*, bool) override {}
    void clearColor(uint32_t) override {}
    void clearDepth(float) override {}
    void clearStencil(int32_t) override {}
    void clear(uint32_t, uint32_t, float, int32_t) override {}
    void bindVertexBuffer(VertexBufferHandle) override {}
    void bindIndexBuffer(IndexBufferHandle) override {}
    void bindProgram(ProgramHandle) override {}
    void bindTexture(TextureHandle, uint16_t) override {}
    void bindFramebuffer(FramebufferHandle) override {}
    // The device hands this false straight to its caller, so under this context a failed uniform
    // upload is the normal result and must not be treated as fatal.
    bool setUniform(ProgramHandle, UniformHandle, const void*, uint32_t) override { return false; }
    void setUniformForBoundProgram(UniformHandle, const void*, uint32_t) override {}
    void setTextureSampler(TextureHandle, const TextureSampler*) override {}
    void draw(uint32_t, uint32_t, uint32_t) override {}
    void drawIndexed(uint32_t, const void*, uint32_t) override {}

    // True is what makes allocateAndCreate keep the handle; with false it would release the index
    // and the caller would get the invalid handle. The same holds for the other creates below.
    bool createVertexBuffer(VertexBufferHandle, const VertexBufferDesc*) override { return true; }
    bool createIndexBuffer(IndexBufferHandle, const IndexBufferDesc*) override { return true; }
    bool createProgram(ProgramHandle, const char*, const char*) override { return true; }
    bool createUniform(UniformHandle, const char*, int32_t) override { return true; }
    bool createTextureFromData(TextureHandle, const TextureDataDesc*) override { return true; }
    bool createTexture(TextureHandle, const TextureDesc*) override { return true; }
    bool createFramebufferFromTextures(FramebufferHandle, const TextureHandle*, uint8_t,
                                       uint16_t) override {
        return true;
    }
    bool createFramebuffer(FramebufferHandle, int32_t, int32_t, uint16_t, uint16_t, uint8_t,
                           uint16_t) override {
        return true;
    }
    bool createFramebufferFromNative(FramebufferHandle, const NativeFramebufferDesc*) override {
        return true;
    }
    // Nothing to release here or in the other destroys: the device gives the index back to its
    // pool itself, after this call.
    void destroyVertexBuffer(VertexBufferHandle) override {}
    void destroyIndexBuffer(IndexBufferHandle) override {}
    void destroyProgram(ProgramHandle) override {}
    void destroyUniform(UniformHandle) override {}
    void destroyTexture(TextureHandle) override {}
    void destroyFramebuffer(FramebufferHandle) override {}
    void pushDebugGroup(const char*) override {}
    void popDebugGroup() override {}
    // The same value the device returns when there is no context.
    uint32_t nativeFramebufferId(FramebufferHandle) override { return 0; }
};

}  // namespace ZEL
