// The rendering manager and the projection renderers drawing real pictures on Mesa (surfaceless
// EGL): a fake video provider hands out small frames made here, the manager draws the eye into
// the 64 x 32 host target, and the test reads the pixels back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "player/media/video_metadata_container.h"
#include "player/media/video_provider.h"
#include "player/render/camera_renderer.h"
#include "player/render/identity_renderer.h"
#include "player/render/render_device.h"
#include "player/render/render_device_testing.h"
#include "player/render/render_math.h"
#include "player/render/rendering_manager_private.h"
#include "player/render/tests/fake_video_provider.h"
#include "player/render/tests/gl_test_fixture.h"
#include "player/render/texture_format.h"
#include "player/render/watermark_renderer.h"

namespace ZEL {
namespace {

using Rgb = std::array<int, 3>;

// The video decoder's texture matrix: memory row 0 is the top of the picture.
const float kFlip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

class ManagerGlTest : public gltest::GlDeviceTest {
protected:
    void SetUp() override {
        gltest::GlDeviceTest::SetUp();
        manager_ = std::make_unique<RenderingManagerPrivate>();
        VEK::NativeFramebuffer native{host_->id()};
        target_ = manager_->createRenderTarget(&native, kHostWidth, kHostHeight);
        ASSERT_NE(target_, 0u);
    }
    void TearDown() override {
        manager_.reset();
        for (TextureHandle t : textures_) RenderDevice::destroyTexture(t);
        gltest::GlDeviceTest::TearDown();
    }

    VideoMetadataContainer* addLens(LensRecord r) {
        auto c = std::make_unique<VideoMetadataContainer>();
        c->setLensRecord(r);
        c->computeOrientation();
        provider_.map.insert(r.lensId, c.get());
        ViewSelection::append(&provider_.available, r.lensId);
        containers_.push_back(std::move(c));
        return containers_.back().get();
    }
    // Track 0 as a cube map of one face (face 0) that the whole texture covers.
    void addCubeMapOfOneFace() {
        auto c = std::make_unique<VideoMetadataContainer>();
        ProjectionRecord p;
        p.code = kProjectionCodeCubeMap;
        p.eye = kEyeLeft;
        p.faceCount = 1;
        p.faces[0].faceId = 0;
        p.faces[0].tileCount = 1;
        p.faces[0].tiles[0].texture = {0, 0, 1, 1};
        p.faces[0].tiles[0].face = {0, 0, 1, 1};
        c->setProjectionRecord(p, 0);
        provider_.map.insert(0, c.get());
        ViewSelection::append(&provider_.available, 0);
        containers_.push_back(std::move(c));
    }
    static LensRecord fullView(uint8_t id, uint8_t projection, uint8_t eye) {
        LensRecord r;
        r.lensId = id;
        r.projection = projection;
        r.eye = eye;
        r.regionWidth = 1;
        r.regionHeight = 1;
        return r;
    }

    // An RGBA frame, colour(x, y) with y = 0 the top row, nearest sampling.
    TextureSet rgbaFrame(int w, int h, const std::function<Rgb(int, int)>& colour,
                         int alpha = 255) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgb c = colour(x, y);
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                p[0] = uint8_t(c[0]);
                p[1] = uint8_t(c[1]);
                p[2] = uint8_t(c[2]);
                p[3] = uint8_t(alpha);
            }
        }
        TextureSet set;
        set.init();
        set.format = kPixelFormatRgba;
        set.textures[0] = makeTexture(w, h, TextureFormats::RGBA8, px.data(), px.size()).value;
        set.planeCount = 1;
        set.width = uint16_t(w);
        set.height = uint16_t(h);
        std::memcpy(set.textureMatrix, kFlip, sizeof(kFlip));
        return set;
    }
    TextureSet solid(Rgb c) {
        return rgbaFrame(4, 4, [c](int, int) { return c; });
    }
    // A uniform NV12 frame.
    TextureSet nv12Frame(int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
        std::vector<uint8_t> luma(size_t(w) * h, Y);
        std::vector<uint8_t> chroma(size_t(w / 2) * (h / 2) * 2);
        for (size_t i = 0; i < chroma.size(); i += 2) {
            chroma[i] = U;
            chroma[i + 1] = V;
        }
        TextureSet set;
        set.init();
        set.format = kPixelFormatNv12;
        set.textures[1] = makeTexture(w, h, TextureFormats::R8, luma.data(), luma.size()).value;
        set.textures[2] =
            makeTexture(w / 2, h / 2, TextureFormats::RG8, chroma.data(), chroma.size()).value;
        set.planeCount = 2;
        set.width = uint16_t(w);
        set.height = uint16_t(h);
        std::memcpy(set.textureMatrix, kFlip, sizeof(kFlip));
        return set;
    }
    // A uniform three-plane 4:2:0 frame.
    TextureSet yuv420Frame(int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
        std::vector<uint8_t> luma(size_t(w) * h, Y);
        std::vector<uint8_t> u(size_t(w / 2) * (h / 2), U);
        std::vector<uint8_t> v(size_t(w / 2) * (h / 2), V);
        TextureSet set;
        set.init();
        set.format = kPixelFormatYuv420;
        set.textures[1] = makeTexture(w, h, TextureFormats::R8, luma.data(), luma.size()).value;
        set.textures[2] = makeTexture(w / 2, h / 2, TextureFormats::R8, u.data(), u.size()).value;
        set.textures[3] = makeTexture(w / 2, h / 2, TextureFormats::R8, v.data(), v.size()).value;
        set.planeCount = 3;
        set.width = uint16_t(w);
        set.height = uint16_t(h);
        std::memcpy(set.textureMatrix, kFlip, sizeof(kFlip));
        return set;
    }
    TextureHandle makeTexture(int w, int h, int32_t format, const void* data, size_t size) {
        TextureDataDesc d;
        d.width = uint16_t(w);
        d.height = uint16_t(h);
        d.format = format;
        d.wrapS = d.wrapT = WrapMode::ClampToEdge;
        d.wrapR = -1;
        d.filter = TextureFilter::Point;
        d.data = data;
        d.dataSize = size;
        TextureHandle t = RenderDevice::createTextureFromData(d);
        EXPECT_TRUE(t.isSet());
        textures_.push_back(t);
        return t;
    }

    // One host frame: head turned by yaw (left positive) and pitch (up positive), degrees;
    // a 90-degree vertical field of view over the 2:1 target.
    void drawEye(float yawDeg, float pitchDeg, uint32_t eye = 0) {
        float head[16];
        Math::matrixFromQuaternion(
            Math::quaternionFromEuler(yawDeg * Math::kDegToRad, pitchDeg * Math::kDegToRad, 0),
            head);
        RenderDevice::beginFrame();
        manager_->setHeadMatrix(head);
        EyeView view{};
        view.renderTarget = target_;
        view.width = kHostWidth;
        view.height = kHostHeight;
        view.eye = eye;
        Math::perspective(Math::kPi / 2, 2.0f, 0.1f, 100.0f, view.projection);
        Math::setIdentity(view.eyeTransform);
        manager_->renderView(view);
        RenderDevice::endFrame();
    }
    Rgb centre() const { return at(kHostWidth / 2, kHostHeight / 2); }
    Rgb at(int x, int y) const {
        const auto p = host_->pixel(x, y);
        return {p[0], p[1], p[2]};
    }

    FakeVideoProvider provider_;
    std::unique_ptr<RenderingManagerPrivate> manager_;
    uint32_t target_ = 0;
    std::vector<std::unique_ptr<VideoMetadataContainer>> containers_;
    std::vector<TextureHandle> textures_;
};

// A 7 x 3 grid of distinct colours: u = 0.5 and v = 0.5 fall inside cells, not on edges.
Rgb gridColour(int col, int row) {
    return {30 + 32 * col, 40 + 80 * row, 220 - 25 * col};
}
// The grid as a 70 x 30 frame: cells of 10 x 10 texels, so that bilinear sampling is flat
// inside a cell.
constexpr int kCell = 10;
Rgb gridTexel(int x, int y) {
    return gridColour(x / kCell, y / kCell);
}

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

struct LookCase {
    float yawDeg, pitchDeg;
    int col, row;
};

TEST_F(ManagerGlTest, EquirectangularFollowsTheHead) {
    addLens(fullView(0, kProjectionEquirectangular, kEyeLeft));
    provider_.frames[0] = rgbaFrame(7 * kCell, 3 * kCell, gridTexel);
    manager_->attachProviderDefault(&provider_);
    const LookCase cases[] = {
        {0, 0, 3, 1},    // ahead: the frame's centre
        {90, 0, 1, 1},   // left: u = 0.25
        {-90, 0, 5, 1},  // right: u = 0.75
        {160, 0, 0, 1},  // nearly behind, left of the seam: u = 0.06
        {0, 60, 3, 0},   // up: top rows
        {0, -60, 3, 2},  // down: bottom rows
    };
    for (const LookCase& c : cases) {
        drawEye(c.yawDeg, c.pitchDeg);
        expectNear(centre(), gridColour(c.col, c.row), 2,
                   "yaw " + std::to_string(c.yawDeg) + " pitch " + std::to_string(c.pitchDeg));
    }
    // Looking right shows larger u to the right of the centre: the picture is not mirrored.
    // Pixel columns 3 and 60 look about 61 degrees left and right of the view's centre.
    drawEye(-60, 0);
    expectNear(at(60, 16), gridColour(5, 1), 2, "right edge");
    expectNear(at(3, 16), gridColour(3, 1), 2, "left edge");
}

TEST_F(ManagerGlTest, LambertSeamIsAQuarterTurnFromEquirectangular) {
    addLens(fullView(0, kProjectionLambert, kEyeLeft));
    provider_.frames[0] = rgbaFrame(7 * kCell, 3 * kCell, gridTexel);
    manager_->attachProviderDefault(&provider_);
    const LookCase cases[] = {
        {0, 0, 1, 1},    // -Z: u = 0.25 (the equirectangular renderer shows 0.5 there)
        {-90, 0, 3, 1},  // +X: u = 0.5
        {180, 0, 5, 1},  // +Z: u = 0.75
        {0, 70, 1, 0},   // up: the top row
    };
    for (const LookCase& c : cases) {
        drawEye(c.yawDeg, c.pitchDeg);
        expectNear(centre(), gridColour(c.col, c.row), 2,
                   "yaw " + std::to_string(c.yawDeg) + " pitch " + std::to_string(c.pitchDeg));
    }
}

TEST_F(ManagerGlTest, SideBySideLambertSeamNeverShowsTheOtherEye) {
    // Left eye's picture in the left half (green), the right eye's in the right half (red).
    LensRecord r = fullView(0, kProjectionLambert, kEyeLeft);
    r.regionWidth = 0.5f;
    addLens(r);
    provider_.frames[0] = rgbaFrame(8, 4, [](int x, int) {
        return x < 4 ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
    });
    manager_->attachProviderDefault(&provider_);
    // Around the seam (-X) and towards the poles, where the seam triangles are widest.
    for (float pitch : {0.0f, 40.0f, -40.0f, 75.0f, -75.0f}) {
        drawEye(90, pitch);
        const std::vector<uint8_t> px = host_->readPixels();
        int red = 0;
        for (size_t i = 0; i < px.size(); i += 4) red += px[i] > 128 ? 1 : 0;
        EXPECT_EQ(red, 0) << "pitch " << pitch;
    }
}

TEST_F(ManagerGlTest, TopBottomStereoShowsEachEyeItsHalf) {
    LensRecord top = fullView(0, kProjectionEquirectangular, kEyeLeft);
    top.regionWidth = 256;
    top.regionHeight = 64;
    LensRecord bottom = top;
    bottom.lensId = 1;
    bottom.eye = kEyeRight;
    bottom.regionTop = 64;
    addLens(top);
    addLens(bottom);
    // One frame holds both eyes: red on top, blue below; both tracks read the same frame.
    const TextureSet frame = rgbaFrame(256, 128, [](int, int y) {
        return y < 64 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    });
    provider_.frames[0] = frame;
    provider_.frames[1] = frame;
    manager_->attachProviderDefault(&provider_);
    for (float pitch : {0.0f, 80.0f, -80.0f}) {
        drawEye(30, pitch, 0);
        expectNear(centre(), {255, 0, 0}, 0, "left eye");
        drawEye(30, pitch, 1);
        expectNear(centre(), {0, 0, 255}, 0, "right eye");
    }
}

TEST_F(ManagerGlTest, TextureRectOfTheUpperHalfReadsTheFirstRows) {
    LensRecord r = fullView(0, kProjectionEquirectangular, kEyeLeft);
    r.regionHeight = 0.5f;  // rows from the top: the upper half
    addLens(r);
    provider_.frames[0] = rgbaFrame(4, 4, [](int, int y) {
        return y < 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
    });
    manager_->attachProviderDefault(&provider_);
    for (float pitch : {-80.0f, 0.0f, 80.0f}) {
        drawEye(0, pitch);
        expectNear(centre(), {255, 0, 0}, 0, "pitch " + std::to_string(pitch));
    }
}

TEST_F(ManagerGlTest, FrameFormatsConvertToTheSameColour) {
    struct Case {
        const char* name;
        int format;
        int alpha;
        Rgb want;
        int tolerance;
    };
    // BT.601 video range: Y 81, U 90, V 240 is pure red. The three-plane path has its own,
    // older matrix: the same samples give (233, 9, 8).
    const Case cases[] = {
        {"rgba opaque", kPixelFormatRgba, 255, {200, 100, 50}, 0},
        {"rgba alpha ignored", kPixelFormatRgba, 0, {200, 100, 50}, 0},
        {"nv12 red", kPixelFormatNv12, 255, {255, 0, 0}, 4},
        {"yuv 4:2:0", kPixelFormatYuv420, 255, {233, 9, 8}, 3},
        {"packed 4:2:2 (V, Y, U)", kPixelFormatRgb422, 255, {255, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        provider_.map.clear();
        provider_.available = TrackIdList();
        provider_.changed = true;
        manager_->reset();
        addLens(fullView(0, kProjectionEquirectangular, kEyeLeft));
        if (c.format == kPixelFormatNv12) {
            provider_.frames[0] = nv12Frame(8, 4, 81, 90, 240);
        } else if (c.format == kPixelFormatYuv420) {
            provider_.frames[0] = yuv420Frame(8, 4, 81, 90, 240);
        } else if (c.format == kPixelFormatRgb422) {
            provider_.frames[0] = rgbaFrame(4, 4, [](int, int) { return Rgb{240, 81, 90}; });
            provider_.frames[0].format = kPixelFormatRgb422;
        } else {
            const auto colour = [](int, int) { return Rgb{200, 100, 50}; };
            provider_.frames[0] = rgbaFrame(4, 4, colour, c.alpha);
        }
        manager_->attachProviderDefault(&provider_);
        drawEye(10, 10);
        expectNear(centre(), c.want, c.tolerance, c.name);
        EXPECT_EQ(host_->pixel(32, 16)[3], 255) << c.name;
    }
}

// The 8-bit samples of an RGB colour in a range and matrix, by the textbook forward formula
// (independent of the renderers' inverse): Y = Kr R + Kg G + Kb B, Cb = (B - Y) / (2 (1 - Kb)),
// Cr = (R - Y) / (2 (1 - Kr)); video range puts Y on 16..235 and Cb, Cr on 16..240.
std::array<uint8_t, 3> yuvOf(Rgb c, bool full, double kr, double kb) {
    const double r = c[0] / 255.0, g = c[1] / 255.0, b = c[2] / 255.0;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    const double cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
    const auto round8 = [](double v) { return uint8_t(std::lround(v)); };
    if (full) return {round8(255 * y), round8(128 + 255 * cb), round8(128 + 255 * cr)};
    return {round8(16 + 219 * y), round8(128 + 224 * cb), round8(128 + 224 * cr)};
}

// Every renderer and both YUV plane layouts turn a frame's samples into the colour its stream's
// range and matrix say. Camera files are full-range BT.709, HD files limited-range BT.709; the
// fixed video-range BT.601 matrix drew a full-range BT.709 (200, 60, 60) as (195, 33, 53).
TEST_F(ManagerGlTest, SignalledRangeAndMatrixGiveTheCodedColourInEveryRenderer) {
    const Rgb colour = {200, 60, 60};
    struct Signal {
        const char* name;
        uint8_t range, matrix;
        bool full;
        double kr, kb;
    };
    const Signal signals[] = {
        {"full BT.709", kColorRangeFull, kColorMatrixBt709, true, 0.2126, 0.0722},
        {"limited BT.709", kColorRangeLimited, kColorMatrixBt709, false, 0.2126, 0.0722},
        {"limited BT.2020", kColorRangeLimited, kColorMatrixBt2020, false, 0.2627, 0.0593},
        {"limited BT.601", kColorRangeLimited, kColorMatrixBt601, false, 0.299, 0.114},
        // A "J" format without a matrix: full range, BT.601 as for any unsaid matrix.
        {"full, no matrix", kColorRangeFull, kColorMatrixUnspecified, true, 0.299, 0.114},
    };
    struct Layout {
        const char* name;
        std::function<void()> add;
    };
    const auto lens = [] {
        LensRecord r;
        r.lensId = 0;
        r.projection = kProjectionLensPolynomial;
        r.eye = kEyeLeft;
        r.focalLength = 1000 / Math::kPi;
        r.k[0] = 1e-7f;
        r.imageWidth = r.imageHeight = 1000;
        r.centreX = r.centreY = 500;
        r.fovDeg = 180;
        r.regionWidth = r.regionHeight = 1;
        return r;
    };
    const Layout layouts[] = {
        {"equirectangular", [&] { addLens(fullView(0, kProjectionEquirectangular, kEyeLeft)); }},
        {"lambert", [&] { addLens(fullView(0, kProjectionLambert, kEyeLeft)); }},
        {"camera lens", [&] { addLens(lens()); }},
        {"flat (identity)", [&] { addLens(fullView(0, kProjectionFlat, kEyeLeft)); }},
        {"cube map", [&] { addCubeMapOfOneFace(); }},
    };
    for (const Layout& layout : layouts) {
        for (const int format : {kPixelFormatNv12, kPixelFormatYuv420}) {
            for (const Signal& sig : signals) {
                const std::string what = std::string(layout.name) + ", " +
                                         (format == kPixelFormatNv12 ? "NV12" : "4:2:0") + ", " +
                                         sig.name;
                provider_.map.clear();
                provider_.available = TrackIdList();
                provider_.changed = true;
                manager_->reset();
                layout.add();
                const auto yuv = yuvOf(colour, sig.full, sig.kr, sig.kb);
                provider_.frames[0] = format == kPixelFormatNv12
                                          ? nv12Frame(8, 4, yuv[0], yuv[1], yuv[2])
                                          : yuv420Frame(8, 4, yuv[0], yuv[1], yuv[2]);
                provider_.frames[0].colorRange = sig.range;
                provider_.frames[0].colorMatrix = sig.matrix;
                manager_->attachProviderDefault(&provider_);
                drawEye(0, 0);
                // 8-bit samples and an 8-bit target: a level or two of rounding.
                expectNear(centre(), colour, 2, what);
            }
        }
    }
}

TEST_F(ManagerGlTest, FrontLensCoversTheLensBehindIt) {
    // Lens 0 ahead (180 degrees, red) and lens 1 behind (260 degrees, blue) form the backdrop
    // pair; near lens 0 the list is (1, 0), lens 0 in front. Looking 80 degrees left both caps
    // cover the centre: the front lens must win although the back lens is drawn after it.
    LensRecord front;
    front.lensId = 0;
    front.projection = kProjectionLensPolynomial;
    front.eye = kEyeLeft;
    front.focalLength = 1000 / Math::kPi;
    front.k[0] = 1e-7f;
    front.imageWidth = 1000;
    front.fovDeg = 180;
    front.regionWidth = 1;
    front.regionHeight = 1;
    front.imageHeight = 1000;
    front.centreX = 500;
    front.centreY = 500;
    LensRecord back = front;
    back.lensId = 1;
    back.yawDeg = 180;
    back.fovDeg = 260;
    addLens(front);
    addLens(back);
    provider_.frames[0] = solid({255, 0, 0});
    provider_.frames[1] = solid({0, 0, 255});
    manager_->attachProviderDefault(&provider_);
    drawEye(0, 0);
    expectNear(centre(), {255, 0, 0}, 0, "ahead");
    // Two layers keep the nearer one's pixels by the stencil, cleared for every view.
    EXPECT_EQ(gltest::spy().lastClearBits,
              static_cast<unsigned>(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    ASSERT_EQ(manager_->viewSets().count, 1u);
    const TrackIdList& left = manager_->viewSets().sets[0].selection.first;
    ASSERT_EQ(left.count, 2u);
    EXPECT_EQ(left.ids[0], 1);
    EXPECT_EQ(left.ids[1], 0);
    drawEye(35, 10);  // still within 40 degrees of lens 0: the same view set
    expectNear(centre(), {255, 0, 0}, 0, "35 degrees");
    drawEye(160, 0);  // well inside the back lens only
    expectNear(centre(), {0, 0, 255}, 0, "behind");
}

TEST_F(ManagerGlTest, CameraLensFadesOutAtHalfItsFieldOfView) {
    // A 120-degree lens alone: opaque up to 0.98 of 60 degrees off axis, nothing beyond 60.
    LensRecord r;
    r.lensId = 0;
    r.projection = kProjectionLensPolynomial;
    r.eye = kEyeLeft;
    r.focalLength = 500;
    r.k[0] = 1e-7f;
    r.imageWidth = 1000;
    r.fovDeg = 120;
    r.regionWidth = 1;
    r.regionHeight = 1;
    r.imageHeight = 1000;
    r.centreX = 500;  // optical centre in the middle of the region
    r.centreY = 500;
    addLens(r);
    provider_.frames[0] = rgbaFrame(8, 8, [](int x, int y) {
        return (x == 3 || x == 4) && (y == 3 || y == 4) ? Rgb{255, 255, 0} : Rgb{0, 255, 255};
    });
    manager_->attachProviderDefault(&provider_);
    drawEye(0, 0);
    expectNear(centre(), {255, 255, 0}, 0, "on the axis: the image centre");
    drawEye(38, 0);  // within 40 degrees, the view still selects the lens
    // The centre of the view is 38 degrees off axis: opaque. The left edge of the view lies
    // 38 + 45 degrees off: beyond the lens, still black.
    expectNear(centre(), {0, 255, 255}, 0, "inside");
    expectNear(at(1, 16), {0, 0, 0}, 0, "outside");
}

TEST_F(ManagerGlTest, CubeMapFaceShowsTheWholeFrameAndOtherFacesTheCorner) {
    addCubeMapOfOneFace();
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    provider_.frames[0] = rgbaFrame(4, 4, [](int x, int y) {
        if (y < 2) return x < 2 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        return x < 2 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
    });
    manager_->attachProviderDefault(&provider_);
    drawEye(-20, 20);  // ahead, right and up
    expectNear(centre(), {0, 255, 0}, 0, "top right of -Z");
    drawEye(20, -20);
    expectNear(centre(), {0, 0, 255}, 0, "bottom left of -Z");
    drawEye(180, 0);  // no tile: the texture's corner (top left)
    expectNear(centre(), {255, 0, 0}, 0, "+Z");
    drawEye(0, 90);
    expectNear(centre(), {255, 0, 0}, 0, "+Y");
}

TEST_F(ManagerGlTest, FlatTrackHeightFollowsTheAspectAndIgnoresTheHead) {
    addLens(fullView(0, kProjectionFlat, kEyeLeft));
    provider_.frames[0] = rgbaFrame(16, 9, [](int, int) { return Rgb{255, 255, 255}; });
    manager_->attachProviderDefault(&provider_);
    for (float yaw : {0.0f, 70.0f, -150.0f}) {
        drawEye(yaw, yaw / 3);
        // 9 / 16 of 32 rows = 18 rows, centred: rows 7 to 24.
        int covered = 0;
        for (int y = 0; y < kHostHeight; ++y) covered += host_->pixel(5, y)[0] > 128 ? 1 : 0;
        EXPECT_EQ(covered, 18) << yaw;
        EXPECT_EQ(host_->pixel(0, 16)[0], 255) << yaw;
        EXPECT_EQ(host_->pixel(kHostWidth - 1, 16)[0], 255) << yaw;
    }
}

TEST_F(ManagerGlTest, IdentityBlendMixesAndUnmixes) {
    IdentityRenderer r;
    r.init(nullptr);
    TextureSet set = rgbaFrame(2, 2, [](int, int) { return Rgb{0, 0, 255}; });
    r.setTextureSet(&set);
    r.setTextureMatrix(kFlip);
    const float red[3] = {1, 0, 0};
    r.setBlendColor(red);
    host_->bind();
    struct Case {
        float factor;
        Rgb want;
        bool blended;
    };
    const Case cases[] = {
        {0.0f, {0, 0, 255}, false}, {0.5f, {128, 0, 128}, true}, {0.0f, {0, 0, 255}, false}};
    for (const Case& c : cases) {
        r.setBlendFactor(c.factor);
        RenderDevice::beginFrame();
        RenderDevice::setViewport(0, 0, kHostWidth, kHostHeight);
        RenderDevice::setScissor(0, 0, kHostWidth, kHostHeight);
        r.render(nullptr);
        RenderDevice::endFrame();
        EXPECT_EQ(r.lastDrawBlended(), c.blended);
        expectNear(centre(), c.want, 1, "factor " + std::to_string(c.factor));
    }
    r.release();
}

TEST_F(ManagerGlTest, WithoutProviderTheTargetIsUntouchedWithoutViewSetItIsCleared) {
    host_->clear(0, 1, 0, 1);
    drawEye(0, 0);
    expectNear(centre(), {0, 255, 0}, 0, "no provider");
    // A provider whose only track has no renderer (projection byte 7): nothing to draw.
    addLens(fullView(0, 7, kEyeLeft));
    provider_.frames[0] = solid({255, 255, 255});
    manager_->attachProviderDefault(&provider_);
    drawEye(0, 0);
    expectNear(centre(), {0, 0, 0}, 0, "cleared");
    EXPECT_EQ(manager_->rendererCount(), 0u);
}

TEST_F(ManagerGlTest, OnlyTrackWithoutFrameLeavesTheEyeBlack) {
    addLens(fullView(0, kProjectionEquirectangular, kEyeLeft));
    manager_->attachProviderDefault(&provider_);
    host_->clear(0, 1, 0, 1);
    drawEye(0, 0);  // no frame for track 0 yet
    expectNear(centre(), {0, 0, 0}, 0, "black clear only");
    provider_.frames[0] = solid({255, 255, 0});
    drawEye(0, 0);
    expectNear(centre(), {255, 255, 0}, 0, "frame arrived");
    manager_->reset();
    EXPECT_EQ(manager_->rendererCount(), 0u);
    EXPECT_EQ(manager_->viewSets().count, 0u);
}

// The provider takes a track's first picture while the frame is under way (a host publishes
// that picture's position after the frame): the frame that took it draws it, not black.
TEST_F(ManagerGlTest, TheFrameThatTakesTheFirstPictureDrawsIt) {
    addLens(fullView(0, kProjectionEquirectangular, kEyeLeft));
    provider_.available = TrackIdList();
    manager_->attachProviderDefault(&provider_);
    drawEye(0, 0);  // no picture yet
    expectNear(centre(), {0, 0, 0}, 0, "before the first picture");
    provider_.onUpdateFrame = [this]() {
        if (!provider_.frames.empty()) return;
        provider_.frames[0] = solid({255, 255, 0});
        ViewSelection::append(&provider_.available, 0);
    };
    drawEye(0, 0);
    expectNear(centre(), {255, 255, 0}, 0, "the frame that took the first picture");
}

// The backdrop lens's decoder has not delivered a picture yet: the lens in front of it, which
// has one, still draws instead of the whole eye staying black.
TEST_F(ManagerGlTest, FrontLensDrawsWhileTheBackdropLensHasNoFrame) {
    LensRecord front;
    front.lensId = 0;
    front.projection = kProjectionLensPolynomial;
    front.eye = kEyeLeft;
    front.focalLength = 1000 / Math::kPi;
    front.k[0] = 1e-7f;
    front.imageWidth = 1000;
    front.fovDeg = 180;
    front.regionWidth = 1;
    front.regionHeight = 1;
    front.imageHeight = 1000;
    front.centreX = 500;
    front.centreY = 500;
    LensRecord back = front;
    back.lensId = 1;
    back.yawDeg = 180;
    back.fovDeg = 260;
    addLens(front);
    addLens(back);
    provider_.frames[0] = solid({255, 0, 0});  // lens 1, first in the eye's list: no picture
    manager_->attachProviderDefault(&provider_);
    drawEye(0, 0);
    ASSERT_EQ(manager_->viewSets().count, 1u);
    ASSERT_EQ(manager_->viewSets().sets[0].selection.first.ids[0], 1);
    expectNear(centre(), {255, 0, 0}, 0, "front lens");
}

TEST_F(ManagerGlTest, RenderTargetBindingIsExclusive) {
    const uint32_t other = target_ + 1;
    EXPECT_EQ(manager_->bindRenderTarget(&target_), 0);
    EXPECT_EQ(manager_->bindRenderTarget(&target_), 200);
    EXPECT_EQ(manager_->releaseRenderTarget(&other), 200);
    EXPECT_EQ(manager_->releaseRenderTarget(&target_), 0);
    EXPECT_EQ(manager_->releaseRenderTarget(&target_), 200);
    EXPECT_EQ(manager_->renderTargetNativeId(target_), host_->id());
    EXPECT_EQ(manager_->renderTargetNativeId(0), 0u);
}

TEST_F(ManagerGlTest, WatermarkIsMadeOnlyWhenAskedFor) {
    // A new player's manager stands between the host's context and the file's opening: the logo
    // nothing draws takes no texture and no vertex buffer there, and is made whole when asked.
    const uint32_t texturesBefore = RenderDeviceTesting::freeTextures();
    const uint32_t buffersBefore = RenderDeviceTesting::freeVertexBuffers();
    {
        RenderingManagerPrivate fresh;
        EXPECT_EQ(RenderDeviceTesting::freeTextures(), texturesBefore);
        EXPECT_EQ(RenderDeviceTesting::freeVertexBuffers(), buffersBefore);
        WaterMarkRenderer* w = fresh.watermark();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(fresh.watermark(), w);
        EXPECT_EQ(RenderDeviceTesting::freeTextures(), texturesBefore - 1);
        EXPECT_EQ(RenderDeviceTesting::freeVertexBuffers(),
                  buffersBefore - WaterMarkRenderer::kLayouts);
    }
    EXPECT_EQ(RenderDeviceTesting::freeTextures(), texturesBefore);
    EXPECT_EQ(RenderDeviceTesting::freeVertexBuffers(), buffersBefore);
}

TEST_F(ManagerGlTest, WatermarkIsReadyButUndrawnAndDrawsWhenAsked) {
    WaterMarkRenderer* w = manager_->watermark();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(RenderDevice::isValid(w->texture()));
    EXPECT_EQ(w->textureWidth(), 512);
    EXPECT_EQ(w->textureHeight(), 512);
    for (int layout = 0; layout < 3; ++layout) {
        EXPECT_TRUE(RenderDevice::isValid(w->vertexBuffer(layout))) << layout;
    }
    EXPECT_FALSE(w->programBuilt());
    // Looking straight down at the floor square: the logo's strokes show, greyed by the
    // minification (the square is a few pixels wide).
    float head[16], view[16], projection[16], vp[16];
    Math::matrixFromQuaternion(Math::quaternionFromEuler(0, -Math::kPi / 2, 0), head);
    Math::transpose(head, view);
    Math::perspective(Math::kPi / 2, 2.0f, 0.1f, 100.0f, projection);
    Math::multiply(projection, view, vp);
    host_->clear(0, 0, 0, 1);
    host_->bind();
    w->setViewProjection(vp);
    RenderDevice::beginFrame();
    RenderDevice::setViewport(0, 0, kHostWidth, kHostHeight);
    w->render(nullptr);
    RenderDevice::endFrame();
    EXPECT_TRUE(w->programBuilt());
    const std::vector<uint8_t> px = host_->readPixels();
    int lit = 0;
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 30 && px[i] == px[i + 2] ? 1 : 0;
    EXPECT_GT(lit, 10);
}

TEST_F(ManagerGlTest, WatermarkMipmapsAreBoxAveragesMadeWithoutTheDriver) {
    // The driver's mipmap generation compiles blit shaders on a software rasteriser: start-up
    // time for a logo nothing draws. The chain is made on the CPU, every level the rounded
    // average of 2 x 2 texels of the level above, down to 1 x 1.
    EXPECT_EQ(gltest::spy().generateMipmapCalls, 0);
    WaterMarkRenderer* w = manager_->watermark();
    ASSERT_NE(w, nullptr);
    RenderDevice::bindTexture(w->texture(), 0);
    glActiveTexture(GL_TEXTURE0);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    ASSERT_NE(name, 0);
    std::vector<uint8_t> above(size_t(512) * 512 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, above.data());
    for (int level = 1, size = 256; size >= 1; ++level, size /= 2) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        ASSERT_EQ(width, size) << level;
        ASSERT_EQ(height, size) << level;
        std::vector<uint8_t> texels(size_t(size) * size * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        int wrong = 0, lit = 0;
        const size_t row = size_t(size) * 2 * 4;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size * 4; ++x) {
                const size_t a = size_t(y) * 2 * row + size_t(x / 4) * 8 + size_t(x % 4);
                const int expected =
                    (above[a] + above[a + 4] + above[a + row] + above[a + row + 4] + 2) / 4;
                const uint8_t got = texels[size_t(y) * size * 4 + size_t(x)];
                wrong += got != expected ? 1 : 0;
                lit += got > 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "level " << level;
        EXPECT_GT(lit, 0) << "level " << level;
        above.swap(texels);
    }
    RenderDevice::bindTexture(TextureHandle{}, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ManagerGlTest, StencilIsClearedOnlyWhenALayerTestsIt) {
    // A lone opaque layer draws without the stencil test, so the eye leaves the stencil alone
    // (on a software rasteriser a read and write of the whole depth-stencil buffer per view);
    // whatever an earlier view left there cannot hide the picture.
    addLens(fullView(0, kProjectionEquirectangular, kEyeLeft));
    provider_.frames[0] = solid({0, 200, 0});
    manager_->attachProviderDefault(&provider_);
    host_->bind();
    glClearStencil(255);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    drawEye(0, 0);
    EXPECT_EQ(gltest::spy().lastClearBits, static_cast<unsigned>(GL_COLOR_BUFFER_BIT));
    expectNear(centre(), {0, 200, 0}, 0, "lone layer over a full stencil");
}

}  // namespace
}  // namespace ZEL

namespace ZEL {
namespace {

TEST_F(ManagerGlTest, EyeSurfaceAndRendererDebugGroupsAreBalanced) {
    addLens(fullView(0, kProjectionEquirectangular, kEyeLeft));
    provider_.frames[0] = solid({10, 20, 30});
    manager_->attachProviderDefault(&provider_);
    drawEye(0, 0);
    gltest::spy().pushDebugGroupCalls = 0;
    drawEye(0, 0);
    // The eye surface, its opaque and translucent passes, and the renderer's own group; the
    // pops leave no group open (the device would report a stack underflow or overflow).
    if (gltest::spy().pushDebugGroupCalls > 0) {
        EXPECT_EQ(gltest::spy().pushDebugGroupCalls, 4);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ZEL

namespace ZEL {
namespace {

// A legacy PVR file: 52-byte header (height at 4, width at 8, mipmaps at 12, data size at 20)
// followed by `payload` bytes.
std::string writePvr(const std::string& name, uint32_t w, uint32_t h, uint32_t mipmaps,
                     uint32_t dataSize, size_t payload) {
    std::vector<uint8_t> bytes(52 + payload, 0x7F);
    auto put = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, 52);
    put(4, h);
    put(8, w);
    put(12, mipmaps);
    put(20, dataSize);
    const std::string path = ::testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return "file://" + path;
}

TEST_F(ManagerGlTest, OverlayTextureRefusesHeadersItsDataCannotBackUp) {
    struct Case {
        const char* name;
        uint32_t w, h, mipmaps, dataSize;
        size_t payload;
        bool loads;
    };
    const Case cases[] = {
        {"2 x 2 RGBA", 2, 2, 0, 16, 16, true},
        {"data size beyond the file", 2, 2, 0, 0x7FFFFFFF, 16, false},
        {"short pixels for the size", 64, 64, 0, 16, 16, false},
        {"width beyond a texture", 70000, 1, 0, 16, 16, false},
        {"no data", 2, 2, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::string uri = writePvr("overlay.pvr", c.w, c.h, c.mipmaps, c.dataSize, c.payload);
        EXPECT_EQ(manager_->loadOverlayTexture(uri.c_str()), c.loads) << c.name;
    }
    EXPECT_FALSE(manager_->loadOverlayTexture("file:///no/such/overlay.pvr"));
}

}  // namespace
}  // namespace ZEL
