// Draws a track whose frames hold a full 360 x 180 degree picture in equirectangular layout
// (longitude across, latitude down) on the inside of a unit sphere around the viewer.
//
// The sphere has 64 columns and 32 rows, drawn as one triangle strip. Looking along (0, 0, -1)
// shows u = 0.5 (the frame's horizontal centre); (0, 1, 0) shows v = 1 (the top row once the
// decoder's texture matrix flips the picture); u grows towards +X.
// Thread and lifecycle: see video_renderer.h.
#pragma once

#include <cstdint>

#include "player/render/video_renderer.h"

namespace ZEL {

struct SphereMesh {
    VertexBufferHandle vertexBuffer;
    IndexBufferHandle indexBuffer;
    uint64_t vertexCount = 0;
    uint64_t indexCount = 0;
};

// A CPU copy of the equirectangular sphere, for the renderer and its tests: vertices as
// (x, y, z, u, v), 20 bytes each; indices of one triangle strip. Empty when memory is short.
struct SphereMeshData {
    float* vertices = nullptr;  // vertexCount x 5 floats
    uint32_t* indices = nullptr;
    uint64_t vertexCount = 0;
    uint64_t indexCount = 0;
    ~SphereMeshData();
};
bool buildEquirectangularSphere(int columns, int rows, SphereMeshData* out);

// Puts a CPU sphere (any SphereMeshData: the equirectangular or the Lambert one) into static
// vertex and index buffers with the panorama programs' attributes (aPosition, aTextureCoord).
SphereMesh uploadSphereMesh(const SphereMeshData& data);
// Destroys both buffers and leaves an empty mesh.
void releaseSphereMesh(SphereMesh* mesh);

class EquirectangularRenderer : public VideoRenderer {
public:
    static constexpr int kColumns = 64;
    static constexpr int kRows = 32;

    EquirectangularRenderer() = default;
    ~EquirectangularRenderer() override;

    int type() const override { return kRendererEquirectangular; }
    bool hasTranslucentPass() const override { return false; }
    void render(const EyeView* view) override;
    void renderTranslucent() override {}
    void initResources(const VideoMetadataContainer* metadata) override;
    void releaseResources() override;

    const SphereMesh& mesh() const { return mesh_; }
    const PanoramaProgram& program() const { return program_; }

private:
    PanoramaProgram program_;
    SphereMesh mesh_;
    bool programDirty_ = true;
};

}  // namespace ZEL
