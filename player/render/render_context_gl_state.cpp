// The OpenGL context's state cache: state records, viewport and scissor, clears and bindings.
// Every setter compares with the cache first, so callers may set their whole state per draw.
#include <cmath>

#include "platform/gl/gl_entry_points.h"
#include "player/render/gl_translate.h"
#include "player/render/render_context_gl.h"

using namespace vekgl;

namespace ZEL {
namespace {

void enableCap(GLenum cap, bool on) {
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

// The mask keeps the low byte only, so callers can pass a shifted color as it is. For 0xFF8000FF,
// applyClearColor gets red 1.0, green 128 / 255 or about 0.502, blue 0.0 and alpha 1.0.
float byteToUnit(uint32_t byte) {
    return static_cast<float>(byte & 0xFFu) / 255.0f;
}

void applyClearColor(uint32_t rgba) {
    glClearColor(byteToUnit(rgba >> 24), byteToUnit(rgba >> 16), byteToUnit(rgba >> 8),
                 byteToUnit(rgba));
}

// Flags other than these three are dropped, and a result of 0 makes clear skip its OpenGL call.
GLbitfield clearBits(uint32_t flags) {
    GLbitfield bits = 0;
    if (flags & ClearFlags::Color) bits |= GL_COLOR_BUFFER_BIT;
    if (flags & ClearFlags::Depth) bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & ClearFlags::Stencil) bits |= GL_STENCIL_BUFFER_BIT;
    return bits;
}

}  // namespace

// With force, every group is sent whatever the cache holds, for times when OpenGL's state may no
// longer match it. The name c refers to blend_ itself, so the cache must be written last; earlier,
// the comparisons would find no difference.
void RenderContextGL::setBlendState(const BlendState* s, bool force) {
    if (!s || (!force && *s == blend_)) return;
    const BlendState& c = blend_;
    if (force || s->enable != c.enable) enableCap(GL_BLEND, s->enable != 0);
    // OpenGL takes the four factors in one call, so a change in one of them sends all four.
    if (force || s->srcColor != c.srcColor || s->dstColor != c.dstColor ||
        s->srcAlpha != c.srcAlpha || s->dstAlpha != c.dstAlpha) {
        glBlendFuncSeparate(
            gltranslate::blendFactor(s->srcColor), gltranslate::blendFactor(s->dstColor),
            gltranslate::blendFactor(s->srcAlpha), gltranslate::blendFactor(s->dstAlpha));
    }
    if (force || s->colorOp != c.colorOp || s->alphaOp != c.alphaOp) {
        glBlendEquationSeparate(gltranslate::blendOp(s->colorOp), gltranslate::blendOp(s->alphaOp));
    }
    if (force || s->writeMask != c.writeMask) {
        // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha: a mask of 7 writes color and
        // leaves the target's alpha alone.
        glColorMask((s->writeMask & 1) != 0, (s->writeMask & 2) != 0, (s->writeMask & 4) != 0,
                    (s->writeMask & 8) != 0);
    }
    if (force || s->blendColor[0] != c.blendColor[0] || s->blendColor[1] != c.blendColor[1] ||
        s->blendColor[2] != c.blendColor[2] || s->blendColor[3] != c.blendColor[3]) {
        glBlendColor(byteToUnit(s->blendColor[0]), byteToUnit(s->blendColor[1]),
                     byteToUnit(s->blendColor[2]), byteToUnit(s->blendColor[3]));
    }
    if (force || s->alphaToCoverage != c.alphaToCoverage) {
        enableCap(GL_SAMPLE_ALPHA_TO_COVERAGE, s->alphaToCoverage != 0);
    }
    blend_ = *s;
}

void RenderContextGL::setDepthStencilState(const DepthStencilState* s, bool force) {
    if (!s || (!force && *s == depthStencil_)) return;
    const DepthStencilState& c = depthStencil_;
    if (force || s->depthTest != c.depthTest) enableCap(GL_DEPTH_TEST, s->depthTest != 0);
    // Only the low byte counts, here and in the call, so a value of 0x100 means that depth writes
    // are off.
    if (force || (s->depthWrite & 0xFF) != (c.depthWrite & 0xFF)) {
        glDepthMask((s->depthWrite & 0xFF) != 0 ? GL_TRUE : GL_FALSE);
    }
    if (force || s->depthFunc != c.depthFunc) glDepthFunc(gltranslate::compareFunc(s->depthFunc));
    if (force || s->stencilTest != c.stencilTest) enableCap(GL_STENCIL_TEST, s->stencilTest != 0);

    // Both faces share one reference and one mask, and OpenGL takes them together with the compare
    // function. A change in either therefore resends the function for front and back.
    const bool refOrMaskChanged = s->stencilRef != c.stencilRef || s->stencilMask != c.stencilMask;
    struct Face {
        GLenum face;
        const StencilFaceState& next;
        const StencilFaceState& cached;
    };
    const Face faces[] = {{GL_FRONT, s->front, c.front}, {GL_BACK, s->back, c.back}};
    for (const Face& f : faces) {
        if (force || f.next.failOp != f.cached.failOp ||
            f.next.depthFailOp != f.cached.depthFailOp || f.next.passOp != f.cached.passOp) {
            glStencilOpSeparate(f.face, gltranslate::stencilOp(f.next.failOp),
                                gltranslate::stencilOp(f.next.depthFailOp),
                                gltranslate::stencilOp(f.next.passOp));
        }
        if (force || f.next.func != f.cached.func || refOrMaskChanged) {
            glStencilFuncSeparate(f.face, gltranslate::compareFunc(f.next.func), s->stencilRef,
                                  s->stencilMask);
        }
    }
    depthStencil_ = *s;
}

void RenderContextGL::setRasterizerState(const RasterizerState* s, bool force) {
    if (!s || (!force && *s == rasterizer_)) return;
    const RasterizerState& c = rasterizer_;
    if (force || s->fillMode != c.fillMode) {
        glPolygonMode(GL_FRONT_AND_BACK, gltranslate::fillMode(s->fillMode));
    }
    if (force || s->cullMode != c.cullMode) {
        // Without culling the face setting has no effect, so it is not sent. It is sent again with
        // the next mode that culls, since that mode differs from the cached one.
        if (s->cullMode == CullMode::None) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(gltranslate::cullFace(s->cullMode));
        }
    }
    if (force || s->frontFace != c.frontFace) glFrontFace(gltranslate::frontFace(s->frontFace));
    if (force || s->scissorTest != c.scissorTest) enableCap(GL_SCISSOR_TEST, s->scissorTest != 0);
    rasterizer_ = *s;
}

void RenderContextGL::setViewport(const Rect* r, bool force) {
    if (!r || (!force && *r == viewport_)) return;
    viewport_ = *r;
    glViewport(r->x, r->y, r->width, r->height);
}

void RenderContextGL::setScissor(const Rect* r, bool force) {
    if (!r || (!force && *r == scissor_)) return;
    scissor_ = *r;
    glScissor(r->x, r->y, r->width, r->height);
}

void RenderContextGL::clearColor(uint32_t rgba) {
    if (rgba != clearColor_) {
        clearColor_ = rgba;
        applyClearColor(rgba);
    }
    // OpenGL applies the color mask and the scissor test to clears as well, so a channel that
    // setBlendState masks out keeps its old value.
    glClear(GL_COLOR_BUFFER_BIT);
}

void RenderContextGL::clearDepth(float depth) {
    // NaN never equals the cache, so it is always sent (and OpenGL clamps it).
    if (!(depth == clearDepth_)) {
        clearDepth_ = depth;
        glClearDepth(depth);
    }
    // This clear changes nothing while depth writes are off, so setDepthStencilState has to turn
    // them on beforehand.
    glClear(GL_DEPTH_BUFFER_BIT);
}

void RenderContextGL::clearStencil(int32_t stencil) {
    if (stencil != clearStencil_) {
        clearStencil_ = stencil;
        glClearStencil(stencil);
    }
    glClear(GL_STENCIL_BUFFER_BIT);
}

void RenderContextGL::clear(uint32_t flags, uint32_t rgba, float depth, int32_t stencil) {
    // A value is sent and cached only if its flag is set, so the arguments for buffers that are
    // not cleared may hold anything. The cached values are shared with the single clears above.
    if ((flags & ClearFlags::Color) && rgba != clearColor_) {
        clearColor_ = rgba;
        applyClearColor(rgba);
    }
    if ((flags & ClearFlags::Depth) && !(depth == clearDepth_)) {
        clearDepth_ = depth;
        glClearDepth(depth);
    }
    if ((flags & ClearFlags::Stencil) && stencil != clearStencil_) {
        clearStencil_ = stencil;
        glClearStencil(stencil);
    }
    const GLbitfield bits = clearBits(flags);
    // The chosen buffers are cleared in one call, which lets the driver handle depth and stencil
    // together.
    if (bits) glClear(bits);
}

void RenderContextGL::bindVertexBuffer(VertexBufferHandle h) {
    if (h == vertexBuffer_) return;
    vertexBuffer_ = h;
    glBindBuffer(GL_ARRAY_BUFFER, h.isSet() ? vertexBufferRecords_[h.index()].glBuffer : 0);
}

// The element binding belongs to the vertex array object, so the cached handle is true only while
// the same vertex array stays bound.
void RenderContextGL::bindIndexBuffer(IndexBufferHandle h) {
    if (h == indexBuffer_) return;
    indexBuffer_ = h;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, h.isSet() ? indexBufferRecords_[h.index()].glBuffer : 0);
}

// setUniform takes the program in use from program_, so a glUseProgram made elsewhere has to be
// undone before the next call here or there.
void RenderContextGL::bindProgram(ProgramHandle h) {
    if (h == program_) return;
    program_ = h;
    glUseProgram(h.isSet() ? programRecords_[h.index()].glProgram : 0);
}

void RenderContextGL::bindTexture(TextureHandle h, uint16_t unit) {
    if (unit >= kMaxTextureUnits || h == textures_[unit]) return;
    // The old handle is saved before the slot is overwritten, because unbinding needs the target
    // the old texture was bound to. destroyTexture empties the slots of a destroyed texture, so
    // this handle still leads to a filled record.
    const TextureHandle previous = textures_[unit];
    textures_[unit] = h;
    if (h.isSet()) {
        const GlTextureRecord& t = textureRecords_[h.index()];
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(t.glTarget, t.glTexture);
    } else if (previous.isSet()) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(textureRecords_[previous.index()].glTarget, 0);
    }
}

// Each real change of target also sets the viewport to the full size of the new one, so a caller
// that wants a smaller viewport must set it after this call. The scissor rectangle is not changed.
void RenderContextGL::bindFramebuffer(FramebufferHandle h) {
    if (h == framebuffer_) return;
    framebuffer_ = h;
    if (!h.isSet()) {
        uint16_t width = 0, height = 0;
        bindHostTarget(&width, &height);
        const Rect host{0, 0, width, height};
        setViewport(&host, true);
        return;
    }
    const GlFramebufferRecord& record = framebufferRecords_[h.index()];
    bindFramebufferRecord(record);
    const Rect full{0, 0, record.width, record.height};
    setViewport(&full, true);
}

}  // namespace ZEL
