// The handle-based render front end through which the whole playback library draws.
//
// A set of free operations over per-process state: six handle pools, the framebuffer records
// and the one render context made by init. Resources are addressed only through handles whose
// generation is tested, so a stale handle is recognised and ignored; a create that fails returns
// the invalid handle 0 and nothing else is reported.
//
// Lifecycle: init once per runtime (by the player's runtime), shutdown when it ends. The pools
// and records live from load to process end; init and shutdown do not reset them. Without a
// context (before init, after shutdown, or after a refused init) every operation does nothing
// and every create returns the invalid handle.
//
// Thread: the host's OpenGL thread only, inside the host's rendering call with its context
// current. No locks.
#pragma once

#include <cstdint>

#include "player/render/render_caps.h"
#include "player/render/render_handles.h"
#include "player/render/render_states.h"
#include "player/render/resource_desc.h"

namespace ZEL {

class IRenderContext;

namespace RenderDevice {

// Results of init; the same values as the library's result codes.
constexpr int kInitOk = 0;
constexpr int kInitOutOfMemory = 100;   // the context object could not be allocated
constexpr int kInitWrongState = 200;    // a context exists already
constexpr int kInitNotSupported = 300;  // renderer type other than 0, 1 and 2
constexpr int kInitFailed = 301;        // the context could not set up (missing entry points)

// Builds the one context: type 0 the null context, 1 and 2 the OpenGL context. Any other type
// makes no context and returns kInitNotSupported; a context whose own init fails is destroyed
// and kInitFailed returned. hasContext() tells the caller whether drawing can work.
int init(RendererType rendererType, const void* nativeContext);
// The context's shutdown (its remaining graphics objects are deleted) and destruction.
void shutdown();
bool hasContext();
IRenderContext* context();  // null without a context

void beginFrame();
void endFrame();
void resetState();

RendererType rendererType();                  // -1 without a context
const char* rendererName(RendererType type);  // null outside -1..6
// Appends 0, 2 and 6; list must have room for three more entries at *count.
void supportedRendererTypes(uint32_t list[], uint8_t* count);
// The copy of the context's capability record taken at init.
const RenderCaps& caps();

bool isValid(VertexBufferHandle h);
bool isValid(IndexBufferHandle h);
bool isValid(ProgramHandle h);
bool isValid(UniformHandle h);
bool isValid(TextureHandle h);
bool isValid(FramebufferHandle h);

bool isTextureFormatSupported(TextureFormat format);
bool textureFormatReservedFlag(TextureFormat format);
// The graphics API's name of the framebuffer; 0 when there is none.
uint32_t nativeFramebufferId(FramebufferHandle h);

VertexBufferHandle createVertexBuffer(const VertexBufferDesc& desc);
IndexBufferHandle createIndexBuffer(const IndexBufferDesc& desc);
ProgramHandle createProgram(const char* vertexSource, const char* fragmentSource);
UniformHandle createUniform(const char* name, int32_t uniformType);
TextureHandle createTexture(const TextureDesc& desc);
TextureHandle createTextureFromData(const TextureDataDesc& desc);
FramebufferHandle createFramebuffer(const FramebufferDesc& desc);
// More than 32 textures are refused.
FramebufferHandle createFramebufferFromTextures(const FramebufferTexturesDesc& desc);
FramebufferHandle createFramebufferFromNative(const NativeFramebufferDesc& desc);

// A handle that is not valid (invalid, stale or already destroyed) is ignored.
void destroyVertexBuffer(VertexBufferHandle h);
void destroyIndexBuffer(IndexBufferHandle h);
void destroyProgram(ProgramHandle h);
void destroyUniform(UniformHandle h);
void destroyTexture(TextureHandle h);
// Destroys, last first, the textures of a framebuffer made with ownsTextures set.
void destroyFramebuffer(FramebufferHandle h);

// Bindings test no generation (the contexts cache by handle); an index beyond the kind's pool
// is ignored.
void bindVertexBuffer(const VertexBufferHandle& h);
void bindIndexBuffer(const IndexBufferHandle& h);
void bindProgram(const ProgramHandle& h);
void bindTexture(const TextureHandle& h, uint16_t unit);  // units 0..31
void bindFramebuffer(const FramebufferHandle& h);
void bindFramebufferTexture(const FramebufferHandle& fb, uint16_t attachmentIndex, uint16_t unit);
void unbindVertexBuffer();
void unbindIndexBuffer();
void unbindProgram();
void unbindTexture(uint16_t unit);
void bindHostFramebuffer();  // the host's render target

void setBlendState(const BlendState& state);
void setDepthStencilState(const DepthStencilState& state);
void setRasterizerState(const RasterizerState& state);
void setViewport(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void setViewportRect(const Rect& rect);
void setScissorRect(const Rect& rect);

// flags: ClearFlags bits. Colours are RGBA in [0, 1] or packed by packColor.
void clear(uint32_t flags, float r, float g, float b, float a, float depth, int32_t stencil);
void clearPacked(uint32_t flags, uint32_t rgba, float depth, int32_t stencil);
void clearColor(float r, float g, float b, float a);
void clearColorPacked(uint32_t rgba);
void clearDepth(float depth);
void clearStencil(int32_t stencil);

bool setUniform(const ProgramHandle& program, const UniformHandle& uniform, const void* values,
                uint32_t count);
void setUniformForBoundProgram(const UniformHandle& uniform, const void* values, uint32_t count);
void setTextureSampler(const TextureHandle& h, const TextureSampler& sampler);

// primitive: PrimitiveType. A count of all ones draws the whole bound buffer.
void draw(uint32_t primitive, uint32_t first, uint32_t count);
void drawIndexed(uint32_t primitive, const void* offset, uint32_t count);

void pushDebugGroup(const char* text);
void popDebugGroup();

// red << 24 | green << 16 | blue << 8 | alpha, each clamp(c x 255, 0, 255) truncated, NaN 0.
inline uint32_t packColor(float r, float g, float b, float a) {
    return packColorRgba(r, g, b, a);
}

}  // namespace RenderDevice
}  // namespace ZEL
