// The OpenGL context's resources on Mesa: programs and uniforms, textures, framebuffers, draws.
#include <gtest/gtest.h>

// Makes glcorearb.h declare the functions themselves, so the tests can call OpenGL directly. Those
// calls do not pass through spyingResolver and leave the Spy counters alone.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/base/hash.h"
#include "player/render/render_device.h"
#include "player/render/tests/gl_test_fixture.h"

namespace ZEL {
namespace gltest {
namespace {

// The fragment shader reads vCoord, which keeps aTextureCoord an active attribute of the linked
// program.
const char* const kVertexShader =
    "#version 150\n"
    "in vec3 aPosition;\n"
    "in vec2 aTextureCoord;\n"
    "out vec2 vCoord;\n"
    "uniform mat4 uMvp;\n"
    "void main() { vCoord = aTextureCoord; gl_Position = uMvp * vec4(aPosition, 1.0); }\n";

// Weights and vCoord.x are never negative in the drawing tests, so step(-1.0, ...) gives 1 and the
// output is exactly uColor. The term exists to keep both inputs in use.
const char* const kFragmentShader =
    "#version 150\n"
    "in vec2 vCoord;\n"
    "out vec4 fragColor;\n"
    "uniform vec4 uColor;\n"
    "uniform float uWeights[8];\n"
    "void main() {\n"
    "  float w = 0.0;  // keeps the array active; the tests' weights are never negative\n"
    "  for (int i = 0; i < 8; ++i) w += uWeights[i];\n"
    "  fragColor = uColor;\n"
    "  fragColor.a *= step(-1.0, w + vCoord.x);\n"
    "}\n";

// The identity reads the same by rows and by columns, so the drawing tests do not depend on matrix
// order; the Mat4 test covers that.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class GlResourcesTest : public GlDeviceTest {
protected:
    // Each call builds a separate program from the same two sources, which the test with two
    // programs relies on.
    ProgramHandle makeProgram() {
        return RenderDevice::createProgram(kVertexShader, kFragmentShader);
    }

    // A full-screen quad as two triangles, position (3 floats) then texture coordinate (2).
    VertexBufferHandle makeQuad() {
        // Six vertices of 5 floats make 30 floats, or 120 bytes at 20 bytes a vertex. The
        // triangles share the diagonal from (-1, -1) to (1, 1).
        static const float kQuad[] = {
            -1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1,  1, 0, 1, 1,
            -1, -1, 0, 0, 0, 1, 1,  0, 1, 1, -1, 1, 0, 0, 1,
        };
        VertexBufferDesc desc;
        desc.layout.begin()
            .add("aPosition", VertexAttributeType::Float, 3)
            .add("aTextureCoord", VertexAttributeType::Float, 2)
            .end();
        desc.data = kQuad;
        desc.size = sizeof(kQuad);
        return RenderDevice::createVertexBuffer(desc);
    }

    // Reads one mip level back in the texture's own format. The caller's byte count must cover the
    // whole level, because glGetTexImage is not told the buffer size. The format must be one
    // glFormatOf knows, and the active unit's 2D binding is 0 afterwards.
    std::vector<uint8_t> readLevel(const GlTextureRecord& record, int level, int bytes) {
        std::vector<uint8_t> out(static_cast<size_t>(bytes), 0);
        glBindTexture(GL_TEXTURE_2D, record.glTexture);
        // Packs rows without padding. At the default of 4, the second row of a 3-pixel R8 image
        // would be written from byte 4 instead of byte 3.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const GlFormat* f = glFormatOf(record.format);
        glGetTexImage(GL_TEXTURE_2D, level, f->format, f->type, out.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
};

// The vertex shader uses gl_VertexID, which a driver may list among the active attributes although
// it is no named input. The record must still count only the two declared ones.
TEST_F(GlResourcesTest, ProgramRecordsNamedAttributesAndSkipsBuiltIns) {
    const ProgramHandle program = RenderDevice::createProgram(
        "#version 150\nin vec3 aPosition;\nin vec2 aTextureCoord;\nout vec2 v;\n"
        "void main() { v = aTextureCoord + vec2(float(gl_VertexID));\n"
        "  gl_Position = vec4(aPosition, 1.0); }\n",
        "#version 150\nin vec2 v;\nout vec4 c;\nvoid main() { c = vec4(v, 0.0, 1.0); }\n");
    ASSERT_TRUE(RenderDevice::isValid(program));
    const GlProgramRecord& record = gl().programRecord(program);
    ASSERT_EQ(record.attributeCount, 2u);
    // The driver chooses the order in which it lists attributes, so the names are looked up in
    // either position.
    std::vector<uint64_t> hashes{record.attributes[0].nameHash, record.attributes[1].nameHash};
    EXPECT_NE(std::find(hashes.begin(), hashes.end(), hashString("aPosition")), hashes.end());
    EXPECT_NE(std::find(hashes.begin(), hashes.end(), hashString("aTextureCoord")), hashes.end());
}

TEST_F(GlResourcesTest, ProgramRecordStopsAtItsLimitsAndSkipsNamesItCannotHold) {
    // 40 active uniforms (the record holds 32) and one whose 70-character name does not fit the
    // 64-byte name buffer: the program still links and works with the ones recorded.
    std::string fragment = "#version 150\nout vec4 c;\n";
    std::string sum = "0.0";
    for (int i = 0; i < 40; ++i) {
        fragment += "uniform float u" + std::to_string(i) + ";\n";
        // Every uniform enters the sum that reaches the output; an unused one could be dropped by
        // the linker and would not count towards the limit.
        sum += " + u" + std::to_string(i);
    }
    const std::string longName = "uLong" + std::string(65, 'x');
    // The version line must stay first. It is 13 characters with its newline, so substr(13) cuts
    // it off and the long uniform goes in between a new version line and the other declarations.
    fragment = "#version 150\nuniform float " + longName + ";\n" + fragment.substr(13);
    fragment += "void main() { c = vec4(" + sum + " + " + longName + "); }\n";
    const ProgramHandle program = RenderDevice::createProgram(
        "#version 150\nin vec3 aPosition;\nvoid main() { gl_Position = vec4(aPosition, 1.0); }\n",
        fragment.c_str());
    ASSERT_TRUE(RenderDevice::isValid(program));
    const GlProgramRecord& record = gl().programRecord(program);
    EXPECT_EQ(record.uniformCount, 32u);
    for (uint64_t i = 0; i < record.uniformCount; ++i) {
        // A 64-byte buffer holds 63 characters and the terminator. The loop checks that the long
        // name was not recorded in that cut-off form, wherever the driver listed it.
        EXPECT_NE(record.uniforms[i].nameHash, hashString(longName.substr(0, 63).c_str()));
    }
    const UniformHandle tooLong = RenderDevice::createUniform(longName.c_str(), kUniformFloat);
    const float one = 1.0f;
    // The uniform exists in the linked program but was not recorded, so setting it is refused like
    // an unknown name.
    EXPECT_FALSE(RenderDevice::setUniform(program, tooLong, &one, 1));
}

TEST_F(GlResourcesTest, FailedProgramReturnsInvalidHandleAndAdvancesTheGeneration) {
    const ProgramHandle bad =
        RenderDevice::createProgram("#version 150\nnot glsl", kFragmentShader);
    EXPECT_EQ(bad.value, 0u);
    const ProgramHandle good = makeProgram();
    // The failed attempt returned no handle but still used up a generation: the next program comes
    // back at generation 2.
    EXPECT_EQ(good.index(), 511);
    EXPECT_EQ(good.generation(), 2);
}

TEST_F(GlResourcesTest, UniformArrayOfEightTakesEightValuesAndRefusesNine) {
    const ProgramHandle program = makeProgram();
    const UniformHandle weights = RenderDevice::createUniform("uWeights", kUniformFloat);
    const UniformHandle absent = RenderDevice::createUniform("uMissing", kUniformFloat);
    // Names a uniform that does exist, so the refusal below comes from the type value alone.
    const UniformHandle badType = RenderDevice::createUniform("uWeights", 18);
    const float values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    RenderDevice::bindProgram(program);
    // A count below the array size is accepted; the limit is the eight declared elements, so 8
    // passes and 9 does not.
    EXPECT_TRUE(RenderDevice::setUniform(program, weights, values, 1));
    EXPECT_TRUE(RenderDevice::setUniform(program, weights, values, 8));
    EXPECT_FALSE(RenderDevice::setUniform(program, weights, values, 9));
    EXPECT_FALSE(RenderDevice::setUniform(program, absent, values, 1));
    EXPECT_FALSE(RenderDevice::setUniform(program, badType, values, 1));
    EXPECT_FALSE(RenderDevice::setUniform(program, weights, nullptr, 1));
    EXPECT_FALSE(RenderDevice::setUniform(ProgramHandle{}, weights, values, 1));

    GLfloat readBack = 0;
    const GLuint name = gl().programRecord(program).glProgram;
    // Reads the last element. It holds values[7], which is 8.0, only if the call with eight values
    // filled the whole array.
    glGetUniformfv(name, glGetUniformLocation(name, "uWeights[7]"), &readBack);
    EXPECT_FLOAT_EQ(readBack, 8.0f);
    RenderDevice::unbindProgram();
}

TEST_F(GlResourcesTest, Mat4IsSentColumnMajorWithoutTranspose) {
    const ProgramHandle program = makeProgram();
    const UniformHandle mvp = RenderDevice::createUniform("uMvp", kUniformMat4);
    float m[16];
    // Sixteen different values make a swapped order visible: a transposed upload would read back 4
    // at element 1 and 1 at element 4.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    RenderDevice::bindProgram(program);
    RenderDevice::setUniformForBoundProgram(mvp, m, 1);
    // The read-back alone could not tell an untransposed upload from data reordered first and sent
    // with the transpose flag, so the flag itself is checked through the Spy.
    EXPECT_EQ(spy().uniformMatrix4Calls, 1);
    EXPECT_EQ(spy().lastMatrixTranspose, GL_FALSE);
    GLfloat back[16] = {};
    const GLuint name = gl().programRecord(program).glProgram;
    glGetUniformfv(name, glGetUniformLocation(name, "uMvp"), back);
    EXPECT_FLOAT_EQ(back[1], 1.0f);  // element 1 is column 0, row 1
    EXPECT_FLOAT_EQ(back[4], 4.0f);
    RenderDevice::unbindProgram();
}

TEST_F(GlResourcesTest, UniformOfAnUnboundProgramLandsInThatProgram) {
    // Both programs have the same source, so uColor may have the same location in each. A write to
    // the wrong program would then raise no error and show only in the values read back.
    const ProgramHandle a = makeProgram();
    const ProgramHandle b = makeProgram();
    const UniformHandle color = RenderDevice::createUniform("uColor", kUniformVec4);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    RenderDevice::bindProgram(b);
    EXPECT_TRUE(RenderDevice::setUniform(b, color, green, 1));
    // Program b is bound while a is set. Afterwards a must hold red, b must still hold green, and
    // b must still be the current program.
    EXPECT_TRUE(RenderDevice::setUniform(a, color, red, 1));

    GLfloat inA[4] = {}, inB[4] = {};
    const GLuint nameA = gl().programRecord(a).glProgram;
    const GLuint nameB = gl().programRecord(b).glProgram;
    glGetUniformfv(nameA, glGetUniformLocation(nameA, "uColor"), inA);
    glGetUniformfv(nameB, glGetUniformLocation(nameB, "uColor"), inB);
    EXPECT_FLOAT_EQ(inA[0], 1.0f);
    EXPECT_FLOAT_EQ(inB[0], 0.0f);
    EXPECT_FLOAT_EQ(inB[1], 1.0f);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), nameB);
    RenderDevice::unbindProgram();
}

TEST_F(GlResourcesTest, GeneratedMipmapsOf256x128GiveNineLevels) {
    // Every byte is 200, so averaging at any level gives 200 again and the smallest level can be
    // compared exactly, whatever filter the driver uses.
    std::vector<uint8_t> pixels(256 * 128 * 4, 200);
    TextureDataDesc desc;
    desc.width = 256;
    desc.height = 128;
    desc.generateMipmaps = 1;
    desc.format = TextureFormats::RGBA8;
    desc.filter = TextureFilter::Trilinear;
    desc.data = pixels.data();
    desc.dataSize = pixels.size();
    const TextureHandle texture = RenderDevice::createTextureFromData(desc);
    ASSERT_TRUE(RenderDevice::isValid(texture));
    const GlTextureRecord& record = gl().textureRecord(texture);
    // The larger side decides the count: 256, 128, 64, 32, 16, 8, 4, 2, 1 is nine levels. The
    // height reaches 1 at level 7 and stays there, so level 8 is 1 x 1.
    EXPECT_EQ(record.mipCount, 9);
    glBindTexture(GL_TEXTURE_2D, record.glTexture);
    GLint w = 0, h = 0, minFilter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(readLevel(record, 8, 4), (std::vector<uint8_t>{200, 200, 200, 200}));
}

TEST_F(GlResourcesTest, ExtraMipLevelsAreReadOneAfterAnother) {
    // 64 x 32, 32 x 16 and 16 x 8 RGBA8 levels, each filled with its own level number.
    const size_t sizes[3] = {64 * 32 * 4, 32 * 16 * 4, 16 * 8 * 4};
    std::vector<uint8_t> data;
    // The values start at 1 because readLevel's buffer starts zeroed; a fill of 0 would match even
    // if nothing had been read. The three levels take 8192, 2048 and 512 bytes, 10752 in all.
    for (int level = 0; level < 3; ++level)
        data.insert(data.end(), sizes[level], uint8_t(level + 1));
    TextureDataDesc desc;
    desc.width = 64;
    desc.height = 32;
    // Counts the levels after the base one, so 2 gives a mipCount of 3.
    desc.extraMipLevels = 2;
    desc.format = TextureFormats::RGBA8;
    desc.filter = TextureFilter::Bilinear;
    desc.data = data.data();
    desc.dataSize = data.size();
    const TextureHandle texture = RenderDevice::createTextureFromData(desc);
    ASSERT_TRUE(RenderDevice::isValid(texture));
    const GlTextureRecord& record = gl().textureRecord(texture);
    EXPECT_EQ(record.mipCount, 3);
    for (int level = 0; level < 3; ++level) {
        const std::vector<uint8_t> back = readLevel(record, level, static_cast<int>(sizes[level]));
        EXPECT_EQ(back, std::vector<uint8_t>(sizes[level], uint8_t(level + 1))) << level;
    }
    glBindTexture(GL_TEXTURE_2D, record.glTexture);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Bilinear on a texture with mip levels filters within the nearest level; the trilinear test
    // above expects blending between levels instead.
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);

    // The other fields are unchanged, so 10751 bytes instead of 10752 is the only reason left to
    // refuse it.
    desc.dataSize = data.size() - 1;  // one byte short of the three levels
    EXPECT_EQ(RenderDevice::createTextureFromData(desc).value, 0u);
}

TEST_F(GlResourcesTest, OddWidthR8RowsStayAligned) {
    // 3 x 2 single-byte rows: with the host's default row alignment of 4 they would be skewed.
    const uint8_t pixels[6] = {10, 20, 30, 40, 50, 60};
    TextureDataDesc desc;
    desc.width = 3;
    desc.height = 2;
    desc.format = TextureFormats::R8;
    desc.data = pixels;
    desc.dataSize = sizeof(pixels);
    const TextureHandle texture = RenderDevice::createTextureFromData(desc);
    ASSERT_TRUE(RenderDevice::isValid(texture));
    EXPECT_EQ(readLevel(gl().textureRecord(texture), 0, 6),
              (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);  // the host's value is back
}

TEST_F(GlResourcesTest, WrappedTextureSurvivesItsHandle) {
    GLuint name = 0;
    glGenTextures(1, &name);
    // glGenTextures only reserves a name. The first bind turns it into a texture object, without
    // which glIsTexture would answer false at the end.
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 4, 4, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    const TextureHandle wrapped = RenderDevice::createTexture(
        TextureDesc{TextureKind::Texture2DExternal, 4, 4, TextureFormats::R8, &name});
    ASSERT_TRUE(RenderDevice::isValid(wrapped));
    EXPECT_EQ(gl().textureRecord(wrapped).glTarget, static_cast<uint32_t>(GL_TEXTURE_2D));
    RenderDevice::beginFrame();
    // Puts the texture in the cache for unit 2, so that destroying the handle has an entry to
    // clear.
    RenderDevice::bindTexture(wrapped, 2);
    RenderDevice::destroyTexture(wrapped);
    EXPECT_EQ(gl().cachedTexture(2).value, 0u);
    RenderDevice::endFrame();
    // Destroying the handle dropped the device's record but left the OpenGL texture alive, so the
    // test that generated the name deletes it.
    EXPECT_TRUE(glIsTexture(name));
    glDeleteTextures(1, &name);
    EXPECT_EQ(RenderDevice::createTexture(TextureDesc{0, 4, 4, TextureFormats::R8, nullptr}).value,
              0u);
}

TEST_F(GlResourcesTest, FramebufferFromColourAndDepthStencilTextures) {
    TextureDataDesc color;
    color.width = 16;
    color.height = 8;
    color.format = TextureFormats::RGBA8;
    // Copies the colour description, so both attachments are 16 x 8 and only the format differs.
    TextureDataDesc depth = color;
    depth.format = TextureFormats::D24S8;
    const TextureHandle textures[] = {RenderDevice::createTextureFromData(color),
                                      RenderDevice::createTextureFromData(depth)};
    const FramebufferHandle fb =
        RenderDevice::createFramebufferFromTextures(FramebufferTexturesDesc{textures, 2, 1, 0});
    ASSERT_TRUE(RenderDevice::isValid(fb));
    const GlFramebufferRecord& record = gl().framebufferRecord(fb);
    EXPECT_EQ(record.width, 16);
    // Attachments are recorded in the order the textures were given: kind 1 for the colour one, 4
    // for the depth-stencil one. The depth-only test below expects kind 2.
    EXPECT_EQ(record.attachments[0].kind, 1u);
    EXPECT_EQ(record.attachments[1].kind, 4u);

    RenderDevice::beginFrame();
    RenderDevice::bindFramebuffer(fb);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint colorName = 0, depthName = 0, drawBuffer = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &colorName);
    // This combined query is an error unless depth and stencil share one object, so it also shows
    // that the D24S8 texture serves both.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthName);
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(static_cast<GLuint>(colorName), gl().textureRecord(textures[0]).glTexture);
    EXPECT_EQ(static_cast<GLuint>(depthName), gl().textureRecord(textures[1]).glTexture);
    EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT0);
    // Binding also sets the viewport to the framebuffer's size; the host's would be 64 x 32.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    // Attachment index 1 is the depth-stencil texture, which goes to unit 3.
    RenderDevice::bindFramebufferTexture(fb, 1, 3);
    EXPECT_EQ(gl().cachedTexture(3), textures[1]);
    RenderDevice::bindFramebufferTexture(fb, 2, 4);  // no third attachment: ignored
    EXPECT_EQ(gl().cachedTexture(4).value, 0u);
    RenderDevice::unbindTexture(3);
    RenderDevice::endFrame();

    // It owns its textures: they go with it, and the cache no longer names it.
    RenderDevice::destroyFramebuffer(fb);
    EXPECT_FALSE(RenderDevice::isValid(textures[0]));
    EXPECT_FALSE(RenderDevice::isValid(textures[1]));
    EXPECT_EQ(gl().cachedFramebuffer().value, 0u);
}

TEST_F(GlResourcesTest, WrappedHostFramebufferIsBoundButNeverDeleted) {
    const uint32_t hostName = host_->id();
    const FramebufferHandle target = RenderDevice::createFramebufferFromNative(
        NativeFramebufferDesc{kHostWidth, kHostHeight, &hostName});
    ASSERT_TRUE(RenderDevice::isValid(target));
    EXPECT_EQ(RenderDevice::nativeFramebufferId(target), hostName);
    // This handle was made up rather than returned by the device, and it yields 0 instead of a
    // framebuffer name.
    EXPECT_EQ(RenderDevice::nativeFramebufferId(FramebufferHandle{0xFFFFu | 1u << 16}), 0u);

    RenderDevice::beginFrame();
    // Set-up left the host bound, so the check below could pass without bindFramebuffer doing
    // anything. Binding 0 first rules that out.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    RenderDevice::bindFramebuffer(target);
    EXPECT_EQ(boundDrawFramebuffer(), hostName);
    RenderDevice::clearColor(1, 1, 0, 1);
    RenderDevice::endFrame();
    RenderDevice::destroyFramebuffer(target);
    EXPECT_TRUE(glIsFramebuffer(hostName));
    // Set-up cleared the host to black, so yellow shows that the clear went through the wrapped
    // handle and that the pixels outlived it.
    EXPECT_EQ(host_->pixel(3, 3), (std::array<uint8_t, 4>{255, 255, 0, 255}));
}

TEST_F(GlResourcesTest, SamplerChangesTheTextureButNotItsRecord) {
    TextureDataDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.format = TextureFormats::RG8;
    desc.wrapS = WrapMode::ClampToEdge;
    desc.wrapT = WrapMode::ClampToEdge;
    desc.filter = TextureFilter::Bilinear;
    const TextureHandle texture = RenderDevice::createTextureFromData(desc);
    ASSERT_TRUE(RenderDevice::isValid(texture));
    // The sampler is applied to the OpenGL texture only. The record keeps the wrap and filter
    // given at creation, so it must not be read as the current sampler state.
    RenderDevice::setTextureSampler(
        texture,
        TextureSampler{WrapMode::Repeat, WrapMode::MirroredRepeat, 0, TextureFilter::Point});
    const GlTextureRecord& record = gl().textureRecord(texture);
    EXPECT_EQ(record.wrapS, WrapMode::ClampToEdge);
    EXPECT_EQ(record.filter, TextureFilter::Bilinear);
    glBindTexture(GL_TEXTURE_2D, record.glTexture);
    GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);
    // The texture has a single level, so Point becomes plain GL_NEAREST with no mipmap variant.
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
}

TEST_F(GlResourcesTest, DepthOnlyFramebufferDrawsAndReadsNoColour) {
    FramebufferDesc desc;
    desc.depthFormat = TextureFormats::D16;
    desc.width = 8;
    desc.height = 8;
    const FramebufferHandle fb = RenderDevice::createFramebuffer(desc);
    ASSERT_TRUE(RenderDevice::isValid(fb));
    EXPECT_EQ(gl().framebufferRecord(fb).attachments[0].kind, 2u);
    RenderDevice::beginFrame();
    RenderDevice::bindFramebuffer(fb);
    // GL_NONE is 0, so starting from -1 makes sure that a query that wrote nothing cannot pass.
    GLint drawBuffer = -1, readBuffer = -1;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    EXPECT_EQ(readBuffer, GL_NONE);
    RenderDevice::endFrame();
    RenderDevice::destroyFramebuffer(fb);
}

TEST_F(GlResourcesTest, IncompleteOrMalformedFramebuffersAreRefusedAndHostStaysBound) {
    FramebufferDesc noAttachments;  // no colour and no depth: incomplete
    noAttachments.width = 8;
    noAttachments.height = 8;
    EXPECT_EQ(RenderDevice::createFramebuffer(noAttachments).value, 0u);
    // Creation has to bind the new framebuffer to test it, so this checks that a refusal puts the
    // host's binding back.
    EXPECT_EQ(boundDrawFramebuffer(), host_->id());
    FramebufferDesc badFormat = noAttachments;
    badFormat.colorFormat = 99;
    EXPECT_EQ(RenderDevice::createFramebuffer(badFormat).value, 0u);
    FramebufferDesc colourAsDepth = noAttachments;
    // RGBA8 is valid for colour, as other tests here use it, but is refused in the depth slot.
    colourAsDepth.depthFormat = TextureFormats::RGBA8;
    EXPECT_EQ(RenderDevice::createFramebuffer(colourAsDepth).value, 0u);
}

TEST_F(GlResourcesTest, QuadDrawnWithUniformColourCoversTheHost) {
    const ProgramHandle program = makeProgram();
    const UniformHandle mvp = RenderDevice::createUniform("uMvp", kUniformMat4);
    const UniformHandle color = RenderDevice::createUniform("uColor", kUniformVec4);
    const UniformHandle weights = RenderDevice::createUniform("uWeights", kUniformFloat);
    const VertexBufferHandle quad = makeQuad();
    ASSERT_TRUE(RenderDevice::isValid(quad));
    const float green[4] = {0, 1, 0, 1};
    // All-zero weights leave the shader's sum at vCoord.x, between 0 and 1, so the alpha of uColor
    // is kept.
    const float zeros[8] = {};

    RenderDevice::beginFrame();
    // Clears to blue first, so green in the checks below can come only from the draw.
    RenderDevice::clearColor(0, 0, 1, 1);
    RenderDevice::bindProgram(program);
    RenderDevice::bindVertexBuffer(quad);
    RenderDevice::setUniformForBoundProgram(mvp, kIdentity, 1);
    RenderDevice::setUniformForBoundProgram(color, green, 1);
    RenderDevice::setUniformForBoundProgram(weights, zeros, 8);
    RenderDevice::draw(kPrimitiveTriangles, 0, 0xFFFFFFFFu);  // the whole buffer: 6 vertices
    RenderDevice::endFrame();
    // The two corners lie in different triangles of the quad: pixel (0, 0) in the second, the
    // opposite corner in the first. A missing triangle therefore fails one of the checks.
    EXPECT_EQ(host_->pixel(0, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(host_->pixel(kHostWidth - 1, kHostHeight - 1),
              (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(GlResourcesTest, IndexedStripDrawsTheLeftHalfOnly) {
    const ProgramHandle program = makeProgram();
    const UniformHandle mvp = RenderDevice::createUniform("uMvp", kUniformMat4);
    const UniformHandle color = RenderDevice::createUniform("uColor", kUniformVec4);
    // A strip over the left half of the host: x from -1 to 0.
    static const float kLeft[] = {-1, -1, 0, 0, 0, 0, -1, 0, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    VertexBufferDesc vb;
    vb.layout.begin()
        .add("aPosition", VertexAttributeType::Float, 3)
        .add("aTextureCoord", VertexAttributeType::Float, 2)
        .end();
    vb.data = kLeft;
    vb.size = sizeof(kLeft);
    const VertexBufferHandle left = RenderDevice::createVertexBuffer(vb);
    const uint32_t indices[] = {0, 1, 2, 3};
    const IndexBufferHandle strip = RenderDevice::createIndexBuffer(
        IndexBufferDesc{BufferUsage::Static, indices, sizeof(indices)});
    ASSERT_TRUE(RenderDevice::isValid(left) && RenderDevice::isValid(strip));
    const float red[4] = {1, 0, 0, 1};

    RenderDevice::beginFrame();
    RenderDevice::clearColor(0, 0, 0, 1);
    RenderDevice::bindProgram(program);
    RenderDevice::bindVertexBuffer(left);
    RenderDevice::bindIndexBuffer(strip);
    RenderDevice::setUniformForBoundProgram(mvp, kIdentity, 1);
    // uWeights is not set here. Uniforms start at zero after linking, so the shader still outputs
    // plain red.
    RenderDevice::setUniformForBoundProgram(color, red, 1);
    // The largest count stands for the whole index buffer: 16 bytes of 32-bit indices, so 4 of
    // them.
    RenderDevice::drawIndexed(kPrimitiveTriangleStrip, nullptr, 0xFFFFFFFFu);
    RenderDevice::unbindIndexBuffer();
    RenderDevice::drawIndexed(kPrimitiveTriangleStrip, nullptr, 4);  // nothing bound: no draw
    RenderDevice::endFrame();
    // The strip ends at x = 0 in clip space, which is pixel column 32 of 64. Column 5 is inside
    // it, and column 59 must keep the black clear.
    EXPECT_EQ(host_->pixel(5, 16), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(host_->pixel(kHostWidth - 5, 16), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace gltest
}  // namespace ZEL
