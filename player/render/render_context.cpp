/*
 * Holds the part of a render context that needs no graphics API: a cache of states, clear values
 * and bindings. The constructor and resetState both bring it to the same defaults, touching
 * members only.
 */
#include "player/render/render_context.h"

namespace ZEL {

IRenderContext::IRenderContext(int32_t rendererType, const void* nativeContext)
    : rendererType_(rendererType), nativeContext_(nativeContext) {
    // The qualified name spells out that the base version runs: derived members do not exist yet
    // during this constructor.
    IRenderContext::resetState();
}

IRenderContext::~IRenderContext() = default;

void IRenderContext::resetState() {
    blend_ = BlendState();
    depthStencil_ = DepthStencilState();
    rasterizer_ = RasterizerState();
    clearColor_ = 0;
    clearDepth_ = 1.0f;
    clearStencil_ = 0;
    viewport_ = Rect();
    scissor_ = Rect();
    vertexBuffer_ = VertexBufferHandle();
    indexBuffer_ = IndexBufferHandle();
    program_ = ProgramHandle();
    for (TextureHandle& t : textures_) t = TextureHandle();
    framebuffer_ = FramebufferHandle();
}

}  // namespace ZEL
