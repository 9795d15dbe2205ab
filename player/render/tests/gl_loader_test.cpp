// Entry-point loading, the host target and teardown of the OpenGL context.
#include <gtest/gtest.h>

// Starts and stops the render device on a live host context while driver lookups are made to fail,
// and checks what is returned, printed, captured and deleted. The fixture supplies the host
// framebuffer and a spy that withholds chosen entry points; a case edits that set or swaps the
// resolver before the call it tests. The macro has to come before the header, which otherwise
// declares no callable prototypes for the direct gl calls made here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/gl/gl_entry_points.h"
#include "platform/gl/gl_proc_resolver.h"
#include "player/render/render_device.h"
#include "player/render/render_device_testing.h"
#include "player/render/tests/gl_test_fixture.h"

namespace ZEL {
namespace gltest {
namespace {

class GlLoaderTest : public GlDeviceTest {
protected:
    // Each case calls init itself, because the missing names and the stdout capture must be in
    // place before the lookups run. The host target is captured during set-up all the same.
    bool initDeviceInSetUp() const override { return false; }
};

TEST_F(GlLoaderTest, MissingEntryPointPrintsTwoLinesAndFailsWithoutThrowing) {
    spy().missing.insert("glInvalidateFramebuffer");
    ::testing::internal::CaptureStdout();
    const int result = RenderDevice::init(RendererTypes::OpenGL, nullptr);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, RenderDevice::kInitFailed);
    // The whole output is compared, so an extra line or a changed word fails the case: one line
    // per missing name, then a single summary.
    EXPECT_EQ(printed, "glInvalidateFramebuffer Missing\nUnable to link required GL functions.\n");
    EXPECT_FALSE(RenderDevice::hasContext());
    // A failed init leaves no context, and creating an object then yields the invalid handle 0.
    EXPECT_EQ(RenderDevice::createProgram("v", "f").value, 0u);

    // The host's context is untouched and still draws.
    host_->clear(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(host_->pixel(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    // Once the driver offers it, a new init resolves only what is still missing.
    spy().missing.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RenderDevice::init(RendererTypes::OpenGL, nullptr), RenderDevice::kInitOk);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(GlLoaderTest, SeveralMissingNamesAreReportedInTableOrder) {
    // Neither this order nor the alphabetical one matches the output expected below, so the report
    // must follow the loader's own table.
    spy().missing = {"glGetStringi", "glGenBuffers", "glClear"};
    vekgl::clearEntryPoints();  // as in a process whose driver never had them
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RenderDevice::init(RendererTypes::OpenGLES, nullptr), RenderDevice::kInitFailed);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "glGenBuffers Missing\nglGetStringi Missing\nglClear Missing\n"
              "Unable to link required GL functions.\n");
}

TEST_F(GlLoaderTest, SwapIntervalNamesResolveWithoutTheDriver) {
    // With a resolver that finds nothing, a non-null result can only come from resolveProc itself.
    vekgl::setProcResolver([](const char*) -> void* { return nullptr; });
    EXPECT_NE(vekgl::resolveProc("wglGetSwapIntervalEXT"), nullptr);
    EXPECT_NE(vekgl::resolveProc("wglSwapIntervalEXT"), nullptr);
    EXPECT_EQ(vekgl::resolveProc("glClear"), nullptr);
    EXPECT_EQ(vekgl::resolveProc(nullptr), nullptr);
    // Null puts the default lookup back.
    vekgl::setProcResolver(nullptr);
    EXPECT_NE(vekgl::resolveProc("glClear"), nullptr);  // the default finds EGL's context
}

TEST_F(GlLoaderTest, HostTargetIsTheFramebufferBoundAtCapture) {
    const HostTarget* target = RenderContextGL::hostTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->glFramebuffer, host_->id());
    EXPECT_EQ(target->width, kHostWidth);
    EXPECT_EQ(target->height, kHostHeight);
    ASSERT_EQ(RenderDevice::init(RendererTypes::OpenGL, nullptr), RenderDevice::kInitOk);
    // Moves the binding off the host's framebuffer, so the check below passes only if
    // bindHostTarget really binds it again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    uint16_t w = 0, h = 0;
    RenderContextGL::bindHostTarget(&w, &h);
    EXPECT_EQ(boundDrawFramebuffer(), host_->id());
    EXPECT_EQ(w, kHostWidth);
}

TEST_F(GlLoaderTest, HostTargetIsNotCapturedWithoutADriver) {
    // Set-up has already captured a target; unless it is dropped here, hostTarget() could still
    // return that one after the failed save.
    RenderDeviceTesting::resetProcessState();
    vekgl::setProcResolver([](const char*) -> void* { return nullptr; });
    EXPECT_FALSE(RenderContextGL::saveHostTarget(kHostWidth, kHostHeight));
    EXPECT_EQ(RenderContextGL::hostTarget(), nullptr);
    // Starting from 1 shows that the zeros are written by the call, not left over.
    uint16_t w = 1, h = 1;
    RenderContextGL::bindHostTarget(&w, &h);  // nothing loaded: no call, no crash
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(GlLoaderTest, ShutdownDeletesObjectsStillRecordedButNotWrappedOnes) {
    ASSERT_EQ(RenderDevice::init(RendererTypes::OpenGL, nullptr), RenderDevice::kInitOk);
    VertexBufferDesc vb;
    vb.layout.begin().add("aPosition", VertexAttributeType::Float, 3).end();
    const float vertices[9] = {};
    vb.data = vertices;
    vb.size = sizeof(vertices);
    const VertexBufferHandle buffer = RenderDevice::createVertexBuffer(vb);
    TextureDataDesc td;
    td.width = 4;
    td.height = 4;
    td.format = TextureFormats::RGBA8;
    const TextureHandle texture = RenderDevice::createTextureFromData(td);
    GLuint external = 0;
    glGenTextures(1, &external);
    // glGenTextures only reserves a name; the first bind creates the object. Without it
    // glIsTexture would be false at the end even though nothing had deleted the texture.
    glBindTexture(GL_TEXTURE_2D, external);
    glBindTexture(GL_TEXTURE_2D, 0);
    const TextureHandle wrapped = RenderDevice::createTexture(
        TextureDesc{TextureKind::Texture2DExternal, 4, 4, TextureFormats::R8, &external});
    FramebufferDesc fd;
    fd.colorFormat = TextureFormats::RGBA8;
    fd.depthFormat = TextureFormats::D24S8;
    fd.width = 8;
    fd.height = 8;
    const FramebufferHandle framebuffer = RenderDevice::createFramebuffer(fd);
    const ProgramHandle program = RenderDevice::createProgram(
        "#version 150\nin vec3 aPosition;\nvoid main() { gl_Position = vec4(aPosition, 1.0); }\n",
        "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_TRUE(RenderDevice::isValid(buffer) && RenderDevice::isValid(texture) &&
                RenderDevice::isValid(wrapped) && RenderDevice::isValid(framebuffer) &&
                RenderDevice::isValid(program));

    // The GL names are read out before shutdown, while the handles still lead to their records.
    const GLuint bufferName = gl().vertexBufferRecord(buffer).glBuffer;
    const GLuint textureName = gl().textureRecord(texture).glTexture;
    const GLuint framebufferName = gl().framebufferRecord(framebuffer).glFramebuffer;
    const GLuint colorName = gl().framebufferRecord(framebuffer).attachments[0].glName;
    // Attachment 0 is the colour texture and attachment 1 the depth-stencil renderbuffer, hence
    // the different queries after shutdown.
    const GLuint depthName = gl().framebufferRecord(framebuffer).attachments[1].glName;
    const GLuint programName = gl().programRecord(program).glProgram;

    RenderDevice::shutdown();
    EXPECT_FALSE(glIsBuffer(bufferName));
    EXPECT_FALSE(glIsTexture(textureName));
    EXPECT_FALSE(glIsFramebuffer(framebufferName));
    EXPECT_FALSE(glIsTexture(colorName));
    EXPECT_FALSE(glIsRenderbuffer(depthName));
    // GL keeps a deleted program alive while it is current, so this also requires that shutdown
    // leaves it unused.
    EXPECT_FALSE(glIsProgram(programName));
    EXPECT_TRUE(glIsTexture(external));  // its owner deletes it
    glDeleteTextures(1, &external);
}

}  // namespace
}  // namespace gltest
}  // namespace ZEL
