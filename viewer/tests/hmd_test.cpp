// Headset support against the simulated headset: discovery, the headset device's states and
// failures, eye images submitted through the video item, and the window headset device.
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <memory>

#include "platform/hmd/hmd_simulator.h"
#include "viewer/app/startup.h"
#include "viewer/playback/hmd_device_default.h"
#include "viewer/playback/hmd_device_rift.h"
#include "viewer/playback/hmd_discovery.h"
#include "viewer/playback/hmd_gl_loader.h"
#include "viewer/playback/play_item.h"
#include "viewer_test_support.h"

namespace {

using vektest::waitFor;

// An OpenGL 3.2 core context on an offscreen surface, current on the GUI thread.
class GlTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so a test never runs without a
    // current context. gl belongs to context and is valid only as long as it is.
    void SetUp() override {
        surface.setFormat(QSurfaceFormat::defaultFormat());
        surface.create();
        context.setFormat(QSurfaceFormat::defaultFormat());
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        gl = context.extraFunctions();
    }
    // Devices are locals of the test bodies, so they are gone by now and could still release their
    // GL objects in a current context. The simulator is global and has to be switched off, or the
    // next test would start with this one's configuration.
    void TearDown() override {
        vekhmd::sim::disable();
        context.doneCurrent();
    }
    // Declared before the context so that it is destroyed after it.
    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLExtraFunctions* gl = nullptr;
};

// Counts the resolver's calls to show that loadEntryPoints() returns how many names it asked for,
// not how many it found. With 3 of 71 names missing, the first run returns 71 and the second
// returns 3.
TEST_F(GlTest, EntryPointLoaderFetchesEachNameOnce) {
    // Static, so the resolver lambda can count without capturing anything.
    static int asked = 0;
    static int missing = 0;
    // Entry points loaded earlier in this process would not be asked for again, and the count
    // would fall short of 71.
    vekhmdgl::clearEntryPoints();
    vekhmdgl::setResolver([](const char* name) -> void* {
        ++asked;
        // Looks the name up in the context current on the calling thread, which SetUp provides.
        void* p = reinterpret_cast<void*>(QOpenGLContext::currentContext()->getProcAddress(name));
        if (!p) ++missing;
        return p;
    });
    EXPECT_EQ(vekhmdgl::functionCount(), 71);
    EXPECT_EQ(vekhmdgl::loadEntryPoints(), 71);
    EXPECT_EQ(asked, 71);
    EXPECT_TRUE(vekhmdgl::framebufferFunctionsPresent());
    // A second run asks only for what the driver did not have the first time.
    asked = 0;
    // Copied because the resolver goes on adding to missing during the second run.
    const int missingFirst = missing;
    EXPECT_EQ(vekhmdgl::loadEntryPoints(), missingFirst);
    EXPECT_EQ(asked, missingFirst);
    vekhmdgl::setResolver(nullptr);
}

// Walks initialize() through its refusals: without a headset even interface 1 gets kHmdWrongState,
// and with one present interface 2 gets kHmdNotSupported and leaves the state alone, so a later
// attempt remains possible.
TEST_F(GlTest, RiftDeviceRefusesWrongStateAndGraphicsInterface) {
    vekhmd::sim::Config config;
    config.headsetConnected = false;
    vekhmd::sim::enable(config);
    {
        VEK::HMDDeviceRift device(nullptr);
        EXPECT_EQ(device.state(), VEK::NO_HEADSET);
        EXPECT_EQ(device.initialize(1), VEK::kHmdWrongState);
        device.recenter();  // nothing to recentre before a session
        EXPECT_EQ(vekhmd::sim::recenterCount(), 0);
        vekhmd::sim::setHeadsetConnected(true);
        // The device learns of the plugged-in headset here, without being constructed anew.
        device.update();
        EXPECT_EQ(device.state(), VEK::HEADSET_PRESENT);
        EXPECT_EQ(device.initialize(2), VEK::kHmdNotSupported);
        EXPECT_EQ(device.state(), VEK::HEADSET_PRESENT);
    }
    vekhmd::sim::disable();
    // With the simulator off, a new device reports the missing runtime straight after
    // construction, before any update().
    VEK::HMDDeviceRift none(nullptr);
    EXPECT_EQ(none.state(), VEK::NO_RUNTIME);
}

// The headset is present, so initialize() gets past its state check and fails only when the
// session is created. By then the runtime is up, and the device must take it down again itself.
TEST_F(GlTest, FailedSessionCreateShutsRuntimeDown) {
    vekhmd::sim::Config config;
    config.failCreate = true;
    vekhmd::sim::enable(config);
    VEK::HMDDeviceRift device(nullptr);
    ASSERT_EQ(device.state(), VEK::HEADSET_PRESENT);
    EXPECT_EQ(device.initialize(1), VEK::kHmdStartFailed);
    EXPECT_EQ(device.state(), VEK::INIT_FAILED);
    EXPECT_FALSE(vekhmd::sim::runtimeInitialized());
    EXPECT_EQ(vekhmd::sim::liveSessions(), 0);
    // A failed device hands out empty views, never garbage.
    EXPECT_EQ(device.eyeTarget(0, 0)->renderTarget, 0u);
    EXPECT_EQ(device.eyeTarget(1, 0)->width, 0);
}

// The runtime's chain of 6 buffers is longer than an eye target's array, so the device publishes
// only kMaxBuffers of them while the runtime still cycles through all 6.
TEST_F(GlTest, LongSwapChainIsBoundedToWhatEyeTargetHolds) {
    vekhmd::sim::Config config;
    config.swapChainLength = 6;
    config.eyeTextureSize = {32, 32};
    vekhmd::sim::enable(config);
    VEK::HMDDeviceRift device(nullptr);
    ASSERT_EQ(device.initialize(1), VEK::kHmdOk);
    EXPECT_EQ(device.eyeBufferCount(0), VEK::HmdEyeTarget::kMaxBuffers);
    EXPECT_EQ(device.eyeBufferCount(1), VEK::HmdEyeTarget::kMaxBuffers);
    // Cycle through the whole chain twice: indexes past the fourth buffer are survived.
    for (int frame = 0; frame < 12; ++frame) {
        device.update();
        // Checked on each pass because a frame submitted without tracking is not counted, which
        // would spoil the total of 12.
        ASSERT_EQ(device.state(), VEK::TRACKING);
        device.submitFrame();
    }
    EXPECT_EQ(vekhmd::sim::submitCount(), 12);
    // Called explicitly so that the released chains and runtime can be checked while the device
    // object still exists.
    device.shutdown();
    EXPECT_EQ(vekhmd::sim::liveSwapChains(), 0);
    EXPECT_FALSE(vekhmd::sim::runtimeInitialized());
}

// Follows one session from ready to tracking, through a tracking loss and back, to an unplug.
// Losing tracking keeps the session open and only holds back frames; losing the headset ends it.
TEST_F(GlTest, TrackingLossFreezesOrientationAndUnplugShutsDown) {
    vekhmd::sim::Config config;
    config.eyeTextureSize = {32, 32};
    config.poses = {{0.0, 90.0f, 0.0f, 0.0f, true}};
    vekhmd::sim::enable(config);
    VEK::HMDDeviceRift device(nullptr);
    ASSERT_EQ(device.initialize(1), VEK::kHmdOk);
    EXPECT_EQ(device.state(), VEK::SESSION_READY);
    device.update();
    EXPECT_EQ(device.state(), VEK::TRACKING);
    const VEK::Quaternion turned = device.headOrientation();
    // A turn of 90 degrees about the vertical axis has y = sin(45 degrees), about 0.7071.
    EXPECT_NEAR(turned.y, std::sqrt(0.5f), 1e-5);

    // The untracked pose carries zero angles on purpose: a device that used it would drop y from
    // 0.7071 to 0.
    vekhmd::sim::setPose(0.0f, 0.0f, 0.0f, false);
    device.update();
    EXPECT_EQ(device.state(), VEK::SESSION_READY);
    EXPECT_EQ(device.headOrientation().y, turned.y);  // frozen at the last tracked pose
    device.submitFrame();
    EXPECT_EQ(vekhmd::sim::submitCount(), 0);

    vekhmd::sim::setPose(0.0f, 0.0f, 0.0f, true);
    device.update();
    EXPECT_EQ(device.state(), VEK::TRACKING);
    device.recenter();
    EXPECT_EQ(vekhmd::sim::recenterCount(), 1);

    // No shutdown() follows: update() alone has to notice the unplug and close the session.
    vekhmd::sim::setHeadsetConnected(false);
    device.update();
    EXPECT_EQ(device.state(), VEK::NO_HEADSET);
    EXPECT_EQ(vekhmd::sim::liveSessions(), 0);
}

// Paints the two eye targets in different colours, submits, and reads the window's pixels back to
// see where each eye landed. Mono mode is then checked on a second device with the same player.
TEST_F(GlTest, WindowHeadsetDeviceShowsBothEyesSideBySide) {
    // The window headset device copies into framebuffer 0: a 200 x 100 window's back buffer.
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFormat(QSurfaceFormat::defaultFormat());
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(context.makeCurrent(&window));
    VEK::PlatformParameters parameters{};
    // Created with the window's context current. The player must outlive both devices, hence the
    // inner blocks that end before destroy().
    VEK::IVekPlayer* player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    ASSERT_TRUE(player);
    {
        VEK::HMDDeviceDefault stereo(player, 200, 100, false);
        EXPECT_EQ(stereo.state(), VEK::HEADSET_PRESENT);
        EXPECT_EQ(stereo.initialize(2), VEK::kHmdNotSupported);
        ASSERT_EQ(stereo.initialize(1), VEK::kHmdOk);
        EXPECT_EQ(stereo.eyeCount(), 2);
        const VEK::RenderView* left = stereo.eyeTarget(0, 0);
        const VEK::RenderView* right = stereo.eyeTarget(1, 0);
        EXPECT_EQ(left->width, 100);
        EXPECT_EQ(left->height, 100);
        // Element 12 is the sideways shift of a column-major matrix: the eyes sit 0.032 either
        // side of the middle, 0.064 apart.
        EXPECT_FLOAT_EQ(left->eyeTransform[12], -0.032f);
        EXPECT_FLOAT_EQ(right->eyeTransform[12], 0.032f);
        EXPECT_FLOAT_EQ(left->projection[5], 1.0f);  // 90 degrees vertical
        // In the usual OpenGL perspective matrix this is -(far + near) / (far - near), so the far
        // plane lies about 50000 times as far away as the near one.
        EXPECT_FLOAT_EQ(left->projection[10], -1.00004005f);
        // Paint each eye its own colour through the framebuffers the player knows.
        const float colours[2][3] = {{1, 0, 0}, {0, 1, 0}};
        for (int eye = 0; eye < 2; ++eye) {
            const VEK::RenderView* v = stereo.eyeTarget(eye, 0);
            // renderTarget is the player's own handle and has to be translated into a GL
            // framebuffer name before GL can bind it.
            gl->glBindFramebuffer(GL_FRAMEBUFFER, player->renderTargetNativeId(v->renderTarget));
            gl->glClearColor(colours[eye][0], colours[eye][1], colours[eye][2], 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        stereo.update();
        EXPECT_EQ(stereo.state(), VEK::TRACKING);
        stereo.submitFrame();
        uint8_t px[4];
        // glReadPixels reads from the read framebuffer, so it is bound explicitly rather than
        // relying on what submitFrame() left bound. The buffers are not swapped before reading,
        // since a swap may leave the back buffer undefined.
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        struct Probe {
            int x;
            uint8_t r, g;
        };
        // Columns 10 and 90 lie near both ends of the left half (0 to 99), 110 and 190 near both
        // ends of the right half, so a shifted or wrongly scaled copy shows up as well as swapped
        // eyes.
        for (const Probe& p :
             {Probe{10, 255, 0}, Probe{90, 255, 0}, Probe{110, 0, 255}, Probe{190, 0, 255}}) {
            gl->glReadPixels(p.x, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[0], p.r) << "x " << p.x;
            EXPECT_EQ(px[1], p.g) << "x " << p.x;
        }
        stereo.shutdown();
        // Back in the state that initialize() started from.
        EXPECT_EQ(stereo.state(), VEK::HEADSET_PRESENT);
    }
    {
        VEK::HMDDeviceDefault mono(player, 128, 72, true);
        ASSERT_EQ(mono.initialize(1), VEK::kHmdOk);
        EXPECT_EQ(mono.eyeCount(), 1);
        // Asking for the second eye in mono yields the same view as the first, not null.
        EXPECT_EQ(mono.eyeTarget(1, 0), mono.eyeTarget(0, 0));
        EXPECT_EQ(mono.eyeTarget(0, 0)->width, 128);
        EXPECT_EQ(mono.eyeTarget(0, 0)->height, 72);
    }
    VEK::IVekPlayer::destroy(player);
}

// The video item with the simulated headset.
class HeadsetItem : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vekapp::registerTypesBeforeEngine(); }
    // Each test sets the simulator up before calling this, because the item looks for a runtime
    // when it starts and does not look again if there was none.
    void open() {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->load(vektest::qmlDir() + QStringLiteral("/play_window.qml"));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        item = window->findChild<VEK::PlayItem*>(QStringLiteral("player"));
        ASSERT_TRUE(item);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void play() {
        item->setSource(vektest::fixture("gradient.mp4"));
        ASSERT_TRUE(waitFor([&] { return item->loaded(); }, 10000));
        // The clip lasts only 2 s; without looping it could end while a test is still waiting for
        // frames.
        item->setLoop(true);
        item->resume();
        ASSERT_TRUE(waitFor([&] { return item->isPlaying() && item->elapsedTime() > 100; }, 5000));
    }
    void TearDown() override {
        // The engine goes first, taking window and item with it, so that a running headset session
        // ends while the simulator is still there to receive the calls.
        engine.reset();
        vekhmd::sim::disable();
    }
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Both pointers refer to objects that live and die with the engine.
    QQuickWindow* window = nullptr;
    VEK::PlayItem* item = nullptr;
};

// The runtime is there from the start and only the headset is missing, so discovery keeps polling.
// The wait is one poll interval plus 500 ms of slack.
TEST_F(HeadsetItem, HeadsetPluggedInIsFoundWithinDiscoveryInterval) {
    vekhmd::sim::Config config;
    config.headsetConnected = false;
    vekhmd::sim::enable(config);
    open();
    EXPECT_FALSE(item->deviceFound());
    vekhmd::sim::setHeadsetConnected(true);
    ASSERT_TRUE(
        waitFor([&] { return item->deviceFound(); }, VEK::HmdDiscovery::kPollIntervalMs + 500));
}

// Unlike a missing headset, a missing runtime is final: the simulator comes on after the item has
// started, and a full poll interval passes without a find. Enabling the headset must then leave
// the clip playing and submit nothing.
TEST_F(HeadsetItem, NoRuntimeAtStartIsNeverFound) {
    vekhmd::sim::disable();
    open();
    vekhmd::sim::enable(vekhmd::sim::Config());
    vektest::spin(VEK::HmdDiscovery::kPollIntervalMs + 500);
    EXPECT_FALSE(item->deviceFound());
    item->enableHmd();
    play();
    vektest::spin(300);
    EXPECT_EQ(vekhmd::sim::submitCount(), 0);
}

// Runs the whole path from the item to the simulated headset: submitted pictures, tracking lost
// and regained, recentring, and release. The item's calls take effect later, so each result is
// waited for.
TEST_F(HeadsetItem, EnableHmdSubmitsClipToBothEyesAndTrackingLossStopsSubmits) {
    vekhmd::sim::Config config;
    config.eyeTextureSize = {160, 176};
    vekhmd::sim::enable(config);
    open();
    ASSERT_TRUE(item->deviceFound());
    play();
    item->enableHmd();
    ASSERT_TRUE(waitFor([&] { return vekhmd::sim::submitCount() > 10; }, 5000));
    EXPECT_EQ(vekhmd::sim::liveSwapChains(), 2);
    for (int eye = 0; eye < 2; ++eye) {
        const vekhmd::sim::EyeImage img = vekhmd::sim::submittedEye(eye);
        ASSERT_EQ(img.width, 160);
        ASSERT_EQ(img.height, 176);
        // Offset of the centre pixel at 4 bytes each: for 160 x 176 that is (88 * 160 + 80) * 4 =
        // 56640.
        const size_t at = (size_t(img.height / 2) * img.width + img.width / 2) * 4;
        const vektest::Rgb c{double(img.rgba[at]), double(img.rgba[at + 1]),
                             double(img.rgba[at + 2])};
        EXPECT_TRUE(vektest::looksLikeGradient(c))
            << "eye " << eye << ": " << c.r << " " << c.g << " " << c.b;
    }

    vekhmd::sim::setPose(0.0f, 0.0f, 0.0f, false);
    // Frames already under way may still be submitted after tracking is lost, so the count is
    // taken only once they have drained and must then hold for 500 ms.
    vektest::spin(300);
    const int64_t frozen = vekhmd::sim::submitCount();
    vektest::spin(500);
    EXPECT_EQ(vekhmd::sim::submitCount(), frozen);
    vekhmd::sim::setPose(0.0f, 0.0f, 0.0f, true);
    ASSERT_TRUE(waitFor([&] { return vekhmd::sim::submitCount() > frozen + 5; }, 3000));

    item->centerHmd();
    ASSERT_TRUE(waitFor([&] { return vekhmd::sim::recenterCount() == 1; }, 3000));

    item->disableHmd();
    ASSERT_TRUE(waitFor([&] { return vekhmd::sim::liveSwapChains() == 0; }, 3000));
    EXPECT_FALSE(vekhmd::sim::runtimeInitialized());
}

// Session creation fails although a headset is present. The position must still advance by 300 ms,
// which shows that the failure did not stop playback in the window.
TEST_F(HeadsetItem, FailedHeadsetStartKeepsWindowPlaying) {
    vekhmd::sim::Config config;
    config.failCreate = true;
    vekhmd::sim::enable(config);
    open();
    play();
    item->enableHmd();
    const qulonglong before = item->elapsedTime();
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() > before + 300; }, 5000));
    EXPECT_EQ(vekhmd::sim::submitCount(), 0);
    EXPECT_FALSE(vekhmd::sim::runtimeInitialized());
}

TEST_F(HeadsetItem, HeadsetTurnsThePicture) {
    vekhmd::sim::Config config;
    config.eyeTextureSize = {64, 64};
    vekhmd::sim::enable(config);
    open();
    play();
    // On a still picture, a change of colour can come only from the turned head. Frames go on
    // being submitted while paused, which the wait below relies on.
    item->pause();
    ASSERT_TRUE(waitFor([&] { return item->isPaused(); }, 5000));
    item->enableHmd();
    ASSERT_TRUE(waitFor([&] { return vekhmd::sim::submitCount() > 3; }, 5000));
    vektest::spin(200);
    const QImage straight = window->grabWindow();
    const vektest::Rgb a =
        vektest::meanColour(straight, straight.width() / 2, straight.height() / 2, 2);
    vekhmd::sim::setPose(30.0f, 0.0f, 0.0f, true);
    vektest::spin(300);
    const QImage turned = window->grabWindow();
    const vektest::Rgb b = vektest::meanColour(turned, turned.width() / 2, turned.height() / 2, 2);
    // 30 of 360 degrees: about 21 levels of red in the item's own view, which follows the head.
    EXPECT_GT(std::abs(b.r - a.r), 14.0) << a.r << " -> " << b.r;
    // The bounds tell 30 degrees from other angles: a turn of 15 would give about 10.7 levels and
    // one of 45 about 32, both outside 14 to 30.
    EXPECT_LT(std::abs(b.r - a.r), 30.0) << a.r << " -> " << b.r;
}

}  // namespace
