/*
 * Turns the tile list of a cube-map record into uniform arrays and draws a fixed cube with them.
 * initResources flattens the record into tiles_ and uploads the 36 vertices, which are the same
 * for every track. The program waits for the first render, because its fragment text depends on
 * the texture format of the frame. Each render then sends the tiles, the orientation and a padding
 * derived from the current frame size, so the mesh never has to change with the atlas.
 */
#include "player/render/cube_map_renderer.h"

#include <string>

#include "player/media/video_metadata_container.h"
#include "player/media/vr_records.h"
#include "player/render/render_device.h"
#include "player/render/render_math.h"
#include "player/render/shader_sources.h"

namespace ZEL {
namespace {

constexpr const char* kDebugGroup = "CubeMapRenderer::render";
// Half the edge length: the cube is one unit wide and centred on the origin.
constexpr float s = 0.5f;

// Two counter-clockwise triangles per face (seen from the centre), then texture coordinates of
// a 3 x 2 atlas that the fragment stage does not read.
const float kCubePositions[36][3] = {
    {s, s, -s},   {s, -s, -s},  {s, s, s},    {s, s, s},   {s, -s, -s},  {s, -s, s},
    {-s, s, s},   {-s, -s, s},  {-s, -s, -s}, {-s, s, -s}, {-s, s, s},   {-s, -s, -s},
    {-s, s, -s},  {-s, -s, -s}, {s, -s, -s},  {s, s, -s},  {-s, s, -s},  {s, -s, -s},
    {s, s, s},    {s, -s, s},   {-s, -s, s},  {-s, s, s},  {s, s, s},    {-s, -s, s},
    {-s, s, s},   {-s, s, -s},  {s, s, -s},   {s, s, s},   {-s, s, s},   {s, s, -s},
    {-s, -s, -s}, {-s, -s, s},  {s, -s, s},   {s, -s, -s}, {-s, -s, -s}, {s, -s, s},
};

// Writes five floats per vertex, position then texture coordinate, in the order the vertex layout
// in initResources declares. All six vertices of a face get the same coordinate, the corner of its
// atlas cell plus half a texel: face 4 falls in column 1, row 1, so its cell starts at (1/3, 1/2).
// The texture sizes must not be 0.
void buildCubeMesh(float texWidth, float texHeight, float out[36 * 5]) {
    const float insetU = 0.5f / texWidth, insetV = 0.5f / texHeight;
    for (int i = 0; i < 36; ++i) {
        const int face = i / 6;
        const float cellU = static_cast<float>(face % 3) / 3.0f;
        const float cellV = static_cast<float>(face / 3) / 2.0f;
        float* v = out + i * 5;
        v[0] = kCubePositions[i][0];
        v[1] = kCubePositions[i][1];
        v[2] = kCubePositions[i][2];
        v[3] = cellU + insetU;
        v[4] = cellV + insetV;
    }
}

}  // namespace

// Copies the tiles of all faces one after another into flat arrays. If the first face has one tile
// and the second four, they take slots 0 and 1 to 4, and the second face's first rectangle starts
// at float 4. Both counts are checked before anything is read by them, which also keeps the writes
// within kMaxTiles. A refused record leaves the orientation as it was.
bool CubeFaceTiles::fromRecord(const ProjectionRecord& record) {
    tileCount = 0;
    if (record.faceCount > ProjectionRecord::kMaxFaces) return false;
    for (int f = 0; f < record.faceCount; ++f) {
        if (record.faces[f].tileCount > CubeFace::kMaxTiles) {
            // Faces before this one may already be copied; setting the count back to 0 takes them
            // out of use.
            tileCount = 0;
            return false;
        }
        for (int t = 0; t < record.faces[f].tileCount; ++t) {
            const CubeTile& tile = record.faces[f].tiles[t];
            // Stores the face's own id and not its position f, so the record may list its faces in
            // any order.
            faceIndices[tileCount] = record.faces[f].faceId;
            float* src = &sources[tileCount * 4];
            float* dst = &targets[tileCount * 4];
            src[0] = tile.texture.x;
            src[1] = tile.texture.y;
            src[2] = tile.texture.width;
            src[3] = tile.texture.height;
            dst[0] = tile.face.x;
            dst[1] = tile.face.y;
            dst[2] = tile.face.width;
            dst[3] = tile.face.height;
            ++tileCount;
        }
    }
    const VEK::Quaternion q = Math::quaternionFromEuler(record.cubeYawDeg * Math::kDegToRad,
                                                        record.cubePitchDeg * Math::kDegToRad,
                                                        record.cubeRollDeg * Math::kDegToRad);
    float m[16];
    Math::matrixFromQuaternion(q, m);
    // Takes elements 2, 6 and 10 of the rotation matrix. With all angles 0 the matrix is the
    // identity and this gives (0, 0, 1), the same as the struct's default.
    orientation[0] = m[2];
    orientation[1] = m[6];
    orientation[2] = m[10];
    return true;
}

CubeMapRenderer::~CubeMapRenderer() {
    release();
}

// Without metadata tiles_ is left as it is, which is empty after construction or a release. The
// cube is uploaded either way, so render has a mesh even when there are no tiles.
void CubeMapRenderer::initResources(const VideoMetadataContainer* metadata) {
    // A record that announces more than it holds is refused: no tiles, every direction samples
    // the frame's corner.
    if (metadata) tiles_.fromRecord(metadata->projectionRecord());
    float vertices[36 * 5];
    // The size only affects the unused texture coordinates, so any non-zero value will do.
    buildCubeMesh(1.0f, 1.0f, vertices);
    VertexBufferDesc vb;
    vb.layout.begin()
        .add("aPosition", VertexAttributeType::Float, 3)
        .add("aTextureCoord", VertexAttributeType::Float, 2)
        .end();
    vb.usage = BufferUsage::Static;
    vb.data = vertices;
    // The size of the whole array, 36 * 5 floats or 720 bytes; this works because vertices is an
    // array here and not a pointer.
    vb.size = sizeof(vertices);
    vertexBuffer_ = RenderDevice::createVertexBuffer(vb);
    vertexCount_ = 36;
}

void CubeMapRenderer::releaseResources() {
    RenderDevice::destroyVertexBuffer(vertexBuffer_);
    vertexBuffer_ = VertexBufferHandle{};
    vertexCount_ = 0;
    // The uniforms are created with the program, so its handle tells whether there are any to
    // destroy.
    if (program_.isSet()) {
        for (UniformHandle* u :
             {&uSource_, &uSourceY_, &uSourceU_, &uSourceV_, &uSourceUV_, &uPadding_,
              &uOrientation_, &uNumTiles_, &uIndices_, &uSources_, &uTargets_, &uTextureSize_,
              &uTextureRect_, &uMVP_, &uST_, &uYuvToRgb_}) {
            RenderDevice::destroyUniform(*u);
            *u = UniformHandle{};
        }
        RenderDevice::destroyProgram(program_);
        program_ = ProgramHandle{};
    }
    // Drops the old track's tiles, so that a later initResources without metadata does not draw
    // with them.
    tiles_ = CubeFaceTiles();
}

// Must be called while no program is held: it overwrites the handles without destroying earlier
// ones.
void CubeMapRenderer::buildProgram() {
    const std::string vertex = std::string(ShaderText::kVersion) + ShaderSources::kCubeVertex;
    const std::string fragment = ShaderText::fragmentText(textureSet_.format, ShaderText::kStMatrix,
                                                          ShaderSources::kCubeFragment);
    program_ = RenderDevice::createProgram(vertex.c_str(), fragment.c_str());
    uSource_ = RenderDevice::createUniform("uSource", kUniformSampler2D);
    uSourceY_ = RenderDevice::createUniform("uSourceY", kUniformSampler2D);
    uSourceU_ = RenderDevice::createUniform("uSourceU", kUniformSampler2D);
    uSourceV_ = RenderDevice::createUniform("uSourceV", kUniformSampler2D);
    uSourceUV_ = RenderDevice::createUniform("uSourceUV", kUniformSampler2D);
    uPadding_ = RenderDevice::createUniform("uCubemapFacePadding", kUniformVec2);
    uOrientation_ = RenderDevice::createUniform("uCubemapOrientation", kUniformVec3);
    uNumTiles_ = RenderDevice::createUniform("uCubeFaceNumTiles", kUniformInt);
    // The three tile uniforms are arrays, created with their element type; render passes the
    // number of elements in use.
    uIndices_ = RenderDevice::createUniform("uCubeFaceIndices", kUniformInt);
    uSources_ = RenderDevice::createUniform("uCubeFaceSources", kUniformVec4);
    uTargets_ = RenderDevice::createUniform("uCubeFaceTargets", kUniformVec4);
    uTextureSize_ = RenderDevice::createUniform("uTextureSize", kUniformVec2);
    uTextureRect_ = RenderDevice::createUniform("uTextureRect", kUniformVec4);
    uMVP_ = RenderDevice::createUniform("uMVP", kUniformMat4);
    uST_ = RenderDevice::createUniform("uST", kUniformMat4);
    uYuvToRgb_ = RenderDevice::createUniform(kYuvToRgbUniform, kUniformMat4);
}

// The eye view is not read; the view comes in through viewProjection_.
void CubeMapRenderer::render(const EyeView*) {
    RenderDevice::pushDebugGroup(kDebugGroup);
    if (programDirty_) {
        programDirty_ = false;
        buildProgram();
    }
    bindFramePlanes(textureSet_);
    RenderDevice::bindProgram(program_);
    setPlaneSamplers(program_, textureSet_.format, uSource_, uSourceY_, uSourceU_, uSourceV_,
                     uSourceUV_);
    setYuvToRgb(program_, uYuvToRgb_, textureSet_, panoramaUnsignalledYuv(textureSet_.format));
    const float size[2] = {static_cast<float>(textureSet_.width),
                           static_cast<float>(textureSet_.height)};
    RenderDevice::setUniform(program_, uTextureSize_, size, 1);
    RenderDevice::setUniform(program_, uTextureRect_, textureRect_, 1);
    // Half a texel in normalised frame coordinates, about 0.000122 for a frame 4096 wide. It is
    // worked out on each draw because it follows the frame size, and it must precede the upload of
    // uPadding_. The frame size must not be 0.
    tiles_.padding[0] = 0.5f / size[0];
    tiles_.padding[1] = 0.5f / size[1];
    const int32_t count = static_cast<int32_t>(tiles_.tileCount);
    RenderDevice::setUniform(program_, uPadding_, tiles_.padding, 1);
    RenderDevice::setUniform(program_, uOrientation_, tiles_.orientation, 1);
    RenderDevice::setUniform(program_, uNumTiles_, &count, 1);
    // With no tiles the arrays keep whatever they held; the count of 0 sent above is what tells
    // the shader to ignore them.
    if (count > 0) {
        RenderDevice::setUniform(program_, uIndices_, tiles_.faceIndices, tiles_.tileCount);
        // Counted in tiles and not in floats, since each element is a vec4 of x, y, width and
        // height.
        RenderDevice::setUniform(program_, uSources_, tiles_.sources, tiles_.tileCount);
        RenderDevice::setUniform(program_, uTargets_, tiles_.targets, tiles_.tileCount);
    }
    float mvp[16];
    Math::multiply(viewProjection_, modelMatrix_, mvp);
    RenderDevice::setUniform(program_, uMVP_, mvp, 1);
    RenderDevice::setUniform(program_, uST_, textureMatrix_, 1);
    RasterizerState raster;
    // The cube's triangles run counter-clockwise seen from the centre, so culling back faces keeps
    // the insides that the viewer looks at. Changing the vertex order or the front face alone
    // would make the picture vanish.
    raster.cullMode = CullMode::Back;
    raster.fillMode = FillMode::Solid;
    raster.frontFace = FrontFace::CounterClockwise;
    raster.scissorTest = 1;
    RenderDevice::setRasterizerState(raster);
    RenderDevice::bindVertexBuffer(vertexBuffer_);
    RenderDevice::draw(kPrimitiveTriangles, 0, static_cast<uint32_t>(vertexCount_));
    RenderDevice::popDebugGroup();
}

}  // namespace ZEL
