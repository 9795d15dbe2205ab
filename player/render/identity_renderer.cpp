/*
 * Draws one video frame on a six-vertex quad, from a packed picture or from separate planes.
 * initResources() uploads the quad and marks the programs dirty; the next render() builds a plain
 * and a blending program for the pixel format it finds in textureSet_. Each render() then picks
 * one of the two by blendFactor_, binds the planes, sets the uniforms and draws. The programs keep
 * the format they were built for until initResources() marks them dirty again.
 */
#include "player/render/identity_renderer.h"

#include <string>

#include "player/render/render_device.h"
#include "player/render/shader_sources.h"
#include "player/render/yuv_conversion.h"

namespace ZEL {
namespace {

constexpr const char* kDebugGroup = "IdentityRenderer::render";

// (x, y, u, v): two counter-clockwise triangles covering clip space.
const float kQuad[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1},
                           {-1, -1, 0, 0}, {1, 1, 1, 1},  {-1, 1, 0, 1}};

}  // namespace

// Each define ends in a newline because a preprocessor directive takes up its whole line and
// build() appends more source directly after it.
const char* IdentityRenderer::formatDefine(int32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormatRgb:
            return "#define TEXTURE_RGB\n";
        case kPixelFormatRgba:
            return "#define TEXTURE_RGBA\n";
        case kPixelFormatYuv420:
            return "#define TEXTURE_YUV\n";
        case kPixelFormatNv12:
            return "#define TEXTURE_NV12\n";
        default:
            return "";
    }
}

void IdentityRenderer::Program::build(bool blend, int32_t pixelFormat) {
    // A version line of its own: without one the text would be GLSL 1.10, which core-profile
    // contexts refuse, and the flat track would never show.
    std::string fragment = ShaderText::kVersion;
    // The define comes after the version line, which GLSL wants first, and before the other
    // pieces, so that it is in force for all the text that follows.
    fragment += IdentityRenderer::formatDefine(pixelFormat);
    fragment += ShaderText::kStMatrix;
    fragment += ShaderText::kSamplerType;
    fragment += blend ? ShaderSources::kIdentityBlendFragment : ShaderSources::kIdentityFragment;
    program = RenderDevice::createProgram(ShaderSources::kIdentityVertex, fragment.c_str());
    // The ten uniform handles are created for both programs and whatever the format; render() sets
    // only those that its format and blend branches need.
    source = RenderDevice::createUniform("source", kUniformSampler2D);
    ySource = RenderDevice::createUniform("ySource", kUniformSampler2D);
    uSource = RenderDevice::createUniform("uSource", kUniformSampler2D);
    vSource = RenderDevice::createUniform("vSource", kUniformSampler2D);
    uTextureRect = RenderDevice::createUniform("uTextureRect", kUniformVec4);
    uMVP = RenderDevice::createUniform("uMVP", kUniformMat4);
    uST = RenderDevice::createUniform("uST", kUniformMat4);
    uBlendColor = RenderDevice::createUniform("uBlendColor", kUniformVec3);
    uBlendFactor = RenderDevice::createUniform("uBlendFactor", kUniformFloat);
    uYuvToRgb = RenderDevice::createUniform(kYuvToRgbUniform, kUniformMat4);
}

void IdentityRenderer::Program::release() {
    // The program handle doubles as the "built" flag. It is cleared last, so calling this before
    // the first build, or twice in a row, does nothing.
    if (!program.isSet()) return;
    for (UniformHandle* u : {&uYuvToRgb, &uBlendFactor, &uBlendColor, &uST, &uMVP, &uTextureRect,
                             &ySource, &uSource, &vSource, &source}) {
        RenderDevice::destroyUniform(*u);
        *u = UniformHandle{};
    }
    RenderDevice::destroyProgram(program);
    program = ProgramHandle{};
}

IdentityRenderer::~IdentityRenderer() {
    // This has to happen in the derived destructor: once the base destructor runs, virtual calls
    // no longer reach this class's overrides.
    release();
}

void IdentityRenderer::initResources(const VideoMetadataContainer*) {
    VertexBufferDesc vb;
    // The attribute order mirrors a row of kQuad: two position floats, then two texture floats, 16
    // bytes per vertex and 96 bytes for the six.
    vb.layout.begin()
        .add("aPosition", VertexAttributeType::Float, 2)
        .add("aTextureCoord", VertexAttributeType::Float, 2)
        .end();
    vb.usage = BufferUsage::Static;
    vb.data = kQuad;
    vb.size = sizeof(kQuad);
    vertexBuffer_ = RenderDevice::createVertexBuffer(vb);
    vertexCount_ = 6;
    programDirty_ = true;
}

void IdentityRenderer::releaseResources() {
    RenderDevice::destroyVertexBuffer(vertexBuffer_);
    vertexBuffer_ = VertexBufferHandle{};
    vertexCount_ = 0;
    plain_.release();
    blend_.release();
}

void IdentityRenderer::render(const EyeView*) {
    RenderDevice::pushDebugGroup(kDebugGroup);
    const int32_t format = textureSet_.format;
    if (programDirty_) {
        // The flag is cleared before building, so a build that fails is not repeated on every
        // frame.
        programDirty_ = false;
        plain_.release();
        blend_.release();
        plain_.build(false, format);
        blend_.build(true, format);
    }
    // Slot 0 holds the packed picture and slots 1 to 3 the separate planes, while texture units
    // count from 0. For NV12, slot 1 therefore goes to unit 0 and slot 2 to unit 1.
    auto tex = [this](int slot) { return TextureHandle{textureSet_.textures[slot]}; };
    const int32_t units[3] = {0, 1, 2};
    // Zero, negative and NaN factors all fail this test and take the plain program, for which no
    // blend uniforms are set.
    const bool blended = blendFactor_ > 0.0f;
    lastDrawBlended_ = blended;
    const Program& p = blended ? blend_ : plain_;
    switch (format) {
        case kPixelFormatRgb:
        case kPixelFormatRgba:
            RenderDevice::bindTexture(tex(0), 0);
            break;
        case kPixelFormatNv12:
            RenderDevice::bindTexture(tex(1), 0);
            RenderDevice::bindTexture(tex(2), 1);
            break;
        case kPixelFormatYuv420:
            RenderDevice::bindTexture(tex(1), 0);
            RenderDevice::bindTexture(tex(2), 1);
            RenderDevice::bindTexture(tex(3), 2);
            break;
        default:
            break;
    }
    RenderDevice::bindProgram(p.program);
    switch (format) {
        case kPixelFormatRgb:
        case kPixelFormatRgba:
            RenderDevice::setUniform(p.program, p.source, &units[0], 1);
            break;
        case kPixelFormatNv12:
            RenderDevice::setUniform(p.program, p.ySource, &units[0], 1);
            // NV12 keeps both chroma components in one plane, so uSource carries the pair and
            // vSource is not set.
            RenderDevice::setUniform(p.program, p.uSource, &units[1], 1);
            break;
        case kPixelFormatYuv420:
            RenderDevice::setUniform(p.program, p.ySource, &units[0], 1);
            RenderDevice::setUniform(p.program, p.uSource, &units[1], 1);
            RenderDevice::setUniform(p.program, p.vSource, &units[2], 1);
            break;
        default:
            break;
    }
    setYuvToRgb(p.program, p.uYuvToRgb, textureSet_, UnsignalledYuv::kOlder420);
    if (blended) {
        RenderDevice::setUniform(p.program, p.uBlendColor, blendColor_, 1);
        RenderDevice::setUniform(p.program, p.uBlendFactor, &blendFactor_, 1);
    }
    // The whole frame is shown: the manager's crop rectangle does not apply to flat tracks.
    const float fullRect[4] = {0, 0, 1, 1};
    RenderDevice::setUniform(p.program, p.uTextureRect, fullRect, 1);
    // A frame of width 0 never reaches here (the manager draws only tracks with a frame).
    modelMatrix_[5] = textureSet_.width > 0 ? static_cast<float>(textureSet_.height) /
                                                  static_cast<float>(textureSet_.width)
                                            : 0.0f;
    // Element 5 is on the diagonal, so it scales y whichever way the matrix is stored. A 1920 x
    // 1080 frame gives 1080 / 1920 = 0.5625, which with an otherwise identity matrix puts the
    // quad's edges at y = -0.5625 and 0.5625 while x still spans -1 to 1.
    RenderDevice::setUniform(p.program, p.uMVP, modelMatrix_, 1);
    RenderDevice::setUniform(p.program, p.uST, textureMatrix_, 1);
    RasterizerState raster;
    // kQuad is wound counter-clockwise and a positive y scale keeps it so; reversing its vertices
    // without changing frontFace would cull the picture.
    raster.cullMode = CullMode::Back;
    raster.frontFace = FrontFace::CounterClockwise;
    raster.scissorTest = 1;
    RenderDevice::setRasterizerState(raster);
    RenderDevice::bindVertexBuffer(vertexBuffer_);
    RenderDevice::draw(kPrimitiveTriangles, 0, static_cast<uint32_t>(vertexCount_));
    // Balances the push at the top of render(); an early return added in between would have to pop
    // as well.
    RenderDevice::popDebugGroup();
}

}  // namespace ZEL
