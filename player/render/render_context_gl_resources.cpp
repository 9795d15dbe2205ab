// The OpenGL context's resources: buffers, programs with their attribute and uniform tables,
// uniform values, textures, framebuffers and the two draws.
#include <cstring>

#include "platform/gl/gl_entry_points.h"
#include "player/base/hash.h"
#include "player/render/gl_translate.h"
#include "player/render/render_context_gl.h"

using namespace vekgl;

namespace ZEL {
namespace {

// All ones as a draw count: the whole bound buffer.
constexpr uint32_t kWholeBuffer = 0xFFFFFFFFu;
// Index buffers hold unsigned 32-bit indices.
constexpr uint32_t kIndexBytes = 4;

// The value starts at 0 because glGetIntegerv leaves its output untouched when a query fails, so a
// failed query reads as nothing bound. Callers save a binding with this and cast it back to GLuint
// to restore it.
GLint currentInteger(GLenum query) {
    GLint value = 0;
    glGetIntegerv(query, &value);
    return value;
}

// Halves the larger side, rounding down, until one pixel is left: 256 x 64 gives 9 levels, and 5 x
// 3 goes 5, 2, 1 and gives 3. A size of 0 x 0 still gives 1. Sides of 32 bits give at most 32
// levels, so the result fits the uint8_t mipCount it is stored in.
uint32_t fullMipChain(uint32_t width, uint32_t height) {
    uint32_t largest = width > height ? width : height;
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Bytes of levels 0..levels-1 of an uncompressed format, tightly packed.
uint64_t levelBytes(const TextureFormatInfo& info, uint32_t width, uint32_t height,
                    uint32_t levels) {
    // The sum is 64-bit and the cast comes before the multiplication, so a large size cannot wrap
    // to a small total that would pass the dataSize check in createTextureStorage. A 4 x 4 texture
    // at 32 bits per pixel with 3 levels takes 64 + 16 + 4 = 84 bytes.
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        total +=
            static_cast<uint64_t>(info.bitsPerPixel / 8) * (width >> level) * (height >> level);
    }
    return total;
}

// The result is the kind kept in GlAttachment: 1 for color, 2 for depth, 3 for stencil, 4 for
// depth and stencil together. attachmentPoint, bindFramebufferRecord and releaseFramebufferRecord
// read the same numbers, so a change here has to be made there too.
uint32_t attachmentKind(TextureFormat format) {
    const bool depth = formatHasDepth(format);
    const bool stencil = formatHasStencil(format);
    // The combined case is tested first, since a packed format would also pass the depth test
    // below and lose its stencil half.
    if (depth && stencil) return 4;
    if (depth) return 2;
    if (stencil) return 3;
    return 1;
}

// Only the color case uses colorIndex, because a framebuffer has a single depth and a single
// stencil point but several color points. The third color texture, with colorIndex 2, goes to
// GL_COLOR_ATTACHMENT0 + 2.
GLenum attachmentPoint(uint32_t kind, uint32_t colorIndex) {
    switch (kind) {
        case 4:
            return GL_DEPTH_STENCIL_ATTACHMENT;
        case 2:
            return GL_DEPTH_ATTACHMENT;
        case 3:
            return GL_STENCIL_ATTACHMENT;
        default:
            return GL_COLOR_ATTACHMENT0 + colorIndex;
    }
}

// Cuts a driver's array name ("values[0]") at its first bracket.
void cutArraySuffix(char* name) {
    // The terminator is written into the caller's own buffer, so the full name is gone afterwards.
    // A name without a bracket stays as it is.
    if (char* bracket = std::strchr(name, '[')) *bracket = '\0';
}

// The host may leave a pixel-unpack buffer bound (the video decoder uses them) or a row
// alignment other than 1; uploads from client memory need neither.
class ClientUnpackScope {
public:
    // Both values are read before either is changed, so the destructor can put back what was found
    // on entry.
    ClientUnpackScope()
        : buffer_(currentInteger(GL_PIXEL_UNPACK_BUFFER_BINDING)),
          alignment_(currentInteger(GL_UNPACK_ALIGNMENT)) {
        // With a buffer bound here, OpenGL would take the data pointer of glTexImage2D as an
        // offset into that buffer, and a null pointer as offset 0 rather than as no data.
        if (buffer_) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // Rows arrive without padding. At an alignment of 4, a row of three one-byte pixels would
        // be stepped over as 4 bytes, and each later row would start one byte further off.
        if (alignment_ != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // Runs at the end of the block that declares the scope, so the uploads have to stay inside
    // that block. The conditions mirror the constructor's, so state that was left alone there is
    // left alone here.
    ~ClientUnpackScope() {
        if (buffer_) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(buffer_));
        if (alignment_ != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    }

private:
    GLint buffer_;
    GLint alignment_;
};

}  // namespace

// ---- Buffers ----

bool RenderContextGL::uploadBuffer(GlBufferRecord& record, const void* data, uint32_t size,
                                   uint32_t usage) {
    // The caller must hand in a freshly reset record, since a name already in it would be
    // overwritten without being deleted. If no name can be generated, the record stays as that
    // reset left it.
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (name == 0) return false;
    record.glBuffer = name;
    record.size = size;
    // The copy-write target is bound to nothing the draws use, so uploading never disturbs the
    // cached vertex binding or the element binding of whichever vertex array is bound.
    const GLint previous = currentInteger(GL_COPY_WRITE_BUFFER_BINDING);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // OpenGL accepts null data here: storage of this size is reserved and its contents are
    // undefined until written.
    glBufferData(GL_COPY_WRITE_BUFFER, size, data, gltranslate::bufferUsage(usage));
    glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previous));
    return true;
}

// The layout is kept beside the buffer because no attribute pointers are set here;
// applyVertexAttributes matches it against the bound program at each draw. The record is
// overwritten without deleting an earlier OpenGL buffer, so a handle has to be destroyed before it
// is created again.
bool RenderContextGL::createVertexBuffer(VertexBufferHandle h, const VertexBufferDesc* desc) {
    if (!desc) return false;
    GlVertexBufferRecord& record = vertexBufferRecords_[h.index()];
    record = GlVertexBufferRecord();
    record.layout = desc->layout;
    return uploadBuffer(record, desc->data, desc->size, desc->usage);
}

bool RenderContextGL::createIndexBuffer(IndexBufferHandle h, const IndexBufferDesc* desc) {
    if (!desc) return false;
    GlBufferRecord& record = indexBufferRecords_[h.index()];
    record = GlBufferRecord();
    return uploadBuffer(record, desc->data, desc->size, desc->usage);
}

// OpenGL drops a deleted buffer from the context's bindings, and the cached handle is cleared to
// match. If it stayed, a new buffer created under the same handle would look bound already and
// bindVertexBuffer would skip it.
void RenderContextGL::destroyVertexBuffer(VertexBufferHandle h) {
    GlVertexBufferRecord& record = vertexBufferRecords_[h.index()];
    if (record.glBuffer) glDeleteBuffers(1, &record.glBuffer);
    record = GlVertexBufferRecord();
    if (vertexBuffer_ == h) vertexBuffer_ = VertexBufferHandle{};
}

// Clears the cached handle for the same reason as destroyVertexBuffer. If the buffer was the bound
// one, drawIndexed then returns early until another is bound.
void RenderContextGL::destroyIndexBuffer(IndexBufferHandle h) {
    GlBufferRecord& record = indexBufferRecords_[h.index()];
    if (record.glBuffer) glDeleteBuffers(1, &record.glBuffer);
    record = GlBufferRecord();
    if (indexBuffer_ == h) indexBuffer_ = IndexBufferHandle{};
}

// ---- Programs ----

bool RenderContextGL::compileShader(uint32_t* out, uint32_t type, const char* source) {
    *out = 0;
    // The output is already 0 here, so each failure leaves 0 behind, and buildProgram can take a
    // nonzero value as the sign that there is a shader to delete.
    if (!source) return false;
    const GLuint shader = glCreateShader(type);
    if (shader == 0) return false;
    // No length array is passed, so the source must end with a null character.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return false;
    }
    *out = shader;
    return true;
}

bool RenderContextGL::buildProgram(GlProgramRecord& record, const char* vertexSource,
                                   const char* fragmentSource) {
    // The program name is stored in the record only after a successful link, so a failed build
    // does not leave the name of a deleted program behind. As with buffers, a program already in
    // the record is not deleted here.
    record = GlProgramRecord();
    const GLuint program = glCreateProgram();
    if (program == 0) return false;

    uint32_t vertexShader = 0, fragmentShader = 0;
    // Both stages are compiled even when the first one fails, and the cleanup below treats each on
    // its own. Since linked starts as GL_FALSE, a failed compile leaves through the same exit as a
    // failed link.
    const bool vertexOk = compileShader(&vertexShader, GL_VERTEX_SHADER, vertexSource);
    const bool fragmentOk = compileShader(&fragmentShader, GL_FRAGMENT_SHADER, fragmentSource);
    GLint linked = GL_FALSE;
    if (vertexOk && fragmentOk) {
        glAttachShader(program, vertexShader);
        glAttachShader(program, fragmentShader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    if (vertexShader) glDeleteShader(vertexShader);  // attached shaders live on with the program
    if (fragmentShader) glDeleteShader(fragmentShader);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return false;
    }
    record.glProgram = program;

    // A name that fills the whole buffer may have been cut short; it could only be looked up
    // under a wrong hash, so it is not recorded. The driver's longest name says whether any
    // name can have been cut at all.
    GLint longestAttribute = 0, longestUniform = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longestAttribute);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longestUniform);
    const GLsizei kBuffer = static_cast<GLsizei>(kMaxVariableNameBytes);
    // The driver's longest length counts the terminating null, while the returned length does not,
    // hence the two different limits. With a buffer of 64 bytes and a longest name of 80, a
    // returned length of 63 is suspect and one of 20 is not; with a longest name of 64, everything
    // fits.
    auto mayBeCut = [&](GLsizei length, GLint longest) {
        return longest > kBuffer && length >= kBuffer - 1;
    };

    GLint activeAttributes = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &activeAttributes);
    // Attributes beyond kMaxProgramAttributes are left out and cannot be matched at a draw.
    // Skipped names take no slot, because the count grows only where an entry is filled.
    for (GLint i = 0; i < activeAttributes && record.attributeCount < kMaxProgramAttributes; ++i) {
        char name[kMaxVariableNameBytes] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), kBuffer, &length, &size, &type, name);
        if (name[0] == 'g' && name[1] == 'l') continue;  // built-in inputs have no location
        if (mayBeCut(length, longestAttribute)) continue;
        GlVariable& v = record.attributes[record.attributeCount++];
        v.location = glGetAttribLocation(program, name);
        v.glType = type;
        v.arraySize = size;
        v.nameHash = hashString(name);
    }

    GLint activeUniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &activeUniforms);
    for (GLint i = 0; i < activeUniforms && record.uniformCount < kMaxProgramUniforms; ++i) {
        char name[kMaxVariableNameBytes] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), kBuffer, &length, &size, &type, name);
        if (mayBeCut(length, longestUniform)) continue;
        GlVariable& v = record.uniforms[record.uniformCount++];
        // The location is asked for under the driver's full name, before the cut, and the hash is
        // taken after it. An array reported as values[0] is therefore found by a uniform handle
        // created for values.
        v.location = glGetUniformLocation(program, name);
        cutArraySuffix(name);
        v.glType = type;
        v.arraySize = size;
        v.nameHash = hashString(name);
    }
    return true;
}

bool RenderContextGL::createProgram(ProgramHandle h, const char* vertexSource,
                                    const char* fragmentSource) {
    return buildProgram(programRecords_[h.index()], vertexSource, fragmentSource);
}

// OpenGL only marks a program in use for deletion and removes it once it is no longer current.
// Zero counts are enough to empty the tables, because the lookups stop there. The cached handle is
// cleared so that a new program under the same handle is not taken for one already bound.
void RenderContextGL::destroyProgram(ProgramHandle h) {
    GlProgramRecord& record = programRecords_[h.index()];
    if (record.glProgram) glDeleteProgram(record.glProgram);
    record.glProgram = 0;
    record.attributeCount = 0;
    record.uniformCount = 0;
    if (program_ == h) program_ = ProgramHandle{};
}

// No OpenGL object is made. A uniform handle stands for a name hash and a type and is not tied to
// one program; each set looks the hash up in the table of the program it is meant for.
bool RenderContextGL::createUniform(UniformHandle h, const char* name, int32_t type) {
    GlUniformRecord& record = uniformRecords_[h.index()];
    record.nameHash = hashString(name);
    record.type = type;
    return true;
}

void RenderContextGL::destroyUniform(UniformHandle h) {
    uniformRecords_[h.index()] = GlUniformRecord();
}

bool RenderContextGL::setProgramUniform(const GlProgramRecord& record, int32_t type,
                                        uint64_t nameHash, const void* values, uint32_t count) {
    // The record's program must be current, because the glUniform calls write to the program in
    // use. setUniform and setUniformForBoundProgram see to that.
    if (!values || record.glProgram == 0) return false;
    const GlVariable* uniform = nullptr;
    // The search ends at the first match, so of two entries with the same hash the earlier one is
    // used.
    for (uint64_t i = 0; i < record.uniformCount; ++i) {
        if (record.uniforms[i].nameHash == nameHash) {
            uniform = &record.uniforms[i];
            break;
        }
    }
    // Fewer values than the array holds are fine: 3 values set the first 3 of 8 elements, while 9
    // are refused. The test for a negative size comes first, because the cast would turn -1 into a
    // size large enough for every count.
    if (!uniform || uniform->arraySize < 0 || static_cast<uint32_t>(uniform->arraySize) < count) {
        return false;
    }
    const GLint at = uniform->location;
    const GLsizei n = static_cast<GLsizei>(count);
    // Both pointers view the same memory, and the type given to createUniform decides which is
    // read. The caller's data must hold count elements of that type, as nothing here can check its
    // length.
    const GLint* ints = static_cast<const GLint*>(values);
    const GLfloat* floats = static_cast<const GLfloat*>(values);
    switch (type) {
        // Samplers take an int that names a texture unit. Bools are read as 32-bit ints too, so an
        // array of single bytes would not do.
        case kUniformBool:
        case kUniformInt:
        case kUniformSampler2D:
        case kUniformSampler3D:
        case kUniformSamplerCube:
            glUniform1iv(at, n, ints);
            break;
        case kUniformBvec2:
        case kUniformIvec2:
            glUniform2iv(at, n, ints);
            break;
        case kUniformBvec3:
        case kUniformIvec3:
            glUniform3iv(at, n, ints);
            break;
        case kUniformBvec4:
        case kUniformIvec4:
            glUniform4iv(at, n, ints);
            break;
        case kUniformFloat:
            glUniform1fv(at, n, floats);
            break;
        case kUniformVec2:
            glUniform2fv(at, n, floats);
            break;
        case kUniformVec3:
            glUniform3fv(at, n, floats);
            break;
        case kUniformVec4:
            glUniform4fv(at, n, floats);
            break;
        case kUniformMat2:
            // GL_FALSE means no transpose, so matrices are expected column by column. The count is
            // in whole matrices: one mat4 reads 16 floats.
            glUniformMatrix2fv(at, n, GL_FALSE, floats);
            break;
        case kUniformMat3:
            glUniformMatrix3fv(at, n, GL_FALSE, floats);
            break;
        case kUniformMat4:
            glUniformMatrix4fv(at, n, GL_FALSE, floats);
            break;
        default:
            return false;
    }
    return true;
}

bool RenderContextGL::setUniform(ProgramHandle program, UniformHandle uniform, const void* values,
                                 uint32_t count) {
    const GlProgramRecord& record = programRecords_[program.index()];
    const GlUniformRecord& u = uniformRecords_[uniform.index()];
    // OpenGL 3.2 sets uniforms of the program in use only: a program other than the bound one
    // is made current for the call, so its value does not land in the bound program.
    const GLuint bound = program_.isSet() ? programRecords_[program_.index()].glProgram : 0;
    // Nothing is switched when the target is already bound or has no OpenGL program. If program 5
    // is bound and 7 is the target, 7 is made current, receives the value, and 5 is put back, so
    // program_ still tells the truth for later draws.
    const bool borrow = record.glProgram != 0 && record.glProgram != bound;
    if (borrow) glUseProgram(record.glProgram);
    const bool set = setProgramUniform(record, u.type, u.nameHash, values, count);
    if (borrow) glUseProgram(bound);
    return set;
}

void RenderContextGL::setUniformForBoundProgram(UniformHandle uniform, const void* values,
                                                uint32_t count) {
    // No glUseProgram is needed, as bindProgram has already made this program current. The result
    // is dropped, so a program that lacks the uniform is passed over and the caller is not told.
    if (!program_.isSet()) return;
    const GlUniformRecord& u = uniformRecords_[uniform.index()];
    setProgramUniform(programRecords_[program_.index()], u.type, u.nameHash, values, count);
}

// ---- Textures ----

bool RenderContextGL::createTextureStorage(GlTextureRecord& record, uint32_t kind,
                                           const TextureDataDesc& d) {
    const TextureFormatInfo* info = textureFormatInfo(d.format);
    const GlFormat* gl = glFormatOf(d.format);
    if (!info || !gl) return false;
    const GLenum target = gltranslate::textureTarget(kind);
    const bool uploads = target == GL_TEXTURE_2D && !info->compressed;

    // Levels beyond the full chain have no pixels; the count stays within the chain.
    const uint32_t chain = fullMipChain(d.width, d.height);
    // The base level is not part of extraMipLevels, hence the added 1. An 8 x 8 texture with 10
    // extra levels requests 11, its chain is 4, and levels becomes 4.
    const uint32_t requested = static_cast<uint32_t>(d.extraMipLevels) + 1u;
    uint32_t levels = requested < chain ? requested : chain;
    if (d.generateMipmaps) levels = chain;
    // The levels are read from data; a description that promises fewer bytes is refused.
    if (uploads && d.data) {
        // When OpenGL makes the smaller levels itself, only the base level is read from the data,
        // so only that one has to fit.
        const uint32_t readLevels = d.generateMipmaps ? 1u : levels;
        // The refusal comes before a name is generated and before the record is reset, so there is
        // nothing to undo.
        if (levelBytes(*info, d.width, d.height, readLevels) > d.dataSize) return false;
    }

    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return false;
    record = GlTextureRecord();
    record.glTexture = name;
    record.glTarget = target;
    record.width = d.width;
    record.height = d.height;
    record.mipCount = static_cast<uint8_t>(d.generateMipmaps ? 1u : levels);
    record.format = d.format;
    record.wrapS = d.wrapS;
    record.wrapT = d.wrapT;
    record.wrapR = d.wrapR;
    record.filter = d.filter;

    // The bind goes to whichever texture unit is active, and textures_ may name another texture
    // for that unit. Putting the earlier one back keeps the cache true without switching units.
    const GLint previous = currentInteger(gltranslate::textureBindingQuery(target));
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(gltranslate::wrapMode(d.wrapS)));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(gltranslate::wrapMode(d.wrapT)));
    if (target == GL_TEXTURE_3D) {
        glTexParameteri(target, GL_TEXTURE_WRAP_R,
                        static_cast<GLint>(gltranslate::wrapMode(d.wrapR)));
    }
    // For a generated chain mipCount is still 1 at this point, so the flag is tested as well;
    // otherwise the min filter would be chosen as if there were only a base level.
    const bool mipmapped = record.mipCount > 1 || d.generateMipmaps;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    static_cast<GLint>(gltranslate::minFilter(d.filter, mipmapped)));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                    static_cast<GLint>(gltranslate::magFilter(d.filter)));

    if (uploads) {
        ClientUnpackScope unpack;
        const GLint internal = static_cast<GLint>(gl->internalFormat);
        if (d.generateMipmaps) {
            // The real count is recorded for setSamplerState, which has only mipCount to decide
            // whether the min filter should use mipmaps.
            record.mipCount = static_cast<uint8_t>(chain);
            glTexImage2D(target, 0, internal, d.width, d.height, 0, gl->format, gl->type, d.data);
            // The base level has to be uploaded first, since the others are computed from it.
            glGenerateMipmap(GL_TEXTURE_2D);
        } else {
            const uint8_t* at = static_cast<const uint8_t*>(d.data);
            for (uint32_t level = 0; level < levels; ++level) {
                const uint32_t w = static_cast<uint32_t>(d.width) >> level;
                const uint32_t h = static_cast<uint32_t>(d.height) >> level;
                glTexImage2D(target, static_cast<GLint>(level), internal, static_cast<GLsizei>(w),
                             static_cast<GLsizei>(h), 0, gl->format, gl->type, at);
                // Levels follow one another without gaps: for 4 x 4 at 32 bits per pixel, level 1
                // starts at byte 64 and level 2 at byte 80. A null pointer must not move, because
                // OpenGL would take anything else as an address to read instead of as a request
                // for empty storage.
                if (at) at += static_cast<size_t>(info->bitsPerPixel / 8) * w * h;
            }
        }
    }
    glBindTexture(target, static_cast<GLuint>(previous));
    return true;
}

bool RenderContextGL::createTextureFromData(TextureHandle h, const TextureDataDesc* desc) {
    if (!desc) return false;
    return createTextureStorage(textureRecords_[h.index()], TextureKind::Texture2D, *desc);
}

bool RenderContextGL::createTexture(TextureHandle h, const TextureDesc* desc) {
    if (!desc || !desc->nativeTexture) return false;
    GlTextureRecord& record = textureRecords_[h.index()];
    record = GlTextureRecord();
    // The name is read through the pointer once, so a later change to the caller's variable is not
    // seen. Setting external below keeps destroyTexture and releaseAllRecords from deleting a
    // texture that this context did not create.
    record.glTexture = *desc->nativeTexture;
    record.glTarget = gltranslate::textureTarget(desc->kind);
    record.width = desc->width;
    record.height = desc->height;
    record.format = static_cast<int32_t>(desc->format);
    record.external = 1;
    return true;
}

// Parameters belong to the texture object, so a temporary bind is enough to change them, whether
// or not the texture sits on a unit. The earlier binding is put back to keep textures_ true.
void RenderContextGL::setSamplerState(const GlTextureRecord& record, int32_t wrapS, int32_t wrapT,
                                      int32_t wrapR, int32_t filter) {
    if (record.glTexture == 0) return;
    const GLenum target = record.glTarget;
    const GLint previous = currentInteger(gltranslate::textureBindingQuery(target));
    glBindTexture(target, record.glTexture);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(gltranslate::wrapMode(wrapS)));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(gltranslate::wrapMode(wrapT)));
    if (target == GL_TEXTURE_3D) {
        glTexParameteri(target, GL_TEXTURE_WRAP_R,
                        static_cast<GLint>(gltranslate::wrapMode(wrapR)));
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    static_cast<GLint>(gltranslate::minFilter(filter, record.mipCount > 1)));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                    static_cast<GLint>(gltranslate::magFilter(filter)));
    glBindTexture(target, static_cast<GLuint>(previous));
}

void RenderContextGL::setTextureSampler(TextureHandle h, const TextureSampler* sampler) {
    if (!sampler) return;
    setSamplerState(textureRecords_[h.index()], sampler->wrapS, sampler->wrapT, sampler->wrapR,
                    sampler->filter);
}

// OpenGL unbinds a deleted texture from the units of the current context, and the cache follows.
// One texture may sit on several units, so the loop does not stop at the first match.
void RenderContextGL::destroyTexture(TextureHandle h) {
    GlTextureRecord& record = textureRecords_[h.index()];
    if (record.glTexture && !record.external) glDeleteTextures(1, &record.glTexture);
    record = GlTextureRecord();
    for (TextureHandle& bound : textures_) {
        if (bound == h) bound = TextureHandle{};
    }
}

// ---- Framebuffers ----

bool RenderContextGL::createFramebufferFromTextures(FramebufferHandle h,
                                                    const TextureHandle* textures, uint8_t count,
                                                    uint16_t discardFlags) {
    if (count > kMaxFramebufferAttachments || (count > 0 && !textures)) return false;
    GlFramebufferRecord& record = framebufferRecords_[h.index()];
    record = GlFramebufferRecord();
    // The draw and read bindings are saved apart because the host may have set them to different
    // framebuffers, while binding GL_FRAMEBUFFER replaces both.
    const GLint previousDraw = currentInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLint previousRead = currentInteger(GL_READ_FRAMEBUFFER_BINDING);
    glGenFramebuffers(1, &record.glFramebuffer);
    if (record.glFramebuffer == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, record.glFramebuffer);

    uint32_t colorIndex = 0;
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t index = textures[i].index();
        const GlTextureRecord empty;
        // An index out of range reads as an empty record. That record is a named local of the loop
        // body, so the reference stays valid for the whole iteration.
        const GlTextureRecord& t = index < kMaxTextures ? textureRecords_[index] : empty;
        // The first attachment gives the framebuffer its size, from which bindFramebuffer sets the
        // viewport.
        if (i == 0) {
            record.width = t.width;
            record.height = t.height;
        }
        const uint32_t kind = attachmentKind(t.format);
        record.attachments[i] = GlAttachment{kind, t.glTexture};
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachmentPoint(kind, colorIndex), GL_TEXTURE_2D,
                               t.glTexture, 0);
        // Only color textures advance the index, so color points have no gaps: color, depth, color
        // uses color points 0 and 1. bindFramebufferRecord counts them the same way.
        if (kind == 1) ++colorIndex;
    }
    record.attachmentCount = count;
    // The textures remain with their own records, so releasing this framebuffer must not delete
    // them.
    record.ownsAttachments = 0;
    record.discardFlags = discardFlags;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return true;
}

bool RenderContextGL::createFramebuffer(FramebufferHandle h, int32_t colorFormat,
                                        int32_t depthFormat, uint16_t width, uint16_t height,
                                        uint8_t, uint16_t discardFlags) {
    // A format of -1 asks for no attachment of that sort, while any other format without an OpenGL
    // counterpart is refused below.
    const GlFormat* color = colorFormat == -1 ? nullptr : glFormatOf(colorFormat);
    const GlFormat* depth = depthFormat == -1 ? nullptr : glFormatOf(depthFormat);
    if ((colorFormat != -1 && !color) || (depthFormat != -1 && !depth)) return false;
    // A color format here would get kind 1 from attachmentKind, and releaseFramebufferRecord would
    // then delete a renderbuffer name as a texture.
    if (depth && !formatHasDepth(depthFormat) && !formatHasStencil(depthFormat)) return false;

    GlFramebufferRecord& record = framebufferRecords_[h.index()];
    record = GlFramebufferRecord();
    record.width = width;
    record.height = height;
    const GLint previousTexture = currentInteger(GL_TEXTURE_BINDING_2D);
    const GLint previousRenderbuffer = currentInteger(GL_RENDERBUFFER_BINDING);
    const GLint previousDraw = currentInteger(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLint previousRead = currentInteger(GL_READ_FRAMEBUFFER_BINDING);
    // Both exits after the first bind have to run this. The exits above that point have changed no
    // binding and need no restore.
    auto restore = [&] {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    };
    glGenFramebuffers(1, &record.glFramebuffer);
    if (record.glFramebuffer == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, record.glFramebuffer);
    record.ownsAttachments = 1;  // whatever gets attached below is the context's to delete

    if (color) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        // The name enters the record before the image is made, so releaseFramebufferRecord can
        // find and delete it if the completeness check fails.
        record.attachments[record.attachmentCount++] = GlAttachment{1, texture};
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // OpenGL's default min filter expects mipmaps. This texture has a single level and would
        // count as incomplete when sampled with that default.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        ClientUnpackScope unpack;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(color->internalFormat), width, height, 0,
                     color->format, color->type, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    if (depth) {
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        record.attachments[record.attachmentCount++] =
            GlAttachment{attachmentKind(depthFormat), renderbuffer};
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, depth->internalFormat, width, height);
        // A packed format passes both this test and the next, and the same renderbuffer then
        // serves both points.
        if (formatHasDepth(depthFormat)) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      renderbuffer);
        }
        if (formatHasStencil(depthFormat)) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      renderbuffer);
        }
    }
    // If both formats are -1, nothing has been attached, and the framebuffer is refused here as
    // incomplete.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        releaseFramebufferRecord(record);
        restore();  // deleting the bound framebuffer fell back to 0, not to the host's
        return false;
    }
    record.discardFlags = discardFlags;
    restore();
    return true;
}

bool RenderContextGL::createFramebufferFromNative(FramebufferHandle h,
                                                  const NativeFramebufferDesc* desc) {
    if (!desc || !desc->glFramebuffer) return false;
    GlFramebufferRecord& record = framebufferRecords_[h.index()];
    record = GlFramebufferRecord();
    record.glFramebuffer = *desc->glFramebuffer;
    record.width = desc->width;
    record.height = desc->height;
    // This flag tells releaseFramebufferRecord to delete nothing and bindFramebufferRecord to
    // leave the draw buffers as they are.
    record.wrapped = 1;
    return true;
}

void RenderContextGL::releaseFramebufferRecord(GlFramebufferRecord& record) {
    // The framebuffer goes first, so it no longer holds the attachments when they are deleted. The
    // kind picks the delete call, which works because createFramebuffer makes kind 1 as a texture
    // and the other kinds as renderbuffers. Attachments taken from the caller's textures are only
    // forgotten.
    if (!record.wrapped) {
        if (record.glFramebuffer) glDeleteFramebuffers(1, &record.glFramebuffer);
        for (uint32_t i = 0; i < record.attachmentCount && i < kMaxFramebufferAttachments; ++i) {
            GlAttachment& a = record.attachments[i];
            if (record.ownsAttachments && a.glName) {
                if (a.kind == 1) {
                    glDeleteTextures(1, &a.glName);
                } else {
                    glDeleteRenderbuffers(1, &a.glName);
                }
            }
            a.glName = 0;
        }
    }
    record = GlFramebufferRecord();
}

void RenderContextGL::destroyFramebuffer(FramebufferHandle h) {
    releaseFramebufferRecord(framebufferRecords_[h.index()]);
    if (framebuffer_ == h) {
        // OpenGL fell back to framebuffer 0 if it was bound; the cache now names the host's.
        framebuffer_ = FramebufferHandle{};
        bindHostTarget(nullptr, nullptr);
    }
}

void RenderContextGL::bindFramebufferRecord(const GlFramebufferRecord& record) {
    glBindFramebuffer(GL_FRAMEBUFFER, record.glFramebuffer);
    if (record.wrapped) return;
    GLenum buffers[kMaxFramebufferAttachments];
    GLsizei colors = 0;
    // Draw buffers are state of the framebuffer object and start with color point 0 alone, so a
    // second color texture would receive nothing without this list. Depth and stencil entries are
    // skipped and do not use up a number.
    for (uint32_t i = 0; i < record.attachmentCount && i < kMaxFramebufferAttachments; ++i) {
        if (record.attachments[i].kind != 1) continue;
        buffers[colors] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(colors);
        ++colors;
    }
    if (colors > 0) {
        glDrawBuffers(colors, buffers);
    } else {
        // Without a color attachment both buffers are set to none, because in OpenGL 3.2 a draw or
        // read buffer that names an empty color point makes the framebuffer incomplete.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
}

// ---- Draws ----

uint32_t RenderContextGL::applyVertexAttributes(int32_t locations[kMaxVertexAttributes]) {
    // Writes the enabled locations to the front of the array and returns how many there are;
    // entries past that count are not set. Matching goes by name hash, so the buffer and the
    // program may list attributes in different orders, and an attribute the program lacks is left
    // out.
    if (!vertexBuffer_.isSet() || !program_.isSet()) return 0;
    const GlVertexBufferRecord& buffer = vertexBufferRecords_[vertexBuffer_.index()];
    const GlProgramRecord& program = programRecords_[program_.index()];
    const VertexLayout& layout = buffer.layout;
    uint32_t enabled = 0;
    for (uint32_t i = 0; i < layout.attributeCount() && i < kMaxVertexAttributes; ++i) {
        const VertexAttribute& a = layout.attribute(i);
        for (uint64_t j = 0; j < program.attributeCount; ++j) {
            const GlVariable& v = program.attributes[j];
            if (v.nameHash != a.nameHash) continue;
            if (v.location >= 0) {
                const GLuint location = static_cast<GLuint>(v.location);
                glEnableVertexAttribArray(location);
                // OpenGL takes the buffer from the GL_ARRAY_BUFFER binding at the moment of this
                // call, so bindVertexBuffer must have run before the draw. The last argument is
                // then a byte offset into that buffer, not an address.
                glVertexAttribPointer(location, static_cast<GLint>(a.componentCount),
                                      gltranslate::vertexAttributeType(a.type),
                                      a.normalized ? GL_TRUE : GL_FALSE, layout.stride(),
                                      reinterpret_cast<const void*>(uintptr_t{a.offset}));
                locations[enabled++] = v.location;
            }
            break;
        }
    }
    return enabled;
}

// Runs after each draw, because the next one may use another layout, and a location left enabled
// would go on reading from the older buffer.
void RenderContextGL::releaseVertexAttributes(const int32_t locations[], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        glDisableVertexAttribArray(static_cast<GLuint>(locations[i]));
    }
}

void RenderContextGL::draw(uint32_t primitive, uint32_t first, uint32_t count) {
    int32_t locations[kMaxVertexAttributes];
    uint32_t enabled = 0;
    // A draw without a vertex buffer still goes ahead with an explicit count, as a shader can work
    // without attributes. A whole-buffer count has nothing to measure in that case and becomes 0.
    if (vertexBuffer_.isSet()) {
        enabled = applyVertexAttributes(locations);
        if (count == kWholeBuffer) {
            const GlVertexBufferRecord& buffer = vertexBufferRecords_[vertexBuffer_.index()];
            const uint16_t stride = buffer.layout.stride();
            // The division drops an unfinished last vertex: 100 bytes at a stride of 12 give 8
            // vertices. A stride of 0 gives no vertices instead of a division by zero.
            count = stride ? buffer.size / stride : 0;
        }
    } else if (count == kWholeBuffer) {
        count = 0;
    }
    glDrawArrays(gltranslate::primitive(primitive), static_cast<GLint>(first),
                 static_cast<GLsizei>(count));
    releaseVertexAttributes(locations, enabled);
}

void RenderContextGL::drawIndexed(uint32_t primitive, const void* offset, uint32_t count) {
    // The offset is a byte position in the bound index buffer, so it has no meaning without one.
    if (!indexBuffer_.isSet()) return;
    int32_t locations[kMaxVertexAttributes];
    const uint32_t enabled = applyVertexAttributes(locations);
    // A buffer of 24 bytes holds 24 / 4 = 6 indices.
    if (count == kWholeBuffer) count = indexBufferRecords_[indexBuffer_.index()].size / kIndexBytes;
    glDrawElements(gltranslate::primitive(primitive), static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   offset);
    releaseVertexAttributes(locations, enabled);
}

// ---- Teardown ----

void RenderContextGL::releaseAllRecords() {
    // Each record is emptied as its object is deleted, so no dead name stays behind to be deleted
    // twice.
    for (GlVertexBufferRecord& r : vertexBufferRecords_) {
        if (r.glBuffer) glDeleteBuffers(1, &r.glBuffer);
        r = GlVertexBufferRecord();
    }
    for (GlBufferRecord& r : indexBufferRecords_) {
        if (r.glBuffer) glDeleteBuffers(1, &r.glBuffer);
        r = GlBufferRecord();
    }
    for (GlProgramRecord& r : programRecords_) {
        if (r.glProgram) glDeleteProgram(r.glProgram);
        r.glProgram = 0;
        r.attributeCount = 0;
        r.uniformCount = 0;
    }
    for (GlUniformRecord& r : uniformRecords_) r = GlUniformRecord();
    // Framebuffers go before textures, because OpenGL keeps a deleted texture alive while a
    // framebuffer that is not bound still has it attached.
    for (GlFramebufferRecord& r : framebufferRecords_) releaseFramebufferRecord(r);
    for (GlTextureRecord& r : textureRecords_) {
        if (r.glTexture && !r.external) glDeleteTextures(1, &r.glTexture);
        r = GlTextureRecord();
    }
    // Naming the base class calls its version directly, even where a derived class overrides it.
    IRenderContext::resetState();
}

}  // namespace ZEL
