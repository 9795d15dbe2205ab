/*
 * Draws each eye into a texture-backed framebuffer that the player knows as a render target, then
 * blits the results into the window. initialize makes the targets and sets SESSION_READY, the next
 * update moves on to TRACKING, and shutdown releases the targets and goes back to HEADSET_PRESENT,
 * from where initialize can run again. The window size is fixed at construction, and both the eye
 * sizes and the blit rectangles are derived from it.
 */
#include "viewer/playback/hmd_device_default.h"

#include <cmath>
#include <cstring>

#include "viewer/playback/hmd_gl_loader.h"
#include "viewer/playback/view_math.h"

namespace VEK {

using namespace vekhmdgl;

namespace {
// Half the distance between the eyes of an average adult, metres.
constexpr float kHalfIpdM = 0.032f;
// A 90-degree vertical field of view for each eye image.
constexpr float kEyeFovDeg = 90.0f;
}  // namespace

HmdWindowEyeTarget::HmdWindowEyeTarget()
    : player(nullptr), framebuffer(0), depthStencil(0), colorTexture(0) {
    std::memset(&view, 0, sizeof(view));
    // make and release call through these pointers, so the context already has to be current when
    // the target is constructed.
    loadEntryPoints();
}

// A set player marks the target as made, so a second call keeps the first size until release has
// run.
void HmdWindowEyeTarget::make(int eye, IVekPlayer* owner, int width, int height) {
    if (player) return;
    player = owner;
    view.width = static_cast<uint16_t>(width);
    view.height = static_cast<uint16_t>(height);
    view.x = 0;
    view.y = 0;
    view.eye = static_cast<uint32_t>(eye);
    vekview::eyeTranslation(eye == 0 ? -kHalfIpdM : kHalfIpdM, view.eyeTransform);
    // The aspect ratio is that of one eye image: half of a 1920 x 1080 window is 960 x 1080, about
    // 0.89.
    vekview::perspective(kEyeFovDeg, static_cast<float>(width) / static_cast<float>(height),
                         view.projection);

    ::glGenTextures(1, &colorTexture);
    ::glBindTexture(GL_TEXTURE_2D, colorTexture);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    ::glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
    ::glClearColor(0, 0, 0, 1);
    ::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    NativeFramebuffer native{framebuffer};
    view.renderTarget = player->createRenderTarget(&native, view.width, view.height);
}

// Gives back the player's render target before deleting the framebuffer it was made from. The null
// player and zeroed names turn a repeated call into a no-op.
void HmdWindowEyeTarget::release() {
    if (player) {
        player->destroyRenderTarget(view.renderTarget);
        view.renderTarget = 0;
        player = nullptr;
    }
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
    if (colorTexture) ::glDeleteTextures(1, &colorTexture);
    framebuffer = depthStencil = colorTexture = 0;
    std::memset(&view, 0, sizeof(view));
}

HMDDeviceDefault::HMDDeviceDefault(IVekPlayer* player, int width, int height, bool mono)
    : player_(player),
      left_(new HmdWindowEyeTarget),
      right_(new HmdWindowEyeTarget),
      windowWidth_(width),
      windowHeight_(height),
      mono_(mono) {}

HMDDeviceDefault::~HMDDeviceDefault() {
    // After this round the unconditional releases below find nothing left to do.
    if (state_ == SESSION_READY || state_ == TRACKING) {
        left_->release();
        right_->release();
    }
    left_->release();
    right_->release();
    delete left_;
    delete right_;
}

int HMDDeviceDefault::initialize(int graphicsApi) {
    // The state is tested before the API, so a second initialize without a shutdown between them
    // gets kHmdWrongState whatever it asks for.
    if (state_ != HEADSET_PRESENT) return kHmdWrongState;
    if (graphicsApi != GraphicsAPI::OPENGL) return kHmdNotSupported;
    graphicsApi_ = graphicsApi;
    if (mono_) {
        // In mono the right target is never made; its release then has nothing to delete.
        left_->make(0, player_, windowWidth_, windowHeight_);
    } else {
        left_->make(0, player_, windowWidth_ / 2, windowHeight_);
        right_->make(1, player_, windowWidth_ / 2, windowHeight_);
    }
    state_ = SESSION_READY;
    return kHmdOk;
}

void HMDDeviceDefault::update() {
    if (state_ == SESSION_READY) state_ = TRACKING;
}

void HMDDeviceDefault::shutdown() {
    if (state_ != SESSION_READY && state_ != TRACKING) return;
    left_->release();
    right_->release();
    state_ = HEADSET_PRESENT;
}

const RenderView* HMDDeviceDefault::eyeTarget(int eye, int) {
    // In mono any eye index yields the left view. The pointer stays the same across shutdown and
    // initialize, but the view is all zero while the target is not made.
    return (!mono_ && eye != 0) ? &right_->view : &left_->view;
}

// Blits are clipped by the scissor box too, so the test is switched off before copying, and it
// stays off afterwards.
void HMDDeviceDefault::submitFrame() {
    ::glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, left_->framebuffer);
    const GLint lw = left_->view.width, lh = left_->view.height;
    if (mono_) {
        glBlitFramebuffer(0, 0, lw, lh, 0, 0, windowWidth_, windowHeight_, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    } else {
        // The right half starts where the left one ends, which also holds for odd widths: at 1281
        // the left covers 640 columns and the right 641, its 640-pixel image being stretched by
        // one.
        glBlitFramebuffer(0, 0, lw, lh, 0, 0, windowWidth_ / 2, windowHeight_, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, right_->framebuffer);
        glBlitFramebuffer(0, 0, right_->view.width, right_->view.height, windowWidth_ / 2, 0,
                          windowWidth_, windowHeight_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ::glFinish();
}

}  // namespace VEK
