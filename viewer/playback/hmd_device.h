// The viewer's headset-device interface: what the video item drives once per rendered frame.
//
// Threads: every operation runs with the window's OpenGL context current, inside the video
// item's scene-graph synchronisation; a device is also destroyed there (the video item defers a
// destruction asked for on the GUI thread to its next synchronisation).
#pragma once

#include "player/api/vek_player.h"

namespace VEK {

enum HmdState : int {
    NO_RUNTIME = 0,       // the headset runtime service is not running
    NO_HEADSET = 1,       // the service runs, no headset is connected
    HEADSET_PRESENT = 2,  // a headset is connected, no session is open
    SESSION_READY = 3,    // session and eye targets made; orientation not tracked last update
    TRACKING = 4,         // the last update read a tracked orientation
    INIT_FAILED = 5,      // initialize failed to start the runtime or to open a session
};

// Results of initialize.
constexpr int kHmdOk = 0;
constexpr int kHmdWrongState = 200;
constexpr int kHmdNotSupported = 300;
constexpr int kHmdStartFailed = 101;

class IHMDDevice {
public:
    virtual ~IHMDDevice() = default;
    virtual int reservedQueryA() = 0;
    // Polls the device; call once per frame before rendering.
    virtual void update() = 0;
    virtual HmdState state() = 0;
    // graphicsApi: 1 for OpenGL (GraphicsAPI::OPENGL). Results: kHmd* above.
    virtual int initialize(int graphicsApi) = 0;
    // Releases eye targets and session.
    virtual void shutdown() = 0;
    virtual Quaternion headOrientation() = 0;
    virtual int eyeCount() = 0;
    virtual int reservedQueryB() = 0;
    // The view of eye 0 (left) or of any other value (right); `reserved` is not read.
    virtual const RenderView* eyeTarget(int eye, int reserved) = 0;
    virtual void reservedHookA() = 0;
    // Hands the rendered eye images to the device; after IRenderer::endFrame.
    virtual void submitFrame() = 0;
    // Makes the current head direction the forward direction.
    virtual void recenter() = 0;
    virtual void reservedHookB() {}
};

}  // namespace VEK
