// The OpenGL context's set-up, entry points, capabilities, host target and frame bracket.
#include "player/render/render_context_gl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "platform/gl/gl_proc_resolver.h"

using namespace vekgl;

namespace ZEL {
namespace {

// Printed, in this order, when the driver lacks a required entry point.
constexpr const char* kMissingSuffix = " Missing";
constexpr const char* kUnableToLink = "Unable to link required GL functions.";
// What the capability record holds for a text the driver does not give.
constexpr const char* kNullText = "ZEL_NULL";
// The driver's list of compressed formats is read whole; lists are a few dozen entries long.
constexpr GLint kMaxCompressedFormats = 1024;
// Pending errors of the host are drained before a probe; a lost context keeps answering, so the
// drain is bounded.
constexpr int kMaxDrainedErrors = 16;

// One per process, shared by the static functions and all contexts. Until saveHostTarget fills it,
// it reads as framebuffer 0 with a 0 x 0 viewport.
HostTarget gHostTarget;

// Ties a driver extension to the group of entry points it brings. present is true after
// loadExtensions only if the name was found and the whole group resolved.
struct GlExtension {
    const char* name;
    EntryPointGroup group;
    bool present;
};

// In the order their names are searched for in each extension text.
GlExtension gExtensions[] = {
    {"GL_EXT_framebuffer_multisample", EntryPointGroup::FramebufferMultisampleExt, false},
    {"GL_NVX_gpu_memory_info", EntryPointGroup::GpuInfoNvx, false},
    {"WGL_AMD_gpu_association", EntryPointGroup::AmdGpuAssociation, false},
    {"GL_EXT_debug_label", EntryPointGroup::DebugLabelExt, false},
    {"GL_EXT_debug_marker", EntryPointGroup::DebugMarkerExt, false},
    {"GL_KHR_debug", EntryPointGroup::KhrDebug, false},
};
// Position of GL_KHR_debug in gExtensions; it has to move with that entry when the table is
// reordered or extended.
constexpr size_t kKhrDebugIndex = 5;

void APIENTRY pushGroupMarkerNoop(GLsizei, const GLchar*) {}
void APIENTRY popGroupMarkerNoop() {}

// Never returns null, so the result can go straight to strstr or into the capability record.
const char* textOrNull(const GLubyte* text) {
    return text ? reinterpret_cast<const char*>(text) : kNullText;
}

// Clamps instead of truncating: a driver limit of 65536 becomes 65535, where a plain cast would
// give 0, and a negative value becomes 0.
uint16_t toU16(GLint value) {
    if (value < 0) return 0;
    return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value);
}

// Walks the whole group instead of stopping at the first gap, so one run lists each missing name.
bool printMissing(EntryPointGroup group) {
    size_t count = 0;
    const EntryPoint* table = entryPoints(group, &count);
    bool missing = false;
    for (size_t i = 0; i < count; ++i) {
        // slot points at the function pointer variable itself; a non-null value there means the
        // entry point was resolved.
        if (*table[i].slot) continue;
        std::printf("%s%s\n", table[i].name, kMissingSuffix);
        missing = true;
    }
    return missing;
}

}  // namespace

RenderContextGL::RenderContextGL(int32_t rendererType, const void* nativeContext)
    : IRenderContext(rendererType, nativeContext) {}

// No OpenGL calls here: the device deletes a context whose init failed, when the entry points
// may not exist. shutdown() releases the objects of a working one.
RenderContextGL::~RenderContextGL() = default;

bool RenderContextGL::saveHostTarget(int viewportWidth, int viewportHeight) {
    // This runs before init has loaded anything, so the Base group is resolved here on demand. If
    // the query function is still null, gHostTarget stays as it was.
    if (!glGetIntegerv) resolveEntryPoints(EntryPointGroup::Base);
    if (!glGetIntegerv) return false;
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gHostTarget.glFramebuffer = static_cast<uint32_t>(framebuffer);
    gHostTarget.width = toU16(viewportWidth);
    gHostTarget.height = toU16(viewportHeight);
    gHostTarget.captured = true;
    return true;
}

const HostTarget* RenderContextGL::hostTarget() {
    return gHostTarget.captured ? &gHostTarget : nullptr;
}

// Either output may be null when the caller wants only the binding. GL_FRAMEBUFFER sets the draw
// and the read binding together.
void RenderContextGL::bindHostTarget(uint16_t* width, uint16_t* height) {
    // Before a context loaded the entry points there is nothing to bind with.
    if (glBindFramebuffer) glBindFramebuffer(GL_FRAMEBUFFER, gHostTarget.glFramebuffer);
    if (width) *width = gHostTarget.width;
    if (height) *height = gHostTarget.height;
}

const char* RenderContextGL::glErrorName(uint32_t error) {
    switch (error) {
        case GL_NO_ERROR:
            return "GL_NO_ERROR";
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW:
            return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW:
            return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_CONTEXT_LOST:
            return "GL_CONTEXT_LOST";
        case 0x8031:
            return "GL_TABLE_TOO_LARGE";
        default:
            return "GL_UNKNOWN_ERROR";
    }
}

bool RenderContextGL::loadEntryPoints() {
    resolveEntryPoints(EntryPointGroup::Required);
    // The markers are optional, so empty slots get the no-ops after the lookup but before the
    // check below, which then counts them as present.
    if (!glPushGroupMarkerEXT) glPushGroupMarkerEXT = &pushGroupMarkerNoop;
    if (!glPopGroupMarkerEXT) glPopGroupMarkerEXT = &popGroupMarkerNoop;
    resolveEntryPoints(EntryPointGroup::Base);

    bool missing = printMissing(EntryPointGroup::Required);
    // printMissing stands on the left of the || so that it still runs, and prints, when the first
    // group already lacked something.
    missing = printMissing(EntryPointGroup::Base) || missing;
    if (missing) std::printf("%s\n", kUnableToLink);
    std::fflush(stdout);
    return !missing;
}

// Works in two passes: first mark the extensions the driver names, then resolve the entry points
// of those. Needs glGetIntegerv and glGetStringi, so loadEntryPoints must have succeeded before.
void RenderContextGL::loadExtensions() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* text = textOrNull(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        for (GlExtension& extension : gExtensions) {
            if (std::strstr(text, extension.name)) {
                extension.present = true;
                // One driver text marks at most one table entry, the first whose name it contains.
                break;
            }
        }
    }
    for (GlExtension& extension : gExtensions) {
        if (!extension.present) continue;
        size_t slots = 0;
        const EntryPoint* table = entryPoints(extension.group, &slots);
        for (size_t i = 0; i < slots; ++i) {
            // Slots that are already filled keep their function; only empty ones are looked up.
            if (!*table[i].slot) *table[i].slot = resolveProc(table[i].name);
            if (!*table[i].slot) {
                // An extension counts only with its full group. Slots filled before the gap keep
                // their pointers, so callers have to test the flag, as hasKhrDebug does, and not a
                // single pointer.
                extension.present = false;
                break;
            }
        }
    }
}

bool RenderContextGL::hasKhrDebug() {
    return gExtensions[kKhrDebugIndex].present;
}

bool RenderContextGL::probeTextureFormat(TextureFormat format) {
    const GlFormat* gl = glFormatOf(format);
    if (!gl) return false;
    // Covers a 1 x 1 image of every format, the largest minimum block (32 bytes) included.
    static const uint8_t kZeros[64] = {};

    // glGetError hands out and clears one recorded error per call. An error left from earlier
    // calls would otherwise be read below as a refusal of this format.
    for (int i = 0; i < kMaxDrainedErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
    // A pixel-unpack buffer left bound would turn the data pointer into an offset into it.
    GLint unpackBuffer = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (const TextureBlockInfo* block = textureBlockInfo(format)) {
        uint16_t width = 1, height = 1;
        const int64_t size = compressedImageSize(*block, width, height);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, gl->internalFormat, width, height, 0,
                               static_cast<GLsizei>(size), kZeros);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl->internalFormat), 1, 1, 0, gl->format,
                     gl->type, kZeros);
    }
    // Read before the clean-up, so that the answer covers the texture creation and upload alone.
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    // The caller's unpack buffer goes back only after the upload, which needed kZeros to be taken
    // as a real address.
    if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    return error == GL_NO_ERROR;
}

void RenderContextGL::resetProcessState() {
    gHostTarget = HostTarget();
    for (GlExtension& extension : gExtensions) extension.present = false;
    clearEntryPoints();
}

bool RenderContextGL::init() {
    if (!loadEntryPoints()) return false;
    loadExtensions();

    caps_.rendererType = rendererType_;
    caps_.version = textOrNull(glGetString(GL_VERSION));
    caps_.shadingLanguageVersion = textOrNull(glGetString(GL_SHADING_LANGUAGE_VERSION));
    caps_.vendor = textOrNull(glGetString(GL_VENDOR));
    caps_.renderer = textOrNull(glGetString(GL_RENDERER));

    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    caps_.maxTextureUnits = toU16(value);
    // Cleared before each query: if the driver rejects one and writes nothing, the limit becomes 0
    // instead of repeating the previous one.
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    caps_.maxTextureSize = toU16(value);
    value = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &value);
    caps_.max3dTextureSize = toU16(value);
    value = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &value);
    caps_.maxCubeMapSize = toU16(value);
    value = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
    // Framebuffer records have room for kMaxFramebufferAttachments entries, so a larger driver
    // count is cut to that.
    caps_.maxColorAttachments =
        toU16(value < static_cast<GLint>(kMaxFramebufferAttachments) ? value
                                                                     : kMaxFramebufferAttachments);

    // Compressed formats are taken from the driver's own list. With a count of zero or above
    // kMaxCompressedFormats the list is not read and they all stay unsupported.
    GLint compressedCount = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &compressedCount);
    if (compressedCount > 0 && compressedCount <= kMaxCompressedFormats) {
        // The driver writes the whole list, so the buffer is sized from its own count.
        std::vector<GLint> list(static_cast<size_t>(compressedCount), 0);
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, list.data());
        for (TextureFormat f = 0; f < kTextureFormatCount; ++f) {
            for (GLint entry : list) {
                if (static_cast<uint32_t>(entry) == glFormatOf(f)->internalFormat) {
                    caps_.formatSupported[f] = 1;
                    break;
                }
            }
        }
    }
    // The remaining formats appear in no such list, so each is tried with a real upload.
    // Compressed ones are left out here, and the result of the list stands for them.
    for (TextureFormat f = 0; f < kTextureFormatCount; ++f) {
        if (!isCompressedFormat(f) && probeTextureFormat(f)) caps_.formatSupported[f] = 1;
    }

    // A core profile context draws only with a vertex array object bound, so the context makes its
    // own and leaves those of the host alone.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    // Has to be set before resetState, which otherwise resets the cache and returns without
    // applying it to the driver.
    initialised_ = true;
    resetState();
    return true;
}

void RenderContextGL::shutdown() {
    // Covers a context whose init failed, where the entry points may be null, and a second call
    // after a completed shutdown.
    if (!initialised_) return;
    glBindVertexArray(0);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    vertexArray_ = 0;
    releaseAllRecords();
    initialised_ = false;
}

// The smaller of both limits: a driver with 192 units gives 32, one with 16 gives 16. Going
// further would overrun textures_ or name units the driver lacks.
uint32_t RenderContextGL::textureUnitCount() const {
    return caps_.maxTextureUnits < kMaxTextureUnits ? caps_.maxTextureUnits : kMaxTextureUnits;
}

// The base call empties the cache first, then the defaults go to the driver. Buffers, program and
// textures are not unbound here; the next beginFrame binds according to the emptied cache.
void RenderContextGL::resetState() {
    IRenderContext::resetState();
    if (!initialised_) return;
    // The cache's own members are passed in, so a comparison with the cache could find no
    // difference; force is true for that reason.
    setBlendState(&blend_, true);
    setDepthStencilState(&depthStencil_, true);
    setRasterizerState(&rasterizer_, true);
    uint16_t width = 0, height = 0;
    bindHostTarget(&width, &height);
    const Rect host{0, 0, width, height};
    setViewport(&host, true);
    glBindVertexArray(0);
}

void RenderContextGL::beginFrame() {
    if (!initialised_) return;
    // Comes before the buffer bindings because the element array binding is stored in the bound
    // vertex array object; otherwise the index buffer would be attached to another one.
    glBindVertexArray(vertexArray_);
    setBlendState(&blend_, true);
    setDepthStencilState(&depthStencil_, true);
    setRasterizerState(&rasterizer_, true);
    setViewport(&viewport_, true);
    setScissor(&scissor_, true);

    // The colour is packed with red in the top byte and alpha in the lowest. 0xFF800040 gives red
    // 1.0, green 128/255 or about 0.50, blue 0 and alpha 64/255 or about 0.25.
    glClearColor(((clearColor_ >> 24) & 0xFF) / 255.0f, ((clearColor_ >> 16) & 0xFF) / 255.0f,
                 ((clearColor_ >> 8) & 0xFF) / 255.0f, (clearColor_ & 0xFF) / 255.0f);
    glClearDepth(clearDepth_);
    glClearStencil(clearStencil_);

    // isSet is tested before index() is used, here and for the other bindings; an invalid handle
    // has no record and binds 0.
    glBindBuffer(GL_ARRAY_BUFFER,
                 vertexBuffer_.isSet() ? vertexBufferRecords_[vertexBuffer_.index()].glBuffer : 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                 indexBuffer_.isSet() ? indexBufferRecords_[indexBuffer_.index()].glBuffer : 0);
    glUseProgram(program_.isSet() ? programRecords_[program_.index()].glProgram : 0);

    for (uint32_t unit = 0; unit < textureUnitCount(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        if (textures_[unit].isSet()) {
            const GlTextureRecord& t = textureRecords_[textures_[unit].index()];
            glBindTexture(t.glTarget, t.glTexture);
        } else {
            // An empty unit does not tell which target the host last used on it, so the 2D, 3D and
            // cube map bindings are all cleared.
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_3D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
    }

    if (framebuffer_.isSet()) {
        bindFramebufferRecord(framebufferRecords_[framebuffer_.index()]);
    } else {
        // The viewport was already applied from the cache above, so the host's size is not asked
        // for.
        bindHostTarget(nullptr, nullptr);
    }
}

// Unbinds in the driver but leaves the cached buffer, program, texture and framebuffer handles
// alone; the next beginFrame binds them again from there.
void RenderContextGL::endFrame() {
    if (!initialised_) return;
    // Done while this context's vertex array object is still bound, because the index buffer
    // binding belongs to it. Unbinding that object first would make this call act on other state.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    uint16_t width = 0, height = 0;
    bindHostTarget(&width, &height);
    const Rect host{0, 0, width, height};
    setViewport(&host, true);
    for (uint32_t unit = 0; unit < textureUnitCount(); ++unit) {
        // Units without a cached texture were already cleared by beginFrame or by an unbind, so
        // only occupied ones are visited, each on its recorded target.
        if (!textures_[unit].isSet()) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(textureRecords_[textures_[unit].index()].glTarget, 0);
    }
    glBindVertexArray(0);
}

void RenderContextGL::pushDebugGroup(const char* text) {
    if (!hasKhrDebug() || !text) return;
    // The length of -1 tells OpenGL that the text ends with a zero. Without the extension the
    // pointer may be null, hence the test above.
    glPushDebugGroupKHR(GL_DEBUG_SOURCE_APPLICATION, 1, -1, text);
}

void RenderContextGL::popDebugGroup() {
    if (hasKhrDebug()) glPopDebugGroupKHR();
}

// The index is used without a test, so h must be a valid handle; the invalid handle that stands
// for the host's target elsewhere is not accepted here.
uint32_t RenderContextGL::nativeFramebufferId(FramebufferHandle h) {
    return framebufferRecords_[h.index()].glFramebuffer;
}

}  // namespace ZEL
