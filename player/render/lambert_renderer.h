// Draws a whole-sphere panorama on a sphere made by subdividing an octahedron four times
// (2048 triangles), with texture coordinates linear in longitude and latitude, using the
// equirectangular renderer's shader sources. Its seam lies a quarter turn from the
// equirectangular renderer's: looking along (0, 0, -1) shows u = 0.25, along (1, 0, 0) u = 0.5.
//
// Triangles that straddle the seam get copies of their corners with u above 1; the fragment
// stage wraps u back inside the track's own region, so a side-by-side frame never shows the
// other eye's half along the seam.
// Thread and lifecycle: see video_renderer.h.
#pragma once

#include <cstdint>

#include "player/render/equirectangular_renderer.h"

namespace ZEL {

// The finished Lambert sphere: (x, y, z, u, v) vertices and triangle-list indices.
bool buildLambertSphere(int subdivisions, SphereMeshData* out);

class LambertRenderer : public VideoRenderer {
public:
    static constexpr int kSubdivisions = 4;

    LambertRenderer() = default;
    ~LambertRenderer() override;

    int type() const override { return kRendererLambert; }
    bool hasTranslucentPass() const override { return false; }
    void render(const EyeView* view) override;
    void renderTranslucent() override {}
    void initResources(const VideoMetadataContainer* metadata) override;
    void releaseResources() override;

    const SphereMesh& mesh() const { return mesh_; }

private:
    PanoramaProgram program_;
    SphereMesh mesh_;
    bool programDirty_ = true;
};

}  // namespace ZEL
