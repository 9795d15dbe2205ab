/*
 * Keeps the state a renderer draws with and supplies the shader assembly and texture binding that
 * renderers share. The setters copy values into members for a later draw, while init and release
 * wrap the derived class's resource hooks with one flag. PanoramaProgram::build joins defines and
 * sources into a program and creates its uniforms. bindFramePlanes and setPlaneSamplers hold two
 * halves of one mapping from pixel format to texture units, so a change to one needs the same
 * change in the other.
 */
#include "player/render/video_renderer.h"

#include <cstring>

#include "player/render/render_device.h"
#include "player/render/render_math.h"
#include "player/render/shader_sources.h"

namespace ZEL {

// The three matrices have no initialisers in the class, so without these calls a draw before the
// first setter would read indeterminate floats.
VideoRenderer::VideoRenderer() {
    Math::setIdentity(viewProjection_);
    Math::setIdentity(modelMatrix_);
    Math::setIdentity(textureMatrix_);
    textureSet_.init();
}

// The size is taken from the member array; the parameter is really a pointer, so sizeof(m) would
// give the size of a pointer. The caller must supply all 16 floats.
void VideoRenderer::setViewProjection(const float m[16]) {
    std::memcpy(viewProjection_, m, sizeof(viewProjection_));
}
void VideoRenderer::setModelMatrix(const float m[16]) {
    std::memcpy(modelMatrix_, m, sizeof(modelMatrix_));
}
void VideoRenderer::setTextureMatrix(const float m[16]) {
    std::memcpy(textureMatrix_, m, sizeof(textureMatrix_));
}
void VideoRenderer::setBlendColor(const float rgb[3]) {
    std::memcpy(blendColor_, rgb, sizeof(blendColor_));
}
void VideoRenderer::setBlendFactor(float factor) {
    blendFactor_ = factor;
}
void VideoRenderer::setOpacity(float opacity) {
    opacity_ = opacity;
}
// A null set is ignored and the previous frame's set stays in use.
void VideoRenderer::setTextureSet(const TextureSet* set) {
    if (set) textureSet_ = *set;
}
void VideoRenderer::setTextureRect(const float rect[4]) {
    std::memcpy(textureRect_, rect, sizeof(textureRect_));
}

void VideoRenderer::init(const VideoMetadataContainer* metadata) {
    initResources(metadata);
    // Set only after initResources returns. The flag is not tested here, so a second init without
    // a release between runs initResources again.
    initialised_ = true;
}

void VideoRenderer::release() {
    if (initialised_) releaseResources();
    initialised_ = false;
}

namespace ShaderText {

// Each define ends in a newline because the pieces are joined without separators.
const char* formatDefine(int32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormatRgb:
            return "#define TEXTURE_RGB\n";
        case kPixelFormatRgba:
            return "#define TEXTURE_RGBA\n";
        case kPixelFormatRgb422:
            return "#define TEXTURE_RGB_422_APPLE\n";
        case kPixelFormatYuv420:
            return "#define TEXTURE_YUV_420\n";
        case kPixelFormatNv12:
            return "#define TEXTURE_NV12\n";
        default:
            return "";
    }
}

// The order matters: GLSL wants #version before anything else, and the defines must precede the
// source that tests them. For NV12 with kStMatrix the text runs: version 150, TEXTURE_NV12,
// ENABLE_ST_MATRIX, SAMPLER_TYPE, source.
std::string fragmentText(int32_t pixelFormat, const char* ownDefines, const char* source) {
    std::string text = kVersion;
    text += formatDefine(pixelFormat);
    text += ownDefines;
    text += kSamplerType;
    text += source;
    return text;
}

}  // namespace ShaderText

uint16_t bindFramePlanes(const TextureSet& set) {
    auto tex = [&set](int slot) { return TextureHandle{set.textures[slot]}; };
    switch (set.format) {
        case kPixelFormatRgb:
        case kPixelFormatRgba:
        case kPixelFormatRgb422:
            RenderDevice::bindTexture(tex(0), 0);
            return 1;
        case kPixelFormatYuv420:
            // Slot 0 is for single-texture formats, so planes start at slot 1 and each unit is its
            // slot minus one.
            RenderDevice::bindTexture(tex(1), 0);
            RenderDevice::bindTexture(tex(2), 1);
            RenderDevice::bindTexture(tex(3), 2);
            return 3;
        case kPixelFormatNv12:
            RenderDevice::bindTexture(tex(1), 0);
            RenderDevice::bindTexture(tex(2), 1);
            return 2;
        default:
            return 0;
    }
}

void setPlaneSamplers(ProgramHandle program, int32_t pixelFormat, UniformHandle uSource,
                      UniformHandle uSourceY, UniformHandle uSourceU, UniformHandle uSourceV,
                      UniformHandle uSourceUV) {
    // A sampler uniform takes the integer index of a texture unit, not a texture handle. Samplers
    // that the format does not use are left untouched.
    const int32_t units[3] = {0, 1, 2};
    switch (pixelFormat) {
        case kPixelFormatRgb:
        case kPixelFormatRgba:
        case kPixelFormatRgb422:
            RenderDevice::setUniform(program, uSource, &units[0], 1);
            break;
        case kPixelFormatYuv420:
            RenderDevice::setUniform(program, uSourceY, &units[0], 1);
            RenderDevice::setUniform(program, uSourceU, &units[1], 1);
            RenderDevice::setUniform(program, uSourceV, &units[2], 1);
            break;
        case kPixelFormatNv12:
            RenderDevice::setUniform(program, uSourceY, &units[0], 1);
            RenderDevice::setUniform(program, uSourceUV, &units[1], 1);
            break;
        default:
            break;
    }
}

UnsignalledYuv panoramaUnsignalledYuv(int32_t pixelFormat) {
    return pixelFormat == kPixelFormatNv12 ? UnsignalledYuv::kVideoRangeBt601
                                           : UnsignalledYuv::kOlder420;
}

void PanoramaProgram::build(int32_t pixelFormat, const char* ownDefines) {
    // Must come before the assignments below, which would otherwise overwrite the old handles and
    // leave nothing to destroy them by.
    release();
    const std::string fragment =
        ShaderText::fragmentText(pixelFormat, ownDefines, ShaderSources::kPanoramaFragment);
    // The vertex stage sees the same defines: it applies the texture matrix where it can.
    std::string vertex = ShaderText::kVersion;
    // Unlike the fragment text, the vertex text gets neither the format define nor SAMPLER_TYPE.
    vertex += ownDefines;
    vertex += ShaderSources::kPanoramaVertex;
    program = RenderDevice::createProgram(vertex.c_str(), fragment.c_str());
    // All nine uniforms are created whatever the format, so release can treat every program alike.
    uSource = RenderDevice::createUniform("uSource", kUniformSampler2D);
    uSourceY = RenderDevice::createUniform("uSourceY", kUniformSampler2D);
    uSourceU = RenderDevice::createUniform("uSourceU", kUniformSampler2D);
    uSourceV = RenderDevice::createUniform("uSourceV", kUniformSampler2D);
    uSourceUV = RenderDevice::createUniform("uSourceUV", kUniformSampler2D);
    uTextureRect = RenderDevice::createUniform("uTextureRect", kUniformVec4);
    uMVP = RenderDevice::createUniform("uMVP", kUniformMat4);
    uST = RenderDevice::createUniform("uST", kUniformMat4);
    uYuvToRgb = RenderDevice::createUniform(kYuvToRgbUniform, kUniformMat4);
}

void PanoramaProgram::release() {
    if (!program.isSet()) return;
    // The loop goes over pointers so that the reset clears the members themselves and not copies.
    for (UniformHandle* u : {&uYuvToRgb, &uST, &uMVP, &uTextureRect, &uSourceY, &uSourceU,
                             &uSourceV, &uSourceUV, &uSource}) {
        RenderDevice::destroyUniform(*u);
        *u = UniformHandle{};
    }
    RenderDevice::destroyProgram(program);
    program = ProgramHandle{};
}

}  // namespace ZEL
