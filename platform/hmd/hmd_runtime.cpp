// The runtime calls, answered by the simulated headset when it is on and as "no runtime
// service" when it is off.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/hmd/hmd_runtime.h"
#include "platform/hmd/hmd_simulator.h"

namespace vekhmd {

// What a TextureSwapChain handle points to: a ring of textures of one size.
// createTextureSwapChainGL allocates it and destroyTextureSwapChain frees it together with its
// textures. The application draws into one buffer while the last committed one is kept for
// submitFrame to read.
struct SwapChainRecord {
    std::vector<GLuint> textures;
    int width = 0;
    int height = 0;
    int current = 0;     // the buffer the application draws next
    // -1 until the first commit; readBack() then has nothing to copy.
    int committed = -1;  // the buffer handed over by the last commit
};

// What a Session handle points to, allocated by create() and freed by destroy().
struct SessionRecord {
    int64_t lastSubmittedFrame = -1;
};

namespace {

constexpr float kPi = 3.14159265358979f;
// Half the distance between the eyes of an average adult, metres.
constexpr float kHalfIpdM = 0.032f;
// The simulated display refreshes at 90 Hz; the predicted time is one refresh ahead.
constexpr double kRefreshS = 1.0 / 90.0;
// A plain symmetric field of view of about 95 x 100 degrees.
constexpr FovPort kDefaultFov = {1.2f, 1.2f, 1.1f, 1.1f};

// All that the runtime calls and the simulator controls share, guarded by the mutex. Whether the
// simulator is enabled and whether the application has called initialize() are separate facts:
// turning the simulator off does not undo the initialization.
struct State {
    std::mutex mutex;
    bool enabled = false;
    sim::Config config;
    bool initialized = false;
    // Zero of the time scale used by the pose script, the predicted display time and
    // getTrackingState().
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Written only through fail(). A later success does not clear it, so it is meaningful just
    // after a call that recorded an error.
    Result lastError = kSuccess;
    int sessions = 0;
    int swapChains = 0;
    int recenters = 0;
    // The script's yaw at the last recentering, subtracted from each tracked pose.
    float yawOffsetDeg = 0.0f;
    int64_t submits = 0;
    sim::EyeImage eyes[2];
};

State& state() {
    // Built on first use, which the language makes safe when several threads arrive together.
    static State s;
    return s;
}

Quatf fromAxisAngle(float ax, float ay, float az, float deg) {
    // A quaternion holds half the angle, hence 360 rather than 180 in the conversion to radians.
    // The axis must have unit length. For 90 degrees, half is about 0.785 and both sine and cosine
    // are about 0.707.
    const float half = deg * kPi / 360.0f;
    const float s = std::sin(half);
    return {ax * s, ay * s, az * s, std::cos(half)};
}

Quatf multiply(const Quatf& a, const Quatf& b) {
    // The product a * b, which applies b's rotation first and then a's. The order matters:
    // swapping the arguments gives a different rotation.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Yaw about y, then pitch about x, then roll about z, applied roll first.
Quatf fromEulerDeg(float yawDeg, float pitchDeg, float rollDeg) {
    return multiply(multiply(fromAxisAngle(0, 1, 0, yawDeg), fromAxisAngle(1, 0, 0, pitchDeg)),
                    fromAxisAngle(0, 0, 1, rollDeg));
}

// The pose of the script at time t (seconds since initialize). Caller holds the lock.
sim::PoseKey poseAt(const std::vector<sim::PoseKey>& keys, double t) {
    // Without a script the head looks straight ahead and is tracked. Times before the first key or
    // after the last hold that key's pose.
    if (keys.empty()) return {t, 0, 0, 0, true};
    if (t <= keys.front().timeS) return keys.front();
    for (size_t i = 1; i < keys.size(); ++i) {
        const sim::PoseKey& a = keys[i - 1];
        const sim::PoseKey& b = keys[i];
        // Reaching this key means t is not before a, so t < b.timeS also guarantees a divisor
        // above zero.
        if (t < b.timeS) {
            // Angles are blended linearly as plain numbers, without wrapping: from yaw 0 at 0 s to
            // yaw 90 at 2 s, t = 0.5 gives f = 0.25 and yaw 22.5, and from 350 to 10 the head
            // turns back through 180. Tracking is not blended; a key marked lost stays lost until
            // the next key.
            const float f = static_cast<float>((t - a.timeS) / (b.timeS - a.timeS));
            return {t, a.yawDeg + (b.yawDeg - a.yawDeg) * f,
                    a.pitchDeg + (b.pitchDeg - a.pitchDeg) * f,
                    a.rollDeg + (b.rollDeg - a.rollDeg) * f, a.tracked};
        }
    }
    return keys.back();
}

double secondsSinceStart(const State& s) {
    // The steady clock never runs backwards, so changes to the system time do not disturb the
    // script. The caller holds the lock.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
}

// True when a runtime service would answer. The caller holds the lock, here and in fail(), because
// the mutex cannot be taken twice by one thread.
bool live(const State& s) {
    return s.enabled && s.config.serviceRunning;
}

Result fail(State& s, Result r) {
    s.lastError = r;
    return r;
}

// Copies a committed swap-chain texture into an image, keeping the caller's bindings.
void readBack(const SwapChainRecord& chain, sim::EyeImage* out) {
    // Leaves the image as it was when nothing has been committed. Otherwise a temporary
    // framebuffer is wrapped around the texture, since glReadPixels reads from a framebuffer and
    // not from a texture. A context that can see the chain's textures must be current.
    if (chain.committed < 0) return;
    GLint drawFb = 0, readFb = 0, packAlignment = 4;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           chain.textures[chain.committed], 0);
    out->width = chain.width;
    out->height = chain.height;
    out->rgba.assign(static_cast<size_t>(chain.width) * chain.height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, chain.width, chain.height, GL_RGBA, GL_UNSIGNED_BYTE, out->rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // Restored before the temporary framebuffer is deleted, because deleting one that is bound
    // resets the binding to zero.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFb));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFb));
    glDeleteFramebuffers(1, &fb);
}

}  // namespace

DetectResult detect(int) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A headset is reported only with the service: when the service is down, the connected setting
    // is not consulted.
    if (!live(s)) return {false, false};
    return {true, s.config.headsetConnected};
}

Result initialize() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!live(s) || s.config.failInitialize) return fail(s, kErrorServiceUnavailable);
    // Repeated calls succeed without restarting the clock or losing the recentering. They are not
    // counted either, so a single shutdown() ends them all.
    if (!s.initialized) {
        s.initialized = true;
        s.start = std::chrono::steady_clock::now();
        s.yawOffsetDeg = 0.0f;
    }
    return kSuccess;
}

void shutdown() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initialized = false;
}

Result create(Session* session, GraphicsLuid* luid) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The order of the checks decides which error the caller sees when several apply. The handle
    // is set to null as soon as the pointer is known to be good, so every later failure leaves it
    // null.
    if (!session) return fail(s, kErrorInvalidParameter);
    *session = nullptr;
    if (!s.initialized) return fail(s, kErrorNotInitialized);
    if (!live(s)) return fail(s, kErrorServiceUnavailable);
    if (!s.config.headsetConnected) return fail(s, kErrorNoHeadset);
    if (s.config.failCreate) return fail(s, kErrorCreateFailed);
    if (luid) std::memset(luid, 0, sizeof(*luid));
    *session = new SessionRecord;
    ++s.sessions;
    return kSuccess;
}

void destroy(Session session) {
    if (!session) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Frees the session record only; swap chains have to be destroyed through their own call.
    delete session;
    --s.sessions;
}

void getLastErrorInfo(ErrorInfo* info) {
    if (!info) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    info->result = s.lastError;
    std::snprintf(info->text, sizeof(info->text), "headset runtime error %d", s.lastError);
}

HmdDesc getHmdDesc(Session session) {
    HmdDesc desc{};
    if (!session) return desc;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    desc.type = 1;
    std::snprintf(desc.productName, sizeof(desc.productName), "Simulated headset");
    // Both eyes side by side: eye textures of 1000 x 1100 give a resolution of 2000 x 1100.
    desc.resolution = {s.config.eyeTextureSize.w * 2, s.config.eyeTextureSize.h};
    for (int e = 0; e < 2; ++e) desc.defaultEyeFov[e] = desc.maxEyeFov[e] = kDefaultFov;
    return desc;
}

EyeRenderDesc getRenderDesc(Session, int eye, FovPort fov) {
    EyeRenderDesc desc{};
    desc.eye = eye;
    desc.fov = fov;
    // Eye 0 is the left one, at -0.032 m, and any other index gets +0.032 m, which puts the two
    // 0.064 m apart. No shared state is read, so no lock is needed.
    desc.hmdToEyeOffset = {eye == 0 ? -kHalfIpdM : kHalfIpdM, 0.0f, 0.0f};
    return desc;
}

Sizei getFovTextureSize(Session session, int, FovPort, float pixelsPerDisplayPixel) {
    if (!session) return {0, 0};
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A scale of zero or below counts as 1. The results are cut down to whole pixels: 1001 at 0.5
    // gives 500.
    const float k = pixelsPerDisplayPixel > 0.0f ? pixelsPerDisplayPixel : 1.0f;
    return {static_cast<int>(s.config.eyeTextureSize.w * k),
            static_cast<int>(s.config.eyeTextureSize.h * k)};
}

// Allocates the ring of textures in the current GL context, which the caller must have made
// current. After the first check *chain is null until everything is built, so a refused request
// leaves no stale handle.
Result createTextureSwapChainGL(Session session, const TextureSwapChainDesc* desc,
                                TextureSwapChain* chain) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!chain) return fail(s, kErrorInvalidParameter);
    *chain = nullptr;
    if (!session) return fail(s, kErrorInvalidSession);
    if (!desc || desc->width <= 0 || desc->height <= 0 || desc->type != kTextureType2D) {
        return fail(s, kErrorInvalidParameter);
    }
    auto* record = new SwapChainRecord;
    record->width = desc->width;
    record->height = desc->height;
    // At least one buffer, whatever the configuration says: commitTextureSwapChain divides by this
    // length.
    record->textures.resize(static_cast<size_t>(std::max(1, s.config.swapChainLength)));
    glGenTextures(static_cast<GLsizei>(record->textures.size()), record->textures.data());
    const GLenum internalFormat =
        desc->format == kFormatR8G8B8A8UnormSrgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    for (GLuint t : record->textures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), desc->width,
                     desc->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // The caller's 2D texture binding on the active unit is not kept; it ends up as zero.
    glBindTexture(GL_TEXTURE_2D, 0);
    *chain = record;
    ++s.swapChains;
    return kSuccess;
}

Result getTextureSwapChainLength(Session session, TextureSwapChain chain, int* length) {
    // This and the next three calls work on the chain alone. They take no lock and return errors
    // without recording them for getLastErrorInfo().
    if (!session || !chain || !length) return kErrorInvalidParameter;
    *length = static_cast<int>(chain->textures.size());
    return kSuccess;
}

Result getTextureSwapChainBufferGL(Session session, TextureSwapChain chain, int index,
                                   unsigned* textureName) {
    if (!session || !chain || !textureName) return kErrorInvalidParameter;
    if (index < 0 || index >= static_cast<int>(chain->textures.size())) {
        return kErrorInvalidParameter;
    }
    *textureName = chain->textures[static_cast<size_t>(index)];
    return kSuccess;
}

Result getTextureSwapChainCurrentIndex(Session session, TextureSwapChain chain, int* index) {
    if (!session || !chain || !index) return kErrorInvalidParameter;
    *index = chain->current;
    return kSuccess;
}

Result commitTextureSwapChain(Session session, TextureSwapChain chain) {
    if (!session || !chain) return kErrorInvalidParameter;
    // Hands over the buffer just drawn and moves on around the ring. With three buffers, current
    // goes 0, 1, 2 and back to 0, while committed stays one step behind. With a single buffer both
    // stay at 0, so the next drawing goes into the committed texture.
    chain->committed = chain->current;
    chain->current = (chain->current + 1) % static_cast<int>(chain->textures.size());
    return kSuccess;
}

void destroyTextureSwapChain(Session, TextureSwapChain chain) {
    if (!chain) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Needs a current context that can see these textures. The handle must not be used afterwards,
    // including in a submitted layer.
    glDeleteTextures(static_cast<GLsizei>(chain->textures.size()), chain->textures.data());
    delete chain;
    --s.swapChains;
}

double getPredictedDisplayTime(Session session, int64_t) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!session) return 0.0;
    // On the same scale as the pose script, so the result can be passed straight to
    // getTrackingState(). One second after initialize() it is about 1.011.
    return secondsSinceStart(s) + kRefreshS;
}

TrackingState getTrackingState(Session session, double absTime, bool) {
    TrackingState ts{};
    // An identity rotation is set up front, so callers get a usable orientation even when there is
    // no session, headset or tracking. The status flags, zero in those cases, tell the difference.
    ts.headPose.thePose.orientation = {0, 0, 0, 1};
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!session || !live(s) || !s.config.headsetConnected) return ts;
    const sim::PoseKey p = poseAt(s.config.poses, absTime);
    ts.headPose.timeInSeconds = absTime;
    if (p.tracked) {
        ts.statusFlags = kStatusOrientationTracked;
        // Yaw is the outermost rotation in fromEulerDeg(), so subtracting the offset turns the
        // whole pose about the vertical axis and leaves pitch and roll as scripted.
        ts.headPose.thePose.orientation =
            fromEulerDeg(p.yawDeg - s.yawOffsetDeg, p.pitchDeg, p.rollDeg);
    }
    return ts;
}

// Copies the committed picture of each eye out of the layers while the lock is held, so drawing
// into the chain later does not change what submittedEye() returns. The GL context must be current
// on the calling thread.
Result submitFrame(Session session, int64_t frameIndex, const ViewScaleDesc*,
                   const LayerHeader* const* layers, unsigned layerCount) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!session) return fail(s, kErrorInvalidSession);
    if (!live(s) || !s.config.headsetConnected) return fail(s, kErrorNoHeadset);
    for (unsigned i = 0; i < layerCount; ++i) {
        const LayerHeader* h = layers ? layers[i] : nullptr;
        // The type has to be checked before the cast below, which is right only for eye layers.
        // Null and other layers are skipped without an error, and the frame still counts as
        // submitted.
        if (!h || h->type != kLayerTypeEyeFov) continue;
        const auto* layer = reinterpret_cast<const LayerEyeFov*>(h);
        for (int eye = 0; eye < 2; ++eye) {
            // An eye without a texture keeps its earlier picture. When several eye layers are
            // given, the last one with a committed buffer wins.
            if (layer->colorTexture[eye]) readBack(*layer->colorTexture[eye], &s.eyes[eye]);
        }
    }
    session->lastSubmittedFrame = frameIndex;
    ++s.submits;
    return kSuccess;
}

Result recenterTrackingOrigin(Session session) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!session) return fail(s, kErrorInvalidSession);
    // Takes the yaw scripted for this moment as the new forward direction. Recentering at yaw 30
    // makes a later scripted yaw of 50 read as 20. Pitch and roll keep their meaning, so the
    // horizon stays level.
    s.yawOffsetDeg = poseAt(s.config.poses, secondsSinceStart(s)).yawDeg;
    ++s.recenters;
    return kSuccess;
}

// Builds a right-handed projection, indexed row first, for column vectors and a view along -z. The
// field of view is given as tangents of the half angles, and the two sides may differ. The sums of
// opposite tangents must not be zero, nor may the two depths be equal.
Matrix4f projection(FovPort fov, float znear, float zfar, unsigned flags) {
    Matrix4f m{};
    const float lr = fov.leftTan + fov.rightTan;
    const float ud = fov.upTan + fov.downTan;
    m.m[0][0] = 2.0f / lr;
    // Shifts the centre when the sides differ. With left 1.0 and right 1.5, the scale is 0.8 and
    // the shift 0.2; the right edge at x = 1.5, z = -1 lands on 1.2 - 0.2 = 1.
    m.m[0][2] = (fov.rightTan - fov.leftTan) / lr;
    m.m[1][1] = 2.0f / ud;
    m.m[1][2] = (fov.upTan - fov.downTan) / ud;
    if (flags & kProjectionClipRangeOpenGL) {
        // Maps near to -1 and far to 1 after the divide by w. The other branch maps them to 0 and
        // 1. With near 1 and far 3, the terms are -2 and -3 here, and -1.5 and -1.5 there.
        m.m[2][2] = -(zfar + znear) / (zfar - znear);
        m.m[2][3] = -2.0f * zfar * znear / (zfar - znear);
    } else {
        m.m[2][2] = -zfar / (zfar - znear);
        m.m[2][3] = -zfar * znear / (zfar - znear);
    }
    m.m[3][2] = -1.0f;
    return m;
}

namespace sim {

// Starts a new simulation: counters and pictures are reset so that earlier submissions do not show
// up in it. The counts of live sessions and swap chains stay, because those objects still exist,
// and so does the initialized state with its clock.
void enable(const Config& config) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.enabled = true;
    s.config = config;
    s.submits = 0;
    s.recenters = 0;
    s.eyes[0] = EyeImage();
    s.eyes[1] = EyeImage();
}

void disable() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The configuration and existing handles stay, so sessions and swap chains can still be
    // destroyed afterwards.
    s.enabled = false;
}

bool enabled() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.enabled;
}

// Reads one pose per line as time, yaw, pitch and roll, with an optional word for lost tracking,
// as in "1.5 30 0 0 lost". The first bad line ends the parse with its number in *error, and *poses
// is written only when the whole text is good.
bool parsePoseScript(const std::string& text, std::vector<PoseKey>* poses, std::string* error) {
    std::vector<PoseKey> keys;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        PoseKey k{0, 0, 0, 0, true};
        if (!(fields >> k.timeS)) {
            // A line with no readable time is fine when nothing but white space is left, as after
            // removing a comment. The carriage return is included for files with Windows line
            // ends.
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            if (error) *error = "line " + std::to_string(number) + ": no time";
            return false;
        }
        if (!(fields >> k.yawDeg >> k.pitchDeg >> k.rollDeg) || !std::isfinite(k.timeS) ||
            !std::isfinite(k.yawDeg) || !std::isfinite(k.pitchDeg) || !std::isfinite(k.rollDeg)) {
            if (error) *error = "line " + std::to_string(number) + ": expected time yaw pitch roll";
            return false;
        }
        std::string word;
        if (fields >> word) {
            if (word != "lost") {
                if (error) *error = "line " + std::to_string(number) + ": unknown word " + word;
                return false;
            }
            k.tracked = false;
        }
        // Strictly increasing times give each moment one pose; poseAt() walks the keys in this
        // order.
        if (!keys.empty() && k.timeS <= keys.back().timeS) {
            if (error) *error = "line " + std::to_string(number) + ": times must increase";
            return false;
        }
        keys.push_back(k);
    }
    if (keys.empty()) {
        if (error) *error = "no pose";
        return false;
    }
    if (poses) *poses = keys;
    return true;
}

bool enableFromEnvironment(std::string* error) {
    const char* value = std::getenv("VEK_HMD_SIMULATE");
    // Not asking for the simulator returns false and leaves *error alone, which sets it apart from
    // a script that cannot be used.
    if (!value || !*value || std::strcmp(value, "0") == 0) return false;
    Config config;
    // "1" means the default configuration; any other value is taken as the path of a pose script.
    // The script is parsed before enable() is called, so a bad one leaves the current state
    // unchanged.
    if (std::strcmp(value, "1") != 0) {
        std::ifstream file(value);
        if (!file) {
            if (error) *error = std::string("cannot read pose script ") + value;
            return false;
        }
        std::stringstream text;
        text << file.rdbuf();
        if (!parsePoseScript(text.str(), &config.poses, error)) return false;
    }
    enable(config);
    return true;
}

void setServiceRunning(bool running) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config.serviceRunning = running;
}

void setHeadsetConnected(bool connected) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config.headsetConnected = connected;
}

void setPoses(const std::vector<PoseKey>& poses) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config.poses = poses;
}

void setPose(float yawDeg, float pitchDeg, float rollDeg, bool tracked) {
    // A single key holds at all times, because poseAt() returns it both before and after its time.
    // The lock is left to setPoses(); taking it here as well would deadlock.
    setPoses({{0.0, yawDeg, pitchDeg, rollDeg, tracked}});
}

EyeImage submittedEye(int eye) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns a copy made under the lock, so the caller can examine it while further frames are
    // submitted. It is empty until a committed picture has been submitted for that eye.
    return s.eyes[eye == 0 ? 0 : 1];
}

int64_t submitCount() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.submits;
}

bool runtimeInitialized() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialized;
}

int liveSessions() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sessions;
}

int liveSwapChains() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.swapChains;
}

int recenterCount() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.recenters;
}

}  // namespace sim
}  // namespace vekhmd
