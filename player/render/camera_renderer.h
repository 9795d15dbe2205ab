// Draws the picture of one lens of a multi-lens camera: a circular fisheye image inside a
// rectangle of the decoded frame, on a coarse dome of directions around the lens axis (0, 0, -1)
// in the lens's own space (the manager's model matrix turns it to the lens's direction).
//
// The fragment stage turns each viewing direction into a fisheye image position with one of four
// lens models (a radius table, stereographic, equidistant, equisolid) and fades the picture out
// over the last 2 % of half the field of view. The dome's cap is drawn in the opaque pass, its
// rim in the translucent pass, blended (premultiplied) over neighbouring lenses.
//
// Stereo is not its business: which eye sees the lens and which part of the frame it shows come
// from the manager. Thread and lifecycle: see video_renderer.h.
#pragma once

#include <cstdint>

#include "player/render/video_renderer.h"

namespace ZEL {

enum class LensType : int { Texture = 0, Stereographic = 1, Equidistant = 2, Equisolid = 3 };

class CameraRenderer : public VideoRenderer {
public:
    // The table's capacity: a lens wider than about 409.6 degrees is cut off at this many
    // 0.1-degree entries.
    static constexpr uint64_t kMaxTableLength = 2048;
    // The cap's corners lie at this fraction of half the field of view: inside the fully opaque
    // part of the edge fade (0.98).
    static constexpr float kCapFraction = 0.965f;
    static constexpr uint64_t kCapVertices = 12;
    static constexpr uint64_t kRimVertices = 24;

    struct LensMapping {
        LensType lensType = LensType::Equisolid;
        uint64_t tableLength = 0;
        float table[kMaxTableLength];
        // The inputs the table was last built from.
        float k[4] = {0, 0, 0, 0};
        float fovDeg = 0;
        float focalLength = 0;
        float imageWidth = 0;
        float fieldOfView = 0;  // radians
        float focalFactor = 0;
    };

    // fieldOfView in radians.
    CameraRenderer(float fieldOfView, LensType lensType);
    ~CameraRenderer() override;

    int type() const override { return kRendererCamera; }
    bool hasTranslucentPass() const override { return true; }
    void render(const EyeView* view) override;
    void renderTranslucent() override;
    void initResources(const VideoMetadataContainer* metadata) override;
    void releaseResources() override;

    void setFieldOfView(float radians);
    void setLensType(LensType type);
    void setLensTable(const float* values, uint64_t count);

    const LensMapping& lens() const { return lens_; }
    // The lens define the next program would carry.
    const char* lensDefine() const;
    uint64_t capVertexCount() const { return capCount_; }
    uint64_t rimVertexCount() const { return rimCount_; }
    TextureHandle lensTexture() const { return lensTexture_; }
    bool programBuilt() const { return program_.isSet(); }

    // Focal factor of a lens type for a field of view in radians: every analytic model then
    // reaches radius 1 at half the field of view.
    static float focalFactorFor(LensType type, float fieldOfView);

private:
    void draw(int pass);
    void buildDome();
    void buildProgram();
    void releaseProgram();
    void buildPolynomialTable(float fovDeg);

    ProgramHandle program_;
    UniformHandle uSourceY_, uSourceU_, uSourceV_, uSourceUV_, uSource_, uMVPMatrix_, uSTMatrix_,
        uTextureRect_, uLensFovHalf_, uFocalLength_, uOpacity_, uMappingSource_, uBlendColor_,
        uBlendFactor_, uYuvToRgb_;
    VertexBufferHandle capBuffer_;
    uint64_t capCount_ = 0;
    VertexBufferHandle rimBuffer_;
    uint64_t rimCount_ = 0;
    LensMapping lens_;
    TextureHandle lensTexture_;
    bool lensTexturePending_ = true;
    bool domeDirty_ = true;
    bool programDirty_ = true;
};

}  // namespace ZEL
