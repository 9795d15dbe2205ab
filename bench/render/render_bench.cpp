// The equirectangular view path as one whole process, for racing against FFmpeg's v360 filter
// making the same views (run.sh): reads one 3840 x 1920 frame, uploads it as the decoder does
// (NV12: a luma plane and an interleaved chroma plane), then the rendering manager draws FRAMES
// flat views of WIDTH x HEIGHT on the headless OpenGL context (Mesa's llvmpipe without a GPU;
// its thread count comes from LP_NUM_THREADS).
//
//   vek-render-bench FRAME.yuv WIDTHxHEIGHT FRAMES [--fixed] [--out FILE.rgba]
//
// FRAME.yuv is raw yuv420p, the planes one after the other, as `ffmpeg -f rawvideo` writes it.
// The view has a 75-degree vertical field of view and the target's aspect, looks 11.46 degrees
// (0.2 rad) up, and turns 0.01 rad (0.573 degrees) to the side from each frame to the next, as
// a user looking around; --fixed keeps it still. The run ends by reading the target back, which
// waits for the last frame; --out writes that last view (RGBA, rows top-down) for comparing it
// with the peer's. Everything from the start of the process is part of what is timed: context,
// shaders, upload and the views.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

constexpr int kFrameWidth = 3840;
constexpr int kFrameHeight = 1920;
constexpr float kFovYDeg = 75.0f;
constexpr float kPitchRad = 0.2f;
constexpr float kYawStepRad = 0.01f;
// The decoder's frames come with this texture matrix: rows are flipped.
const float kFlip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

struct Options {
    std::string framePath;
    int width = 0;
    int height = 0;
    int frames = 0;
    bool fixed = false;
    std::string outPath;
};

bool parseOptions(int argc, char** argv, Options* o) {
    if (argc < 4) return false;
    o->framePath = argv[1];
    if (std::sscanf(argv[2], "%dx%d", &o->width, &o->height) != 2) return false;
    o->frames = std::atoi(argv[3]);
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixed") == 0) {
            o->fixed = true;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            o->outPath = argv[++i];
        } else {
            return false;
        }
    }
    return o->width > 0 && o->height > 0 && o->width <= 8192 && o->height <= 8192 && o->frames > 0;
}

// The yuv420p frame mapped from the file (its planes one after the other) and its chroma
// interleaved into NV12's second plane, as the decoder hands frames to the renderer. Mapping
// spares copying the file and zero-filling buffers that are overwritten at once.
class Nv12Frame {
public:
    static constexpr size_t kLumaBytes = size_t(kFrameWidth) * kFrameHeight;
    static constexpr size_t kPlaneBytes = kLumaBytes / 4;

    ~Nv12Frame() {
        if (mapped_ != MAP_FAILED) munmap(mapped_, kLumaBytes + 2 * kPlaneBytes);
    }
    bool read(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st;
        const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           uint64_t(st.st_size) == kLumaBytes + 2 * kPlaneBytes;
        if (whole) {
            mapped_ = mmap(nullptr, kLumaBytes + 2 * kPlaneBytes, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        close(fd);
        if (mapped_ == MAP_FAILED) return false;
        const uint8_t* u = luma() + kLumaBytes;
        const uint8_t* v = u + kPlaneBytes;
        chroma_.reset(new uint8_t[2 * kPlaneBytes]);
        uint8_t* out = chroma_.get();
        for (size_t i = 0; i < kPlaneBytes; ++i) {
            out[2 * i] = u[i];
            out[2 * i + 1] = v[i];
        }
        return true;
    }
    const uint8_t* luma() const { return static_cast<const uint8_t*>(mapped_); }
    const uint8_t* chroma() const { return chroma_.get(); }

private:
    void* mapped_ = MAP_FAILED;
    std::unique_ptr<uint8_t[]> chroma_;
};

ZEL::TextureHandle plane(int w, int h, int32_t format, const uint8_t* data, size_t size) {
    ZEL::TextureDataDesc d;
    d.width = static_cast<uint16_t>(w);
    d.height = static_cast<uint16_t>(h);
    d.format = format;
    d.wrapS = d.wrapT = ZEL::WrapMode::ClampToEdge;
    d.wrapR = -1;
    d.filter = ZEL::TextureFilter::Bilinear;
    d.data = data;
    d.dataSize = size;
    return ZEL::RenderDevice::createTextureFromData(d);
}

// Writes RGBA8 rows bottom-up (as OpenGL reads them) top-down.
bool writeRgba(const std::string& path, const std::vector<uint8_t>& pixels, int w, int h) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = true;
    for (int y = h - 1; y >= 0 && ok; --y) {
        ok =
            std::fwrite(pixels.data() + size_t(y) * w * 4, 1, size_t(w) * 4, file) == size_t(w) * 4;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: vek-render-bench FRAME.yuv WIDTHxHEIGHT FRAMES [--fixed] "
                     "[--out FILE.rgba]\n");
        return 2;
    }
    Nv12Frame nv12;
    if (!nv12.read(options.framePath)) {
        std::fprintf(stderr, "%s: not a %dx%d yuv420p frame\n", options.framePath.c_str(),
                     kFrameWidth, kFrameHeight);
        return 2;
    }
    std::string error;
    auto gl = vekheadless::GlContext::create(&error);
    if (!gl) {
        std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
        return 3;
    }
    vekgl::setProcResolver(&vekheadless::GlContext::procAddress);
    const int width = options.width, height = options.height;
    auto target = vekheadless::HostFramebuffer::create(width, height, &error);
    if (!target) {
        std::fprintf(stderr, "no %dx%d target: %s\n", width, height, error.c_str());
        return 3;
    }
    target->bind();
    ZEL::RenderContextGL::saveHostTarget(width, height);
    if (ZEL::RenderDevice::init(ZEL::RendererTypes::OpenGL, nullptr) != 0) return 3;

    // One mono equirectangular track showing the frame.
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
    ZEL::TextureSet& frame = provider.frames[0];
    frame.init();
    frame.format = ZEL::kPixelFormatNv12;
    frame.textures[1] = plane(kFrameWidth, kFrameHeight, ZEL::TextureFormats::R8, nv12.luma(),
                              Nv12Frame::kLumaBytes)
                            .value;
    frame.textures[2] = plane(kFrameWidth / 2, kFrameHeight / 2, ZEL::TextureFormats::RG8,
                              nv12.chroma(), 2 * Nv12Frame::kPlaneBytes)
                            .value;
    frame.width = kFrameWidth;
    frame.height = kFrameHeight;
    std::memcpy(frame.textureMatrix, kFlip, sizeof(kFlip));

    std::vector<uint8_t> last;
    {
        ZEL::RenderingManagerPrivate manager;
        manager.attachProviderDefault(&provider);
        VEK::NativeFramebuffer native{target->id()};
        ZEL::EyeView view{};
        view.renderTarget = manager.createRenderTarget(&native, width, height);
        view.width = width;
        view.height = height;
        ZEL::Math::perspective(kFovYDeg * ZEL::Math::kDegToRad, float(width) / float(height), 0.1f,
                               100.0f, view.projection);
        for (int i = 0; i < options.frames; ++i) {
            float head[16];
            const float yaw = options.fixed ? 0.0f : kYawStepRad * static_cast<float>(i);
            ZEL::Math::matrixFromQuaternion(ZEL::Math::quaternionFromEuler(yaw, kPitchRad, 0),
                                            head);
            ZEL::RenderDevice::beginFrame();
            manager.setHeadMatrix(head);
            manager.renderView(view);
            ZEL::RenderDevice::endFrame();
        }
        last = target->readPixels();  // waits for the last frame
        manager.destroyRenderTarget(view.renderTarget);
    }
    ZEL::RenderDevice::destroyTexture(ZEL::TextureHandle{frame.textures[1]});
    ZEL::RenderDevice::destroyTexture(ZEL::TextureHandle{frame.textures[2]});
    ZEL::RenderDevice::shutdown();
    target.reset();
    if (!options.outPath.empty() && !writeRgba(options.outPath, last, width, height)) {
        std::fprintf(stderr, "cannot write %s\n", options.outPath.c_str());
        return 4;
    }
    return 0;
}
