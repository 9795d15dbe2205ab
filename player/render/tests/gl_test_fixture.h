// A render device with the OpenGL context on Mesa (surfaceless EGL), drawing into a 64 x 32 host
// framebuffer, plus a resolver that can count or alter chosen OpenGL calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/render/render_context_gl.h"

namespace ZEL {
namespace gltest {

// What the spying resolver records. Reset by every fixture set-up.
struct Spy {
    std::set<std::string> missing;  // names the resolver pretends the driver lacks
    int reportedTextureUnits = 0;   // non-zero: GL_MAX_TEXTURE_IMAGE_UNITS answers this
    int viewportCalls = 0;
    int clearCalls = 0;
    unsigned lastClearBits = 0;
    int bindTextureCalls = 0;
    int activeTextureCalls = 0;
    unsigned highestActiveUnit = 0;
    int pushDebugGroupCalls = 0;
    int uniformMatrix4Calls = 0;
    int generateMipmapCalls = 0;
    unsigned char lastMatrixTranspose = 0xFF;
};
Spy& spy();

// Resolves through EGL, replacing the spied entry points and hiding spy().missing.
void* spyingResolver(const char* name);

class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr int kHostWidth = 64;
    static constexpr int kHostHeight = 32;

    void SetUp() override;
    void TearDown() override;
    // Override to start without the device (for tests of init itself).
    virtual bool initDeviceInSetUp() const { return true; }

    RenderContextGL& gl();  // the device's context
    uint32_t boundDrawFramebuffer() const;

    std::unique_ptr<vekheadless::GlContext> egl_;
    std::unique_ptr<vekheadless::HostFramebuffer> host_;
};

}  // namespace gltest
}  // namespace ZEL
