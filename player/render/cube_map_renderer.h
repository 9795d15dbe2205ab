// Draws a track whose frames pack the six faces of a cube map as tiles of a texture atlas,
// possibly at different resolutions and several tiles per face. It draws a unit cube around the
// viewer; per pixel the fragment stage finds the face and tile the viewing direction falls into
// and samples the atlas there (tile rectangles are in frame coordinates, origin at the first row).
//
// Faces: 0 -Z (ahead at rest), 1 -X, 2 +Z, 3 +X, 4 +Y, 5 -Y.
// Thread and lifecycle: see video_renderer.h.
#pragma once

#include <cstdint>

#include "player/render/video_renderer.h"

namespace ZEL {

struct ProjectionRecord;

// The tiles of a cube-map record, flattened in face-entry order.
struct CubeFaceTiles {
    static constexpr uint32_t kMaxTiles = 24;  // 6 faces x 4 tiles: what a record can hold
    float padding[2] = {0, 0};
    float orientation[3] = {0, 0, 1};
    uint32_t tileCount = 0;
    int32_t faceIndices[kMaxTiles] = {};
    float sources[kMaxTiles * 4] = {};  // x, y, width, height per tile
    float targets[kMaxTiles * 4] = {};

    // False (and no tiles) for a record that announces more faces or tiles than it holds.
    bool fromRecord(const ProjectionRecord& record);
};

class CubeMapRenderer : public VideoRenderer {
public:
    CubeMapRenderer() = default;
    ~CubeMapRenderer() override;

    int type() const override { return kRendererCubeMap; }
    bool hasTranslucentPass() const override { return false; }
    void render(const EyeView* view) override;
    void renderTranslucent() override {}
    void initResources(const VideoMetadataContainer* metadata) override;
    void releaseResources() override;

    const CubeFaceTiles& tiles() const { return tiles_; }
    uint64_t vertexCount() const { return vertexCount_; }

private:
    void buildProgram();

    ProgramHandle program_;
    UniformHandle uSource_, uSourceY_, uSourceU_, uSourceV_, uSourceUV_, uTextureRect_,
        uTextureSize_, uMVP_, uST_, uPadding_, uOrientation_, uNumTiles_, uIndices_, uSources_,
        uTargets_, uYuvToRgb_;
    VertexBufferHandle vertexBuffer_;
    uint64_t vertexCount_ = 0;
    bool programDirty_ = true;
    CubeFaceTiles tiles_;
};

}  // namespace ZEL
