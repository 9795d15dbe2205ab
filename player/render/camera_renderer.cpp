/*
 * Holds the description of one lens in lens_ and turns it into device objects only when drawing
 * needs them. The setters and initResources choose between a radius table and an analytic model
 * with a focal factor. The first draw then builds the dome, the table texture and the program,
 * each behind its own flag. Both passes go through draw, which shares the program and uniforms
 * between them and differs only in the vertex buffer. The lens model is compiled into the fragment
 * text as a define, while field of view, focal factor and opacity are uniforms.
 */
#include "player/render/camera_renderer.h"

#include <cmath>
#include <string>

#include "player/media/video_metadata_container.h"
#include "player/render/lens_table.h"
#include "player/render/render_device.h"
#include "player/render/render_math.h"
#include "player/render/shader_sources.h"
#include "player/render/texture_format.h"

namespace ZEL {
namespace {

constexpr const char* kDebugOpaque = "CameraRenderer::render";
constexpr const char* kDebugTranslucent = "CameraRenderer::renderTranslucent";
// A lens shared by both eyes is taken to cover 190 degrees, whatever its record says.
constexpr float kBothEyesFovDeg = 190.0f;
constexpr float kTableStepDeg = 0.1f;

struct Dir {
    float x, y, z;
};
// Unit direction for angles in radians: yaw 0 and pitch 0 look along -Z, positive yaw turns
// towards -X and positive pitch towards +Y. For example, dir(pi/2, 0) is about (-1, 0, 0).
Dir dir(float yaw, float pitch) {
    return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

// Packs three floats per vertex without padding, so the 12 cap vertices take 144 bytes.
VertexBufferHandle uploadDirections(const Dir* vertices, uint64_t count) {
    VertexBufferDesc vb;
    vb.layout.begin().add("aVertexCoord", VertexAttributeType::Float, 3).end();
    vb.usage = BufferUsage::Static;
    vb.data = vertices;
    vb.size = static_cast<uint32_t>(count * sizeof(Dir));
    return RenderDevice::createVertexBuffer(vb);
}

}  // namespace

// Solves each model for the factor f that puts angle v/2 at radius 1: 2f tan(v/4) = 1, f v/2 = 1
// and 2f sin(v/4) = 1. For v = pi this gives 0.5, about 0.637 and about 0.707. A table lens gets 0
// because its entries are already radii. v must not be 0, which has no finite factor.
float CameraRenderer::focalFactorFor(LensType type, float v) {
    switch (type) {
        case LensType::Stereographic:
            return 1.0f / (2.0f * std::tan(v / 4.0f));
        case LensType::Equidistant:
            return 2.0f / v;
        case LensType::Equisolid:
            return 1.0f / (2.0f * std::sin(v / 4.0f));
        default:
            return 0.0f;
    }
}

// Writes the fields directly instead of calling the setters: the dome and program flags already
// start out true.
CameraRenderer::CameraRenderer(float fieldOfView, LensType lensType) {
    lens_.lensType = lensType;
    lens_.fieldOfView = fieldOfView;
    lens_.focalFactor = focalFactorFor(lensType, fieldOfView);
}

CameraRenderer::~CameraRenderer() {
    // Called here because a virtual call made from the base destructor would no longer reach this
    // class's overrides.
    release();
}

void CameraRenderer::setFieldOfView(float radians) {
    // An unchanged angle returns early and so spares the dome a rebuild.
    if (radians == lens_.fieldOfView) return;
    lens_.fieldOfView = radians;
    lens_.focalFactor = focalFactorFor(lens_.lensType, radians);
    // Only the dome's corners depend on the angle; the program receives it as a uniform and stays
    // valid.
    domeDirty_ = true;
}

void CameraRenderer::setLensType(LensType type) {
    lens_.lensType = type;
    lens_.focalFactor = focalFactorFor(type, lens_.fieldOfView);
    // The type is part of the shader text, so a new one needs a new program. The dome depends on
    // the field of view alone and is kept.
    programDirty_ = true;
}

void CameraRenderer::setLensTable(const float* values, uint64_t count) {
    lens_.lensType = LensType::Texture;
    if (count > kMaxTableLength) count = kMaxTableLength;
    for (uint64_t i = 0; i < count; ++i) lens_.table[i] = values[i];
    lens_.tableLength = count;
}

// Entry i holds the image radius for i * 0.1 degrees off the axis, theta * (1 + k1 theta^2 + k2
// theta^4 + k3 theta^6 + k4 theta^8), scaled to units of half the image width. With focal length
// 500 and width 2000 the scale is 0.5, so a small angle of 0.1 rad lands near radius 0.05. A field
// of view of 190 degrees fills about 950 entries.
void CameraRenderer::buildPolynomialTable(float fovDeg) {
    lens_.tableLength = 0;
    const float halfFov = fovDeg * 0.5f;
    // Written as a negation so that NaN is refused along with zero and negative angles; the table
    // then stays empty and the lens type is left alone.
    if (!(halfFov > 0.0f)) return;
    const float k1 = lens_.k[0], k2 = lens_.k[1], k3 = lens_.k[2], k4 = lens_.k[3];
    const float scale = lens_.focalLength / (lens_.imageWidth * 0.5f);
    float t = 0.0f;
    // The body runs before the test, so entry 0, the axis with radius 0, is present for even the
    // narrowest lens.
    do {
        const float theta = t * Math::kDegToRad;
        // Steps accumulate in single precision, as the stored tables were made.
        t += kTableStepDeg;
        const float t2 = theta * theta;
        const float t4 = t2 * t2;
        const float t6 = t4 * t2;
        const float t8 = t4 * t4;
        lens_.table[lens_.tableLength++] =
            ((k1 * t2 + 1.0f) + k2 * t4 + k3 * t6 + k4 * t8) * theta * scale;
    } while (t < halfFov && lens_.tableLength < kMaxTableLength);
    lens_.lensType = LensType::Texture;
}

// Picks the lens model from the record. The equisolid projection, or a polynomial whose first
// coefficient is 0, gives the analytic equisolid model; other usable polynomials are sampled into
// the table; a lens for both eyes without a focal length takes the built-in table. Otherwise the
// lens stays as the constructor or setters left it. Each path ends with full opacity.
void CameraRenderer::initResources(const VideoMetadataContainer* metadata) {
    if (!metadata) {
        setOpacity(1.0f);
        return;
    }
    const LensRecord& L = metadata->lensRecord();
    bool equisolid = L.projection == kProjectionLensEquisolid;
    if (L.projection == kProjectionLensPolynomial) {
        float fovDeg = 0.0f;
        bool usable = true;
        if (L.eye == kEyeBoth) {
            // A focal length of 0 would scale every polynomial radius to 0, so the built-in table
            // stands in.
            if (L.focalLength == 0.0f) {
                float table[kBuiltInLensTableLength];
                const double* builtIn = builtInLensTable();
                for (uint64_t i = 0; i < kBuiltInLensTableLength; ++i) {
                    // The division is done in double and narrowed afterwards, so the value is
                    // rounded to float just once.
                    table[i] = static_cast<float>(builtIn[i] / kBuiltInLensTableEnd);
                }
                setLensTable(table, kBuiltInLensTableLength);
                setFieldOfView(kBuiltInLensFovRad);
                // Here this means that the lens is already complete and the polynomial step below
                // must be skipped.
                usable = false;
            } else {
                fovDeg = kBothEyesFovDeg;
            }
        } else {
            fovDeg = L.fovDeg;
            // A zero, negative or NaN angle leaves the current lens in place.
            if (!(fovDeg > 0.0f)) usable = false;
        }
        if (usable) {
            if (L.k[0] == 0.0f) {
                // The branch below then keeps the field of view already set; the record's angle is
                // not applied.
                equisolid = true;
            } else {
                const float width = static_cast<float>(L.imageWidth);
                // Compares with the inputs of the last build, to avoid sampling the same
                // polynomial again. The width is converted to float first, so both sides carry the
                // same rounding.
                const bool same = L.k[0] == lens_.k[0] && L.k[1] == lens_.k[1] &&
                                  L.k[2] == lens_.k[2] && L.k[3] == lens_.k[3] &&
                                  fovDeg == lens_.fovDeg && L.focalLength == lens_.focalLength &&
                                  width == lens_.imageWidth;
                if (!same) {
                    for (int i = 0; i < 4; ++i) lens_.k[i] = L.k[i];
                    lens_.fovDeg = fovDeg;
                    lens_.focalLength = L.focalLength;
                    lens_.imageWidth = width;
                    buildPolynomialTable(fovDeg);
                    setFieldOfView(fovDeg * Math::kDegToRad);
                    // Needed when setFieldOfView returns early on an equal angle, which would
                    // leave the factor of the previous analytic model in place.
                    lens_.focalFactor = 0.0f;
                }
            }
        }
    }
    if (equisolid) {
        lens_.lensType = LensType::Equisolid;
        lens_.focalFactor = focalFactorFor(LensType::Equisolid, lens_.fieldOfView);
        programDirty_ = true;
    }
    setOpacity(1.0f);
}

// Builds two rings of triangles around the axis with corners up, down, left and right. The cap is
// four triangles from the centre C out to angle a; the rim is four quads, two triangles each, from
// a out to h. For a 180 degree lens h is 90 and a is 86.85 degrees. Both share the corners at a,
// so they meet without a gap. Below a half angle of 90 degrees the triangles run counter-clockwise
// seen from the centre.
void CameraRenderer::buildDome() {
    // The old buffers go first, since their handles are overwritten below.
    RenderDevice::destroyVertexBuffer(capBuffer_);
    RenderDevice::destroyVertexBuffer(rimBuffer_);
    const float h = lens_.fieldOfView * 0.5f;
    const float a = h * kCapFraction;
    const Dir C = dir(0, 0);
    const Dir cap[kCapVertices] = {dir(0, a), dir(a, 0),  C,          dir(0, a),
                                   C,         dir(-a, 0), dir(0, -a), C,
                                   dir(a, 0), dir(0, -a), dir(-a, 0), C};
    const Dir rim[kRimVertices] = {dir(0, a),  dir(0, h),  dir(a, 0),  dir(0, h),  dir(h, 0),
                                   dir(a, 0),  dir(0, a),  dir(-a, 0), dir(0, h),  dir(0, h),
                                   dir(-a, 0), dir(-h, 0), dir(0, -a), dir(a, 0),  dir(0, -h),
                                   dir(0, -h), dir(a, 0),  dir(h, 0),  dir(0, -a), dir(0, -h),
                                   dir(-a, 0), dir(0, -h), dir(-h, 0), dir(-a, 0)};
    capBuffer_ = uploadDirections(cap, kCapVertices);
    capCount_ = kCapVertices;
    rimBuffer_ = uploadDirections(rim, kRimVertices);
    rimCount_ = kRimVertices;
}

// Each define ends in a newline because a preprocessor directive must have its line to itself.
const char* CameraRenderer::lensDefine() const {
    switch (lens_.lensType) {
        case LensType::Texture:
            return "#define LENSMAP_TEXTURE\n";
        case LensType::Stereographic:
            return "#define LENSMAP_STEREOGRAPHIC\n";
        case LensType::Equidistant:
            return "#define LENSMAP_EQUIDISTANT\n";
        case LensType::Equisolid:
            return "#define LENSMAP_EQUISOLID\n";
        default:
            return "";
    }
}

void CameraRenderer::buildProgram() {
    releaseProgram();
    const std::string vertex = std::string(ShaderText::kVersion) + ShaderSources::kCameraVertex;
    // The text is fixed for the texture format and lens type that are current now, so both must be
    // set before this runs.
    const std::string fragment =
        ShaderText::fragmentText(textureSet_.format, lensDefine(), ShaderSources::kCameraFragment);
    program_ = RenderDevice::createProgram(vertex.c_str(), fragment.c_str());
    uSourceY_ = RenderDevice::createUniform("uSourceY", kUniformSampler2D);
    uSourceU_ = RenderDevice::createUniform("uSourceU", kUniformSampler2D);
    uSourceV_ = RenderDevice::createUniform("uSourceV", kUniformSampler2D);
    uSourceUV_ = RenderDevice::createUniform("uSourceUV", kUniformSampler2D);
    uSource_ = RenderDevice::createUniform("uSource", kUniformSampler2D);
    uMVPMatrix_ = RenderDevice::createUniform("uMVPMatrix", kUniformMat4);
    uSTMatrix_ = RenderDevice::createUniform("uSTMatrix", kUniformMat4);
    uTextureRect_ = RenderDevice::createUniform("uTextureRect", kUniformVec4);
    uLensFovHalf_ = RenderDevice::createUniform("uLensFovHalf", kUniformFloat);
    uFocalLength_ = RenderDevice::createUniform("uFocalLength", kUniformFloat);
    uOpacity_ = RenderDevice::createUniform("uOpacity", kUniformFloat);
    uMappingSource_ = RenderDevice::createUniform("uMappingSource", kUniformSampler2D);
    uBlendColor_ = RenderDevice::createUniform("uBlendColor", kUniformVec3);
    uBlendFactor_ = RenderDevice::createUniform("uBlendFactor", kUniformFloat);
    uYuvToRgb_ = RenderDevice::createUniform(kYuvToRgbUniform, kUniformMat4);
}

void CameraRenderer::releaseProgram() {
    // The program handle also stands for the uniforms, which are created together with it; without
    // a program there is nothing to destroy.
    if (!program_.isSet()) return;
    // A uniform added to buildProgram must be added to this list too, or its handle is never
    // destroyed.
    for (UniformHandle* u :
         {&uSourceY_, &uSourceU_, &uSourceV_, &uSourceUV_, &uSource_, &uMVPMatrix_, &uSTMatrix_,
          &uTextureRect_, &uLensFovHalf_, &uFocalLength_, &uOpacity_, &uMappingSource_,
          &uBlendColor_, &uBlendFactor_, &uYuvToRgb_}) {
        RenderDevice::destroyUniform(*u);
        *u = UniformHandle{};
    }
    RenderDevice::destroyProgram(program_);
    program_ = ProgramHandle{};
}

void CameraRenderer::releaseResources() {
    releaseProgram();
    RenderDevice::destroyVertexBuffer(capBuffer_);
    RenderDevice::destroyVertexBuffer(rimBuffer_);
    // Cleared handles keep a later release or buildDome from destroying the same buffers twice.
    capBuffer_ = rimBuffer_ = VertexBufferHandle{};
    capCount_ = rimCount_ = 0;
    RenderDevice::destroyTexture(lensTexture_);
    lensTexture_ = TextureHandle{};
}

void CameraRenderer::render(const EyeView*) {
    RenderDevice::pushDebugGroup(kDebugOpaque);
    draw(1);
    RenderDevice::popDebugGroup();
}

void CameraRenderer::renderTranslucent() {
    RenderDevice::pushDebugGroup(kDebugTranslucent);
    draw(2);
    RenderDevice::popDebugGroup();
}

// Pass 1 draws the cap and any other value the rim. Whichever pass comes first does the pending
// building, and the other reuses it.
void CameraRenderer::draw(int pass) {
    if (domeDirty_) {
        buildDome();
        domeDirty_ = false;
    }
    if (lensTexturePending_ && lens_.lensType == LensType::Texture) {
        TextureDataDesc desc;
        // The cast cannot truncate, as the table holds at most 2048 entries.
        desc.width = static_cast<uint16_t>(lens_.tableLength);
        desc.height = 1;
        desc.format = TextureFormats::R16F;
        // Clamping makes angles past the last entry read the last radius; wrapping would send them
        // back to the centre of the image.
        desc.wrapS = WrapMode::ClampToEdge;
        desc.wrapT = WrapMode::ClampToEdge;
        desc.wrapR = -1;
        // Filtering interpolates the radius between neighbouring entries, which keeps the picture
        // free of steps.
        desc.filter = TextureFilter::Bilinear;
        desc.data = lens_.table;
        // Counts the 32-bit floats of the source table, although the texture format is R16F: 950
        // entries are 3800 bytes.
        desc.dataSize = lens_.tableLength * sizeof(float);
        lensTexture_ = RenderDevice::createTextureFromData(desc);
        lensTexturePending_ = false;
    }
    if (programDirty_) {
        buildProgram();
        programDirty_ = false;
    }
    const VertexBufferHandle buffer = pass == 1 ? capBuffer_ : rimBuffer_;
    const uint64_t count = pass == 1 ? capCount_ : rimCount_;
    RenderDevice::bindVertexBuffer(buffer);
    if (count == 0) return;
    // The returned unit is where the lens table is bound, and the same number goes to
    // uMappingSource below; the two must agree.
    const uint16_t mappingUnit = bindFramePlanes(textureSet_);
    const bool table = lens_.lensType == LensType::Texture;
    if (table) RenderDevice::bindTexture(lensTexture_, mappingUnit);
    RenderDevice::bindProgram(program_);
    setPlaneSamplers(program_, textureSet_.format, uSource_, uSourceY_, uSourceU_, uSourceV_,
                     uSourceUV_);
    setYuvToRgb(program_, uYuvToRgb_, textureSet_, UnsignalledYuv::kOlder420);
    float mvp[16];
    Math::multiply(viewProjection_, modelMatrix_, mvp);
    const float fovHalf = lens_.fieldOfView * 0.5f;
    RenderDevice::setUniform(program_, uMVPMatrix_, mvp, 1);
    RenderDevice::setUniform(program_, uSTMatrix_, textureMatrix_, 1);
    RenderDevice::setUniform(program_, uTextureRect_, textureRect_, 1);
    RenderDevice::setUniform(program_, uLensFovHalf_, &fovHalf, 1);
    RenderDevice::setUniform(program_, uFocalLength_, &lens_.focalFactor, 1);
    RenderDevice::setUniform(program_, uOpacity_, &opacity_, 1);
    if (table) {
        // Widened into its own variable because setUniform takes an address and the sampler
        // uniform is a 32-bit integer.
        const int32_t unit = mappingUnit;
        RenderDevice::setUniform(program_, uMappingSource_, &unit, 1);
    }
    RenderDevice::setUniform(program_, uBlendColor_, blendColor_, 1);
    RenderDevice::setUniform(program_, uBlendFactor_, &blendFactor_, 1);
    RenderDevice::draw(kPrimitiveTriangles, 0, static_cast<uint32_t>(count));
}

}  // namespace ZEL
