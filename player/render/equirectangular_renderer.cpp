/*
 * Draws an equirectangular frame on the inside of a sphere. The mesh is built in memory from the
 * current allocator, uploaded as one indexed triangle strip and then freed, so only device handles
 * and counts live on in mesh_. The program is built at the next render after initResources, when
 * the texture format is needed. If the mesh could not be built, its index count stays 0 and render
 * leaves before drawing.
 */
#include "player/render/equirectangular_renderer.h"

#include <cmath>

#include "player/base/memory_allocator.h"
#include "player/render/render_device.h"
#include "player/render/render_math.h"

namespace ZEL {
namespace {

constexpr const char* kDebugGroup = "EquirectangularPanoramaRenderer::render";

// Must match the five floats per vertex that buildEquirectangularSphere writes: position, then
// texture coordinate, 20 bytes in all.
VertexLayout sphereLayout() {
    VertexLayout layout;
    layout.begin()
        .add("aPosition", VertexAttributeType::Float, 3)
        .add("aTextureCoord", VertexAttributeType::Float, 2)
        .end();
    return layout;
}

}  // namespace

// Frees through the allocator current at this moment, so the data must be destroyed while the
// allocator that built it is still the current one.
SphereMeshData::~SphereMeshData() {
    freeNonNull(currentAllocator(), vertices);
    freeNonNull(currentAllocator(), indices);
}

// Makes a grid of (columns + 1) * (rows + 1) vertices and one strip over all rows. Each row takes
// 2 * (columns + 1) indices, and each join between rows adds 2. For 4 columns and 2 rows that is
// 15 vertices and 10 + 10 + 2 = 22 indices. Both arguments must be at least 1. On failure out is
// untouched; on success its pointers are overwritten, so it should come in empty.
bool buildEquirectangularSphere(int columns, int rows, SphereMeshData* out) {
    MemoryAllocator* allocator = currentAllocator();
    // Widened before multiplying, so that the product is not formed in int.
    const uint64_t vertexCount = uint64_t(columns + 1) * uint64_t(rows + 1);
    const uint64_t indexCount = uint64_t(rows) * uint64_t(columns + 2) * 2 - 2;
    auto* vertices = static_cast<float*>(allocator->allocate(vertexCount * 5 * sizeof(float), 8));
    auto* indices = static_cast<uint32_t*>(allocator->allocate(indexCount * sizeof(uint32_t), 8));
    if (!vertices || !indices) {
        // One of the two allocations may have succeeded, so both pointers are handed back.
        freeNonNull(allocator, vertices);
        freeNonNull(allocator, indices);
        return false;
    }
    // u and v are accumulated step by step, as the stored meshes were, and pinned at the ends so
    // the seam column is exactly 1 and the bottom row exactly 0.
    float* p = vertices;
    float v = 1.0f;
    for (int i = 0; i <= rows; ++i) {
        // Runs from 0 at the top pole, +Y, to pi at the bottom one.
        const float theta = static_cast<float>(i) * Math::kPi / static_cast<float>(rows);
        if (i == rows) v = 0.0f;
        float u = 0.0f;
        for (int j = 0; j <= columns; ++j) {
            // Starts behind the viewer at +Z and turns through -X. Halfway round, at u = 0.5 on
            // the equator, the position is (0, 0, -1), so the middle of the frame lies straight
            // ahead.
            const float phi = static_cast<float>(j) * Math::kTwoPi / static_cast<float>(columns);
            if (j == columns) u = 1.0f;
            // The seam column repeats the positions of column 0.
            const float phiAt = j == columns ? 0.0f : phi;
            *p++ = -std::sin(phiAt) * std::sin(theta);
            *p++ = std::cos(theta);
            *p++ = std::cos(phiAt) * std::sin(theta);
            *p++ = u;
            *p++ = v;
            u += 1.0f / static_cast<float>(columns);
        }
        v -= 1.0f / static_cast<float>(rows);
    }
    uint32_t* q = indices;
    for (int r = 0; r < rows; ++r) {
        const uint32_t base = static_cast<uint32_t>(r * (columns + 1));
        // Repeating this row's first index, after the previous row repeated its last, creates
        // triangles of zero area that join the rows invisibly. Two extra indices keep each row
        // starting at an even place in the strip, so the winding does not flip from row to row.
        if (r > 0) *q++ = base;
        for (int j = 0; j <= columns; ++j) {
            *q++ = base + j;
            *q++ = base + j + columns + 1;
        }
        if (r < rows - 1) *q++ = base + 2 * columns + 1;
    }
    out->vertices = vertices;
    out->indices = indices;
    out->vertexCount = vertexCount;
    out->indexCount = indexCount;
    return true;
}

// Copies the counts along with the handles, so drawing does not need the data in memory any more.
// The caller keeps ownership of data.
SphereMesh uploadSphereMesh(const SphereMeshData& data) {
    SphereMesh mesh;
    VertexBufferDesc vb;
    vb.layout = sphereLayout();
    vb.usage = BufferUsage::Static;
    vb.data = data.vertices;
    vb.size = static_cast<uint32_t>(data.vertexCount * 5 * sizeof(float));
    mesh.vertexBuffer = RenderDevice::createVertexBuffer(vb);
    IndexBufferDesc ib;
    ib.usage = BufferUsage::Static;
    ib.data = data.indices;
    ib.size = static_cast<uint32_t>(data.indexCount * sizeof(uint32_t));
    mesh.indexBuffer = RenderDevice::createIndexBuffer(ib);
    mesh.vertexCount = data.vertexCount;
    mesh.indexCount = data.indexCount;
    return mesh;
}

// Resetting the whole mesh also sets its index count to 0, which makes render skip the draw.
void releaseSphereMesh(SphereMesh* mesh) {
    RenderDevice::destroyVertexBuffer(mesh->vertexBuffer);
    RenderDevice::destroyIndexBuffer(mesh->indexBuffer);
    *mesh = SphereMesh();
}

EquirectangularRenderer::~EquirectangularRenderer() {
    release();
}

void EquirectangularRenderer::initResources(const VideoMetadataContainer*) {
    SphereMeshData data;
    // Without memory for the mesh the renderer keeps an empty mesh and draws nothing.
    if (buildEquirectangularSphere(kColumns, kRows, &data)) {
        mesh_ = uploadSphereMesh(data);
    }
    // releaseResources drops the program, so a renderer set up again has to build a new one.
    programDirty_ = true;
}

void EquirectangularRenderer::releaseResources() {
    releaseSphereMesh(&mesh_);
    program_.release();
}

void EquirectangularRenderer::render(const EyeView*) {
    RenderDevice::pushDebugGroup(kDebugGroup);
    if (programDirty_) {
        programDirty_ = false;
        program_.build(textureSet_.format, ShaderText::kStMatrix);
    }
    if (mesh_.indexCount == 0) {
        // The early exit must close the debug group too, or the groups would no longer nest.
        RenderDevice::popDebugGroup();
        return;
    }
    bindFramePlanes(textureSet_);
    RenderDevice::bindProgram(program_.program);
    setPlaneSamplers(program_.program, textureSet_.format, program_.uSource, program_.uSourceY,
                     program_.uSourceU, program_.uSourceV, program_.uSourceUV);
    setYuvToRgb(program_.program, program_.uYuvToRgb, textureSet_,
                panoramaUnsignalledYuv(textureSet_.format));
    float mvp[16];
    Math::multiply(viewProjection_, modelMatrix_, mvp);
    RenderDevice::setUniform(program_.program, program_.uTextureRect, textureRect_, 1);
    RenderDevice::setUniform(program_.program, program_.uMVP, mvp, 1);
    RenderDevice::setUniform(program_.program, program_.uST, textureMatrix_, 1);
    RenderDevice::bindVertexBuffer(mesh_.vertexBuffer);
    RenderDevice::bindIndexBuffer(mesh_.indexBuffer);
    // Has to stay a strip, because the repeated indices at the row joins make sense only in that
    // order.
    RenderDevice::drawIndexed(kPrimitiveTriangleStrip, nullptr,
                              static_cast<uint32_t>(mesh_.indexCount));
    RenderDevice::popDebugGroup();
}

}  // namespace ZEL
