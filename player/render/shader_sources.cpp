#include "player/render/shader_sources.h"

namespace ZEL {
namespace ShaderSources {
namespace {

// Lets one vertex source serve GLSL 1.50 and older dialects.
#define VEK_VERTEX_COMPAT         \
    "#if __VERSION__ < 130\n"     \
    "#define in attribute\n"      \
    "#define out varying\n"       \
    "#define texture texture2D\n" \
    "#endif\n"

// The same for fragment sources, plus the precision rules: ES takes high precision where the
// driver has it; desktop GL has no precision qualifiers, so they are defined away.
#define VEK_FRAGMENT_COMPAT                \
    "#ifdef GL_ES\n"                       \
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"  \
    "precision highp float;\n"             \
    "#else\n"                              \
    "precision mediump float;\n"           \
    "#endif\n"                             \
    "#else\n"                              \
    "#define lowp\n"                       \
    "#define mediump\n"                    \
    "#define highp\n"                      \
    "#endif\n"                             \
    "#if __VERSION__ < 130\n"              \
    "#define in varying\n"                 \
    "#define texture texture2D\n"          \
    "#define fragmentColor gl_FragColor\n" \
    "#else\n"                              \
    "out vec4 fragmentColor;\n"            \
    "#endif\n"

// Rectangle textures are addressed in texels; the macro is kept for hosts whose frames come in
// rectangle textures.
#define VEK_SAMPLE_MACRO                                            \
    "#ifdef ENABLE_SAMPLER_2D_RECT\n"                               \
    "#define SAMPLE(s, c) texture(s, (c) * vec2(textureSize(s)))\n" \
    "#else\n"                                                       \
    "#define SAMPLE(s, c) texture(s, c)\n"                          \
    "#endif\n"

// The conversion of YUV samples (y, u, v in [0, 1]) to RGB: the matrix the renderer chose for
// the frame from the range and matrix its stream signals (yuv_conversion.h).
#define VEK_YUV_TO_RGB                                   \
    "uniform mat4 uYuvToRgb;\n"                          \
    "vec3 yuvToRgb(float y, float u, float v) {\n"       \
    "    return (uYuvToRgb * vec4(y, u, v, 1.0)).rgb;\n" \
    "}\n"

// Frame sampling and colour conversion of the equirectangular, cube-map and Lambert renderers.
// Packed 4:2:2 keeps the video-range BT.601 constants: nothing signals its range or matrix.
#define VEK_FRAME_COLOR                                                          \
    VEK_SAMPLE_MACRO                                                             \
    VEK_YUV_TO_RGB                                                               \
    "uniform SAMPLER_TYPE uSource;\n"                                            \
    "uniform SAMPLER_TYPE uSourceY;\n"                                           \
    "uniform SAMPLER_TYPE uSourceU;\n"                                           \
    "uniform SAMPLER_TYPE uSourceV;\n"                                           \
    "uniform SAMPLER_TYPE uSourceUV;\n"                                          \
    "vec4 frameColor(vec2 tc) {\n"                                               \
    "#if defined(TEXTURE_RGB) || defined(TEXTURE_RGBA)\n"                        \
    "    return vec4(SAMPLE(uSource, tc).rgb, 1.0);\n"                           \
    "#elif defined(TEXTURE_RGB_422_APPLE)\n"                                     \
    "    vec3 s = SAMPLE(uSource, tc).rgb;\n"                                    \
    "    return vec4(-0.87075 + 1.164 * s.g + 1.596 * s.r,\n"                    \
    "                0.52975 + 1.164 * s.g - 0.391 * s.b - 0.813 * s.r,\n"       \
    "                -1.08175 + 1.164 * s.g + 2.018 * s.b, 1.0);\n"              \
    "#elif defined(TEXTURE_YUV_420)\n"                                           \
    "    return vec4(yuvToRgb(SAMPLE(uSourceY, tc).r, SAMPLE(uSourceU, tc).r,\n" \
    "                         SAMPLE(uSourceV, tc).r), 1.0);\n"                  \
    "#elif defined(TEXTURE_NV12)\n"                                              \
    "    vec2 uv = SAMPLE(uSourceUV, tc).rg;\n"                                  \
    "    return vec4(yuvToRgb(SAMPLE(uSourceY, tc).r, uv.x, uv.y), 1.0);\n"      \
    "#else\n"                                                                    \
    "    return vec4(0.0, 0.0, 0.0, 1.0);\n"                                     \
    "#endif\n"                                                                   \
    "}\n"

}  // namespace

// The texture matrix is affine, so applying it to the vertices' coordinates gives what
// applying it to every fragment's interpolated coordinate would, for a fraction of the work;
// only WRAP_MESH_U, which wraps u per fragment first, leaves it to the fragment stage.
const char* const kPanoramaVertex = VEK_VERTEX_COMPAT
    "in vec3 aPosition;\n"
    "in vec2 aTextureCoord;\n"
    "uniform mat4 uMVP;\n"
    "uniform vec4 uTextureRect;\n"
    "uniform mat4 uST;\n"
    "out vec2 vTextureCoord;\n"
    "out vec2 vMeshCoord;\n"
    "void main() {\n"
    "    vTextureCoord = aTextureCoord * uTextureRect.zw + uTextureRect.xy;\n"
    "#if defined(ENABLE_ST_MATRIX) && !defined(WRAP_MESH_U)\n"
    "    vTextureCoord = (uST * vec4(vTextureCoord, 0.0, 1.0)).xy;\n"
    "#endif\n"
    "    vMeshCoord = aTextureCoord;\n"
    "    gl_Position = uMVP * vec4(aPosition, 1.0);\n"
    "}\n";

// WRAP_MESH_U: the Lambert sphere's seam copies carry u up to 1.25. Wrapping u inside the
// track's own region (rather than letting the sampler repeat over the whole frame) keeps a
// side-by-side frame's seam from reading the other eye's half.
const char* const kPanoramaFragment = VEK_FRAGMENT_COMPAT VEK_FRAME_COLOR
    "in vec2 vTextureCoord;\n"
    "in vec2 vMeshCoord;\n"
    "uniform vec4 uTextureRect;\n"
    "uniform mat4 uST;\n"
    "void main() {\n"
    "#ifdef WRAP_MESH_U\n"
    "    vec2 tc = vec2(fract(vMeshCoord.x), vMeshCoord.y) * uTextureRect.zw + uTextureRect.xy;\n"
    "#ifdef ENABLE_ST_MATRIX\n"
    "    tc = (uST * vec4(tc, 0.0, 1.0)).xy;\n"
    "#endif\n"
    "#else\n"
    "    vec2 tc = vTextureCoord;\n"
    "#endif\n"
    "    fragmentColor = frameColor(tc);\n"
    "}\n";

const char* const kCubeVertex = VEK_VERTEX_COMPAT
    "in vec3 aPosition;\n"
    "in vec2 aTextureCoord;\n"
    "uniform mat4 uMVP;\n"
    "uniform vec4 uTextureRect;\n"
    "out vec2 vTextureCoord;\n"
    "out vec3 vObjVertex;\n"
    "void main() {\n"
    "    vTextureCoord = aTextureCoord * uTextureRect.zw + uTextureRect.xy;\n"
    "    vObjVertex = aPosition;\n"
    "    gl_Position = uMVP * vec4(aPosition, 1.0);\n"
    "}\n";

// Faces: 0 -Z (ahead at rest), 1 -X, 2 +Z, 3 +X, 4 +Y, 5 -Y. Tile rectangles are in frame
// texture coordinates with the origin at the first row, so neither uST nor uTextureRect applies.
const char* const kCubeFragment =
    "#define CUBE_SHADER\n" VEK_FRAGMENT_COMPAT VEK_FRAME_COLOR
    "in vec2 vTextureCoord;\n"
    "in vec3 vObjVertex;\n"
    "uniform vec2 uCubemapFacePadding;\n"
    "uniform vec3 uCubemapOrientation;\n"
    "uniform int uCubeFaceNumTiles;\n"
    "uniform int uCubeFaceIndices[32];\n"
    "uniform vec4 uCubeFaceSources[32];\n"
    "uniform vec4 uCubeFaceTargets[32];\n"
    "uniform vec2 uTextureSize;\n"
    "uniform vec4 uTextureRect;\n"
    "uniform mat4 uST;\n"
    "void main() {\n"
    "    vec3 n = normalize(vObjVertex);\n"
    "    vec3 o = uCubemapOrientation;\n"
    "    vec3 c0 = -cross(o, vec3(0.0, 1.0, 0.0));\n"
    "    vec3 c1 = cross(o, c0);\n"
    "    vec3 d = c0 * n.x + c1 * n.y + o * n.z;\n"
    "    vec3 ad = abs(d);\n"
    "    int face;\n"
    "    vec2 fc;\n"
    "    if (ad.x > ad.y && ad.x > ad.z) {\n"
    "        if (d.x < 0.0) { face = 1; fc = vec2(-d.z, -d.y); } else { face = 3; fc = vec2(d.z, "
    "-d.y); }\n"
    "        fc /= ad.x;\n"
    "    } else if (ad.y > ad.z) {\n"
    "        if (d.y < 0.0) { face = 5; fc = vec2(d.x, d.z); } else { face = 4; fc = vec2(d.x, "
    "-d.z); }\n"
    "        fc /= ad.y;\n"
    "    } else {\n"
    "        if (d.z < 0.0) { face = 0; fc = vec2(d.x, -d.y); } else { face = 2; fc = vec2(-d.x, "
    "-d.y); }\n"
    "        fc /= ad.z;\n"
    "    }\n"
    "    vec2 uv = (fc + 1.0) * 0.5;\n"
    "    vec2 tc = vec2(0.0);\n"
    "    vec2 P = uCubemapFacePadding;\n"
    "    for (int i = 0; i < 32; ++i) {\n"
    "        if (i >= uCubeFaceNumTiles) break;\n"
    "        vec4 t = uCubeFaceTargets[i];\n"
    "        vec4 s = uCubeFaceSources[i];\n"
    "        if (uCubeFaceIndices[i] == face && all(greaterThanEqual(uv, t.xy)) &&\n"
    "            all(lessThan(uv, t.xy + t.zw))) {\n"
    "            tc = (s.zw - 2.0 * P) * (uv - t.xy) / t.zw + s.xy + P;\n"
    "        }\n"
    "    }\n"
    "#ifdef DEBUG_CUBE_FACES\n"
    "    if (any(lessThan(fract(tc * uTextureSize), P * uTextureSize))) {\n"
    "        fragmentColor = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "        return;\n"
    "    }\n"
    "#endif\n"
    "    fragmentColor = frameColor(tc);\n"
    "}\n";

// The quad is fixed in clip space: the row vector times uMVP (the model matrix only).
const char* const kIdentityVertex =
    "#version 150\n" VEK_VERTEX_COMPAT
    "in vec2 aPosition;\n"
    "in vec2 aTextureCoord;\n"
    "uniform mat4 uMVP;\n"
    "uniform vec4 uTextureRect;\n"
    "out vec2 vTextureCoord;\n"
    "void main() {\n"
    "    vTextureCoord = aTextureCoord * uTextureRect.zw + uTextureRect.xy;\n"
    "    gl_Position = vec4(aPosition.x, aPosition.y, 0.0, 1.0) * uMVP;\n"
    "}\n";

#define VEK_IDENTITY_BODY                                                            \
    VEK_FRAGMENT_COMPAT VEK_YUV_TO_RGB                                               \
        "in vec2 vTextureCoord;\n"                                                   \
        "uniform SAMPLER_TYPE source;\n"                                             \
        "uniform SAMPLER_TYPE ySource;\n"                                            \
        "uniform SAMPLER_TYPE uSource;\n"                                            \
        "uniform SAMPLER_TYPE vSource;\n"                                            \
        "uniform mat4 uST;\n"                                                        \
        "vec4 identityColor() {\n"                                                   \
        "    vec2 tc = vTextureCoord;\n"                                             \
        "#ifdef ENABLE_ST_MATRIX\n"                                                  \
        "    tc = (uST * vec4(tc, 0.0, 1.0)).xy;\n"                                  \
        "#endif\n"                                                                   \
        "#if defined(TEXTURE_RGB) || defined(TEXTURE_RGBA)\n"                        \
        "    return vec4(texture(source, tc).rgb, 1.0);\n"                           \
        "#elif defined(TEXTURE_YUV)\n"                                               \
        "    return vec4(yuvToRgb(texture(ySource, tc).r, texture(uSource, tc).r,\n" \
        "                         texture(vSource, tc).r), 1.0);\n"                  \
        "#elif defined(TEXTURE_NV12)\n"                                              \
        "    vec2 c = texture(uSource, tc).rg;\n"                                    \
        "    return vec4(yuvToRgb(texture(ySource, tc).r, c.x, c.y), 1.0);\n"        \
        "#else\n"                                                                    \
        "    return vec4(0.0, 0.0, 0.0, 1.0);\n"                                     \
        "#endif\n"                                                                   \
        "}\n"

const char* const kIdentityFragment =
    VEK_IDENTITY_BODY "void main() { fragmentColor = identityColor(); }\n";

const char* const kIdentityBlendFragment = VEK_IDENTITY_BODY
    "uniform vec3 uBlendColor;\n"
    "uniform float uBlendFactor;\n"
    "void main() {\n"
    "    vec4 c = identityColor();\n"
    "    fragmentColor = vec4(mix(c.rgb, uBlendColor, uBlendFactor), 1.0);\n"
    "}\n";

const char* const kCameraVertex = VEK_VERTEX_COMPAT
    "in vec3 aVertexCoord;\n"
    "uniform mat4 uMVPMatrix;\n"
    "out vec3 vVertexCoord;\n"
    "void main() {\n"
    "    vVertexCoord = aVertexCoord;\n"
    "    gl_Position = uMVPMatrix * vec4(aVertexCoord, 1.0);\n"
    "}\n";

// phi is the angle off the lens axis (0, 0, -1); the lens model turns it into the image radius
// (1 at the edge of the rectangle); the picture fades out over the last 2 % of half the field
// of view and comes out premultiplied.
const char* const kCameraFragment = VEK_FRAGMENT_COMPAT VEK_YUV_TO_RGB
    "in vec3 vVertexCoord;\n"
    "uniform SAMPLER_TYPE uSource;\n"
    "uniform SAMPLER_TYPE uSourceY;\n"
    "uniform SAMPLER_TYPE uSourceU;\n"
    "uniform SAMPLER_TYPE uSourceV;\n"
    "uniform SAMPLER_TYPE uSourceUV;\n"
    "uniform mat4 uSTMatrix;\n"
    "uniform vec4 uTextureRect;\n"
    "uniform float uLensFovHalf;\n"
    "uniform float uFocalLength;\n"
    "uniform float uOpacity;\n"
    "uniform vec3 uBlendColor;\n"
    "uniform float uBlendFactor;\n"
    "#ifdef LENSMAP_TEXTURE\n"
    "uniform sampler2D uMappingSource;\n"
    "#endif\n"
    "void main() {\n"
    "    vec3 p = normalize(vVertexCoord);\n"
    "    float phi = acos(clamp(-p.z, -1.0, 1.0));\n"
    "#if defined(LENSMAP_TEXTURE)\n"
    "    float r = texture(uMappingSource, vec2(phi / uLensFovHalf, 0.5)).r;\n"
    "#elif defined(LENSMAP_STEREOGRAPHIC)\n"
    "    float r = 2.0 * uFocalLength * tan(phi * 0.5);\n"
    "#elif defined(LENSMAP_EQUIDISTANT)\n"
    "    float r = phi * uFocalLength;\n"
    "#elif defined(LENSMAP_EQUISOLID)\n"
    "    float r = 2.0 * uFocalLength * sin(phi * 0.5);\n"
    "#else\n"
    "    float r = 0.0;\n"
    "#endif\n"
    "    float len = length(p.xy);\n"
    "    vec2 d = len > 0.0 ? p.xy / len : vec2(0.0);\n"
    "    vec2 q = 0.5 * r * d + 0.5;\n"
    "    q = q * uTextureRect.zw + uTextureRect.xy;\n"
    "    q = (uSTMatrix * vec4(q, 0.0, 1.0)).xy;\n"
    "#if defined(TEXTURE_RGB) || defined(TEXTURE_RGBA)\n"
    "    vec4 c = vec4(texture(uSource, q).rgb, 1.0);\n"
    "#elif defined(TEXTURE_RGB_422_APPLE)\n"
    "    vec3 s = texture(uSource, q).rgb;\n"
    "    vec4 c = vec4(vec3(-0.87075, 0.52975, -1.08175) + 1.164 * s.g +\n"
    "                  vec3(0.0, -0.391, 2.018) * s.b + vec3(1.596, -0.813, 0.0) * s.r, 1.0);\n"
    "#elif defined(TEXTURE_YUV_420)\n"
    "    vec4 c = vec4(yuvToRgb(texture(uSourceY, q).r, texture(uSourceU, q).r,\n"
    "                           texture(uSourceV, q).r), 1.0);\n"
    "#elif defined(TEXTURE_NV12)\n"
    "    vec2 uv = texture(uSourceUV, q).rg;\n"
    "    vec4 c = vec4(yuvToRgb(texture(uSourceY, q).r, uv.x, uv.y), 1.0);\n"
    "#else\n"
    "    vec4 c = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "#endif\n"
    "    c.rgb = mix(c.rgb, uBlendColor, uBlendFactor);\n"
    "    float w = smoothstep(uLensFovHalf, 0.98 * uLensFovHalf, phi);\n"
    "    fragmentColor = c * (w * uOpacity);\n"
    "}\n";

const char* const kWatermarkVertex = "#version 150\n" VEK_VERTEX_COMPAT
                                     "in vec3 aPosition;\n"
                                     "in vec2 aTextureCoord;\n"
                                     "uniform mat4 uMVP;\n"
                                     "out vec2 vTextureCoord;\n"
                                     "void main() {\n"
                                     "    vTextureCoord = aTextureCoord;\n"
                                     "    gl_Position = uMVP * vec4(aPosition, 1.0);\n"
                                     "}\n";

const char* const kWatermarkFragment =
    "#version 150\n" VEK_FRAGMENT_COMPAT
    "in vec2 vTextureCoord;\n"
    "uniform sampler2D source;\n"
    "void main() { fragmentColor = texture(source, vTextureCoord); }\n";

}  // namespace ShaderSources
}  // namespace ZEL
