/*
 * Builds a textured sphere on the CPU and draws a panorama frame on its inside.
 * buildLambertSphere() refines an octahedron back and forth between two Builders, mends the
 * texture seam once at the end and copies the result into memory from the current allocator.
 * initResources() uploads that copy, and the next render() builds the program, taking the pixel
 * format from textureSet_. Without a mesh, render() still sets its state but skips the draw.
 */
#include "player/render/lambert_renderer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "player/base/memory_allocator.h"
#include "player/render/render_device.h"
#include "player/render/render_math.h"

namespace ZEL {
namespace {

constexpr const char* kDebugGroup = "EquirectangularPanoramaRenderer::render";
constexpr const char* kDefines = "#define ENABLE_ST_MATRIX\n#define WRAP_MESH_U\n";
// Corners of one triangle whose coordinates differ by more than this lie on both sides of the
// seam (or around a pole).
constexpr float kSeamJump = 0.8f;

// These structs are copied byte for byte into SphereMeshData, so the field order is the vertex
// layout.
struct Vertex {
    float x, y, z, u, v;
};
// The mesh is uploaded with the equirectangular sphere's vertex layout.
static_assert(sizeof(Vertex) == 5 * sizeof(float), "SphereMeshData holds 5 floats per vertex");

// The octahedron and its subdivisions. Builders are plain vectors here: the mesh is made once
// per renderer, at set-up, not per frame.
struct Builder {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    uint32_t add(float x, float y, float z) {
        // Needs a non-zero vector. Edge midpoints satisfy this, because the midpoint is the centre
        // only for opposite corners, and no triangle here joins two of those.
        const float s = 1.0f / std::sqrt(x * x + y * y + z * z);
        Vertex v;
        v.x = x * s;
        v.y = y * s;
        v.z = z * s;
        // This equals 0.5 + atan2(z, x) / (2 pi), which runs from 0 to 1 with the seam at -X. For
        // (1, 0, 0) the angle is 0 and u = 0.5; for (0, 0, -1) it is -pi / 2 and u = 0.25. At the
        // poles atan2(0, 0) is 0, so u = 0.5 there.
        v.u = 1.0f - (Math::kPi - std::atan2(v.z, v.x)) / Math::kTwoPi;
        // acos(y) is the angle from the top: y = 1 gives v = 1, the equator 0.5 and y = -1 gives
        // 0.
        v.v = 1.0f - std::acos(v.y) / Math::kPi;
        vertices.push_back(v);
        return static_cast<uint32_t>(vertices.size() - 1);
    }
};

// Splits each triangle into four at its edge midpoints, which add() pushes out to the sphere. src
// and dst must be different objects, since dst's indices are cleared before src's are read.
// Midpoints are not shared: two triangles with a common edge each add their own, so four rounds
// turn 6 vertices into 6 + 3 x (8 + 32 + 128 + 512) = 2046.
void subdivide(const Builder& src, Builder* dst) {
    dst->vertices = src.vertices;
    dst->indices.clear();
    for (size_t t = 0; t + 2 < src.indices.size(); t += 3) {
        const uint32_t i0 = src.indices[t], i1 = src.indices[t + 1], i2 = src.indices[t + 2];
        const Vertex p0 = src.vertices[i0], p1 = src.vertices[i1], p2 = src.vertices[i2];
        const uint32_t m01 =
            dst->add((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f, (p0.z + p1.z) * 0.5f);
        const uint32_t m12 =
            dst->add((p2.x + p1.x) * 0.5f, (p2.y + p1.y) * 0.5f, (p2.z + p1.z) * 0.5f);
        const uint32_t m02 =
            dst->add((p2.x + p0.x) * 0.5f, (p2.y + p0.y) * 0.5f, (p2.z + p0.z) * 0.5f);
        // Three corner triangles and then the middle one, each wound like its parent; render()
        // culls by that winding.
        for (uint32_t i : {i0, m01, m02, m01, i1, m12, m02, m12, i2, m01, m12, m02}) {
            dst->indices.push_back(i);
        }
    }
}

// Moves one coordinate of a triangle's corners across the seam so that the triangle
// interpolates through 1 instead of back across the whole picture.
void mendPair(float values[3], bool marked[3], int a, int b, int reference) {
    if (std::fabs(values[a] - values[b]) <= kSeamJump) return;
    const int other = reference == a ? b : a;
    // Two values between 0 and 1 that lie more than 0.8 apart are on opposite sides of 0.5, so
    // looking at the reference alone tells which is lower. The lower one is raised.
    if (values[reference] > 0.5f) {
        values[other] += 1.0f;
        marked[other] = true;
    } else {
        values[reference] += 1.0f;
        marked[reference] = true;
    }
}

void mendSeam(Builder* b) {
    const size_t triangles = b->indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        uint32_t* idx = &b->indices[t * 3];
        float u[3], v[3];
        bool marked[3] = {false, false, false};
        for (int c = 0; c < 3; ++c) {
            u[c] = b->vertices[idx[c]].u;
            v[c] = b->vertices[idx[c]].v;
        }
        // Later pairs see the values already raised. With u = 0.02, 0.98, 0.97 the first pair
        // lifts corner 0 to 1.02; the other two pairs then differ by 0.05 and 0.01 and stay as
        // they are.
        mendPair(u, marked, 0, 1, 0);
        mendPair(u, marked, 0, 2, 0);
        mendPair(u, marked, 1, 2, 2);
        mendPair(v, marked, 0, 1, 0);
        mendPair(v, marked, 0, 2, 0);
        mendPair(v, marked, 1, 2, 2);
        for (int c = 0; c < 3; ++c) {
            if (!marked[c]) continue;
            // The corner is duplicated, not edited, because triangles on the other side of the
            // seam may still use the original u. It is copied by value since push_back can move
            // the vector's storage.
            Vertex copy = b->vertices[idx[c]];
            copy.u = u[c];
            copy.v = v[c];
            b->vertices.push_back(copy);
            idx[c] = static_cast<uint32_t>(b->vertices.size() - 1);
        }
    }
}

}  // namespace

// Expects an empty out, as its pointers are overwritten without being freed. With subdivisions at
// 0 or below, the result is the plain octahedron; each round multiplies the 8 triangles by four,
// so four rounds give 2048 triangles and 6144 indices.
bool buildLambertSphere(int subdivisions, SphereMeshData* out) {
    Builder a, b;
    const float corners[6][3] = {{0, -1, 0}, {1, 0, 0},  {0, 0, 1},
                                 {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (const auto& c : corners) a.add(c[0], c[1], c[2]);
    // Corner 0 is the bottom and 5 the top, with 1 to 4 around the equator. The first four
    // triangles meet at the bottom, the last four at the top, all counter-clockwise seen from
    // outside.
    a.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 5, 2, 2, 5, 3, 3, 5, 4, 4, 5, 1};
    Builder* src = &a;
    Builder* dst = &b;
    for (int i = 0; i < subdivisions; ++i) {
        subdivide(*src, dst);
        // Only the pointers are swapped, so src names the newest mesh after any number of rounds,
        // including none.
        std::swap(src, dst);
    }
    // Mending waits for the last round because add() computes a fresh u for each midpoint and
    // would ignore raised corners.
    mendSeam(src);

    MemoryAllocator* allocator = currentAllocator();
    out->vertexCount = src->vertices.size();
    out->indexCount = src->indices.size() / 3 * 3;
    out->vertices = static_cast<float*>(allocator->allocate(out->vertexCount * sizeof(Vertex), 8));
    out->indices =
        static_cast<uint32_t*>(allocator->allocate(out->indexCount * sizeof(uint32_t), 8));
    if (!out->vertices || !out->indices) {
        out->vertexCount = out->indexCount = 0;
        return false;
    }
    std::memcpy(out->vertices, src->vertices.data(), out->vertexCount * sizeof(Vertex));
    std::memcpy(out->indices, src->indices.data(), out->indexCount * sizeof(uint32_t));
    return true;
}

LambertRenderer::~LambertRenderer() {
    release();
}

void LambertRenderer::initResources(const VideoMetadataContainer*) {
    SphereMeshData data;
    if (buildLambertSphere(kSubdivisions, &data)) {
        mesh_ = uploadSphereMesh(data);
    }
    programDirty_ = true;
}

void LambertRenderer::releaseResources() {
    releaseSphereMesh(&mesh_);
    program_.release();
}

void LambertRenderer::render(const EyeView*) {
    RenderDevice::pushDebugGroup(kDebugGroup);
    if (programDirty_) {
        programDirty_ = false;
        program_.build(textureSet_.format, kDefines);
    }
    // Repeat wrapping keeps the bilinear filter continuous where the frame's left and right
    // edges meet.
    TextureSampler sampler;
    sampler.wrapS = WrapMode::Repeat;
    sampler.wrapT = WrapMode::Repeat;
    sampler.wrapR = WrapMode::ClampToEdge;
    sampler.filter = TextureFilter::Bilinear;
    // Planar formats start at slot 1 and a packed picture sits in slot 0, so plane i is
    // textures[first + i]; two NV12 planes are slots 1 and 2.
    const int first =
        textureSet_.format == kPixelFormatYuv420 || textureSet_.format == kPixelFormatNv12 ? 1 : 0;
    const uint16_t planes = bindFramePlanes(textureSet_);
    for (uint16_t i = 0; i < planes; ++i) {
        RenderDevice::setTextureSampler(TextureHandle{textureSet_.textures[first + i]}, sampler);
    }
    RenderDevice::bindProgram(program_.program);
    setPlaneSamplers(program_.program, textureSet_.format, program_.uSource, program_.uSourceY,
                     program_.uSourceU, program_.uSourceV, program_.uSourceUV);
    setYuvToRgb(program_.program, program_.uYuvToRgb, textureSet_,
                panoramaUnsignalledYuv(textureSet_.format));
    float mvp[16];
    // The eye's matrix comes from viewProjection_, not from the unused EyeView argument, so the
    // member has to be current before render() is called.
    Math::multiply(viewProjection_, modelMatrix_, mvp);
    RenderDevice::setUniform(program_.program, program_.uTextureRect, textureRect_, 1);
    RenderDevice::setUniform(program_.program, program_.uMVP, mvp, 1);
    RenderDevice::setUniform(program_.program, program_.uST, textureMatrix_, 1);
    RasterizerState raster;
    raster.cullMode = CullMode::Back;
    raster.fillMode = FillMode::Solid;
    // The triangles are counter-clockwise from outside and so clockwise from the centre, where the
    // viewer is. Together with back-face culling this keeps the inside visible.
    raster.frontFace = FrontFace::Clockwise;
    raster.scissorTest = 1;
    RenderDevice::setRasterizerState(raster);
    if (mesh_.indexCount > 0) {
        RenderDevice::bindVertexBuffer(mesh_.vertexBuffer);
        RenderDevice::bindIndexBuffer(mesh_.indexBuffer);
        RenderDevice::drawIndexed(kPrimitiveTriangles, nullptr,
                                  static_cast<uint32_t>(mesh_.indexCount));
    }
    RenderDevice::popDebugGroup();
}

}  // namespace ZEL
