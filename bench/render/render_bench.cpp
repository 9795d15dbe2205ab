// Frames per second of the equirectangular path: the rendering manager draws one eye of the
// 2048 x 1024 target from a 3840 x 1920 NV12 frame, 1000 times, on the headless context.
//
//   vek-render-bench [FRAMES]
//
// Prints "render <frames> frames <seconds> s <fps> fps". Each frame turns the head a little, as
// a user looking around would, and the run ends with glFinish so that the GPU work is counted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/gl_proc_resolver.h"
#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/media/video_metadata_container.h"
#include "player/media/video_provider.h"
#include "player/render/render_context_gl.h"
#include "player/render/render_device.h"
#include "player/render/render_math.h"
#include "player/render/rendering_manager_private.h"
#include "player/render/tests/fake_video_provider.h"
#include "player/render/texture_format.h"

namespace {

constexpr int kTargetWidth = 2048;
constexpr int kTargetHeight = 1024;
constexpr int kFrameWidth = 3840;
constexpr int kFrameHeight = 1920;
constexpr float kFovYDeg = 75.0f;
const float kFlip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

ZEL::TextureHandle plane(int w, int h, int32_t format, const std::vector<uint8_t>& data) {
    ZEL::TextureDataDesc d;
    d.width = static_cast<uint16_t>(w);
    d.height = static_cast<uint16_t>(h);
    d.format = format;
    d.wrapS = d.wrapT = ZEL::WrapMode::ClampToEdge;
    d.wrapR = -1;
    d.filter = ZEL::TextureFilter::Bilinear;
    d.data = data.data();
    d.dataSize = data.size();
    return ZEL::RenderDevice::createTextureFromData(d);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string error;
    auto gl = vekheadless::GlContext::create(&error);
    if (!gl) {
        std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
        return 3;
    }
    vekgl::setProcResolver(&vekheadless::GlContext::procAddress);
    auto target = vekheadless::HostFramebuffer::create(kTargetWidth, kTargetHeight, &error);
    if (!target) return 3;
    target->bind();
    ZEL::RenderContextGL::saveHostTarget(kTargetWidth, kTargetHeight);
    if (ZEL::RenderDevice::init(ZEL::RendererTypes::OpenGL, nullptr) != 0) return 3;

    // One mono equirectangular track with a fixed NV12 frame.
    ZEL::FakeVideoProvider provider;
    provider.rate = 30;
    ZEL::LensRecord lens;
    lens.projection = ZEL::kProjectionEquirectangular;
    lens.eye = ZEL::kEyeLeft;
    lens.regionWidth = lens.regionHeight = 1;
    ZEL::VideoMetadataContainer metadata;
    metadata.setLensRecord(lens);
    provider.map.insert(0, &metadata);
    provider.available.count = 1;
    // A picture with detail everywhere, so that texture fetches are not all from one cache line.
    std::vector<uint8_t> luma(size_t(kFrameWidth) * kFrameHeight);
    std::vector<uint8_t> chroma(size_t(kFrameWidth / 2) * (kFrameHeight / 2) * 2);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(64 + (i % 128));
    ZEL::TextureSet& frame = provider.frames[0];
    frame.init();
    frame.format = ZEL::kPixelFormatNv12;
    frame.textures[1] = plane(kFrameWidth, kFrameHeight, ZEL::TextureFormats::R8, luma).value;
    frame.textures[2] =
        plane(kFrameWidth / 2, kFrameHeight / 2, ZEL::TextureFormats::RG8, chroma).value;
    frame.width = kFrameWidth;
    frame.height = kFrameHeight;
    std::memcpy(frame.textureMatrix, kFlip, sizeof(kFlip));

    {
        ZEL::RenderingManagerPrivate manager;
        manager.attachProviderDefault(&provider);
        VEK::NativeFramebuffer native{target->id()};
        ZEL::EyeView view{};
        view.renderTarget = manager.createRenderTarget(&native, kTargetWidth, kTargetHeight);
        view.width = kTargetWidth;
        view.height = kTargetHeight;
        ZEL::Math::perspective(kFovYDeg * ZEL::Math::kDegToRad,
                               float(kTargetWidth) / float(kTargetHeight), 0.1f, 100.0f,
                               view.projection);
        auto drawFrame = [&](int i) {
            float head[16];
            const float yaw = 0.01f * static_cast<float>(i);
            ZEL::Math::matrixFromQuaternion(ZEL::Math::quaternionFromEuler(yaw, 0.2f, 0), head);
            ZEL::RenderDevice::beginFrame();
            manager.setHeadMatrix(head);
            manager.renderView(view);
            ZEL::RenderDevice::endFrame();
        };
        drawFrame(0);  // builds the program
        target->readPixels();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) drawFrame(i);
        target->readPixels();  // waits for the last frame
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("render %d frames %.3f s %.1f fps\n", frames, seconds, frames / seconds);
        manager.destroyRenderTarget(view.renderTarget);
    }
    ZEL::RenderDevice::destroyTexture(ZEL::TextureHandle{frame.textures[1]});
    ZEL::RenderDevice::destroyTexture(ZEL::TextureHandle{frame.textures[2]});
    ZEL::RenderDevice::shutdown();
    target.reset();
    return 0;
}
