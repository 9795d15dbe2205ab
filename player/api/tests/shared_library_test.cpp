// The shared library as a host links it: only the two exported functions and the public header.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/api/tests/play_to_end.h"
#include "player/api/vek_player.h"

namespace {

TEST(VekPlayerLibrary, PlaysAFileThroughTheExportedFactory) {
    auto gl = vekheadless::GlContext::create();
    ASSERT_TRUE(gl);
    auto target = vekheadless::HostFramebuffer::create(128, 64);
    ASSERT_TRUE(target);
    target->bind();
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    VEK::IVekPlayer* player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    ASSERT_NE(player, nullptr);
    vektest::playToEnd(player, std::string("file://") + VEK_PLAYBACK_FIXTURES + "/tiny.mp4");
    VEK::IVekPlayer::destroy(player);
}

}  // namespace
