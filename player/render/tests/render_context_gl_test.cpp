// The OpenGL context's set-up, state cache and frame bracket on Mesa.
#include <gtest/gtest.h>

// The macro must come before glcorearb.h: that header declares the gl functions called directly
// below, such as glGetIntegerv, only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>

#include "player/render/render_device.h"
#include "player/render/tests/gl_test_fixture.h"

namespace ZEL {
namespace gltest {
namespace {

using RenderContextGLTest = GlDeviceTest;

// Runs on the state the fixture's set-up leaves, with no frame begun, so the framebuffer and
// vertex array checks at the end see what init itself left behind.
TEST_F(RenderContextGLTest, InitialisesWithDriverTextsLimitsAndVideoFormats) {
    const RenderCaps& caps = RenderDevice::caps();
    EXPECT_EQ(caps.rendererType, RendererTypes::OpenGL);
    for (const char* text :
         {caps.version, caps.shadingLanguageVersion, caps.vendor, caps.renderer}) {
        // The null check has to stand on its own: EXPECT_STRNE counts a null pointer as different
        // from the text and would pass.
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "ZEL_NULL");
    }
    EXPECT_GT(caps.maxTextureUnits, 0);
    EXPECT_GE(caps.maxTextureSize, 2048);
    EXPECT_GT(caps.maxColorAttachments, 0);
    EXPECT_LE(caps.maxColorAttachments, 32);
    for (TextureFormat f : {TextureFormats::R8, TextureFormats::RG8, TextureFormats::RGBA8,
                            TextureFormats::R16F, TextureFormats::D24S8}) {
        EXPECT_TRUE(RenderDevice::isTextureFormatSupported(f)) << textureFormatName(f);
    }
    EXPECT_FALSE(RenderDevice::textureFormatReservedFlag(TextureFormats::RGBA8));
    // init leaves the host's framebuffer bound with the host's viewport and no vertex array.
    EXPECT_EQ(boundDrawFramebuffer(), host_->id());
    // Starts at -1, which is no valid binding, so a query that writes nothing cannot pass for the
    // expected 0.
    GLint vertexArray = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    EXPECT_EQ(vertexArray, 0);
    EXPECT_FALSE(gl().reservedQueryA());
}

// Two states are told apart here: what OpenGL has bound, read back with glGetIntegerv, and what
// the context remembers. endFrame gives OpenGL back to the host but keeps the remembered binding,
// and the next beginFrame applies it again.
TEST_F(RenderContextGLTest, EndFrameHandsBackTheCapturedFramebufferAndViewport) {
    FramebufferDesc desc;
    desc.colorFormat = TextureFormats::RGBA8;
    desc.width = 16;
    desc.height = 8;
    const FramebufferHandle offscreen = RenderDevice::createFramebuffer(desc);
    ASSERT_TRUE(RenderDevice::isValid(offscreen));

    RenderDevice::beginFrame();
    RenderDevice::bindFramebuffer(offscreen);
    EXPECT_EQ(boundDrawFramebuffer(), RenderDevice::nativeFramebufferId(offscreen));
    // Differs from the host's viewport in its origin and its size, so a restore that forgot either
    // would show below.
    RenderDevice::setViewport(1, 2, 3, 4);
    RenderDevice::endFrame();

    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(boundDrawFramebuffer(), host_->id());
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], kHostWidth);
    EXPECT_EQ(viewport[3], kHostHeight);
    GLint vertexArray = -1, program = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(vertexArray, 0);
    EXPECT_EQ(program, 0);

    // The cache kept the offscreen binding: the next frame restores it.
    RenderDevice::beginFrame();
    EXPECT_EQ(boundDrawFramebuffer(), RenderDevice::nativeFramebufferId(offscreen));
    RenderDevice::endFrame();
    RenderDevice::destroyFramebuffer(offscreen);
}

// The frame state is set once, then OpenGL is changed behind the context's back. Its cache still
// equals the wanted state at the second beginFrame, so a beginFrame that skipped values already
// cached would leave the host's settings in force.
TEST_F(RenderContextGLTest, BeginFrameReappliesStateTheHostChanged) {
    BlendState blend;
    blend.enable = 1;
    blend.srcColor = BlendFactor::SrcAlpha;
    blend.dstColor = BlendFactor::OneMinusSrcAlpha;
    RasterizerState raster;
    raster.cullMode = CullMode::None;
    raster.scissorTest = 1;
    RenderDevice::beginFrame();
    RenderDevice::setBlendState(blend);
    RenderDevice::setRasterizerState(raster);
    RenderDevice::endFrame();

    // The host resets its own state between frames.
    glDisable(GL_BLEND);
    // Each host call is the opposite of what the frame set: blending off against on, culling on
    // against CullMode::None, scissor off against on.
    glEnable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);

    RenderDevice::beginFrame();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    RenderDevice::endFrame();
    // endFrame must not write the host's values into the cache, or the following beginFrame would
    // restore the wrong blend state.
    EXPECT_EQ(gl().cachedBlend(), blend);
}

// Calls the context directly to reach the force argument. Counts are compared with the one taken
// after the first call, because set-up may have sent viewports already: an equal rectangle adds 0,
// a forced one makes it 1 more, a moved one 2 more.
TEST_F(RenderContextGLTest, ViewportIsSentOnlyWhenItChangesOrIsForced) {
    const Rect rect{0, 0, 10, 10};
    gl().setViewport(&rect, false);
    const int afterFirst = spy().viewportCalls;
    gl().setViewport(&rect, false);
    EXPECT_EQ(spy().viewportCalls, afterFirst);
    gl().setViewport(&rect, true);
    EXPECT_EQ(spy().viewportCalls, afterFirst + 1);
    const Rect moved{1, 0, 10, 10};
    gl().setViewport(&moved, false);
    EXPECT_EQ(spy().viewportCalls, afterFirst + 2);
}

TEST_F(RenderContextGLTest, ClearOfColourAndStencilLeavesDepthAlone) {
    RenderDevice::beginFrame();
    // Depth 0.25 is passed without ClearFlags::Depth. The clear value must therefore still read
    // 1.0, OpenGL's initial one, while stencil 3 is sent.
    RenderDevice::clear(ClearFlags::Color | ClearFlags::Stencil, 1.0f, 0.0f, 0.0f, 1.0f, 0.25f, 3);
    EXPECT_EQ(spy().lastClearBits,
              static_cast<unsigned>(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    GLfloat depthClear = 0.0f;
    GLint stencilClear = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencilClear);
    EXPECT_FLOAT_EQ(depthClear, 1.0f);
    EXPECT_EQ(stencilClear, 3);
    RenderDevice::endFrame();
    // The frame bound no framebuffer of its own, so the clear lands in the host's, and red 1.0
    // reads back as 255.
    EXPECT_EQ(host_->pixel(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    const int clears = spy().clearCalls;
    RenderDevice::clearPacked(0, 0, 0.0f, 0);  // no flags: nothing to clear
    EXPECT_EQ(spy().clearCalls, clears);
}

TEST_F(RenderContextGLTest, UnbindingAnEmptyTextureUnitMakesNoCall) {
    RenderDevice::beginFrame();
    // Both counts are taken after beginFrame, which may touch texture units itself while it
    // reapplies the cache.
    const int binds = spy().bindTextureCalls;
    const int units = spy().activeTextureCalls;
    RenderDevice::unbindTexture(5);
    EXPECT_EQ(spy().bindTextureCalls, binds);
    EXPECT_EQ(spy().activeTextureCalls, units);
    RenderDevice::bindTexture(TextureHandle{}, 40);  // beyond the cache: ignored
    EXPECT_EQ(spy().bindTextureCalls, binds);
    RenderDevice::endFrame();
}

TEST_F(RenderContextGLTest, DebugGroupsGoToTheDriverWithKhrDebug) {
    ASSERT_TRUE(RenderContextGL::hasKhrDebug());  // Mesa lists GL_KHR_debug
    RenderDevice::pushDebugGroup("EquirectangularRenderer");
    RenderDevice::popDebugGroup();
    EXPECT_EQ(spy().pushDebugGroupCalls, 1);
    // A null name sends no push, so the count stays at 1, and no pop follows it here.
    RenderDevice::pushDebugGroup(nullptr);
    EXPECT_EQ(spy().pushDebugGroupCalls, 1);
}

struct ErrorNameCase {
    uint32_t code;
    const char* name;
};
// The last row stands for codes the function does not know: they get a fixed text, not a null
// pointer.
const ErrorNameCase kErrorNames[] = {
    {0, "GL_NO_ERROR"},
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {GL_CONTEXT_LOST, "GL_CONTEXT_LOST"},
    {0x8031, "GL_TABLE_TOO_LARGE"},
    {0x1234, "GL_UNKNOWN_ERROR"},
};

// glErrorName is static and works on the number alone, so a plain TEST without the OpenGL fixture
// is enough.
TEST(RenderContextGLNames, ErrorNames) {
    for (const auto& c : kErrorNames) EXPECT_STREQ(RenderContextGL::glErrorName(c.code), c.name);
}

// A driver that reports more texture units than the cache holds.
class ManyTextureUnitsTest : public GlDeviceTest {
protected:
    // Holds back the fixture's init so that the test can change the spy first. Init would
    // otherwise have read the driver's answers already, and a second init is refused while a
    // context lives.
    bool initDeviceInSetUp() const override { return false; }
};

TEST_F(ManyTextureUnitsTest, FrameLoopsStayWithinThe32CachedUnits) {
    // The caps pass on the driver's 64 unchanged. The limit of 32 belongs to the loops over the
    // cache, so code that loops over units must not take maxTextureUnits as its bound.
    spy().reportedTextureUnits = 64;
    ASSERT_EQ(RenderDevice::init(RendererTypes::OpenGL, nullptr), RenderDevice::kInitOk);
    EXPECT_EQ(RenderDevice::caps().maxTextureUnits, 64);
    // Cleared after init, so that the highest unit seen comes from the frame bracket.
    spy().highestActiveUnit = 0;
    RenderDevice::beginFrame();
    RenderDevice::endFrame();
    EXPECT_GT(spy().activeTextureCalls, 0);
    // Equality checks both directions: unit 31 is the last of 32, so the loops neither run past
    // the cache nor stop short of its end.
    EXPECT_EQ(spy().highestActiveUnit, 31u);
}

class KhrDebugWithoutEntryPointTest : public GlDeviceTest {
protected:
    // Init has to be delayed here too: the entry point must be gone before the context looks for
    // it.
    bool initDeviceInSetUp() const override { return false; }
};

// The extension being listed is not enough. Without glGetPointervKHR the context treats KHR_debug
// as absent, and pushes are dropped before they reach the driver.
TEST_F(KhrDebugWithoutEntryPointTest, ExtensionCountsAsAbsent) {
    spy().missing.insert("glGetPointervKHR");
    ASSERT_EQ(RenderDevice::init(RendererTypes::OpenGL, nullptr), RenderDevice::kInitOk);
    EXPECT_FALSE(RenderContextGL::hasKhrDebug());
    RenderDevice::pushDebugGroup("NotSent");
    RenderDevice::popDebugGroup();
    EXPECT_EQ(spy().pushDebugGroupCalls, 0);
}

}  // namespace
}  // namespace gltest
}  // namespace ZEL
