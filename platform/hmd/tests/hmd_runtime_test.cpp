// The headset runtime: off by default, pose scripts, swap-chain cycling with read-back of the
// committed image, and the projection against a textbook frustum.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/hmd/hmd_runtime.h"
#include "platform/hmd/hmd_simulator.h"

namespace {

using namespace vekhmd;

// The simulator's on/off state and the runtime outlive a test body, and a failed ASSERT leaves
// that body early, so both are reset here for the next test.
class HmdRuntime : public ::testing::Test {
protected:
    void TearDown() override {
        sim::disable();
        shutdown();
    }
};

TEST_F(HmdRuntime, WithoutSimulatorReportsNoServiceAndRefusesToStart) {
    sim::disable();
    const DetectResult d = detect(0);
    EXPECT_FALSE(d.serviceRunning);
    EXPECT_FALSE(d.headsetConnected);
    EXPECT_TRUE(failed(initialize()));
    // A junk non-null value, so the check below shows that a refused create() writes null to the
    // handle and does not just leave it alone.
    Session s = reinterpret_cast<Session>(1);
    EXPECT_TRUE(failed(create(&s, nullptr)));
    EXPECT_EQ(s, nullptr);
}

TEST_F(HmdRuntime, EnvironmentSwitchesSimulatorOn) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{"", false}, {"0", false}, {"1", true}, {"/no/such/script", false}};
    for (const Case& c : cases) {
        // Each case starts switched off; otherwise the "1" case would still be on when the
        // unreadable path after it is tried.
        sim::disable();
        setenv("VEK_HMD_SIMULATE", c.value, 1);
        std::string error;
        EXPECT_EQ(sim::enableFromEnvironment(&error), c.on) << c.value;
        EXPECT_EQ(detect(0).serviceRunning, c.on) << c.value;
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("VEK_HMD_SIMULATE");
}

TEST_F(HmdRuntime, PoseScriptParsesKeysAndRejectsBadLines) {
    std::vector<sim::PoseKey> keys;
    std::string error;
    ASSERT_TRUE(
        sim::parsePoseScript("# look left then lose tracking\n0 0 0 0\n\n1.5 90 -10 5\n"
                             "2 90 -10 5 lost\n",
                             &keys, &error))
        << error;
    // The comment and the blank line give no key, so five lines make three. This must stop the
    // test on failure, as keys[1] and keys[2] are read next.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_FLOAT_EQ(keys[1].yawDeg, 90.0f);
    EXPECT_FLOAT_EQ(keys[1].pitchDeg, -10.0f);
    EXPECT_TRUE(keys[1].tracked);
    EXPECT_FALSE(keys[2].tracked);

    // In order: no keys at all, too few numbers, an unknown fifth word, time running backwards, a
    // word for a number, and a NaN angle.
    const char* bad[] = {"", "0 1 2", "0 0 0 0 spin", "1 0 0 0\n0 0 0 0", "x 0 0 0", "0 nan 0 0"};
    for (const char* text : bad) {
        EXPECT_FALSE(sim::parsePoseScript(text, &keys, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(HmdRuntime, TrackingFollowsScriptAndLostKeys) {
    sim::Config config;
    // Both keys hold yaw 90, so interpolation gives 90 at any time sampled and only the tracked
    // flag differs.
    config.poses = {{0.0, 90.0f, 0.0f, 0.0f, true}, {100.0, 90.0f, 0.0f, 0.0f, false}};
    sim::enable(config);
    ASSERT_EQ(initialize(), kSuccess);
    Session s = nullptr;
    ASSERT_EQ(create(&s, nullptr), kSuccess);
    TrackingState t = getTrackingState(s, 1.0, true);
    EXPECT_TRUE(t.statusFlags & kStatusOrientationTracked);
    // 90 degrees about the vertical axis.
    EXPECT_NEAR(t.headPose.thePose.orientation.y, std::sqrt(0.5f), 1e-5);
    // A turn by a has w = cos(a/2) and, about the vertical axis, y = sin(a/2); for 90 degrees both
    // are 0.7071.
    EXPECT_NEAR(t.headPose.thePose.orientation.w, std::sqrt(0.5f), 1e-5);
    // 150 s lies past the last key at 100 s, which holds, so the lost state does too.
    t = getTrackingState(s, 150.0, true);
    EXPECT_FALSE(t.statusFlags & kStatusOrientationTracked);
    // Recentring makes the current direction forward.
    ASSERT_EQ(recenterTrackingOrigin(s), kSuccess);
    t = getTrackingState(s, 1.0, true);
    EXPECT_NEAR(t.headPose.thePose.orientation.w, 1.0f, 1e-5);
    destroy(s);
    EXPECT_EQ(sim::liveSessions(), 0);
}

TEST_F(HmdRuntime, ProjectionMatchesFrustum) {
    // Unequal tangents keep the off-centre terms from vanishing: m[0][2] is 0.4 / 2.0 = 0.2 and
    // m[1][2] is 0.5 / 1.5 = 0.333.
    const FovPort fov{1.0f, 0.5f, 0.8f, 1.2f};
    const float n = 0.1f, f = 1000.0f;
    const Matrix4f m = projection(fov, n, f, kProjectionClipRangeOpenGL);
    // glFrustum(l, r, b, t, n, f) with l = -left*n, r = right*n, b = -down*n, t = up*n.
    const float l = -0.8f * n, r = 1.2f * n, b = -0.5f * n, t = 1.0f * n;
    EXPECT_FLOAT_EQ(m.m[0][0], 2 * n / (r - l));
    EXPECT_FLOAT_EQ(m.m[0][2], (r + l) / (r - l));
    EXPECT_FLOAT_EQ(m.m[1][1], 2 * n / (t - b));
    EXPECT_FLOAT_EQ(m.m[1][2], (t + b) / (t - b));
    EXPECT_FLOAT_EQ(m.m[2][2], -(f + n) / (f - n));
    EXPECT_FLOAT_EQ(m.m[2][3], -2 * f * n / (f - n));
    EXPECT_FLOAT_EQ(m.m[3][2], -1.0f);
    EXPECT_FLOAT_EQ(m.m[3][3], 0.0f);
}

TEST_F(HmdRuntime, SwapChainCyclesAndSubmitKeepsCommittedImage) {
    std::string error;
    // The swap-chain calls need this context. It ends with the test body, before TearDown, so the
    // chains are destroyed in the body.
    auto gl = vekheadless::GlContext::create(&error);
    ASSERT_TRUE(gl) << error;
    sim::Config config;
    config.swapChainLength = 3;
    config.eyeTextureSize = {16, 8};
    sim::enable(config);
    ASSERT_EQ(initialize(), kSuccess);
    Session s = nullptr;
    ASSERT_EQ(create(&s, nullptr), kSuccess);
    TextureSwapChain chains[2] = {};
    for (int eye = 0; eye < 2; ++eye) {
        TextureSwapChainDesc desc{
            kTextureType2D, kFormatR8G8B8A8UnormSrgb, 1, 16, 8, 1, 1, false, 0, 0};
        ASSERT_EQ(createTextureSwapChainGL(s, &desc, &chains[eye]), kSuccess);
        int length = 0;
        ASSERT_EQ(getTextureSwapChainLength(s, chains[eye], &length), kSuccess);
        EXPECT_EQ(length, 3);
    }
    unsigned name = 0;
    // Valid indices are 0 to 2, so 3 is the first one out of range.
    EXPECT_TRUE(failed(getTextureSwapChainBufferGL(s, chains[0], 3, &name)));

    // Paint the current buffer of each eye its own colour, commit and submit.
    const float colours[2][3] = {{1, 0, 0}, {0, 0, 1}};
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    // Zeroed, so the viewports stay empty; the image read back is still expected at the chain's
    // full 16 x 8.
    LayerEyeFov layer{};
    layer.header = {kLayerTypeEyeFov, kLayerFlagTextureOriginAtBottomLeft};
    for (int eye = 0; eye < 2; ++eye) {
        int index = -1;
        ASSERT_EQ(getTextureSwapChainCurrentIndex(s, chains[eye], &index), kSuccess);
        EXPECT_EQ(index, 0);
        ASSERT_EQ(getTextureSwapChainBufferGL(s, chains[eye], index, &name), kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // Channels are only 0 or 1, which sRGB encoding leaves unchanged, so the bytes read back
        // are exactly 0 or 255.
        glClearColor(colours[eye][0], colours[eye][1], colours[eye][2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(commitTextureSwapChain(s, chains[eye]), kSuccess);
        ASSERT_EQ(getTextureSwapChainCurrentIndex(s, chains[eye], &index), kSuccess);
        // Commit moves on from buffer 0 to 1, which was never painted; the submitted image must
        // therefore come from the committed buffer, not the current one.
        EXPECT_EQ(index, 1);
        layer.colorTexture[eye] = chains[eye];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    const LayerHeader* layers[] = {&layer.header};
    ASSERT_EQ(submitFrame(s, 0, nullptr, layers, 1), kSuccess);
    EXPECT_EQ(sim::submitCount(), 1);
    for (int eye = 0; eye < 2; ++eye) {
        const sim::EyeImage img = sim::submittedEye(eye);
        // The sizes are asserted first because an empty image would make rgba[0] an out-of-range
        // read.
        ASSERT_EQ(img.width, 16);
        ASSERT_EQ(img.height, 8);
        // Bytes 0 and 2 are red and blue of the bottom-left pixel; opposite colours per eye also
        // expose swapped eyes.
        EXPECT_EQ(img.rgba[0], eye == 0 ? 255 : 0);
        EXPECT_EQ(img.rgba[2], eye == 0 ? 0 : 255);
    }
    for (TextureSwapChain c : chains) destroyTextureSwapChain(s, c);
    EXPECT_EQ(sim::liveSwapChains(), 0);
    destroy(s);
}

}  // namespace
