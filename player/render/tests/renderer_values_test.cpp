// Meshes, lens tables, texture rectangles and renderer choice: everything of the renderers that
// needs no graphics driver (the render device without a context creates nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/media/video_metadata_container.h"
#include "player/render/camera_renderer.h"
#include "player/render/cube_map_renderer.h"
#include "player/render/equirectangular_renderer.h"
#include "player/render/identity_renderer.h"
#include "player/render/lambert_renderer.h"
#include "player/render/lens_table.h"
#include "player/render/render_math.h"
#include "player/render/rendering_manager_private.h"
#include "player/render/video_renderer.h"
#include "player/render/watermark_renderer.h"

namespace ZEL {
namespace {

// 64 columns and 32 rows need 65 * 33 = 2145 vertices, since the seam column is doubled. Each row
// of the strip takes 130 indices and each of the 31 joints two more: 32 * 130 + 62 = 4222. A
// vertex is five floats: x, y, z, u, v.
TEST(EquirectangularMesh, StripLayoutAndPoles) {
    SphereMeshData m;
    ASSERT_TRUE(buildEquirectangularSphere(64, 32, &m));
    EXPECT_EQ(m.vertexCount, 2145u);
    EXPECT_EQ(m.indexCount, 4222u);
    EXPECT_EQ(m.indices[0], 0u);
    EXPECT_EQ(m.indices[1], 65u);
    EXPECT_EQ(m.indices[2], 1u);
    EXPECT_EQ(m.indices[3], 66u);
    // The first row ends on 129 and the strip repeats it, then 65 starts the next row.
    EXPECT_EQ(m.indices[129], 129u);
    EXPECT_EQ(m.indices[130], 129u);
    EXPECT_EQ(m.indices[131], 65u);
    // At a pole the 65 vertices of a row share one point and differ in u. v runs from 1 at the top
    // to 0 at the bottom.
    for (int j = 0; j <= 64; ++j) {
        const float* top = m.vertices + j * 5;
        const float* bottom = m.vertices + (32 * 65 + j) * 5;
        EXPECT_NEAR(top[1], 1.0f, 1e-6f);
        EXPECT_EQ(top[4], 1.0f);
        EXPECT_NEAR(bottom[1], -1.0f, 1e-6f);
        EXPECT_EQ(bottom[4], 0.0f);
    }
    // The seam column repeats column 0's positions with u exactly 1.
    const float* seam = m.vertices + (16 * 65 + 64) * 5;
    const float* first = m.vertices + (16 * 65) * 5;
    // Compared exactly, because the slightest difference between the two columns would open a
    // crack in the sphere.
    EXPECT_EQ(seam[0], first[0]);
    EXPECT_EQ(seam[2], first[2]);
    EXPECT_EQ(seam[3], 1.0f);
    // Looking along -Z (equator, column 32) meets u = 0.5.
    const float* ahead = m.vertices + (16 * 65 + 32) * 5;
    EXPECT_NEAR(ahead[2], -1.0f, 1e-5f);
    EXPECT_NEAR(ahead[3], 0.5f, 1e-5f);
}

// 6144 indices are 2048 separate triangles, not a strip as in the equirectangular mesh. Vertices
// use the same five floats.
TEST(LambertMesh, CountsAndSeam) {
    SphereMeshData m;
    ASSERT_TRUE(buildLambertSphere(4, &m));
    EXPECT_EQ(m.indexCount, 6144u);
    EXPECT_EQ(m.vertexCount, 2136u);
    float maxU = 0;
    for (uint64_t i = 0; i < m.vertexCount; ++i) {
        const float* v = m.vertices + i * 5;
        maxU = std::fmax(maxU, v[3]);
        // The next checks pin how directions map to the picture: +X at u 0.5, -Z at 0.25, +Z at
        // 0.75. For straight up only v is checked, since longitude means nothing at the pole.
        if (std::fabs(v[0] - 1) < 1e-6f) {
            EXPECT_NEAR(v[3], 0.5f, 1e-6f);
        }  // +X
        if (std::fabs(v[2] + 1) < 1e-6f) {
            EXPECT_NEAR(v[3], 0.25f, 1e-6f);
        }  // -Z
        if (std::fabs(v[2] - 1) < 1e-6f) {
            EXPECT_NEAR(v[3], 0.75f, 1e-6f);
        }  // +Z
        if (std::fabs(v[1] - 1) < 1e-6f) {
            EXPECT_NEAR(v[4], 1.0f, 1e-6f);
        }  // up
    }
    // Triangles that cross the seam go on past u = 1 instead of falling back to 0, so the largest
    // u must lie above 1 but not beyond 1.25.
    EXPECT_LE(maxU, 1.25f + 1e-6f);
    EXPECT_GT(maxU, 1.0f);
    // No triangle jumps across the picture any more.
    for (uint64_t t = 0; t < m.indexCount; t += 3) {
        // Looks at the three edges of each triangle. One that ran from the right end of the
        // picture to the left would differ by nearly 1 in u and squeeze the whole picture into
        // itself.
        for (int a = 0; a < 3; ++a) {
            const float* p = m.vertices + m.indices[t + a] * 5;
            const float* q = m.vertices + m.indices[t + (a + 1) % 3] * 5;
            EXPECT_LE(std::fabs(p[3] - q[3]), 0.8f) << t;
        }
    }
}

// The anchors compare single entries almost bit for bit, and the loop afterwards checks that the
// values between them rise strictly, so one mistyped entry that breaks the order is caught too.
TEST(LensTable, PassesThroughTheKnownRadiiAndRises) {
    const struct {
        int index;
        double value;
    } anchors[] = {{0, 0.0},
                   {1, 0.006788263482946677},
                   {2, 0.013576526965893353},
                   {50, 0.33907758800436194},
                   {100, 0.6761301884588958},
                   {200, 1.3361504420612704},
                   {300, 1.9640458382372},
                   {400, 2.5424426092645938},
                   {500, 3.047588481737408},
                   {600, 3.442448750644843},
                   {650, 3.585774723428119},
                   {651, 3.588285}};
    const double* t = builtInLensTable();
    for (const auto& a : anchors) EXPECT_DOUBLE_EQ(t[a.index], a.value) << a.index;
    for (uint64_t i = 1; i < kBuiltInLensTableLength; ++i) EXPECT_GT(t[i], t[i - 1]) << i;
    // Nearly linear near the axis.
    EXPECT_NEAR(t[25], 25 * 0.006788263482946677, 2e-3);
}

// Fills just the fields that choose and shape the lens and leaves the rest at their defaults. The
// width of 1000 makes half the image 500 pixels, which keeps the radius formula easy to work out
// by hand.
LensRecord lensRecord(uint8_t eye, float focal, float k1, float fovDeg, uint8_t projection = 0) {
    LensRecord r;
    r.projection = projection;
    r.eye = eye;
    r.focalLength = focal;
    r.k[0] = k1;
    r.imageWidth = 1000;
    r.fovDeg = fovDeg;
    return r;
}

// fieldOfView is expected in radians, while the record gives degrees.
struct LensCase {
    const char* name;
    LensRecord record;
    LensType type;
    uint64_t tableLength;
    float fieldOfView;
    float focalFactor;
};

TEST(CameraRenderer, LensFromRecord) {
    const float equisolidPi = 0.70710677f;
    // Polynomial tables step by 0.1 degrees from the axis to half the field of view, both ends
    // included: 95 / 0.1 + 1 = 951 entries for 190 degrees and 901 for 180. With eye 0 the
    // record's own 120 is replaced by 190. The equisolid factor at pi is 1 / (2 sin(pi / 4)),
    // about 0.7071.
    const LensCase cases[] = {
        {"built-in table", lensRecord(0, 0, 0, 0), LensType::Texture, 652, 3.3161256f, 0},
        {"both eyes: polynomial over 190", lensRecord(0, 300, 0.1f, 120), LensType::Texture, 951,
         190 * 0.017453292f, 0},
        {"one eye: its own 180", lensRecord(1, 300, 0.1f, 180), LensType::Texture, 901,
         180 * 0.017453292f, 0},
        {"k1 of 0 is equisolid at pi", lensRecord(2, 300, 0, 180), LensType::Equisolid, 0,
         3.1415927f, equisolidPi},
        {"equisolid lens", lensRecord(1, 300, 0.1f, 120, 1), LensType::Equisolid, 0, 3.1415927f,
         equisolidPi},
        {"no field of view keeps the default", lensRecord(1, 300, 0.1f, 0), LensType::Equisolid, 0,
         3.1415927f, equisolidPi},
        {"unknown projection keeps the default", lensRecord(1, 300, 0.1f, 90, 2),
         LensType::Equisolid, 0, 3.1415927f, equisolidPi},
    };
    for (const LensCase& c : cases) {
        // Starts as equisolid at pi, so the rows that keep the default can be told from those
        // where the record decides.
        CameraRenderer r(Math::kPi, LensType::Equisolid);
        VideoMetadataContainer md;
        md.setLensRecord(c.record);
        r.init(&md);
        EXPECT_EQ(static_cast<int>(r.lens().lensType), static_cast<int>(c.type)) << c.name;
        EXPECT_EQ(r.lens().tableLength, c.tableLength) << c.name;
        EXPECT_FLOAT_EQ(r.lens().fieldOfView, c.fieldOfView) << c.name;
        EXPECT_FLOAT_EQ(r.lens().focalFactor, c.focalFactor) << c.name;
        EXPECT_EQ(r.opacity(), 1.0f) << c.name;
        // Only a table lens has entries to read and asks the shader for the table lookup; for the
        // equisolid rows the length is 0 and table[0] must not be touched.
        if (c.tableLength > 0) {
            EXPECT_EQ(r.lens().table[0], 0.0f) << c.name;
            EXPECT_STREQ(r.lensDefine(), "#define LENSMAP_TEXTURE\n") << c.name;
        }
        r.release();
    }
}

TEST(CameraRenderer, BuiltInTableEndsAtOneAndPolynomialIsNotRebuilt) {
    CameraRenderer r(Math::kPi, LensType::Equisolid);
    VideoMetadataContainer md;
    md.setLensRecord(lensRecord(0, 0, 0, 0));
    r.initResources(&md);
    // The built-in table itself ends at 3.588285. The renderer's copy is scaled so that its last
    // radius is 1.
    EXPECT_FLOAT_EQ(r.lens().table[651], 1.0f);

    CameraRenderer p(Math::kPi, LensType::Equisolid);
    md.setLensRecord(lensRecord(1, 500, 0.05f, 180));
    p.initResources(&md);
    // radius = (1 + k1 theta^2) theta F / (W / 2) at 90 degrees.
    const float theta = 900 * 0.1f * 0.017453292f;
    // Theta is pi / 2, about 1.5708, so the expected radius is (1 + 0.05 * 2.4674) * 1.5708 * 500
    // / 500, about 1.765. Unlike the built-in table, this one is not scaled to end at 1.
    EXPECT_NEAR(p.lens().table[900], (1 + 0.05f * theta * theta) * theta * 500 / 500.0f, 1e-3f);
    const float before = p.lens().table[10];
    // Plants a negative radius, which the polynomial cannot give for these inputs, then prepares
    // the resources again with the same record. The value surviving shows that the finished table
    // was kept.
    const_cast<float&>(p.lens().table[10]) = -1;  // a rebuild would overwrite it
    p.initResources(&md);
    EXPECT_EQ(p.lens().table[10], -1.0f);
    const_cast<float&>(p.lens().table[10]) = before;
}

// Each factor must bring the projected radius to exactly 1 at half the field of view. At pi that
// gives 0.5 for stereographic, about 0.6366 for equidistant and about 0.7071 for equisolid.
TEST(CameraRenderer, FocalFactorsReachRadiusOneAtTheEdge) {
    for (float fov : {1.5f, 3.1415927f, 3.3161256f}) {
        const float phi = fov / 2;
        const float st = CameraRenderer::focalFactorFor(LensType::Stereographic, fov);
        const float ed = CameraRenderer::focalFactorFor(LensType::Equidistant, fov);
        const float es = CameraRenderer::focalFactorFor(LensType::Equisolid, fov);
        EXPECT_NEAR(2 * st * std::tan(phi / 2), 1.0f, 1e-6f);
        EXPECT_NEAR(phi * ed, 1.0f, 1e-6f);
        EXPECT_NEAR(2 * es * std::sin(phi / 2), 1.0f, 1e-6f);
    }
    // A table lens takes its radius from the table, so its factor is 0.
    EXPECT_EQ(CameraRenderer::focalFactorFor(LensType::Texture, 3.0f), 0.0f);
}

// Tiles of all faces end up in one flat list that remembers the face of each. One tile on face 0
// and two on face 4 make three, and the tile at position 2 belongs to face 4.
TEST(CubeMapRenderer, OrientationAndTiles) {
    ProjectionRecord rec;
    rec.code = kProjectionCodeCubeMap;
    rec.faceCount = 2;
    rec.faces[0].faceId = 0;
    rec.faces[0].tileCount = 1;
    rec.faces[0].tiles[0].texture = {0, 0, 1, 1};
    rec.faces[0].tiles[0].face = {0, 0, 1, 1};
    rec.faces[1].faceId = 4;
    rec.faces[1].tileCount = 2;
    CubeFaceTiles tiles;
    ASSERT_TRUE(tiles.fromRecord(rec));
    EXPECT_EQ(tiles.tileCount, 3u);
    EXPECT_EQ(tiles.faceIndices[2], 4);
    EXPECT_NEAR(tiles.orientation[0], 0, 1e-7f);
    EXPECT_NEAR(tiles.orientation[1], 0, 1e-7f);
    EXPECT_NEAR(tiles.orientation[2], 1, 1e-7f);
    // A yaw of 90 degrees turns the rest direction's +Z to the side.
    rec.cubeYawDeg = 90;
    ASSERT_TRUE(tiles.fromRecord(rec));
    // Takes the absolute value because the test fixes the axis and not the direction of the turn.
    EXPECT_NEAR(std::fabs(tiles.orientation[0]), 1, 1e-6f);
    // A record that announces more than it holds is refused.
    rec.faces[1].tileCount = 5;
    EXPECT_FALSE(tiles.fromRecord(rec));
    // A refused record also clears the count left from the earlier success, so a caller that
    // ignores the result finds no old tiles to draw.
    EXPECT_EQ(tiles.tileCount, 0u);
    // Puts the tile count back to a valid number first, so that the seven faces, one more than a
    // cube has, are the sole reason for the refusal.
    rec.faces[1].tileCount = 1;
    rec.faceCount = 7;
    EXPECT_FALSE(tiles.fromRecord(rec));
}

TEST(WaterMarkRenderer, LayoutVertexCounts) {
    // Room for twelve vertices of five floats, which the two quads of layout 1 fill completely. A
    // buffer sized for one quad would be overrun.
    float v[12 * 5];
    EXPECT_EQ(WaterMarkRenderer::quadVertices(0, v), 6);
    EXPECT_EQ(WaterMarkRenderer::quadVertices(1, v), 12);
    // Index 30 is the x of vertex 6, the first vertex of the second quad.
    EXPECT_FLOAT_EQ(v[30], -0.625f);  // the mirror starts on the left
    EXPECT_EQ(WaterMarkRenderer::quadVertices(2, v), 6);
    EXPECT_FLOAT_EQ(v[1], -0.5f);  // on the floor
    // An unknown layout reports 0 vertices, which leaves nothing to draw.
    EXPECT_EQ(WaterMarkRenderer::quadVertices(3, v), 0);
}

// The same format number gives different defines in the two places: 4 is TEXTURE_YUV for the
// identity renderer but TEXTURE_YUV_420 in ShaderText, and 3 is empty in the first and set in the
// second. The two lists must not be merged.
TEST(IdentityRenderer, FormatDefines) {
    EXPECT_STREQ(IdentityRenderer::formatDefine(4), "#define TEXTURE_YUV\n");
    EXPECT_STREQ(IdentityRenderer::formatDefine(3), "");
    EXPECT_STREQ(ShaderText::formatDefine(4), "#define TEXTURE_YUV_420\n");
    EXPECT_STREQ(ShaderText::formatDefine(3), "#define TEXTURE_RGB_422_APPLE\n");
    EXPECT_STREQ(ShaderText::formatDefine(-1), "");
    // The order of the parts matters: GLSL wants the version line first, and the defines have to
    // stand before the shader source that tests them.
    EXPECT_EQ(ShaderText::fragmentText(5, "#define X\n", "S"),
              "#version 150\n#define TEXTURE_NV12\n#define X\n#define SAMPLER_TYPE sampler2D\nS");
}

// Lens records and projection records number their projections separately: 4 chooses the Lambert
// renderer in a lens record and none in a projection record.
TEST(RenderingManager, RendererChoiceByProjection) {
    struct Case {
        int kind;  // 0 lens, 1 projection
        int code;  // lens projection byte or projection code
        int type;
    };
    const Case cases[] = {
        {0, 0, kRendererCamera},  {0, 1, kRendererCamera},  {0, 2, kRendererEquirectangular},
        {0, 3, kRendererLambert}, {0, 4, kRendererLambert}, {0, 5, kRendererCubeMap},
        {0, 6, kRendererCubeMap}, {0, 7, kRendererNone},    {0, 8, kRendererIdentity},
        {0, 9, kRendererNone},    {1, 6, kRendererCubeMap}, {1, 4, kRendererNone}};
    // Each container gets one kind of record, so that the result can come from that record alone.
    for (const Case& c : cases) {
        VideoMetadataContainer md;
        if (c.kind == 0) {
            LensRecord r;
            r.projection = static_cast<uint8_t>(c.code);
            md.setLensRecord(r);
        } else {
            ProjectionRecord p;
            p.code = static_cast<uint16_t>(c.code);
            md.setProjectionRecord(p, 1);
        }
        EXPECT_EQ(RenderingManagerPrivate::rendererTypeFor(md), c.type) << c.kind << "/" << c.code;
    }
    // Metadata without either record chooses no renderer, so callers must be ready for
    // kRendererNone.
    VideoMetadataContainer none;
    EXPECT_EQ(RenderingManagerPrivate::rendererTypeFor(none), kRendererNone);
}

TEST(RenderingManager, TextureRectangles) {
    struct Case {
        const char* name;
        float left, top, width, height;
        float x, y, w, h;
    };
    // Frame 3840 x 3840; y of the result counts from the bottom.
    const Case cases[] = {
        {"top half in pixels", 0, 0, 3840, 1920, 0, 0.5f, 1, 0.5f},
        {"bottom half in pixels", 0, 1920, 3840, 1920, 0, 0, 1, 0.5f},
        {"normalised right half", 0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f, 1},
        {"width 1.0 is normalised", 0, 0.25f, 1.0f, 0.5f, 0, 0.25f, 1, 0.5f},
        {"1.5 counts as pixels", 0, 0, 1.5f, 3840, 0, 0, 1.5f / 3840, 1},
    };
    for (const Case& c : cases) {
        LensRecord r;
        r.regionLeft = c.left;
        r.regionTop = c.top;
        r.regionWidth = c.width;
        r.regionHeight = c.height;
        VideoMetadataContainer md;
        md.setLensRecord(r);
        float out[4];
        RenderingManagerPrivate::textureRectFor(md, 3840, 3840, out);
        EXPECT_NEAR(out[0], c.x, 1e-6f) << c.name;
        EXPECT_NEAR(out[1], c.y, 1e-6f) << c.name;
        EXPECT_NEAR(out[2], c.w, 1e-6f) << c.name;
        EXPECT_NEAR(out[3], c.h, 1e-6f) << c.name;
    }
    // The crop of a projection record is flipped in the same way: top 0 and height 0.5 give y = 1
    // - 0.5 = 0.5, while x passes through unchanged.
    ProjectionRecord p;
    p.crop = {0.25f, 0.0f, 0.5f, 0.5f};
    VideoMetadataContainer md;
    md.setProjectionRecord(p, 0);
    float out[4];
    RenderingManagerPrivate::textureRectFor(md, 100, 100, out);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
}

// Release must pair with init: it does nothing before the first init, and a repeated release after
// it must not free the resources twice.
TEST(VideoRenderer, ReleaseWithoutInitDoesNotReleaseResources) {
    // Fills in the abstract methods with empty bodies and counts the calls of releaseResources,
    // which is where a real renderer would free its resources.
    struct Probe : VideoRenderer {
        int releases = 0;
        int type() const override { return 0; }
        bool hasTranslucentPass() const override { return false; }
        void render(const EyeView*) override {}
        void renderTranslucent() override {}
        void initResources(const VideoMetadataContainer*) override {}
        void releaseResources() override { ++releases; }
    };
    Probe p;
    p.release();
    EXPECT_EQ(p.releases, 0);
    p.init(nullptr);
    p.release();
    p.release();
    EXPECT_EQ(p.releases, 1);
}

}  // namespace
}  // namespace ZEL
