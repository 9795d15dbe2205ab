// vek-render: draws one eye of a 360-degree file at a chosen time and head orientation.
//
//   vek-render FILE --at MS --yaw DEG --pitch DEG [--eye 0|1] [--size WxH] --out VIEW.png
//
// Loads FILE through the player on a headless OpenGL context (surfaceless EGL), seeks to MS,
// and renders the eye with the viewer's projection (75 degrees vertical field of view, the
// target's aspect ratio) into a W x H target (default 1024 x 768), written as PNG.
//
// Head orientation: yaw turns about the vertical axis, positive to the left (counter-clockwise
// seen from above); pitch turns about the head's horizontal axis, positive up. Yaw 0, pitch 0
// looks along -Z, at the centre of an equirectangular frame.
//
// The player's clock is stepped by the tool (one frame at a time), so the frame drawn is the one
// whose display interval holds MS (or the first after it), however fast the machine is; with one
// track per eye the clock then holds until every track shows the frame of that time.
// Exit status: 0 written, 1 the file did not load or no frame came, 2 usage, 3 no OpenGL,
// 128 + N stopped by signal N (SIGINT, SIGTERM).

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/api/runtime.h"
#include "player/api/vek_player.h"
#include "player/media/synchronizer.h"
#include "player/media/video_decoder_h264.h"
#include "player/render/render_math.h"
#include "player/render/rendering_manager_private.h"
#include "tools/common/draw_fence.h"
#include "tools/common/headless_target.h"
#include "tools/common/help_option.h"
#include "tools/common/stop_signals.h"

namespace {

// The viewer's eye projection.
constexpr float kFovYDeg = 75.0f;
constexpr float kNear = 0.1f;
constexpr float kFar = 100.0f;
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
// Stepped clock: creeps on by kStepUs per loop turn until the next frame is uploaded.
constexpr uint64_t kStepUs = 1000;
// Give up when no frame at the requested time arrived within this much real time.
constexpr auto kGiveUp = std::chrono::seconds(60);
// After the frame at the requested time arrived, the clock holds while the other tracks of the
// file (one decoder each) deliver the same moment, for at most this long.
constexpr auto kSettleLimit = std::chrono::seconds(10);
// Decoders seen (each uploads into two texture pairs in turn); a file has at most two.
constexpr int kMaxDecoders = 8;

std::atomic<uint64_t> gVirtualUs{1000000};

// The rendering manager the player made, so that the tool can ask whether every track of the
// eye has its frame.
ZEL::RenderingManagerPrivate* gManager = nullptr;
ZEL::RenderingManager* createManager() {
    ZEL::RenderingManager* m = ZEL::createRenderingManagerPrivate();
    gManager = static_cast<ZEL::RenderingManagerPrivate*>(m);
    return m;
}
uint64_t virtualNow() {
    return gVirtualUs.load();
}

struct Uploads {
    bool seen = false;  // a frame came since the flag was last cleared
    int64_t startUs = 0;
    int64_t durationUs = 0;
    uint64_t virtualAtUpload = 0;
    // The last picture of every decoder seen: the decoder and the end of its interval.
    int decoders = 0;
    const void* decoder[kMaxDecoders] = {};
    int64_t endUs[kMaxDecoders] = {};
};
Uploads gUploads;  // written and read on the OpenGL thread only

void onUpload(void*, const ZEL::UploadedFrame& frame) {
    gUploads.seen = true;
    gUploads.startUs = frame.startUs;
    gUploads.durationUs = frame.durationUs;
    gUploads.virtualAtUpload = gVirtualUs.load();
    int k = 0;
    while (k < gUploads.decoders && gUploads.decoder[k] != frame.decoder) ++k;
    if (k == gUploads.decoders) {
        if (k == kMaxDecoders) return;
        gUploads.decoder[gUploads.decoders++] = frame.decoder;
    }
    gUploads.endUs[k] = frame.startUs + frame.durationUs;
}

// Every decoder seen shows the picture whose interval reaches past the requested time.
bool everyDecoderAt(uint64_t atUs) {
    for (int k = 0; k < gUploads.decoders; ++k) {
        if (gUploads.endUs[k] <= static_cast<int64_t>(atUs)) return false;
    }
    return true;
}

class Observer : public VEK::VideoPlaybackObserver {
public:
    void onStateChanged(int state) override {
        current = state;
        if (state == VEK::PlaybackState::PAUSED) paused = true;
        if (state == VEK::PlaybackState::PLAYING) playing = true;
        if (state == VEK::PlaybackState::END_OF_FILE || state == VEK::PlaybackState::STOPPED) {
            finished = true;
        }
    }
    void onErrorOccurred(int code) override { error = code; }
    std::atomic<int> current{-1};
    std::atomic<bool> paused{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> finished{false};
    std::atomic<int> error{0};
};

struct Options {
    std::string file;
    std::string out;
    long long atMs = -1;
    float yawDeg = 0;
    float pitchDeg = 0;
    int eye = 0;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
};

const char kUsage[] =
    "usage: vek-render FILE --at MS --yaw DEG --pitch DEG [--eye 0|1] [--size WxH] "
    "--out VIEW.png\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool parseNumber(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*out);
}

bool parse(int argc, char** argv, Options* o) {
    bool haveYaw = false, havePitch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0;
        if (a == "--at" && hasValue) {
            if (!parseNumber(argv[++i], &v) || v < 0) return false;
            o->atMs = static_cast<long long>(v);
        } else if (a == "--yaw" && hasValue) {
            if (!parseNumber(argv[++i], &v)) return false;
            o->yawDeg = static_cast<float>(v);
            haveYaw = true;
        } else if (a == "--pitch" && hasValue) {
            if (!parseNumber(argv[++i], &v)) return false;
            o->pitchDeg = static_cast<float>(v);
            havePitch = true;
        } else if (a == "--eye" && hasValue) {
            const std::string e = argv[++i];
            if (e != "0" && e != "1") return false;
            o->eye = e == "1" ? 1 : 0;
        } else if (a == "--size" && hasValue) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2) return false;
            if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
            o->width = w;
            o->height = h;
        } else if (a == "--out" && hasValue) {
            o->out = argv[++i];
        } else if (!a.empty() && a[0] != '-' && o->file.empty()) {
            o->file = a;
        } else {
            return false;
        }
    }
    return !o->file.empty() && !o->out.empty() && o->atMs >= 0 && haveYaw && havePitch;
}

// Turn by yaw about +Y, then by pitch about the turned +X: qY(yaw) x qX(pitch).
VEK::Quaternion headOrientation(float yawDeg, float pitchDeg) {
    const float hy = yawDeg * ZEL::Math::kDegToRad * 0.5f;
    const float hp = pitchDeg * ZEL::Math::kDegToRad * 0.5f;
    const float sy = std::sin(hy), cy = std::cos(hy), sp = std::sin(hp), cp = std::cos(hp);
    return VEK::Quaternion{cy * sp, sy * cp, -sy * sp, cy * cp};
}

}  // namespace

int main(int argc, char** argv) {
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    Options options;
    if (!parse(argc, argv, &options)) return usage();
    vektools::installStopSignals();
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    vektools::HeadlessTarget host;
    if (!vektools::makeHeadlessTarget("vek-render", options.width, options.height, &host)) return 3;
    vekheadless::HostFramebuffer* target = host.target.get();
    target->clear(0, 0, 0, 1);
    target->bind();

    // The player draws through the projection renderers' manager.
    static const ZEL::RuntimeFactories factories = {nullptr, nullptr, &createManager};
    ZEL::Runtime::setFactories(&factories);
    ZEL::Synchronizer::setTimeSource(virtualNow);
    ZEL::VideoDecoderH264::setUploadListener(onUpload, nullptr);

    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    VEK::IVekPlayer* player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    if (!player) {
        std::fprintf(stderr, "vek-render: no player\n");
        return 3;
    }
    Observer observer;
    VEK::IPlaybackControls* controls = player->playbackControls();
    VEK::IRenderer* renderer = player->renderer();
    controls->setObserver(&observer);
    player->audio()->initDefaultOutput();
    VEK::NativeFramebuffer native{target->id()};
    const uint32_t renderTarget = player->createRenderTarget(
        &native, static_cast<uint16_t>(options.width), static_cast<uint16_t>(options.height));

    VEK::RenderView view{};
    view.renderTarget = renderTarget;
    view.width = static_cast<uint16_t>(options.width);
    view.height = static_cast<uint16_t>(options.height);
    view.eye = static_cast<uint32_t>(options.eye);
    ZEL::Math::perspective(kFovYDeg * ZEL::Math::kDegToRad,
                           static_cast<float>(options.width) / static_cast<float>(options.height),
                           kNear, kFar, view.projection);
    ZEL::Math::setIdentity(view.eyeTransform);
    const VEK::Quaternion head = headOrientation(options.yawDeg, options.pitchDeg);

    int exitCode = 1;
    const int loaded = controls->load(vektools::fileUri(options.file).c_str());
    if (loaded != VEK::ErrorCode::OK) {
        std::fprintf(stderr, "vek-render: load refused with %d\n", loaded);
    } else {
        const uint64_t atUs = static_cast<uint64_t>(options.atMs) * 1000;
        bool resumed = false, seekIssued = false, captured = false;
        bool targetArrived = false, holdStarted = false;
        auto holdStart = std::chrono::steady_clock::now();
        const auto started = std::chrono::steady_clock::now();
        // While waiting, a view is drawn only when a new picture came, once the last draw is
        // done: nothing changes on screen otherwise, and drawing at every turn of the wait kept
        // two cores busy for as long as a frame that never came was awaited.
        vektools::DrawFence drawFence;
        auto drawWhenDone = [&] {
            const bool draw = gUploads.seen && drawFence.done();
            if (draw) renderer->render(&view);
            renderer->endFrame();
            if (draw) drawFence.set();
        };
        while (!captured && std::chrono::steady_clock::now() - started < kGiveUp &&
               !vektools::stopRequested()) {
            if (observer.error != 0 && !observer.playing && !observer.paused) break;
            if (!resumed && observer.paused) {
                controls->resume();
                resumed = true;
            }
            if (resumed && !seekIssued && observer.playing) {
                controls->seek(static_cast<uint64_t>(options.atMs));
                seekIssued = true;
                gUploads.seen = false;
            }
            gUploads.seen = false;
            renderer->beginFrame(&head);
            const bool fresh = gUploads.seen;
            if (seekIssued && fresh &&
                static_cast<uint64_t>(gUploads.startUs + gUploads.durationUs) > atUs) {
                targetArrived = true;
                if (!holdStarted) {
                    holdStarted = true;
                    holdStart = std::chrono::steady_clock::now();
                }
            }
            if (targetArrived) {
                // Hold the clock: a decoder that runs behind delivers the same moment while the
                // clock stands (every track shows the frame of one presentation time).
                const bool ready =
                    (!gManager || gManager->framesReady(view.eye)) && everyDecoderAt(atUs);
                const auto held = std::chrono::steady_clock::now() - holdStart;
                if (ready || held > kSettleLimit) {
                    if (!ready) std::fprintf(stderr, "vek-render: not every track has a frame\n");
                    renderer->render(&view);
                    renderer->endFrame();
                    controls->pause();
                    captured = true;
                    break;
                }
                drawWhenDone();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            drawWhenDone();
            if (observer.finished && seekIssued) break;
            if (fresh) {
                gVirtualUs = gUploads.virtualAtUpload + static_cast<uint64_t>(gUploads.durationUs);
            } else {
                gVirtualUs += kStepUs;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (vektools::stopRequested()) {
            std::fprintf(stderr, "vek-render: stopped by signal %d\n", int(vektools::gStopSignal));
        } else if (!captured) {
            std::fprintf(stderr, "vek-render: no frame at %lld ms\n", options.atMs);
        } else if (!target->writePng(options.out)) {
            std::fprintf(stderr, "vek-render: cannot write %s\n", options.out.c_str());
        } else {
            exitCode = 0;
        }
    }
    ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
    controls->setObserver(nullptr);
    player->destroyRenderTarget(renderTarget);
    VEK::IVekPlayer::destroy(player);
    ZEL::Synchronizer::setTimeSource(nullptr);
    ZEL::Runtime::setFactories(nullptr);
    host.target.reset();
    return vektools::stopRequested() ? vektools::stoppedExitCode() : exitCode;
}
