// The simulated headset behind our headset runtime (hmd_runtime.h): a headset that follows a
// script of head poses and keeps the eye images it is given, so the viewer's headset path runs
// for real in tests and on machines without a headset.
//
// Switching it on: the environment variable VEK_HMD_SIMULATE ("1" for a headset looking straight
// ahead, or the path of a pose script), or a host call to enable(). Off, the runtime reports no
// runtime service.
//
// Pose script: one key per line, "time_s yaw_deg pitch_deg roll_deg [lost]", '#' starts a
// comment. Time counts from the runtime's initialize(); angles are interpolated linearly between
// keys and the last key holds; "lost" marks the orientation as not tracked from that key on.
// Yaw turns about the vertical axis (positive to the left), pitch about the horizontal axis
// (positive up), roll about the view axis.
//
// Threads: every function takes the simulator's lock and may be called on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hmd/hmd_runtime.h"

namespace vekhmd {
namespace sim {

struct PoseKey {
    double timeS;
    float yawDeg;
    float pitchDeg;
    float rollDeg;
    bool tracked;
};

struct Config {
    bool serviceRunning = true;
    bool headsetConnected = true;
    bool failInitialize = false;
    bool failCreate = false;
    // Buffers per texture swap chain; real runtimes hand out two to four.
    int swapChainLength = 3;
    // Per-eye texture size at one texture pixel per display pixel. Small, because every
    // submitted eye image is read back.
    Sizei eyeTextureSize = {320, 352};
    std::vector<PoseKey> poses = {{0.0, 0.0f, 0.0f, 0.0f, true}};
};

// One submitted eye image as read back: RGBA bytes, rows bottom first (OpenGL order).
struct EyeImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

void enable(const Config& config);
void disable();
bool enabled();
// Reads VEK_HMD_SIMULATE; true when it switched the simulator on. A script that does not parse
// leaves the simulator off and puts the reason in *error.
bool enableFromEnvironment(std::string* error = nullptr);

void setServiceRunning(bool running);
void setHeadsetConnected(bool connected);
void setPoses(const std::vector<PoseKey>& poses);
// One held pose.
void setPose(float yawDeg, float pitchDeg, float rollDeg, bool tracked);
bool parsePoseScript(const std::string& text, std::vector<PoseKey>* poses, std::string* error);

// What the runtime saw, for tests.
EyeImage submittedEye(int eye);
int64_t submitCount();
bool runtimeInitialized();
int liveSessions();
int liveSwapChains();
int recenterCount();

}  // namespace sim
}  // namespace vekhmd
