/*
 * Runs one headset session on the runtime. initialize starts the runtime, opens the session and
 * builds both eye targets; after that, each frame calls update for the predicted head pose and
 * submitFrame to commit both chains and move on to their next buffers. The two share session_:
 * update writes the predicted time and tracking state that submitFrame sends back, so update has
 * to come first. state_ gates the calls, and frames go out only while it is TRACKING. When the
 * headset disappears, update itself closes the session.
 */
#include "viewer/playback/hmd_device_rift.h"

#include <cstring>

#include "viewer/playback/hmd_gl_loader.h"

namespace VEK {

using namespace vekhmdgl;

HmdEyeTarget::HmdEyeTarget() {
    // Zeroing the whole struct leaves session null, which make and release read as not made. The
    // cast to void* keeps compilers from warning about clearing a class with a constructor.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    loadEntryPoints();
}

// session is set before the chain is requested, so after a false return the target already counts
// as made. release has to run before another try, as initialize does for both eyes.
bool HmdEyeTarget::make(int eye, RiftSession* rift, IVekPlayer* owner) {
    if (session) return true;
    session = rift;
    player = owner;
    fov = rift->hmdDesc.defaultEyeFov[eye == 0 ? 0 : 1];
    eyeRenderDesc = vekhmd::getRenderDesc(rift->session, eye, fov);
    const vekhmd::Sizei size =
        vekhmd::getFovTextureSize(rift->session, eyeRenderDesc.eye, fov, 1.0f);
    // The player's targets carry 16-bit sizes.
    const int w = size.w > 0xFFFF ? 0xFFFF : size.w;
    // Without the limit the uint16_t casts below would wrap: 70000 would become 4464 instead of
    // 65535.
    const int h = size.h > 0xFFFF ? 0xFFFF : size.h;

    swapChainDesc = {
        vekhmd::kTextureType2D, vekhmd::kFormatR8G8B8A8UnormSrgb, 1, w, h, 1, 1, false, 0, 0};
    if (vekhmd::failed(
            vekhmd::createTextureSwapChainGL(rift->session, &swapChainDesc, &swapChain))) {
        // A null chain tells release that there is no chain to destroy.
        swapChain = nullptr;
        return false;
    }
    int length = 0;
    vekhmd::getTextureSwapChainLength(rift->session, swapChain, &length);
    // A chain of 6 is used up to 4 and a negative length counts as 0, so the loops over the fixed
    // arrays stay in range.
    bufferCount = length < 0 ? 0 : (length > kMaxBuffers ? kMaxBuffers : length);

    // Every buffer gets its own framebuffer, depth-stencil and render target up front, so changing
    // buffers later only means picking other names, with nothing to attach again.
    for (int i = 0; i < bufferCount; ++i) {
        unsigned texture = 0;
        vekhmd::getTextureSwapChainBufferGL(rift->session, swapChain, i, &texture);
        textures[i] = texture;
        glGenRenderbuffers(1, &depthStencil[i]);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &framebuffers[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencil[i]);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (player) {
            NativeFramebuffer native{framebuffers[i]};
            renderTargets[i] = player->createRenderTarget(&native, static_cast<uint16_t>(w),
                                                          static_cast<uint16_t>(h));
        }
    }

    const vekhmd::Matrix4f p = vekhmd::projection(fov, HMDDeviceRift::kNearM, HMDDeviceRift::kFarM,
                                                  vekhmd::kProjectionClipRangeOpenGL);
    // The runtime's matrix is indexed by row first, while the view is stored column by column for
    // OpenGL: p.m[2][3] goes to projection[14].
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) view.projection[col * 4 + row] = p.m[row][col];
    }
    std::memset(view.eyeTransform, 0, sizeof(view.eyeTransform));
    view.eyeTransform[0] = view.eyeTransform[5] = view.eyeTransform[10] = view.eyeTransform[15] =
        1.0f;
    // Elements 12 to 14 hold the translation of a column-major matrix, so this is an identity
    // rotation moved by the runtime's own offset for the eye.
    view.eyeTransform[12] = eyeRenderDesc.hmdToEyeOffset.x;
    view.eyeTransform[13] = eyeRenderDesc.hmdToEyeOffset.y;
    view.eyeTransform[14] = eyeRenderDesc.hmdToEyeOffset.z;
    view.width = static_cast<uint16_t>(w);
    view.height = static_cast<uint16_t>(h);
    view.x = 0;
    view.y = 0;
    view.eye = static_cast<uint32_t>(eye);
    // Buffer 0 is the starting choice, because followCurrentIndex changes nothing when the runtime
    // gives no usable index.
    currentFramebuffer = framebuffers[0];
    view.renderTarget = renderTargets[0];
    followCurrentIndex();
    return true;
}

void HmdEyeTarget::followCurrentIndex() {
    if (!session || !swapChain) return;
    int index = -1;
    if (vekhmd::failed(
            vekhmd::getTextureSwapChainCurrentIndex(session->session, swapChain, &index))) {
        return;
    }
    // A buffer beyond those we hold has no framebuffer: keep drawing into the current one.
    if (index < 0 || index >= bufferCount) return;
    // The framebuffer and the render target change together, so that both name the same buffer.
    currentFramebuffer = framebuffers[index];
    view.renderTarget = renderTargets[index];
}

// Needs a live session, since the chain is destroyed through it, so callers release before
// vekhmd::destroy. The textures came from the chain and are only forgotten here, while the
// framebuffers around them are deleted first.
void HmdEyeTarget::release() {
    if (!session) return;
    for (int i = 0; i < bufferCount; ++i) {
        if (player) player->destroyRenderTarget(renderTargets[i]);
        renderTargets[i] = 0;
        if (framebuffers[i]) glDeleteFramebuffers(1, &framebuffers[i]);
        if (depthStencil[i]) glDeleteRenderbuffers(1, &depthStencil[i]);
        framebuffers[i] = 0;
        depthStencil[i] = 0;
        textures[i] = 0;
    }
    bufferCount = 0;
    currentFramebuffer = 0;
    if (swapChain) vekhmd::destroyTextureSwapChain(session->session, swapChain);
    swapChain = nullptr;
    session = nullptr;
    player = nullptr;
    std::memset(&view, 0, sizeof(view));
}

// Detection needs no session, so state() can tell whether a headset is present before initialize
// is called.
HMDDeviceRift::HMDDeviceRift(IVekPlayer* player)
    : player_(player), left_(new HmdEyeTarget), right_(new HmdEyeTarget), state_(detectedState()) {}

HMDDeviceRift::~HMDDeviceRift() {
    // shutdown releases the targets while the session still exists; the releases after it then
    // return at once.
    shutdown();
    left_->release();
    right_->release();
    delete left_;
    delete right_;
}

// Yields NO_RUNTIME, NO_HEADSET or HEADSET_PRESENT and never a session state, so the result is
// stored in state_ only when no session is open.
HmdState HMDDeviceRift::detectedState() {
    const vekhmd::DetectResult d = vekhmd::detect(0);
    if (!d.serviceRunning) return NO_RUNTIME;
    return d.headsetConnected ? HEADSET_PRESENT : NO_HEADSET;
}

// A failed start undoes what had been started and ends in INIT_FAILED. Neither update nor shutdown
// leaves that state, so another attempt takes a new device object.
int HMDDeviceRift::initialize(int graphicsApi) {
    if (state_ != HEADSET_PRESENT) return kHmdWrongState;
    if (graphicsApi != GraphicsAPI::OPENGL) return kHmdNotSupported;
    graphicsApi_ = graphicsApi;
    session_ = new RiftSession;
    std::memset(static_cast<void*>(session_), 0, sizeof(*session_));

    const bool started = !vekhmd::failed(vekhmd::initialize());
    if (!started || vekhmd::failed(vekhmd::create(&session_->session, &session_->luid))) {
        vekhmd::ErrorInfo info;
        vekhmd::getLastErrorInfo(&info);
        // A runtime started for a session that could not be made is not left running.
        if (started) vekhmd::shutdown();
        delete session_;
        session_ = nullptr;
        state_ = INIT_FAILED;
        return kHmdStartFailed;
    }
    session_->hmdDesc = vekhmd::getHmdDesc(session_->session);
    // If the left target fails, the right one is not attempted, and its release returns at once.
    if (!left_->make(0, session_, player_) || !right_->make(1, session_, player_)) {
        left_->release();
        right_->release();
        vekhmd::destroy(session_->session);
        vekhmd::shutdown();
        delete session_;
        session_ = nullptr;
        state_ = INIT_FAILED;
        return kHmdStartFailed;
    }
    state_ = SESSION_READY;
    return kHmdOk;
}

void HMDDeviceRift::update() {
    // Only NO_HEADSET is detected again here. HEADSET_PRESENT waits for initialize, and NO_RUNTIME
    // and INIT_FAILED stay as they are.
    switch (state_) {
        case NO_HEADSET:
            state_ = detectedState();
            return;
        case SESSION_READY:
        case TRACKING:
            break;
        default:
            return;
    }
    // The pose is requested for the time the frame with this index is expected to be shown, not
    // for the present moment.
    session_->predictedDisplayTimeS =
        vekhmd::getPredictedDisplayTime(session_->session, session_->frameIndex);
    session_->trackingState =
        vekhmd::getTrackingState(session_->session, session_->predictedDisplayTimeS, true);
    if (session_->trackingState.statusFlags & vekhmd::kStatusOrientationTracked) {
        state_ = TRACKING;
        const vekhmd::Quatf& q = session_->trackingState.headPose.thePose.orientation;
        headOrientation_ = {q.x, q.y, q.z, q.w};
        return;
    }
    // Tracking is lost. With the headset still there the session stays open, headOrientation_
    // keeps its last tracked value and submitFrame does nothing until tracking returns.
    if (detectedState() == HEADSET_PRESENT) {
        state_ = SESSION_READY;
    } else {
        shutdown();
    }
}

const RenderView* HMDDeviceRift::eyeTarget(int eye, int) {
    return eye == 0 ? &left_->view : &right_->view;
}

void HMDDeviceRift::submitFrame() {
    // Returning before the commits leaves both chains on their current buffers, so the next frame
    // draws into the same ones.
    if (state_ != TRACKING) return;
    vekhmd::ViewScaleDesc scale{};
    scale.hmdToEyeOffset[0] = left_->eyeRenderDesc.hmdToEyeOffset;
    scale.hmdToEyeOffset[1] = right_->eyeRenderDesc.hmdToEyeOffset;
    scale.hmdSpaceToWorldScaleInMeters = 1.0f;

    vekhmd::LayerEyeFov layer{};
    layer.header.type = vekhmd::kLayerTypeEyeFov;
    layer.header.flags = vekhmd::kLayerFlagTextureOriginAtBottomLeft;
    HmdEyeTarget* eyes[2] = {left_, right_};
    for (int e = 0; e < 2; ++e) {
        HmdEyeTarget* t = eyes[e];
        layer.colorTexture[e] = t->swapChain;
        layer.viewport[e] = {0, 0, t->view.width, t->view.height};
        vekhmd::commitTextureSwapChain(session_->session, t->swapChain);
        layer.fov[e] = t->fov;
        // This is the pose update read for this frame, not a fresh one. The position is zero
        // because the device hands out only an orientation.
        layer.renderPose[e].orientation = session_->trackingState.headPose.thePose.orientation;
        layer.renderPose[e].position = {0, 0, 0};
        layer.sensorSampleTime = session_->predictedDisplayTimeS;
    }
    // The next buffers are looked up after the commits, so the following frame draws where the
    // runtime points by then.
    for (HmdEyeTarget* t : eyes) t->followCurrentIndex();
    const vekhmd::LayerHeader* layers[] = {&layer.header};
    vekhmd::submitFrame(session_->session, session_->frameIndex, &scale, layers, 1);
    // update uses the same index for its prediction. It moves on only here, so a frame that was
    // not submitted leaves its number to the next.
    ++session_->frameIndex;
}

void HMDDeviceRift::recenter() {
    if (state_ != SESSION_READY && state_ != TRACKING) return;
    vekhmd::recenterTrackingOrigin(session_->session);
}

// Undoes initialize in reverse: targets, session, runtime. Detecting afterwards leaves
// HEADSET_PRESENT if the headset is still there, and initialize may then run again.
void HMDDeviceRift::shutdown() {
    if (!session_) return;
    left_->release();
    right_->release();
    vekhmd::destroy(session_->session);
    vekhmd::shutdown();
    delete session_;
    session_ = nullptr;
    state_ = detectedState();
}

}  // namespace VEK
