// A headset device that needs no headset: it renders one or two eye images into textures of its
// own and copies them, side by side, into the window's framebuffer (framebuffer 0). Useful to
// look at what a headset would get.
//
// Threads: made, driven and destroyed on the OpenGL thread with the window's context current.
#pragma once

#include <cstdint>

#include "viewer/playback/hmd_device.h"

namespace VEK {

struct HmdWindowEyeTarget {
    IVekPlayer* player;  // null while not made
    RenderView view;
    uint32_t framebuffer;
    uint32_t depthStencil;
    uint32_t colorTexture;

    HmdWindowEyeTarget();
    void make(int eye, IVekPlayer* owner, int width, int height);
    void release();
};

class HMDDeviceDefault : public IHMDDevice {
public:
    // width x height: the window framebuffer the images are copied into.
    HMDDeviceDefault(IVekPlayer* player, int width, int height, bool mono);
    ~HMDDeviceDefault() override;

    int reservedQueryA() override { return 1; }
    void update() override;
    HmdState state() override { return state_; }
    int initialize(int graphicsApi) override;
    void shutdown() override;
    Quaternion headOrientation() override { return {0, 0, 0, 1}; }
    int eyeCount() override { return mono_ ? 1 : 2; }
    int reservedQueryB() override { return 1; }
    const RenderView* eyeTarget(int eye, int reserved) override;
    void reservedHookA() override {}
    void submitFrame() override;
    void recenter() override {}

private:
    IVekPlayer* player_;
    HmdWindowEyeTarget* left_;
    HmdWindowEyeTarget* right_;
    int windowWidth_;
    int windowHeight_;
    bool mono_;
    HmdState state_ = HEADSET_PRESENT;
    int graphicsApi_ = -1;
};

}  // namespace VEK
