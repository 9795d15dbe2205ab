// The shared library loaded and unloaded twice in one process, as a host that loads it on demand
// does: every process-wide value the library sets up at load (roots, handle pools, decoder
// registry, logger, allocators) must be torn down at unload, and a second load must start afresh.
// Under AddressSanitizer a value left behind shows up as a leak report or a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <chrono>
#include <string>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/api/tests/play_to_end.h"
#include "player/api/vek_player.h"
#include "player/base/thread.h"

namespace {

using CreateFunction = VEK::IVekPlayer* (*)(VEK::GraphicsAPI::Enum, VEK::PlatformParameters*);
using DestroyFunction = void (*)(VEK::IVekPlayer*);

// The two exports under their C++ names.
constexpr const char* kCreateSymbol =
    "_ZN3VEK10IVekPlayer6createENS_11GraphicsAPI4EnumEPNS_18PlatformParametersE";
constexpr const char* kDestroySymbol = "_ZN3VEK10IVekPlayer7destroyEPS0_";

bool isOurs(const char* path) {
    return std::string(path).rfind(VEK_BUILD_DIR, 0) == 0;
}

// The system libraries the player brings in (libavcodec and its tree, SDL) stay loaded for the
// whole test: some of them (pixman and Xlib among them) leave allocations behind when they are
// unloaded, and those are not the player's. Our own libraries are left free to go.
void keepSystemLibrariesLoaded() {
    void* library = dlopen(VEK_PLAYER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0] && !isOurs(info->dlpi_name)) {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
    ASSERT_EQ(dlclose(library), 0) << dlerror();
}

// One whole round: load the library, play a file with sound to its end, destroy, unload.
void playOneRoundThroughFreshLibrary() {
    void* library = dlopen(VEK_PLAYER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<CreateFunction>(dlsym(library, kCreateSymbol));
    auto destroy = reinterpret_cast<DestroyFunction>(dlsym(library, kDestroySymbol));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);

    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    VEK::IVekPlayer* player = create(VEK::GraphicsAPI::OPENGL, &parameters);
    ASSERT_NE(player, nullptr);
    vektest::playToEnd(player, std::string("file://") + VEK_PLAYBACK_FIXTURES + "/withaudio.mp4",
                       std::chrono::seconds(20));
    destroy(player);

    ASSERT_EQ(dlclose(library), 0) << dlerror();
    // Really gone: nothing in the library keeps it loaded.
    void* still = dlopen(VEK_PLAYER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still) dlclose(still);
}

TEST(VekPlayerUnload, LoadsPlaysAndUnloadsTwiceInOneProcess) {
    auto gl = vekheadless::GlContext::create();
    ASSERT_TRUE(gl);
    auto target = vekheadless::HostFramebuffer::create(128, 64);
    ASSERT_TRUE(target);
    target->bind();
    keepSystemLibrariesLoaded();
    const int threadsAtStart = ZEL::Thread::processThreadCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        playOneRoundThroughFreshLibrary();
        EXPECT_EQ(ZEL::Thread::waitForProcessThreadCount(threadsAtStart, 2000), threadsAtStart);
    }
}

}  // namespace
