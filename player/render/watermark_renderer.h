// Draws a small logo as a textured square in the scene: floating ahead, right and below the view
// (layout 0), that square and its mirror on the left (layout 1), or lying on the floor under the
// viewer (layout 2, the one selected). The rendering manager makes and initialises one when it is
// first asked for it; nothing in the player draws it.
// Thread and lifecycle: see video_renderer.h.
#pragma once

#include <cstdint>

#include "player/render/video_renderer.h"

namespace ZEL {

class WaterMarkRenderer : public VideoRenderer {
public:
    static constexpr int kLayouts = 3;
    static constexpr int kSelectedLayout = 2;

    WaterMarkRenderer() = default;
    ~WaterMarkRenderer() override;

    int type() const override { return kRendererCubeMap; }
    bool hasTranslucentPass() const override { return false; }
    void render(const EyeView* view) override;
    void renderTranslucent() override {}
    void initResources(const VideoMetadataContainer* metadata) override;
    void releaseResources() override;

    // Stored and never read, like the matrix it sets.
    void setMatrix(const float m[16]);

    TextureHandle texture() const { return texture_; }
    uint16_t textureWidth() const { return width_; }
    uint16_t textureHeight() const { return height_; }
    uint64_t vertexCount(int layout) const { return quads_[layout].count; }
    VertexBufferHandle vertexBuffer(int layout) const { return quads_[layout].buffer; }
    bool programBuilt() const { return program_.isSet(); }

    // Vertices (x, y, z, u, v) of a layout; returns the count (0 for an unknown layout).
    static int quadVertices(int layout, float out[12 * 5]);

private:
    void loadImage();

    float matrix_[16] = {};
    TextureHandle texture_;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    int layout_ = kSelectedLayout;
    ProgramHandle program_;
    UniformHandle uSource_, uMVP_;
    struct Quad {
        VertexBufferHandle buffer;
        uint64_t count = 0;
    } quads_[kLayouts];
    bool programDirty_ = true;
};

}  // namespace ZEL
