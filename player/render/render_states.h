// Fixed-function state records, rectangles and the small enumerations of the render device.
//
// Plain values with no graphics-API objects; the OpenGL context translates each into its OpenGL
// counterpart (gl_translate.h). Default constructors give the state a fresh context starts from.
// A value outside an enumeration's table becomes an enumerant OpenGL rejects, never a crash.
#pragma once

#include <cstdint>

namespace ZEL {

// Blend factors: 0 zero, 1 one, 2 src colour, 3 one minus src colour, 4 dst colour, 5 one minus
// dst colour, 6 src alpha, 7 one minus src alpha, 8 dst alpha, 9 one minus dst alpha,
// 10 src alpha saturate.
namespace BlendFactor {
enum : uint32_t {
    Zero = 0,
    One,
    SrcColor,
    OneMinusSrcColor,
    DstColor,
    OneMinusDstColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstAlpha,
    OneMinusDstAlpha,
    SrcAlphaSaturate
};
}
namespace BlendOp {
enum : uint32_t { Add = 0, Subtract, ReverseSubtract, Min, Max };
}
namespace CompareFunc {
enum : uint32_t { Never = 0, Always, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
}
namespace StencilOp {
enum : uint32_t { Keep = 0, Zero, Replace, Incr, IncrWrap, Decr, DecrWrap, Invert };
}
namespace CullMode {
enum : uint32_t { None = 0, Front, Back };
}
namespace FillMode {
enum : uint32_t { Solid = 0, Wireframe };
}
namespace FrontFace {
enum : uint32_t { Clockwise = 0, CounterClockwise };
}
// The renderers draw triangle lists and the sphere as a strip.
enum PrimitiveType : uint32_t {
    kPrimitivePoints = 0,
    kPrimitiveLines = 1,
    kPrimitiveLineStrip = 2,
    kPrimitiveTriangles = 3,
    kPrimitiveTriangleStrip = 4,
};
namespace BufferUsage {
enum : uint32_t { Static = 0, Dynamic };
}
// Kind 3 is what the video decoder gives the textures it wraps; it is a 2D texture.
namespace TextureKind {
enum : uint32_t { Texture2D = 0, Texture3D, CubeMap, Texture2DExternal };
}
namespace WrapMode {
enum : int32_t { Repeat = 0, MirroredRepeat, ClampToEdge };
}
// Bilinear takes the nearest mipmap when the texture has several levels.
namespace TextureFilter {
enum : int32_t { Point = 0, Bilinear, Trilinear };
}
namespace VertexAttributeType {
enum : uint32_t {
    Byte = 0,
    UnsignedByte,
    Short,
    UnsignedShort,
    Int,
    UnsignedInt,
    HalfFloat,
    Float
};
}
// Bits of the flags word of clear.
namespace ClearFlags {
enum : uint32_t { Color = 1, Depth = 2, Stencil = 4 };
}
// The declared type of a uniform in the shader; chooses the setter.
enum UniformType : int32_t {
    kUniformBool = 0,
    kUniformBvec2,
    kUniformBvec3,
    kUniformBvec4,
    kUniformInt,
    kUniformIvec2,
    kUniformIvec3,
    kUniformIvec4,
    kUniformFloat,
    kUniformVec2,
    kUniformVec3,
    kUniformVec4,
    kUniformMat2,
    kUniformMat3,
    kUniformMat4,
    kUniformSampler2D,
    kUniformSampler3D,
    kUniformSamplerCube,
};

// Blending. writeMask bits: 1 red, 2 green, 4 blue, 8 alpha. blendColor is RGBA 0..255.
struct BlendState {
    uint8_t enable = 0;
    uint8_t alphaToCoverage = 0;
    uint32_t srcColor = BlendFactor::One;
    uint32_t dstColor = BlendFactor::Zero;
    uint32_t srcAlpha = BlendFactor::One;
    uint32_t dstAlpha = BlendFactor::Zero;
    uint32_t colorOp = BlendOp::Add;
    uint32_t alphaOp = BlendOp::Add;
    uint32_t writeMask = 15;
    uint8_t blendColor[4] = {255, 255, 255, 255};
};

// One face's stencil test, in the order of the stencil-operation call.
struct StencilFaceState {
    uint32_t func = CompareFunc::Always;
    uint32_t failOp = StencilOp::Keep;
    uint32_t depthFailOp = StencilOp::Keep;
    uint32_t passOp = StencilOp::Keep;
};

struct DepthStencilState {
    uint8_t depthTest = 0;
    uint32_t depthWrite = 0;  // only the low byte counts
    uint32_t depthFunc = CompareFunc::Less;
    uint8_t stencilTest = 0;
    uint8_t stencilRef = 0;
    uint8_t stencilMask = 255;
    StencilFaceState front;
    StencilFaceState back;
};

struct RasterizerState {
    uint32_t cullMode = CullMode::Back;
    uint32_t fillMode = FillMode::Solid;
    uint32_t frontFace = FrontFace::CounterClockwise;
    uint8_t scissorTest = 0;
};

// Window coordinates with the origin at the bottom left.
struct Rect {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

bool operator==(const BlendState& a, const BlendState& b);
bool operator==(const StencilFaceState& a, const StencilFaceState& b);
bool operator==(const DepthStencilState& a, const DepthStencilState& b);
bool operator==(const RasterizerState& a, const RasterizerState& b);
bool operator==(const Rect& a, const Rect& b);
inline bool operator!=(const BlendState& a, const BlendState& b) {
    return !(a == b);
}
inline bool operator!=(const StencilFaceState& a, const StencilFaceState& b) {
    return !(a == b);
}
inline bool operator!=(const DepthStencilState& a, const DepthStencilState& b) {
    return !(a == b);
}
inline bool operator!=(const RasterizerState& a, const RasterizerState& b) {
    return !(a == b);
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

// Packs RGBA in [0, 1] into red << 24 | green << 16 | blue << 8 | alpha; each component is
// clamped to [0, 255] after scaling by 255 and truncated; NaN becomes 0.
uint32_t packColorRgba(float r, float g, float b, float a);

}  // namespace ZEL
