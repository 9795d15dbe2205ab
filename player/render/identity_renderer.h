// Shows a flat (non-panoramic) track as a rectangle fixed in front of the viewer: a quad in clip
// space, as wide as the viewport and frame height / frame width as high, whatever the head and
// the eye's projection do. It can mix a flat colour into the picture (blend colour and factor),
// for which it keeps a second program.
// Thread and lifecycle: see video_renderer.h.
#pragma once

#include <cstdint>

#include "player/render/video_renderer.h"

namespace ZEL {

class IdentityRenderer : public VideoRenderer {
public:
    struct Program {
        ProgramHandle program;
        UniformHandle source, ySource, uSource, vSource, uTextureRect, uMVP, uST, uBlendColor,
            uBlendFactor, uYuvToRgb;
        void build(bool blend, int32_t pixelFormat);
        void release();
    };

    IdentityRenderer() = default;
    ~IdentityRenderer() override;

    int type() const override { return kRendererIdentity; }
    bool hasTranslucentPass() const override { return false; }
    void render(const EyeView* view) override;
    void renderTranslucent() override {}
    void initResources(const VideoMetadataContainer* metadata) override;
    void releaseResources() override;

    uint64_t vertexCount() const { return vertexCount_; }
    // Which program the last render used (for tests).
    bool lastDrawBlended() const { return lastDrawBlended_; }

    // The format define of this renderer: 1 RGB, 2 RGBA, 4 TEXTURE_YUV, 5 NV12, else none.
    static const char* formatDefine(int32_t pixelFormat);

private:
    Program plain_;
    Program blend_;
    bool programDirty_ = true;
    VertexBufferHandle vertexBuffer_;
    uint64_t vertexCount_ = 0;
    bool lastDrawBlended_ = false;
};

}  // namespace ZEL
