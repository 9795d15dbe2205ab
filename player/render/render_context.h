// The abstract render context behind the render device, and its state cache.
//
// Exactly one context exists per process between RenderDevice::init and RenderDevice::shutdown.
// The device hands it the index and generation of every handle after its own validity tests;
// the context keeps per-index records and trusts those tests (indices are always below the
// kind's capacity).
//
// Thread: the host's OpenGL thread only, with the host's context current; no locks.
#pragma once

#include <cstdint>

#include "player/render/render_caps.h"
#include "player/render/render_handles.h"
#include "player/render/render_states.h"
#include "player/render/resource_desc.h"

namespace ZEL {

class IRenderContext {
public:
    IRenderContext(int32_t rendererType, const void* nativeContext);
    virtual ~IRenderContext();

    // Sets the context up; runs once after construction. False when the graphics API cannot be
    // used (missing entry points); the device then destroys the context without shutdown.
    virtual bool init() = 0;
    // Releases every graphics object the context still holds; runs before deletion.
    virtual void shutdown() = 0;
    virtual void beginFrame() = 0;  // the graphics state becomes the cache again
    virtual void endFrame() = 0;    // the graphics state goes back to the host
    virtual void caps(RenderCaps* out) = 0;
    // Cache back to the defaults, every binding invalid. Issues no graphics calls here; an
    // implementation may add its own.
    virtual void resetState();
    virtual bool reservedQueryA() = 0;
    virtual bool reservedQueryB() = 0;

    virtual void setRasterizerState(const RasterizerState* state, bool force) = 0;
    virtual void setBlendState(const BlendState* state, bool force) = 0;
    virtual void setDepthStencilState(const DepthStencilState* state, bool force) = 0;
    virtual void setScissor(const Rect* rect, bool force) = 0;
    virtual void setViewport(const Rect* rect, bool force) = 0;

    virtual void clearColor(uint32_t rgba) = 0;
    virtual void clearDepth(float depth) = 0;
    virtual void clearStencil(int32_t stencil) = 0;
    virtual void clear(uint32_t flags, uint32_t rgba, float depth, int32_t stencil) = 0;

    // The invalid handle unbinds; for a framebuffer it selects the host's render target.
    virtual void bindVertexBuffer(VertexBufferHandle h) = 0;
    virtual void bindIndexBuffer(IndexBufferHandle h) = 0;
    virtual void bindProgram(ProgramHandle h) = 0;
    virtual void bindTexture(TextureHandle h, uint16_t unit) = 0;  // unit below 32
    virtual void bindFramebuffer(FramebufferHandle h) = 0;

    // values: count elements of the uniform's type (floats or ints, matrices column-major).
    // False when the program has no such uniform or it holds fewer than count elements.
    virtual bool setUniform(ProgramHandle program, UniformHandle uniform, const void* values,
                            uint32_t count) = 0;
    virtual void setUniformForBoundProgram(UniformHandle uniform, const void* values,
                                           uint32_t count) = 0;
    virtual void setTextureSampler(TextureHandle h, const TextureSampler* sampler) = 0;

    // A count of all ones draws the whole bound vertex (or index) buffer.
    virtual void draw(uint32_t primitive, uint32_t first, uint32_t count) = 0;
    virtual void drawIndexed(uint32_t primitive, const void* offset, uint32_t count) = 0;

    virtual bool createVertexBuffer(VertexBufferHandle h, const VertexBufferDesc* desc) = 0;
    virtual bool createIndexBuffer(IndexBufferHandle h, const IndexBufferDesc* desc) = 0;
    virtual bool createProgram(ProgramHandle h, const char* vertexSource,
                               const char* fragmentSource) = 0;
    virtual bool createUniform(UniformHandle h, const char* name, int32_t type) = 0;
    virtual bool createTextureFromData(TextureHandle h, const TextureDataDesc* desc) = 0;
    virtual bool createTexture(TextureHandle h, const TextureDesc* desc) = 0;
    virtual bool createFramebufferFromTextures(FramebufferHandle h, const TextureHandle* textures,
                                               uint8_t count, uint16_t discardFlags) = 0;
    virtual bool createFramebuffer(FramebufferHandle h, int32_t colorFormat, int32_t depthFormat,
                                   uint16_t width, uint16_t height, uint8_t reserved,
                                   uint16_t discardFlags) = 0;
    virtual bool createFramebufferFromNative(FramebufferHandle h,
                                             const NativeFramebufferDesc* desc) = 0;

    virtual void destroyVertexBuffer(VertexBufferHandle h) = 0;
    virtual void destroyIndexBuffer(IndexBufferHandle h) = 0;
    virtual void destroyProgram(ProgramHandle h) = 0;
    virtual void destroyUniform(UniformHandle h) = 0;
    virtual void destroyTexture(TextureHandle h) = 0;
    virtual void destroyFramebuffer(FramebufferHandle h) = 0;

    virtual void pushDebugGroup(const char* text) = 0;
    virtual void popDebugGroup() = 0;
    // The graphics API's framebuffer name (the host's own for a wrapped framebuffer).
    virtual uint32_t nativeFramebufferId(FramebufferHandle h) = 0;

    int32_t rendererType() const { return rendererType_; }

    // Read access to the cache, for tests and diagnostics.
    const BlendState& cachedBlend() const { return blend_; }
    const DepthStencilState& cachedDepthStencil() const { return depthStencil_; }
    const RasterizerState& cachedRasterizer() const { return rasterizer_; }
    const Rect& cachedViewport() const { return viewport_; }
    const Rect& cachedScissor() const { return scissor_; }
    FramebufferHandle cachedFramebuffer() const { return framebuffer_; }
    TextureHandle cachedTexture(uint16_t unit) const {
        return unit < kMaxTextureUnits ? textures_[unit] : TextureHandle{};
    }

protected:
    int32_t rendererType_;
    const void* nativeContext_;  // kept, never read

    BlendState blend_;
    DepthStencilState depthStencil_;
    RasterizerState rasterizer_;
    Rect viewport_;
    Rect scissor_;
    uint32_t clearColor_ = 0;
    float clearDepth_ = 1.0f;
    int32_t clearStencil_ = 0;
    VertexBufferHandle vertexBuffer_;
    IndexBufferHandle indexBuffer_;
    ProgramHandle program_;
    TextureHandle textures_[kMaxTextureUnits];
    FramebufferHandle framebuffer_;  // invalid: the host's render target
};

}  // namespace ZEL
