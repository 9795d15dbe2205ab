// Our small headset runtime: the calls the viewer's headset device makes of a head-mounted
// display runtime (detect, start, session, descriptions, OpenGL texture swap chains, predicted
// time, tracking, submit, recenter, destroy, shut down, projection).
//
// Without a headset runtime service on the machine, detect() reports the service as not running,
// exactly as a machine without one. The simulated headset (hmd_simulator.h), switched on by the
// environment variable VEK_HMD_SIMULATE or by the host, stands in for a real one.
//
// Threads: detect() may run on any thread. Every other call runs on the host's OpenGL thread;
// the swap-chain calls need the host's OpenGL context current (textures are made in it).
// Results: 0 or positive for success, negative for failure. Angles are radians unless named
// otherwise; times are seconds on the runtime's clock.
#pragma once

#include <cstdint>

namespace vekhmd {

using Result = int;
constexpr Result kSuccess = 0;
constexpr Result kErrorNotInitialized = -1001;
constexpr Result kErrorInvalidSession = -1002;
constexpr Result kErrorInvalidParameter = -1005;
constexpr Result kErrorServiceUnavailable = -3001;
constexpr Result kErrorNoHeadset = -3002;
constexpr Result kErrorCreateFailed = -3003;

inline bool failed(Result r) {
    return r < 0;
}

struct SessionRecord;
using Session = SessionRecord*;
struct SwapChainRecord;
using TextureSwapChain = SwapChainRecord*;

struct GraphicsLuid {
    char reserved[8];
};

struct DetectResult {
    bool serviceRunning;
    bool headsetConnected;
};

struct ErrorInfo {
    Result result;
    char text[512];
};

// Tangents of the half angles of one eye's field of view.
struct FovPort {
    float upTan;
    float downTan;
    float leftTan;
    float rightTan;
};

struct Sizei {
    int w;
    int h;
};

struct Vector3f {
    float x, y, z;
};

struct Quatf {
    float x, y, z, w;
};

struct Posef {
    Quatf orientation;
    Vector3f position;  // metres
};

struct Recti {
    int x, y, w, h;
};

// Row-major 4 x 4.
struct Matrix4f {
    float m[4][4];
};

struct HmdDesc {
    int type;
    char productName[64];
    Sizei resolution;  // whole display, both eyes
    FovPort defaultEyeFov[2];
    FovPort maxEyeFov[2];
};

struct EyeRenderDesc {
    int eye;
    FovPort fov;
    Vector3f hmdToEyeOffset;  // metres, head to eye
};

constexpr uint32_t kStatusOrientationTracked = 0x0001;
constexpr uint32_t kStatusPositionTracked = 0x0002;

struct PoseState {
    Posef thePose;
    double timeInSeconds;
};

struct TrackingState {
    PoseState headPose;
    uint32_t statusFlags;  // kStatus* bits
};

constexpr int kTextureType2D = 0;
constexpr int kFormatR8G8B8A8UnormSrgb = 5;

struct TextureSwapChainDesc {
    int type;
    int format;
    int arraySize;
    int width;
    int height;
    int mipLevels;
    int sampleCount;
    bool staticImage;
    unsigned miscFlags;
    unsigned bindFlags;
};

struct ViewScaleDesc {
    Vector3f hmdToEyeOffset[2];
    float hmdSpaceToWorldScaleInMeters;
};

constexpr int kLayerTypeEyeFov = 1;
constexpr unsigned kLayerFlagTextureOriginAtBottomLeft = 2;

struct LayerHeader {
    int type;
    unsigned flags;
};

struct LayerEyeFov {
    LayerHeader header;
    TextureSwapChain colorTexture[2];
    Recti viewport[2];
    FovPort fov[2];
    Posef renderPose[2];
    double sensorSampleTime;
};

constexpr unsigned kProjectionClipRangeOpenGL = 8;

DetectResult detect(int timeoutMs);
Result initialize();
void shutdown();
Result create(Session* session, GraphicsLuid* luid);
void destroy(Session session);
void getLastErrorInfo(ErrorInfo* info);

HmdDesc getHmdDesc(Session session);
EyeRenderDesc getRenderDesc(Session session, int eye, FovPort fov);
Sizei getFovTextureSize(Session session, int eye, FovPort fov, float pixelsPerDisplayPixel);

// The chain's textures are OpenGL 2D textures made in the current context.
Result createTextureSwapChainGL(Session session, const TextureSwapChainDesc* desc,
                                TextureSwapChain* chain);
Result getTextureSwapChainLength(Session session, TextureSwapChain chain, int* length);
Result getTextureSwapChainBufferGL(Session session, TextureSwapChain chain, int index,
                                   unsigned* textureName);
Result getTextureSwapChainCurrentIndex(Session session, TextureSwapChain chain, int* index);
Result commitTextureSwapChain(Session session, TextureSwapChain chain);
void destroyTextureSwapChain(Session session, TextureSwapChain chain);

double getPredictedDisplayTime(Session session, int64_t frameIndex);
TrackingState getTrackingState(Session session, double absTime, bool latencyMarker);
Result submitFrame(Session session, int64_t frameIndex, const ViewScaleDesc* viewScale,
                   const LayerHeader* const* layers, unsigned layerCount);
Result recenterTrackingOrigin(Session session);

// Perspective projection for a field of view, near and far in metres; row-major; with
// kProjectionClipRangeOpenGL the depth range is [-1, 1], otherwise [0, 1].
Matrix4f projection(FovPort fov, float znear, float zfar, unsigned flags);

}  // namespace vekhmd
