// The base of every projection renderer, and what all renderers share on the GPU side: how a
// shader text is assembled from a prelude and a source, how each pixel format of a frame is
// bound to texture units, and the sampler uniforms that go with it.
//
// A renderer draws one video track. The rendering manager owns it, feeds it the track's decoded
// frame (TextureSet), the matrices and the crop rectangle through the setters, which only store
// the value for the next draw, and asks it to draw into the currently bound eye surface. All GPU
// work goes through the render device; a renderer never calls OpenGL itself.
//
// Lifecycle: construct -> init (once) -> setters and render, any number of times (the first
// render builds the program for the pixel format current then) -> release -> destroy. Every
// derived destructor calls release() first, so releaseResources runs with the derived object
// still alive.
//
// Thread: the host's OpenGL thread only, inside the rendering manager's lock. No lock of its own.
// Matrices: 4 x 4 floats, column-major.
#pragma once

#include <cstdint>
#include <string>

#include "player/media/texture_set.h"
#include "player/render/render_handles.h"
#include "player/render/yuv_conversion.h"

namespace ZEL {

struct EyeView;
class VideoMetadataContainer;

// Values of VideoRenderer::type.
enum RendererKind : int {
    kRendererNone = -1,
    kRendererEquirectangular = 0,
    kRendererLambert = 1,
    kRendererCamera = 2,
    kRendererCubeMap = 3,  // also the watermark
    kRendererIdentity = 4,
};

class VideoRenderer {
public:
    VideoRenderer();
    virtual ~VideoRenderer() = default;

    virtual int type() const = 0;
    virtual bool hasTranslucentPass() const = 0;
    // Draws the opaque geometry into the bound target. The view is passed on by the manager;
    // only renderers that need it read it.
    virtual void render(const EyeView* view) = 0;
    virtual void renderTranslucent() = 0;

    virtual void setViewProjection(const float m[16]);
    virtual void setModelMatrix(const float m[16]);
    virtual void setTextureMatrix(const float m[16]);
    virtual void setBlendColor(const float rgb[3]);
    virtual void setBlendFactor(float factor);
    virtual void setOpacity(float opacity);
    virtual void setTextureSet(const TextureSet* set);  // copied whole
    // x, y, width, height in texture coordinates with the origin at the bottom.
    virtual void setTextureRect(const float rect[4]);

    virtual void initResources(const VideoMetadataContainer* metadata) = 0;
    virtual void releaseResources() = 0;

    // initResources, then initialised.
    void init(const VideoMetadataContainer* metadata);
    // releaseResources only when initialised; harmless twice.
    void release();
    bool isInitialised() const { return initialised_; }

    const float* viewProjection() const { return viewProjection_; }
    const float* modelMatrix() const { return modelMatrix_; }
    const float* textureMatrix() const { return textureMatrix_; }
    const TextureSet& textureSet() const { return textureSet_; }
    const float* textureRect() const { return textureRect_; }
    float opacity() const { return opacity_; }
    float blendFactor() const { return blendFactor_; }
    const float* blendColor() const { return blendColor_; }

    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

protected:
    float viewProjection_[16];
    float modelMatrix_[16];
    float textureMatrix_[16];
    float blendColor_[3] = {0, 0, 0};
    float blendFactor_ = 0.0f;
    TextureSet textureSet_;
    float textureRect_[4] = {0, 0, 1, 1};
    float opacity_ = 1.0f;
    bool initialised_ = false;
};

// ---- Shader assembly ----

namespace ShaderText {
constexpr const char* kVersion = "#version 150\n";
constexpr const char* kStMatrix = "#define ENABLE_ST_MATRIX\n";
constexpr const char* kSamplerType = "#define SAMPLER_TYPE sampler2D\n";
// The format define of the equirectangular, cube-map, Lambert and camera renderers; "" for a
// format outside 1..5.
const char* formatDefine(int32_t pixelFormat);
// version + format define + own defines + SAMPLER_TYPE + source.
std::string fragmentText(int32_t pixelFormat, const char* ownDefines, const char* source);
}  // namespace ShaderText

// Binds the video planes of a frame: formats 1-3 textures[0] to unit 0; 4 textures[1..3] to
// units 0-2; 5 textures[1] (luma) to 0 and textures[2] (chroma) to 1; any other format none.
// Returns the first unit after the planes (0 for a format outside 1..5).
uint16_t bindFramePlanes(const TextureSet& set);

// The program of the equirectangular and Lambert renderers, and the plane samplers of the
// panorama formats, shared with the cube-map renderer.
struct PanoramaProgram {
    ProgramHandle program;
    UniformHandle uSource, uSourceY, uSourceU, uSourceV, uSourceUV;
    UniformHandle uTextureRect, uMVP, uST;
    UniformHandle uYuvToRgb;

    // Releases any previous program first. ownDefines go between the format define and
    // SAMPLER_TYPE (ENABLE_ST_MATRIX and, for Lambert, WRAP_MESH_U), and after the version
    // line of the vertex stage.
    void build(int32_t pixelFormat, const char* ownDefines);
    // uYuvToRgb, uST, uMVP, uTextureRect, uSourceY, uSourceU, uSourceV, uSourceUV, uSource,
    // then the program; only when the program handle is set.
    void release();
};

// Sets the sampler uniforms of a format on a program: 1-3 uSource = 0; 4 uSourceY/U/V = 0/1/2;
// 5 uSourceY = 0, uSourceUV = 1.
void setPlaneSamplers(ProgramHandle program, int32_t pixelFormat, UniformHandle uSource,
                      UniformHandle uSourceY, UniformHandle uSourceU, UniformHandle uSourceV,
                      UniformHandle uSourceUV);

// The conversion the panorama renderers (equirectangular, Lambert, cube map) keep for frames
// that signal no colours: their NV12 path's video-range BT.601, their three-plane path's older
// matrix.
UnsignalledYuv panoramaUnsignalledYuv(int32_t pixelFormat);

}  // namespace ZEL
