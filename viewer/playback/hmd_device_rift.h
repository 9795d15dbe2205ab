// The headset device on our headset runtime (platform/hmd): one session, one texture swap
// chain per eye with an OpenGL framebuffer around each swap-chain texture, registered with the
// player as render targets; the predicted head pose read every frame; both eye images submitted
// as one eye-field-of-view layer.
//
// Threads: made, driven and destroyed on the OpenGL thread with the window's context current
// (the video item's scene-graph synchronisation).
#pragma once

#include <cstdint>

#include "platform/hmd/hmd_runtime.h"
#include "viewer/playback/hmd_device.h"

namespace VEK {

// The device's runtime record.
struct RiftSession {
    vekhmd::Session session;
    vekhmd::GraphicsLuid luid;
    vekhmd::HmdDesc hmdDesc;
    vekhmd::TrackingState trackingState;
    uint32_t frameIndex;
    double predictedDisplayTimeS;
};

// The per-eye target: a swap chain of at most kMaxBuffers textures, each with a framebuffer and
// depth-stencil renderbuffer, each registered with the player.
struct HmdEyeTarget {
    // Runtimes hand out two or three buffers; a longer chain is used only up to this many.
    static constexpr int kMaxBuffers = 4;

    RenderView view;
    uint32_t currentFramebuffer;
    uint32_t depthStencil[kMaxBuffers];
    uint32_t textures[kMaxBuffers];
    uint32_t framebuffers[kMaxBuffers];
    uint32_t renderTargets[kMaxBuffers];
    vekhmd::EyeRenderDesc eyeRenderDesc;
    vekhmd::TextureSwapChainDesc swapChainDesc;
    vekhmd::TextureSwapChain swapChain;
    vekhmd::FovPort fov;
    RiftSession* session;  // null while not made
    IVekPlayer* player;
    int bufferCount;

    HmdEyeTarget();
    // Makes the target once; a second call does nothing. False when the runtime refused the chain.
    bool make(int eye, RiftSession* rift, IVekPlayer* owner);
    void release();
    // Moves drawing to the buffer the runtime expects next (when the runtime says and we hold it).
    void followCurrentIndex();
};

class HMDDeviceRift : public IHMDDevice {
public:
    // Near and far planes of the eye projections, metres.
    static constexpr float kNearM = 0.1f;
    static constexpr float kFarM = 1000.0f;

    explicit HMDDeviceRift(IVekPlayer* player);
    ~HMDDeviceRift() override;

    int reservedQueryA() override { return 1; }
    void update() override;
    HmdState state() override { return state_; }
    int initialize(int graphicsApi) override;
    void shutdown() override;
    Quaternion headOrientation() override { return headOrientation_; }
    int eyeCount() override { return 2; }
    int reservedQueryB() override { return 1; }
    const RenderView* eyeTarget(int eye, int reserved) override;
    void reservedHookA() override {}
    void submitFrame() override;
    void recenter() override;

    // For tests: the buffers the eye target holds.
    int eyeBufferCount(int eye) const { return (eye == 0 ? left_ : right_)->bufferCount; }

private:
    static HmdState detectedState();

    IVekPlayer* player_;
    RiftSession* session_ = nullptr;
    HmdEyeTarget* left_;
    HmdEyeTarget* right_;
    HmdState state_;
    int graphicsApi_ = -1;
    Quaternion headOrientation_{0, 0, 0, 1};
};

}  // namespace VEK
