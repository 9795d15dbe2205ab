/*
 * Draws a PNG picture as one or two blended quads into the bound target. initResources decodes the
 * picture into a mipmapped texture and fills one vertex buffer for each layout; layout_ only
 * selects among those buffers at draw time. The program is built by the first render after
 * initResources, so that call must come first. releaseResources destroys whatever exists and
 * clears the handles.
 */
#include "player/render/watermark_renderer.h"

#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "player/render/render_device.h"
#include "player/render/render_math.h"
#include "player/render/shader_sources.h"
#include "player/render/texture_format.h"
#include "player/render/watermark_image.h"

namespace ZEL {
namespace {

constexpr const char* kDebugGroup = "WaterMarkRenderer::render";

// Each row is x, y, z, u, v, and the six rows form two triangles that share a diagonal. v is 0 at
// the upper edge because the decoder delivers the top row of the picture first.
const float kLayout0[6][5] = {{0.375f, -0.375f, -1.5f, 0, 0}, {0.375f, -0.625f, -1.5f, 0, 1},
                              {0.625f, -0.625f, -1.5f, 1, 1}, {0.625f, -0.375f, -1.5f, 1, 0},
                              {0.375f, -0.375f, -1.5f, 0, 0}, {0.625f, -0.625f, -1.5f, 1, 1}};
// The first quad moved by -1 in x. u still grows with x, so the picture itself is not flipped.
const float kLayout1Mirror[6][5] = {
    {-0.625f, -0.375f, -1.5f, 0, 0}, {-0.625f, -0.625f, -1.5f, 0, 1},
    {-0.375f, -0.625f, -1.5f, 1, 1}, {-0.375f, -0.375f, -1.5f, 1, 0},
    {-0.625f, -0.375f, -1.5f, 0, 0}, {-0.375f, -0.625f, -1.5f, 1, 1}};
// A horizontal square at y = -0.5, centred on the Y axis, with the picture's lower edge towards
// +z.
const float kLayout2[6][5] = {{-0.125f, -0.5f, -0.125f, 0, 0}, {-0.125f, -0.5f, 0.125f, 0, 1},
                              {0.125f, -0.5f, 0.125f, 1, 1},   {0.125f, -0.5f, -0.125f, 1, 0},
                              {-0.125f, -0.5f, -0.125f, 0, 0}, {0.125f, -0.5f, 0.125f, 1, 1}};

}  // namespace

// Returns the number of vertices, not floats; out needs room for 60 floats. An unknown layout
// returns 0 and leaves out untouched.
int WaterMarkRenderer::quadVertices(int layout, float out[12 * 5]) {
    switch (layout) {
        case 0:
            std::memcpy(out, kLayout0, sizeof(kLayout0));
            return 6;
        case 1:
            std::memcpy(out, kLayout0, sizeof(kLayout0));
            // Skips the first quad: 6 vertices of 5 floats.
            std::memcpy(out + 30, kLayout1Mirror, sizeof(kLayout1Mirror));
            return 12;
        case 2:
            std::memcpy(out, kLayout2, sizeof(kLayout2));
            return 6;
        default:
            return 0;
    }
}

WaterMarkRenderer::~WaterMarkRenderer() {
    release();
}

void WaterMarkRenderer::setMatrix(const float m[16]) {
    std::memcpy(matrix_, m, sizeof(matrix_));
}

namespace {

// The mipmap chain of a square RGBA picture, level 0 first and each level a 2 x 2 box average
// of the one before, rounded to nearest: what a linear blit at half size makes of it. Made here
// rather than by glGenerateMipmap, which on a software rasteriser compiles blit shaders at start.
std::vector<uint8_t> mipChain(const uint8_t* pixels, int size) {
    // Summing all levels first lets the buffer be allocated once, so the pointers into it stay
    // valid. A size of 4 needs 64 + 16 + 4 = 84 bytes. The size must be a power of two for each
    // level to halve exactly.
    size_t bytes = 0;
    for (int s = size; s >= 1; s >>= 1) bytes += size_t(s) * size_t(s) * 4;
    std::vector<uint8_t> chain(bytes);
    std::memcpy(chain.data(), pixels, size_t(size) * size_t(size) * 4);
    const uint8_t* above = chain.data();
    uint8_t* level = chain.data() + size_t(size) * size_t(size) * 4;
    for (int s = size / 2; s >= 1; s /= 2) {
        // Bytes in one row of the level above, which is twice as wide. Each output row therefore
        // starts two such rows further on, and each output pixel 8 bytes further on.
        const size_t row = size_t(s) * 2 * 4;
        for (int y = 0; y < s; ++y) {
            const uint8_t* a = above + size_t(y) * 2 * row;
            for (int x = 0; x < s; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const size_t at = size_t(x) * 8 + size_t(c);
                    // The 2 turns truncation into rounding: 1, 2, 2, 2 sum to 7, and 9 / 4 gives 2
                    // where 7 / 4 would give 1. The sum is computed as int, so four bytes of 255
                    // do not overflow.
                    level[(size_t(y) * s + x) * 4 + c] = static_cast<uint8_t>(
                        (a[at] + a[at + 4] + a[row + at] + a[row + at + 4] + 2) / 4);
                }
            }
        }
        above = level;
        level += size_t(s) * size_t(s) * 4;
    }
    return chain;
}

}  // namespace

void WaterMarkRenderer::loadImage() {
    int w = 0, h = 0, channels = 0;
    // The last argument forces four channels whatever the file holds, which the RGBA8 format and
    // the size computation rely on. A failed decode returns null and leads to a 0 x 0 description.
    unsigned char* pixels = stbi_load_from_memory(
        kWatermarkPng, static_cast<int>(kWatermarkPngSize), &w, &h, &channels, 4);
    TextureDataDesc desc;
    desc.width = pixels ? static_cast<uint16_t>(w) : 0;
    desc.height = pixels ? static_cast<uint16_t>(h) : 0;
    desc.extraMipLevels = 0;
    desc.generateMipmaps = 1;
    desc.format = TextureFormats::RGBA8;
    desc.wrapS = WrapMode::ClampToEdge;
    desc.wrapT = WrapMode::ClampToEdge;
    desc.wrapR = -1;
    desc.filter = TextureFilter::Bilinear;
    desc.data = pixels;
    desc.dataSize = uint64_t(desc.width) * desc.height * 4;
    // Declared outside the branch because desc.data may point into it until the texture has been
    // created.
    std::vector<uint8_t> chain;
    // A power of two shares no bit with its predecessor: 512 & 511 is 0, while 384 & 383 is 256.
    // Other shapes keep generateMipmaps at 1.
    const bool squarePowerOfTwo = pixels && w == h && w > 1 && (w & (w - 1)) == 0;
    if (squarePowerOfTwo) {
        chain = mipChain(pixels, w);
        int levels = 0;
        // Counts the levels below the full-size one: 512 halves 9 times to reach 1.
        for (int s = w; s > 1; s >>= 1) ++levels;
        desc.extraMipLevels = static_cast<uint8_t>(levels);
        desc.generateMipmaps = 0;
        desc.data = chain.data();
        desc.dataSize = chain.size();
    }
    texture_ = RenderDevice::createTextureFromData(desc);
    width_ = desc.width;
    height_ = desc.height;
    stbi_image_free(pixels);
}

void WaterMarkRenderer::initResources(const VideoMetadataContainer*) {
    loadImage();
    for (int layout = 0; layout < kLayouts; ++layout) {
        float vertices[12 * 5];
        const int count = quadVertices(layout, vertices);
        VertexBufferDesc vb;
        // Three floats and then two, packed, give offsets 0 and 12 and a stride of 20 bytes, which
        // must match the rows of the layout tables.
        vb.layout.begin()
            .add("aPosition", VertexAttributeType::Float, 3)
            .add("aTextureCoord", VertexAttributeType::Float, 2)
            .end();
        vb.usage = BufferUsage::Static;
        vb.data = vertices;
        vb.size = static_cast<uint32_t>(count * 5 * sizeof(float));
        quads_[layout].buffer = RenderDevice::createVertexBuffer(vb);
        quads_[layout].count = static_cast<uint64_t>(count);
    }
    // Leaves program creation to render, also after a release and a new init.
    programDirty_ = true;
}

void WaterMarkRenderer::releaseResources() {
    for (Quad& q : quads_) {
        RenderDevice::destroyVertexBuffer(q.buffer);
        q = Quad();
    }
    RenderDevice::destroyTexture(texture_);
    texture_ = TextureHandle{};
    width_ = height_ = 0;
    // The program exists only if render has run, whereas the buffers and the texture come from
    // initResources.
    if (program_.isSet()) {
        RenderDevice::destroyUniform(uMVP_);
        RenderDevice::destroyUniform(uSource_);
        RenderDevice::destroyProgram(program_);
        uMVP_ = uSource_ = UniformHandle{};
        program_ = ProgramHandle{};
    }
}

void WaterMarkRenderer::render(const EyeView*) {
    RenderDevice::pushDebugGroup(kDebugGroup);
    if (programDirty_) {
        // Cleared before the build, so there is one attempt for each initResources.
        programDirty_ = false;
        program_ = RenderDevice::createProgram(ShaderSources::kWatermarkVertex,
                                               ShaderSources::kWatermarkFragment);
        uSource_ = RenderDevice::createUniform("source", kUniformSampler2D);
        uMVP_ = RenderDevice::createUniform("uMVP", kUniformMat4);
    }
    RenderDevice::bindTexture(texture_, 0);
    RenderDevice::bindProgram(program_);
    const int32_t unit = 0;
    RenderDevice::setUniform(program_, uSource_, &unit, 1);
    float mvp[16];
    // With column-major matrices the model matrix is applied to the vertex first, then the view
    // projection.
    Math::multiply(viewProjection_, modelMatrix_, mvp);
    RenderDevice::setUniform(program_, uMVP_, mvp, 1);
    RasterizerState raster;
    // Without culling the quads show from either side, whatever their winding after the matrices.
    raster.cullMode = CullMode::None;
    raster.frontFace = FrontFace::CounterClockwise;
    raster.scissorTest = 0;
    RenderDevice::setRasterizerState(raster);
    BlendState blend;
    blend.enable = 1;
    // The source colour is added unscaled, which suits colours already multiplied by alpha: 0.5 at
    // alpha 0.5 over 0.8 gives 0.5 + 0.4 = 0.9.
    blend.srcColor = blend.srcAlpha = BlendFactor::One;
    blend.dstColor = blend.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    RenderDevice::setBlendState(blend);
    RenderDevice::setDepthStencilState(DepthStencilState());
    // layout_ must be a valid index into quads_; it is not checked here.
    RenderDevice::bindVertexBuffer(quads_[layout_].buffer);
    RenderDevice::draw(kPrimitiveTriangles, 0, static_cast<uint32_t>(quads_[layout_].count));
    RenderDevice::popDebugGroup();
}

}  // namespace ZEL
