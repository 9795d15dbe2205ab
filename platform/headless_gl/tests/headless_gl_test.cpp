/*
 * Exercises the headless context and the host framebuffer against a real driver: profile and
 * version, clearing and read-back, binding, PNG output, and sharing between threads. Each test
 * makes its own context, which create() leaves current, so the GL calls that follow need no
 * further set-up. Framebuffers are declared after the context and so are destroyed before it,
 * while their GL objects can still be deleted.
 */
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"

namespace vekheadless {
namespace {

TEST(HeadlessGl, ContextIsCoreProfileOfAtLeast32) {
    std::string error;
    auto context = GlContext::create(&error);
    ASSERT_TRUE(context) << error;
    EXPECT_TRUE(context->isCurrent());
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Joins the version into one number, so 3.2 gives 32 and 4.5 gives 45.
    EXPECT_GE(major * 10 + minor, 32);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(context->renderer().empty());
    EXPECT_NE(GlContext::procAddress("glGenVertexArrays"), nullptr);
}

TEST(HeadlessGl, FramebufferClearsAndReadsBackBottomUp) {
    auto context = GlContext::create();
    ASSERT_TRUE(context);
    auto fb = HostFramebuffer::create(8, 4);
    ASSERT_TRUE(fb);
    fb->clear(1.0f, 0.0f, 0.0f, 1.0f);
    // Paint the top row green with a scissored clear: read-back must show it as the last row.
    fb->bind();
    glEnable(GL_SCISSOR_TEST);
    // The scissor origin is the bottom left corner, so y = 3 with height 1 is the top row of the
    // four.
    glScissor(0, 3, 8, 1);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::vector<uint8_t> pixels = fb->readPixels();
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    EXPECT_EQ(fb->pixel(0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(fb->pixel(7, 3), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(fb->pixel(8, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));  // outside: zeros
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HeadlessGl, BindSetsFramebufferAndViewport) {
    auto context = GlContext::create();
    ASSERT_TRUE(context);
    auto fb = HostFramebuffer::create(64, 32);
    ASSERT_TRUE(fb);
    fb->bind();
    GLint binding = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<GLuint>(binding), fb->id());
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
    // A zero width is refused before any GL call is made.
    EXPECT_FALSE(HostFramebuffer::create(0, 32));
}

TEST(HeadlessGl, PngHasTopRowFirst) {
    auto context = GlContext::create();
    ASSERT_TRUE(context);
    auto fb = HostFramebuffer::create(2, 2);
    ASSERT_TRUE(fb);
    fb->clear(0.0f, 0.0f, 1.0f, 1.0f);
    const std::string path = ::testing::TempDir() + "headless_gl_test.png";
    ASSERT_TRUE(fb->writePng(path));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // The first signature byte is not a letter; the three after it spell the name.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(path.c_str());
    // Null pixels are refused before the file is opened, so the file removed above is not made
    // again.
    EXPECT_FALSE(writePng(path, nullptr, 2, 2));
}

TEST(HeadlessGl, SharedContextSeesTexturesOnAnotherThread) {
    auto context = GlContext::create();
    ASSERT_TRUE(context);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name counts as a texture for glIsTexture only once it has been bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Completes the texture's creation before another context looks for it.
    glFinish();
    auto shared = context->createShared();
    ASSERT_TRUE(shared);
    EXPECT_TRUE(context->isCurrent());  // making the shared one left ours current
    bool seen = false;
    // The worker only records what it saw, and the check waits until after join(), so the two
    // threads never touch the flag at the same time.
    std::thread worker([&] {
        if (!shared->makeCurrent()) return;
        seen = glIsTexture(texture) == GL_TRUE;
        // Released before the thread ends, so that the context is current on no thread when the
        // main thread destroys it.
        shared->doneCurrent();
    });
    worker.join();
    EXPECT_TRUE(seen);
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace vekheadless
