// The OpenGL render context: draws into whatever OpenGL 3.2+ context the host has made current.
//
// It owns no OpenGL context. It keeps a cache of every state it sets, applies the whole cache at
// beginFrame, and at endFrame unbinds its objects and re-binds the host's framebuffer and
// viewport, captured by saveHostTarget when the player was created. Entry points are resolved at
// run time through vekgl's resolver (platform/gl), once per process.
//
// Resource records live in fixed tables inside the object (allocated once by the device), so
// creating and destroying resources allocates nothing. The tables hold megabytes of records of
// which a player uses a few dozen: a record is constructed in place the first time its index is
// reached, so the rest stay pages nobody touched instead of being faulted in and filled while the
// player is made, ahead of the file's opening.
//
// Thread: the host's OpenGL thread only, with the host's context current; no locks.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "player/render/render_context.h"

namespace ZEL {

// N records, every one of them a default-constructed T as far as a reader can tell, constructed in
// memory only from the lowest index ever asked for up to N - 1: handle pools hand out their top
// index first, so in use the constructed part is a short run at the end. A const read below that
// run sees a default record without constructing one.
template <typename T, uint32_t N>
class RecordTable {
    static_assert(std::is_trivially_destructible_v<T>, "unconstructed records need no teardown");

public:
    RecordTable() {}
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    T& operator[](uint32_t index) {
        while (lowest_ > index) new (slot(--lowest_)) T();
        return *slot(index);
    }
    const T& operator[](uint32_t index) const {
        return index >= lowest_ ? *slot(index) : defaultRecord();
    }
    // The constructed records; the others are default ones.
    T* begin() { return lowest_ < N ? slot(lowest_) : end(); }
    T* end() { return reinterpret_cast<T*>(storage_) + N; }

private:
    T* slot(uint32_t index) { return std::launder(reinterpret_cast<T*>(storage_) + index); }
    const T* slot(uint32_t index) const {
        return std::launder(reinterpret_cast<const T*>(storage_) + index);
    }
    static const T& defaultRecord() {
        static const T record{};
        return record;
    }

    // Left uninitialised on purpose: see the class comment.
    alignas(T) unsigned char storage_[sizeof(T) * N];
    uint32_t lowest_ = N;
};

// The host's render target, captured once per process before the context exists.
struct HostTarget {
    uint32_t glFramebuffer = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool captured = false;
};

// Limits of a program record: variables beyond them are not recorded (they cannot be addressed).
constexpr uint32_t kMaxProgramAttributes = 16;
constexpr uint32_t kMaxProgramUniforms = 32;
// Name buffer of one active variable, terminating zero included.
constexpr uint32_t kMaxVariableNameBytes = 64;

struct GlVariable {
    int32_t location = -1;
    uint32_t glType = 0;    // as the driver reports it
    int32_t arraySize = 0;  // the driver's size of the variable
    uint64_t nameHash = 0;  // of the name without an array suffix
};

struct GlBufferRecord {
    uint32_t glBuffer = 0;
    uint32_t size = 0;
};

// Only vertex buffers carry a layout: index records stay 8 bytes, so the thousands of them the
// table holds cost no pages of memory to set up.
struct GlVertexBufferRecord : GlBufferRecord {
    VertexLayout layout;
};

struct GlProgramRecord {
    uint32_t glProgram = 0;
    uint64_t attributeCount = 0;
    GlVariable attributes[kMaxProgramAttributes];
    uint64_t uniformCount = 0;
    GlVariable uniforms[kMaxProgramUniforms];
};

struct GlUniformRecord {
    uint64_t nameHash = 0;
    int32_t type = -1;  // UniformType
};

struct GlTextureRecord {
    uint32_t glTexture = 0;
    uint32_t glTarget = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t mipCount = 0;
    int32_t format = -1;
    int32_t wrapS = -1;
    int32_t wrapT = -1;
    int32_t wrapR = -1;
    int32_t filter = -1;
    uint8_t external = 0;  // wrapped: the owner deletes the OpenGL texture
};

// Attachment kinds: 1 colour texture, 2 depth, 3 stencil, 4 depth-stencil.
struct GlAttachment {
    uint32_t kind = 0;
    uint32_t glName = 0;  // a texture for kind 1 and for textures handed in, else a renderbuffer
};

struct GlFramebufferRecord {
    uint32_t glFramebuffer = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t attachmentCount = 0;
    GlAttachment attachments[kMaxFramebufferAttachments];
    uint8_t ownsAttachments = 0;  // the context made the attachments and deletes them
    uint16_t discardFlags = 0;    // kept, not acted on
    uint8_t wrapped = 0;          // the host's framebuffer: never deleted, never configured
};

class RenderContextGL final : public IRenderContext {
public:
    RenderContextGL(int32_t rendererType, const void* nativeContext);
    ~RenderContextGL() override;

    // Called by the player at creation, before the context exists, with the host's target
    // framebuffer bound: stores GL_DRAW_FRAMEBUFFER_BINDING and the viewport size. False when
    // glGetIntegerv cannot be resolved (nothing is captured then).
    static bool saveHostTarget(int viewportWidth, int viewportHeight);
    static const HostTarget* hostTarget();  // null until captured
    // Binds the host's framebuffer (0 when none was captured) and returns its viewport size.
    static void bindHostTarget(uint16_t* width, uint16_t* height);
    static const char* glErrorName(uint32_t error);

    // Resolves the required entry points. Prints "<name> Missing" per missing one and then
    // "Unable to link required GL functions." to the standard output and returns false when
    // any is missing.
    static bool loadEntryPoints();
    // Detects the six optional extensions and resolves their entry points.
    static void loadExtensions();
    static bool hasKhrDebug();
    // Uploads a 1 x 1 image of the format; true when the driver accepted it.
    static bool probeTextureFormat(TextureFormat format);
    // Tests: extension flags, host target and entry points back to their load-time state.
    static void resetProcessState();

    bool init() override;
    void shutdown() override;
    void beginFrame() override;
    void endFrame() override;
    void caps(RenderCaps* out) override { *out = caps_; }
    void resetState() override;
    bool reservedQueryA() override { return false; }
    bool reservedQueryB() override { return false; }

    void setRasterizerState(const RasterizerState* state, bool force) override;
    void setBlendState(const BlendState* state, bool force) override;
    void setDepthStencilState(const DepthStencilState* state, bool force) override;
    void setScissor(const Rect* rect, bool force) override;
    void setViewport(const Rect* rect, bool force) override;

    void clearColor(uint32_t rgba) override;
    void clearDepth(float depth) override;
    void clearStencil(int32_t stencil) override;
    void clear(uint32_t flags, uint32_t rgba, float depth, int32_t stencil) override;

    void bindVertexBuffer(VertexBufferHandle h) override;
    void bindIndexBuffer(IndexBufferHandle h) override;
    void bindProgram(ProgramHandle h) override;
    void bindTexture(TextureHandle h, uint16_t unit) override;
    void bindFramebuffer(FramebufferHandle h) override;

    bool setUniform(ProgramHandle program, UniformHandle uniform, const void* values,
                    uint32_t count) override;
    void setUniformForBoundProgram(UniformHandle uniform, const void* values,
                                   uint32_t count) override;
    void setTextureSampler(TextureHandle h, const TextureSampler* sampler) override;
    void draw(uint32_t primitive, uint32_t first, uint32_t count) override;
    void drawIndexed(uint32_t primitive, const void* offset, uint32_t count) override;

    bool createVertexBuffer(VertexBufferHandle h, const VertexBufferDesc* desc) override;
    bool createIndexBuffer(IndexBufferHandle h, const IndexBufferDesc* desc) override;
    bool createProgram(ProgramHandle h, const char* vertexSource,
                       const char* fragmentSource) override;
    bool createUniform(UniformHandle h, const char* name, int32_t type) override;
    bool createTextureFromData(TextureHandle h, const TextureDataDesc* desc) override;
    bool createTexture(TextureHandle h, const TextureDesc* desc) override;
    bool createFramebufferFromTextures(FramebufferHandle h, const TextureHandle* textures,
                                       uint8_t count, uint16_t discardFlags) override;
    bool createFramebuffer(FramebufferHandle h, int32_t colorFormat, int32_t depthFormat,
                           uint16_t width, uint16_t height, uint8_t reserved,
                           uint16_t discardFlags) override;
    bool createFramebufferFromNative(FramebufferHandle h,
                                     const NativeFramebufferDesc* desc) override;

    void destroyVertexBuffer(VertexBufferHandle h) override;
    void destroyIndexBuffer(IndexBufferHandle h) override;
    void destroyProgram(ProgramHandle h) override;
    void destroyUniform(UniformHandle h) override;
    void destroyTexture(TextureHandle h) override;
    void destroyFramebuffer(FramebufferHandle h) override;

    void pushDebugGroup(const char* text) override;
    void popDebugGroup() override;
    uint32_t nativeFramebufferId(FramebufferHandle h) override;

    // Read access to the records, for tests and diagnostics; h must be a handle of the device.
    const GlProgramRecord& programRecord(ProgramHandle h) const {
        return programRecords_[h.index()];
    }
    const GlTextureRecord& textureRecord(TextureHandle h) const {
        return textureRecords_[h.index()];
    }
    const GlFramebufferRecord& framebufferRecord(FramebufferHandle h) const {
        return framebufferRecords_[h.index()];
    }
    const GlVertexBufferRecord& vertexBufferRecord(VertexBufferHandle h) const {
        return vertexBufferRecords_[h.index()];
    }

private:
    // Texture units the cache loops visit: the driver's count, at most the 32 the cache holds.
    uint32_t textureUnitCount() const;

    static bool compileShader(uint32_t* out, uint32_t type, const char* source);
    bool buildProgram(GlProgramRecord& record, const char* vertexSource,
                      const char* fragmentSource);
    bool setProgramUniform(const GlProgramRecord& record, int32_t type, uint64_t nameHash,
                           const void* values, uint32_t count);
    bool createTextureStorage(GlTextureRecord& record, uint32_t kind, const TextureDataDesc& d);
    void setSamplerState(const GlTextureRecord& record, int32_t wrapS, int32_t wrapT, int32_t wrapR,
                         int32_t filter);
    void bindFramebufferRecord(const GlFramebufferRecord& record);
    void releaseFramebufferRecord(GlFramebufferRecord& record);
    bool uploadBuffer(GlBufferRecord& record, const void* data, uint32_t size, uint32_t usage);
    // Enables and points the bound program's attributes at the bound vertex buffer; returns how
    // many locations it enabled into locations[].
    uint32_t applyVertexAttributes(int32_t locations[kMaxVertexAttributes]);
    void releaseVertexAttributes(const int32_t locations[], uint32_t count);
    // Deletes every OpenGL object still recorded and empties the tables.
    void releaseAllRecords();

    RenderCaps caps_;
    bool initialised_ = false;
    uint32_t vertexArray_ = 0;

    RecordTable<GlVertexBufferRecord, kMaxVertexBuffers> vertexBufferRecords_;
    RecordTable<GlBufferRecord, kMaxIndexBuffers> indexBufferRecords_;
    RecordTable<GlProgramRecord, kMaxPrograms> programRecords_;
    RecordTable<GlUniformRecord, kMaxUniforms> uniformRecords_;
    RecordTable<GlTextureRecord, kMaxTextures> textureRecords_;
    RecordTable<GlFramebufferRecord, kMaxFramebuffers> framebufferRecords_;
};

}  // namespace ZEL
