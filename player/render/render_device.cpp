/*
 * Keeps one process-wide set of handle pools, framebuffer records, capabilities and the current
 * graphics context, and forwards drawing calls to that context. init stores the context only once
 * it has set itself up, and the forwarding operations test it for null first. A create takes a
 * handle from its pool and offers it to the context; a destroy tests the handle, calls the context
 * and then releases the index. Binds and uniform calls test only the index range. Destroy
 * resources before shutdown, because a later destroy returns early and the index stays taken.
 */
#include "player/render/render_device.h"

#include <type_traits>

#include "player/base/memory_allocator.h"
#include "player/render/handle_pool.h"
#include "player/render/render_context.h"
#include "player/render/render_context_gl.h"
#include "player/render/render_context_null.h"
#include "player/render/render_device_testing.h"

namespace ZEL {
namespace {

// What the device remembers about a framebuffer beyond its handle: bindFramebufferTexture looks
// attachments up here, and destroyFramebuffer finds the textures it has to destroy. It is found by
// handle index and carries no generation, so creates that use it clear it first.
struct FramebufferRecord {
    // Entries of attachments at or beyond this count are not read.
    uint64_t attachmentCount = 0;
    TextureHandle attachments[kMaxFramebufferAttachments];
    // Nonzero makes destroyFramebuffer destroy the attachments too; with 0 they stay with whoever
    // created them.
    uint8_t ownsTextures = 0;
};

// Process-wide state, from load to unload.
struct DeviceState {
    // Null means no context, which is the test the operations below rely on. It is set as the last
    // part of a successful init and cleared by shutdown.
    IRenderContext* context = nullptr;
    MemoryAllocator* allocator = nullptr;  // the context's storage came from here
    HandlePool<kMaxVertexBuffers> vertexBuffers;
    HandlePool<kMaxIndexBuffers> indexBuffers;
    HandlePool<kMaxPrograms> programs;
    HandlePool<kMaxUniforms> uniforms;
    HandlePool<kMaxTextures> textures;
    HandlePool<kMaxFramebuffers> framebuffers;
    // Runs parallel to the framebuffers pool: the record of a handle is the one at its index, so
    // both must keep the same capacity.
    FramebufferRecord framebufferRecords[kMaxFramebuffers];
    RenderCaps caps;
};

DeviceState& state() {
    // Static storage, not the heap: the pools go with the library when it is unloaded, and with
    // nothing to destroy they stay usable by any static destructor that runs at exit.
    static DeviceState s;
    // Giving DeviceState a member with a real destructor, a std::vector for example, stops the
    // build here.
    static_assert(std::is_trivially_destructible_v<DeviceState>, "nothing to tear down");
    return s;
}

IRenderContext* ctx() {
    return state().context;
}

// Indexed by renderer type plus one, because the types start at -1: type -1 reads entry 0,
// "Invalid", and type 0 reads entry 1. A new type needs its name at the matching place.
const char* const kRendererNames[] = {"Invalid", "NULL / NIL", "OpenGL ES", "OpenGL",
                                      "D3D11",   "D3D12",      "Metal",     "Vulkan"};

// Takes a handle from the pool and asks the context to make the resource. A refused create
// returns the index to the pool with its generation advanced, so the next handle differs.
template <typename Handle, typename Pool, typename Create>
Handle allocateAndCreate(Pool& pool, Create&& create) {
    // Tested before the pool is touched, so a create without a context uses up no index. It also
    // lets the create callbacks dereference ctx() without a test of their own.
    if (!ctx()) return Handle{};
    Handle candidate{pool.allocate()};
    // A pool that has no usable handle to give ends the create here, before the context hears of
    // it.
    if (!candidate.isSet() || !pool.isValid(candidate.value)) return Handle{};
    if (create(candidate)) return candidate;
    pool.release(candidate.value);
    return Handle{};
}

void clearFramebufferRecord(FramebufferRecord& record) {
    record.attachmentCount = 0;
    record.ownsTextures = 0;
    for (TextureHandle& t : record.attachments) t = TextureHandle{};
}

template <typename Handle>
bool indexInRange(const Handle& h, uint32_t capacity) {
    // Tests the index alone, so a stale handle passes. The capacity itself is already out of
    // range: with kMaxTextures, the last index accepted is kMaxTextures - 1.
    return h.index() < capacity;
}

}  // namespace

namespace RenderDevice {

int init(RendererType rendererType, const void* nativeContext) {
    DeviceState& s = state();
    // A second init changes nothing: the existing context stays in use until shutdown is called.
    if (s.context) return kInitWrongState;
    // The runtime's default allocator; before a runtime exists (tools, tests) the base layer's
    // process-lifetime one.
    MemoryAllocator* allocator = currentAllocator();
    IRenderContext* context = nullptr;
    switch (rendererType) {
        case RendererTypes::Null:
            context = createObject<RenderContextNull>(allocator, nativeContext);
            break;
        case RendererTypes::OpenGLES:
        case RendererTypes::OpenGL:
            // Both OpenGL types share one class; the type is passed on so that the context knows
            // which of the two was asked for.
            context = createObject<RenderContextGL>(allocator, rendererType, nativeContext);
            break;
        default:
            // Returns before the null test below, so an unknown type is reported as not supported
            // and not as out of memory.
            return kInitNotSupported;
    }
    if (!context) return kInitOutOfMemory;
    // The context is not stored yet, so device operations called while it sets itself up would
    // still see no context.
    if (!context->init()) {
        // Nothing was set up, so there is nothing for shutdown to release.
        destroyObject(allocator, context);
        return kInitFailed;
    }
    // Stored only after success, so a failed init leaves the device without a context and init can
    // be called again.
    s.context = context;
    // Kept because currentAllocator may give a different answer by the time of shutdown, and the
    // object has to go back to the allocator it came from.
    s.allocator = allocator;
    // The record is not cleared first, so whatever the context leaves unwritten keeps its earlier
    // value.
    context->caps(&s.caps);
    return kInitOk;
}

void shutdown() {
    DeviceState& s = state();
    // Makes a repeated shutdown, or one after a refused init, do nothing.
    if (!s.context) return;
    // Must come before the destruction, while the context can still delete its graphics objects.
    // The pools are left alone, so isValid can still accept a handle whose graphics object is
    // gone.
    s.context->shutdown();
    destroyObject(s.allocator, s.context);
    s.context = nullptr;
    s.allocator = nullptr;
}

bool hasContext() {
    return ctx() != nullptr;
}
IRenderContext* context() {
    return ctx();
}

void beginFrame() {
    if (ctx()) ctx()->beginFrame();
}
void endFrame() {
    if (ctx()) ctx()->endFrame();
}
void resetState() {
    if (ctx()) ctx()->resetState();
}

RendererType rendererType() {
    return ctx() ? ctx()->rendererType() : RendererTypes::Invalid;
}

const char* rendererName(RendererType type) {
    // Keeps the index type + 1 inside the name table: -1 gives 0, and 6 gives 7, the last entry.
    if (type < -1 || type > RendererTypes::Vulkan) return nullptr;
    return kRendererNames[type + 1];
}

void supportedRendererTypes(uint32_t list[], uint8_t* count) {
    if (!list || !count) return;
    // count is both input and output. If *count is 2 on entry, entries 2, 3 and 4 are written and
    // *count ends as 5, so the caller must set it beforehand.
    list[(*count)++] = RendererTypes::Null;
    list[(*count)++] = RendererTypes::OpenGL;
    list[(*count)++] = RendererTypes::Vulkan;
}

const RenderCaps& caps() {
    // Refers to the shared record, not a copy: a later init can change what the reference shows.
    // It can also be read without a context and then holds what was last stored.
    return state().caps;
}

bool isValid(VertexBufferHandle h) {
    // Asks only the pool and not the context, so the answer does not depend on whether a context
    // exists.
    return state().vertexBuffers.isValid(h.value);
}
bool isValid(IndexBufferHandle h) {
    return state().indexBuffers.isValid(h.value);
}
bool isValid(ProgramHandle h) {
    return state().programs.isValid(h.value);
}
bool isValid(UniformHandle h) {
    return state().uniforms.isValid(h.value);
}
bool isValid(TextureHandle h) {
    return state().textures.isValid(h.value);
}
bool isValid(FramebufferHandle h) {
    return state().framebuffers.isValid(h.value);
}

bool isTextureFormatSupported(TextureFormat format) {
    // The format is checked first because it indexes the table; the && keeps an invalid one from
    // reading outside it.
    return isValidTextureFormat(format) && state().caps.formatSupported[format] != 0;
}

bool textureFormatReservedFlag(TextureFormat format) {
    return isValidTextureFormat(format) && state().caps.formatReserved[format] != 0;
}

uint32_t nativeFramebufferId(FramebufferHandle h) {
    if (!ctx() || !indexInRange(h, kMaxFramebuffers)) return 0;
    return ctx()->nativeFramebufferId(h);
}

VertexBufferHandle createVertexBuffer(const VertexBufferDesc& desc) {
    return allocateAndCreate<VertexBufferHandle>(state().vertexBuffers, [&](VertexBufferHandle h) {
        return ctx()->createVertexBuffer(h, &desc);
    });
}

IndexBufferHandle createIndexBuffer(const IndexBufferDesc& desc) {
    return allocateAndCreate<IndexBufferHandle>(state().indexBuffers, [&](IndexBufferHandle h) {
        return ctx()->createIndexBuffer(h, &desc);
    });
}

ProgramHandle createProgram(const char* vertexSource, const char* fragmentSource) {
    return allocateAndCreate<ProgramHandle>(state().programs, [&](ProgramHandle h) {
        return ctx()->createProgram(h, vertexSource, fragmentSource);
    });
}

UniformHandle createUniform(const char* name, int32_t uniformType) {
    return allocateAndCreate<UniformHandle>(state().uniforms, [&](UniformHandle h) {
        return ctx()->createUniform(h, name, uniformType);
    });
}

TextureHandle createTexture(const TextureDesc& desc) {
    // Shares the texture pool with createTextureFromData, so handles from both are bound and
    // destroyed in the same way.
    return allocateAndCreate<TextureHandle>(
        state().textures, [&](TextureHandle h) { return ctx()->createTexture(h, &desc); });
}

TextureHandle createTextureFromData(const TextureDataDesc& desc) {
    return allocateAndCreate<TextureHandle>(
        state().textures, [&](TextureHandle h) { return ctx()->createTextureFromData(h, &desc); });
}

FramebufferHandle createFramebuffer(const FramebufferDesc& desc) {
    return allocateAndCreate<FramebufferHandle>(state().framebuffers, [&](FramebufferHandle h) {
        FramebufferRecord& record = state().framebufferRecords[h.index()];
        // The index may have served another framebuffer before. The record then stays empty, so
        // bindFramebufferTexture finds no attachment and destroyFramebuffer no textures to
        // destroy.
        clearFramebufferRecord(record);
        return ctx()->createFramebuffer(h, desc.colorFormat, desc.depthFormat, desc.width,
                                        desc.height, desc.reserved, desc.discardFlags);
    });
}

FramebufferHandle createFramebufferFromTextures(const FramebufferTexturesDesc& desc) {
    // Guards the fixed attachments array of the record, which the loop below fills without a test
    // of its own.
    if (desc.count > kMaxFramebufferAttachments) return FramebufferHandle{};
    // A null texture list is accepted only together with a count of 0.
    if (desc.count > 0 && !desc.textures) return FramebufferHandle{};
    return allocateAndCreate<FramebufferHandle>(state().framebuffers, [&](FramebufferHandle h) {
        FramebufferRecord& record = state().framebufferRecords[h.index()];
        clearFramebufferRecord(record);
        record.ownsTextures = desc.ownsTextures;
        for (uint8_t i = 0; i < desc.count; ++i) {
            // Keeps the caller's order, so attachment index i later means desc.textures[i]. The
            // handles are copied without a validity test; destroyFramebuffer tests them when it
            // needs them.
            record.attachments[record.attachmentCount++] = desc.textures[i];
        }
        if (ctx()->createFramebufferFromTextures(h, desc.textures, desc.count, desc.discardFlags)) {
            return true;
        }
        // The index goes back to the pool; it must not carry these textures into its next use.
        clearFramebufferRecord(record);
        return false;
    });
}

FramebufferHandle createFramebufferFromNative(const NativeFramebufferDesc& desc) {
    return allocateAndCreate<FramebufferHandle>(state().framebuffers, [&](FramebufferHandle h) {
        return ctx()->createFramebufferFromNative(h, &desc);
    });
}

// Every destroy: ignore a handle that is not valid, let the context release its objects, then
// return the index (if the handle is still valid) with its generation advanced.
void destroyVertexBuffer(VertexBufferHandle h) {
    if (!ctx() || !isValid(h)) return;
    // The context goes first, while the handle is still valid; once released, the index can be
    // handed out again. The other destroys keep the same order.
    ctx()->destroyVertexBuffer(h);
    state().vertexBuffers.release(h.value);
}

void destroyIndexBuffer(IndexBufferHandle h) {
    if (!ctx() || !isValid(h)) return;
    ctx()->destroyIndexBuffer(h);
    state().indexBuffers.release(h.value);
}

void destroyProgram(ProgramHandle h) {
    if (!ctx() || !isValid(h)) return;
    ctx()->destroyProgram(h);
    state().programs.release(h.value);
}

void destroyUniform(UniformHandle h) {
    if (!ctx() || !isValid(h)) return;
    ctx()->destroyUniform(h);
    state().uniforms.release(h.value);
}

void destroyTexture(TextureHandle h) {
    if (!ctx() || !isValid(h)) return;
    ctx()->destroyTexture(h);
    state().textures.release(h.value);
}

void destroyFramebuffer(FramebufferHandle h) {
    if (!ctx() || !isValid(h)) return;
    FramebufferRecord& record = state().framebufferRecords[h.index()];
    if (record.ownsTextures) {
        // Counts down without the unsigned index wrapping inside the body: a count of 3 visits 2,
        // 1, 0, and a count of 0 visits nothing.
        for (uint64_t i = record.attachmentCount; i-- > 0;) {
            const TextureHandle texture = record.attachments[i];
            // Skips a texture that was destroyed separately, and the second mention of one
            // attached twice: the first release advanced its generation, so the repeated handle is
            // no longer valid.
            if (isValid(texture)) {
                ctx()->destroyTexture(texture);
                state().textures.release(texture.value);
            }
            record.attachments[i] = TextureHandle{};
        }
    }
    // From here on bindFramebufferTexture binds nothing for this index until a new framebuffer
    // fills the record.
    record.attachmentCount = 0;
    // Owned textures are gone by now; the framebuffer object still names them, which OpenGL
    // allows until the framebuffer itself is deleted here.
    ctx()->destroyFramebuffer(h);
    state().framebuffers.release(h.value);
}

void bindVertexBuffer(const VertexBufferHandle& h) {
    if (ctx() && indexInRange(h, kMaxVertexBuffers)) ctx()->bindVertexBuffer(h);
}
void bindIndexBuffer(const IndexBufferHandle& h) {
    if (ctx() && indexInRange(h, kMaxIndexBuffers)) ctx()->bindIndexBuffer(h);
}
void bindProgram(const ProgramHandle& h) {
    if (ctx() && indexInRange(h, kMaxPrograms)) ctx()->bindProgram(h);
}
void bindTexture(const TextureHandle& h, uint16_t unit) {
    // The unit is limited as well as the index; a call with either out of range is dropped and the
    // earlier binding stays.
    if (ctx() && indexInRange(h, kMaxTextures) && unit < kMaxTextureUnits) {
        ctx()->bindTexture(h, unit);
    }
}
void bindFramebuffer(const FramebufferHandle& h) {
    if (ctx() && indexInRange(h, kMaxFramebuffers)) ctx()->bindFramebuffer(h);
}

void bindFramebufferTexture(const FramebufferHandle& fb, uint16_t attachmentIndex, uint16_t unit) {
    if (!ctx() || !indexInRange(fb, kMaxFramebuffers)) return;
    const FramebufferRecord& record = state().framebufferRecords[fb.index()];
    // Also covers framebuffers with no recorded attachments, where the count is 0 and every index
    // is refused.
    if (attachmentIndex >= record.attachmentCount) return;
    // Goes through the device's own bindTexture so that the unit and the texture index get their
    // range tests.
    bindTexture(record.attachments[attachmentIndex], unit);
}

void unbindVertexBuffer() {
    // Unbinding is binding the invalid handle. This relies on the bind functions testing the index
    // range and not isValid, which would reject that handle and turn the unbinds into no-ops.
    bindVertexBuffer(VertexBufferHandle{});
}
void unbindIndexBuffer() {
    bindIndexBuffer(IndexBufferHandle{});
}
void unbindProgram() {
    bindProgram(ProgramHandle{});
}
void unbindTexture(uint16_t unit) {
    bindTexture(TextureHandle{}, unit);
}
void bindHostFramebuffer() {
    bindFramebuffer(FramebufferHandle{});
}

void setBlendState(const BlendState& s) {
    if (ctx()) ctx()->setBlendState(&s, false);
}
void setDepthStencilState(const DepthStencilState& s) {
    if (ctx()) ctx()->setDepthStencilState(&s, false);
}
void setRasterizerState(const RasterizerState& s) {
    if (ctx()) ctx()->setRasterizerState(&s, false);
}
void setViewport(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    setViewportRect(Rect{x, y, width, height});
}
void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    setScissorRect(Rect{x, y, width, height});
}
void setViewportRect(const Rect& rect) {
    if (ctx()) ctx()->setViewport(&rect, false);
}
void setScissorRect(const Rect& rect) {
    if (ctx()) ctx()->setScissor(&rect, false);
}

void clear(uint32_t flags, float r, float g, float b, float a, float depth, int32_t stencil) {
    // Converts to the packed form, so both variants take one path. For example (1, 0.5, 0, 1)
    // becomes 255, 127, 0, 255, packed as 0xFF7F00FF; the half is truncated from 127.5.
    clearPacked(flags, packColor(r, g, b, a), depth, stencil);
}
void clearPacked(uint32_t flags, uint32_t rgba, float depth, int32_t stencil) {
    if (ctx()) ctx()->clear(flags, rgba, depth, stencil);
}
void clearColor(float r, float g, float b, float a) {
    clearColorPacked(packColor(r, g, b, a));
}
void clearColorPacked(uint32_t rgba) {
    if (ctx()) ctx()->clearColor(rgba);
}
void clearDepth(float depth) {
    if (ctx()) ctx()->clearDepth(depth);
}
void clearStencil(int32_t stencil) {
    if (ctx()) ctx()->clearStencil(stencil);
}

bool setUniform(const ProgramHandle& program, const UniformHandle& uniform, const void* values,
                uint32_t count) {
    if (!ctx() || !indexInRange(program, kMaxPrograms) || !indexInRange(uniform, kMaxUniforms)) {
        // The same false as a refusal by the context, so the caller cannot tell a bad index from a
        // failed upload.
        return false;
    }
    return ctx()->setUniform(program, uniform, values, count);
}

void setUniformForBoundProgram(const UniformHandle& uniform, const void* values, uint32_t count) {
    if (ctx() && indexInRange(uniform, kMaxUniforms)) {
        ctx()->setUniformForBoundProgram(uniform, values, count);
    }
}

void setTextureSampler(const TextureHandle& h, const TextureSampler& sampler) {
    if (ctx() && indexInRange(h, kMaxTextures)) ctx()->setTextureSampler(h, &sampler);
}

void draw(uint32_t primitive, uint32_t first, uint32_t count) {
    // The arguments pass through unchecked, including the all-ones count, which is left to the
    // context to interpret.
    if (ctx()) ctx()->draw(primitive, first, count);
}
void drawIndexed(uint32_t primitive, const void* offset, uint32_t count) {
    if (ctx()) ctx()->drawIndexed(primitive, offset, count);
}

void pushDebugGroup(const char* text) {
    if (ctx()) ctx()->pushDebugGroup(text);
}
void popDebugGroup() {
    if (ctx()) ctx()->popDebugGroup();
}

}  // namespace RenderDevice

namespace RenderDeviceTesting {

void resetProcessState() {
    // Must come first: the context needs its objects and allocator for the teardown, and the pools
    // should not forget handles while it is alive.
    RenderDevice::shutdown();
    DeviceState& s = state();
    s.vertexBuffers.reset();
    s.indexBuffers.reset();
    s.programs.reset();
    s.uniforms.reset();
    s.textures.reset();
    s.framebuffers.reset();
    for (FramebufferRecord& r : s.framebufferRecords) clearFramebufferRecord(r);
    // Needed because shutdown keeps the capabilities, and a null context started next would leave
    // the previous ones in place.
    s.caps = RenderCaps();
    RenderContextGL::resetProcessState();
}

void setTextureGeneration(uint32_t index, uint16_t generation) {
    // Puts a slot at a chosen generation directly, for example 65535, the largest a uint16_t
    // holds, without creating and destroying textures until it gets there.
    state().textures.setGeneration(index, generation);
}

uint32_t freeVertexBuffers() {
    return state().vertexBuffers.freeCount();
}
uint32_t freeTextures() {
    return state().textures.freeCount();
}

}  // namespace RenderDeviceTesting
}  // namespace ZEL
