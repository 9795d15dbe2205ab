/*
 * Runs each test against a live OpenGL context while letting it count or alter chosen driver
 * calls. The resolver installed in set-up hands out wrapper functions for a few names; each
 * wrapper forwards to the driver's function, and most also record into the one shared Spy. Set-up
 * clears that Spy before installing the resolver, then creates the EGL context, the host
 * framebuffer and, by default, the device. Tear-down shuts the device down while the context still
 * exists.
 */
#include "player/render/tests/gl_test_fixture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/gl/gl_proc_resolver.h"
#include "player/render/render_device.h"
#include "player/render/render_device_testing.h"

namespace ZEL {
namespace gltest {
namespace {

template <typename Fn>
Fn real(const char* name) {
    // Asks GlContext directly: going through spyingResolver would return the calling wrapper again
    // and recurse without end.
    return reinterpret_cast<Fn>(vekheadless::GlContext::procAddress(name));
}

void APIENTRY spyViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    ++spy().viewportCalls;
    static auto fn = real<PFNGLVIEWPORTPROC>("glViewport");
    fn(x, y, w, h);
}

void APIENTRY spyClear(GLbitfield bits) {
    ++spy().clearCalls;
    spy().lastClearBits = bits;
    static auto fn = real<PFNGLCLEARPROC>("glClear");
    fn(bits);
}

void APIENTRY spyBindTexture(GLenum target, GLuint texture) {
    ++spy().bindTextureCalls;
    static auto fn = real<PFNGLBINDTEXTUREPROC>("glBindTexture");
    fn(target, texture);
}

void APIENTRY spyActiveTexture(GLenum unit) {
    ++spy().activeTextureCalls;
    // Unit names are consecutive, so GL_TEXTURE3 gives index 3.
    const unsigned index = unit - GL_TEXTURE0;
    if (index > spy().highestActiveUnit) spy().highestActiveUnit = index;
    static auto fn = real<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    fn(unit);
}

void APIENTRY spyGetIntegerv(GLenum query, GLint* out) {
    static auto fn = real<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    fn(query, out);
    // The driver has already written its answer; only this query is overridden, and only when the
    // test set a non-zero count.
    if (query == GL_MAX_TEXTURE_IMAGE_UNITS && spy().reportedTextureUnits) {
        *out = spy().reportedTextureUnits;
    }
}

void APIENTRY spyPushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar* text) {
    ++spy().pushDebugGroupCalls;
    static auto fn = real<PFNGLPUSHDEBUGGROUPPROC>("glPushDebugGroupKHR");
    fn(source, id, length, text);
}

void APIENTRY spyUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                  const GLfloat* values) {
    ++spy().uniformMatrix4Calls;
    spy().lastMatrixTranspose = transpose;
    static auto fn = real<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
    fn(location, count, transpose, values);
}

void APIENTRY spyGenerateMipmap(GLenum target) {
    ++spy().generateMipmapCalls;
    static auto fn = real<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap");
    fn(target);
}

struct SpiedName {
    const char* name;
    void* function;
};
const SpiedName kSpied[] = {
    {"glViewport", reinterpret_cast<void*>(&spyViewport)},
    {"glClear", reinterpret_cast<void*>(&spyClear)},
    {"glBindTexture", reinterpret_cast<void*>(&spyBindTexture)},
    {"glActiveTexture", reinterpret_cast<void*>(&spyActiveTexture)},
    {"glGetIntegerv", reinterpret_cast<void*>(&spyGetIntegerv)},
    {"glPushDebugGroupKHR", reinterpret_cast<void*>(&spyPushDebugGroup)},
    {"glUniformMatrix4fv", reinterpret_cast<void*>(&spyUniformMatrix4fv)},
    {"glGenerateMipmap", reinterpret_cast<void*>(&spyGenerateMipmap)},
};

}  // namespace

Spy& spy() {
    static Spy s;
    return s;
}

void* spyingResolver(const char* name) {
    // Checked before the table, so a spied name can be hidden too.
    if (spy().missing.count(name)) return nullptr;
    for (const SpiedName& s : kSpied) {
        if (std::string(name) == s.name) return s.function;
    }
    return vekheadless::GlContext::procAddress(name);
}

void GlDeviceTest::SetUp() {
    RenderDeviceTesting::resetProcessState();
    // Wipes names hidden and limits set by the previous test. A test that needs either in place
    // during init overrides initDeviceInSetUp and calls init itself.
    spy() = Spy();
    vekgl::setProcResolver(&spyingResolver);
    std::string error;
    egl_ = vekheadless::GlContext::create(&error);
    ASSERT_TRUE(egl_) << error;
    host_ = vekheadless::HostFramebuffer::create(kHostWidth, kHostHeight, &error);
    ASSERT_TRUE(host_) << error;
    host_->clear(0, 0, 0, 1);
    host_->bind();
    ASSERT_TRUE(RenderContextGL::saveHostTarget(kHostWidth, kHostHeight));
    if (initDeviceInSetUp()) {
        ASSERT_EQ(RenderDevice::init(RendererTypes::OpenGL, nullptr), RenderDevice::kInitOk);
    }
}

void GlDeviceTest::TearDown() {
    RenderDevice::shutdown();
    // Read after shutdown, so an error raised there also fails the test, and before egl_ goes,
    // since glGetError needs a current context.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    host_.reset();
    egl_.reset();
    vekgl::setProcResolver(nullptr);
    RenderDeviceTesting::resetProcessState();
}

RenderContextGL& GlDeviceTest::gl() {
    // The cast is unchecked, so this is valid only once the device has been initialised with the
    // OpenGL renderer.
    return *static_cast<RenderContextGL*>(RenderDevice::context());
}

uint32_t GlDeviceTest::boundDrawFramebuffer() const {
    GLint binding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &binding);
    return static_cast<uint32_t>(binding);
}

}  // namespace gltest
}  // namespace ZEL
