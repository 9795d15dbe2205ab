// Translation of the render device's enumerations into OpenGL enumerants.
//
// A value outside a table becomes all ones, an enumerant every OpenGL call rejects with
// GL_INVALID_ENUM: a bad value costs the call, never memory safety.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

namespace ZEL {
namespace gltranslate {

// Turns the render device's small integer codes into the constants that OpenGL calls take. The
// table-based functions index a static array through lookup(), which does the range check, while
// the two filters and the binding query use switches. An entry's position is its code, so each
// table has to stay in step with the device's enumeration: an entry inserted in the middle shifts
// the codes after it.
constexpr GLenum kInvalidEnum = 0xFFFFFFFFu;

// N is deduced from the array, so the range check follows a table's length by itself when entries
// are added at its end.
template <size_t N>
GLenum lookup(const GLenum (&table)[N], uint32_t value) {
    return value < N ? table[value] : kInvalidEnum;
}

inline GLenum blendFactor(uint32_t v) {
    static const GLenum t[] = {GL_ZERO,
                               GL_ONE,
                               GL_SRC_COLOR,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_SRC_ALPHA_SATURATE};
    return lookup(t, v);
}

inline GLenum blendOp(uint32_t v) {
    static const GLenum t[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                               GL_MAX};
    return lookup(t, v);
}

inline GLenum compareFunc(uint32_t v) {
    // This order differs from OpenGL's own numbering: code 1 gives GL_ALWAYS, while GL_NEVER + 1
    // is GL_LESS, so adding an offset cannot replace the table.
    static const GLenum t[] = {GL_NEVER, GL_ALWAYS, GL_EQUAL,   GL_NOTEQUAL,
                               GL_LESS,  GL_LEQUAL, GL_GREATER, GL_GEQUAL};
    return lookup(t, v);
}

inline GLenum stencilOp(uint32_t v) {
    // Code 3 stops at the largest stencil value and code 4 wraps to 0; the decrements at 5 and 6
    // are split the same way.
    static const GLenum t[] = {GL_KEEP,      GL_ZERO, GL_REPLACE,   GL_INCR,
                               GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
    return lookup(t, v);
}

// Cull mode 0 means no culling and has no enumerant.
inline GLenum cullFace(uint32_t v) {
    // GL_NONE only fills slot 0 so that 1 and 2 land on their faces; glCullFace does not accept
    // it, so a caller has to handle mode 0 separately.
    static const GLenum t[] = {GL_NONE, GL_FRONT, GL_BACK};
    return lookup(t, v);
}

inline GLenum fillMode(uint32_t v) {
    static const GLenum t[] = {GL_FILL, GL_LINE};
    return lookup(t, v);
}

inline GLenum frontFace(uint32_t v) {
    static const GLenum t[] = {GL_CW, GL_CCW};
    return lookup(t, v);
}

inline GLenum primitive(uint32_t v) {
    static const GLenum t[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    return lookup(t, v);
}

inline GLenum bufferUsage(uint32_t v) {
    static const GLenum t[] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW};
    return lookup(t, v);
}

inline GLenum textureTarget(uint32_t kind) {
    // Kinds 0 and 3 share GL_TEXTURE_2D, so a kind cannot be recovered from its target.
    static const GLenum t[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D};
    return lookup(t, kind);
}

// Takes a target, as textureTarget() returns it, not a kind. Anything other than 3D or cube map,
// kInvalidEnum included, gets the 2D query.
inline GLenum textureBindingQuery(GLenum target) {
    switch (target) {
        case GL_TEXTURE_3D:
            return GL_TEXTURE_BINDING_3D;
        case GL_TEXTURE_CUBE_MAP:
            return GL_TEXTURE_BINDING_CUBE_MAP;
        default:
            return GL_TEXTURE_BINDING_2D;
    }
}

inline GLenum wrapMode(int32_t v) {
    static const GLenum t[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
    return v < 0 ? kInvalidEnum : lookup(t, static_cast<uint32_t>(v));
}

inline GLenum vertexAttributeType(uint32_t v) {
    static const GLenum t[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT,      GL_UNSIGNED_SHORT,
                               GL_INT,  GL_UNSIGNED_INT,  GL_HALF_FLOAT, GL_FLOAT};
    return lookup(t, v);
}

inline GLenum magFilter(int32_t filter) {
    switch (filter) {
        case 0:
            return GL_NEAREST;
        // OpenGL has no mipmap filters for magnification, so codes 1 and 2, which differ in
        // minFilter(), meet here.
        case 1:
        case 2:
            return GL_LINEAR;
        default:
            return kInvalidEnum;
    }
}

inline GLenum minFilter(int32_t filter, bool mipmapped) {
    switch (filter) {
        case 0:
            return GL_NEAREST;
        case 1:
            // Only code 1 looks at mipmapped; codes 0 and 2 give the same filter either way.
            return mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        case 2:
            return GL_LINEAR_MIPMAP_LINEAR;
        default:
            return kInvalidEnum;
    }
}

}  // namespace gltranslate
}  // namespace ZEL
