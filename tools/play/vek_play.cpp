// vek-play: drives the player the way the viewer does, without a window.
//
//   vek-play FILE [--seconds N] [--seek MS] [--framecrc] [--fast [--frames N]] [--av-log]
//            [--random-seeks N] [--random-pauses] [--seed S] [--dwell-ms MIN MAX]
//            [--yaw DEG] [--turn MS:DEG[,MS:DEG...]] [--memory]
//
// Makes an OpenGL 3.2 core context (surfaceless EGL) and a 2048 x 1024 target, creates the
// player, asks for the default audio output, loads FILE and resumes, then draws frames until
// END_OF_FILE (or N seconds). Prints one line per observer report, "state <n>" or "error <code>"
// (a load refused at once prints its code the same way); a file the player pauses after an error
// while it played (the part of a copy cut short reached) ends the run too. --seek MS seeks once
// playback runs.
// --framecrc prints "frame <pts_ms> <adler32>" for every uploaded frame, summed over its NV12
// planes read back from the textures, as `ffmpeg -i FILE -pix_fmt nv12 -f framecrc -` sums
// them. --fast plays as fast as the decoder allows, without drawing the views (decoding and the
// texture upload are what it times), and ends with "decoder-threads <t>" (the frame threads
// decoding the track) and "fps <x> frames <n>": n pictures uploaded, x = n over the seconds from
// the load to the last upload (opening the file and filling the decoder count). --frames N ends a
// --fast run after N pictures (--frames 1: the time to the first picture).
// In both modes the tool steps the playback clock itself, one frame at a time, so that no frame
// is passed over however slow or fast the machine is. A picture that has not come after the
// clock was held 2 s of real time at its time (a gap, a stalled decoder) is stepped past, and
// stderr says "vek-play: hold limit: ...".
// --av-log prints "av <pts_ms> <audio_ms>" for every frame shown, audio_ms being the file's time
// of the sound the output plays at that moment (-1 before any sound went out), in real time.
// --random-seeks N seeks N times to random times in the first 90 % of the file (seeded by --seed),
// each once the first frame after the previous seek was shown and a random dwell of --dwell-ms
// (default 200 to 1500 ms) passed; with --random-pauses some dwells are spent paused instead. Each
// action prints "seek <target_ms> <disk_bytes>", "pause <disk_bytes>" or "resume <disk_bytes>",
// disk_bytes being the size of SDL's disk-driver file at that moment (-1 without one). The run then
// ends after the last dwell (or at --seconds); end of file does not end it while seeks remain.
// --yaw DEG turns the listener's head by DEG degrees about the vertical axis (positive to the
// left) through the player's listener orientation; --turn MS:DEG,... sets the yaw to DEG once the
// sound being played reaches file time MS (times in increasing order), printing
// "turn <audio_ms> <deg>" when it does.
// --memory prints "memory <MiB>" as the run ends, before the player is destroyed: the resident
// memory of the process then, what the player still holds once the clip has played.
// SIGINT or SIGTERM stops the run as its end would; the tool then exits with 128 + the signal.
//
//   vek-play --identity [--system-root DIR]
//
// Creates the player on the same kind of context and prints the launch log's
// "application-id <id>", the device's "device-type <text>" and "operating-system <text>" (the
// machine's names read under DIR when given), destroys the player and prints
// "threads <before create> <after destroy>".
#include <GL/glcorearb.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "platform/headless_gl/host_framebuffer.h"
#include "player/api/vek_player.h"
#include "player/api/vek_player_private.h"
#include "player/base/thread.h"
#include "player/launch/device_info.h"
#include "player/launch/launch_log.h"
#include "player/launch/registry.h"
#include "player/media/synchronizer.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_decoder_h264.h"
#include "tools/common/draw_fence.h"
#include "tools/common/headless_target.h"
#include "tools/common/help_option.h"
#include "tools/common/stop_signals.h"

namespace {

constexpr int kTargetWidth = 2048;
constexpr int kTargetHeight = 1024;
// --fast draws no view: its target is only there for the player to be made with one. At the
// view's size the driver would clear 16 MB of colour and depth that nothing ever reads, on the
// path to the first picture.
constexpr int kFastTargetSide = 16;
// A real host redraws at the display rate; the tool polls faster so that end-of-file timing is
// not quantised by a 16 ms sleep.
constexpr auto kLoopSleep = std::chrono::milliseconds(1);
// The views are drawn at a display's rate, not at every poll: drawing 2048 x 1024 in software
// a thousand times a second takes every core and starves the decoder and the audio thread.
constexpr auto kDrawPeriod = std::chrono::microseconds(16666);
// Stepped clock: after each upload it jumps to where the next frame is due; otherwise it creeps
// on by kStepUs per loop turn, and holds once kHoldFrames frame durations passed without an
// upload while the player's clock has reached the next picture (the decoder is behind), for at
// most kHoldLimit of real time (a gap, or a pause). A player's clock that has not reached it yet
// (it started late on its sound output, or the output's start report moved its timer back after
// a picture was shown) is crept on to it.
// Where the next frame is due is reckoned from the pictures' own times, against the clock time of
// the first upload of a run: reckoned from the clock at each upload, every late picture would
// carry its creep over to the next one until the clock passed over pictures.
constexpr uint64_t kStepUs = 1000;
constexpr double kHoldFrames = 1.5;
constexpr auto kHoldLimit = std::chrono::seconds(2);
// While the player's clock waits for the sound output to start, the stepped clock stands, and the
// output gets the real time the player's clock would give it. Stepped on instead, the clock ran
// ahead of the pictures; held as for a late decoder, the output's wait, counted in stepped time,
// never ended, and a clip with sound lost the hold limit before its second picture.
constexpr auto kOutputWaitLimit = std::chrono::microseconds(ZEL::Synchronizer::kMaxSoundWaitUs);
// Between turns the stepped loop sleeps until a decoder has news (a picture ready, an end),
// for at most kNewsWaitUs, which bounds how late a state change is seen; it only sleeps
// kSteppedSleep when a picture waits for the clock to reach it. Asking every 200 us instead cost
// a wake-up of this thread and of the reader thread each time, on cores the decoder needs.
constexpr auto kSteppedSleep = std::chrono::microseconds(200);
constexpr int64_t kNewsWaitUs = 2000;

std::mutex gPrintLock;
void printLine(const char* format, long long a, unsigned long long b = 0, bool two = false) {
    std::lock_guard<std::mutex> lock(gPrintLock);
    if (two) {
        std::printf(format, a, b);
    } else {
        std::printf(format, a);
    }
    std::fflush(stdout);
}

class Observer : public VEK::VideoPlaybackObserver {
public:
    void onStateChanged(int state) override {
        printLine("state %lld\n", state);
        current = state;
        changes++;
        if (state == VEK::PlaybackState::PLAYING) playing = true;
        if (state == VEK::PlaybackState::PAUSED) paused = true;
        // Paused by the player after an error while it played (the pictures reached the part of
        // a copy cut short): nothing more comes.
        if (state == VEK::PlaybackState::PAUSED && errorWhilePlaying) finished = true;
        if (state == VEK::PlaybackState::PLAYING) errorWhilePlaying = false;
        if (state == VEK::PlaybackState::END_OF_FILE) endOfFile = true;
        if (state == VEK::PlaybackState::END_OF_FILE || state == VEK::PlaybackState::STOPPED) {
            finished = true;
        }
        if (state == VEK::PlaybackState::STOPPED) stopped = true;
    }
    void onErrorOccurred(int code) override {
        printLine("error %lld\n", code);
        if (current == VEK::PlaybackState::PLAYING) errorWhilePlaying = true;
    }
    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    std::atomic<int> current{-1};
    std::atomic<int> changes{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> endOfFile{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> errorWhilePlaying{false};
};

// ---- --framecrc ----

std::atomic<uint64_t> gVirtualUs{1000000};
uint64_t virtualNow() {
    return gVirtualUs.load();
}

struct FrameCrc {
    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
    using BindTexture = void (*)(GLenum, GLuint);
    using PixelStorei = void (*)(GLenum, GLint);
    GetTexImage getTexImage = nullptr;
    BindTexture bindTexture = nullptr;
    PixelStorei pixelStorei = nullptr;
    bool sums = false;
    bool avLog = false;
    // Frames shown since the last seek (OpenGL thread only).
    uint64_t framesSinceSeek = 0;
    std::vector<uint8_t> planes;
    // Stepped clock bookkeeping (OpenGL thread only).
    bool uploaded = false;
    bool uploadedThisTurn = false;
    uint64_t lastUploadVirtualUs = 0;
    int64_t lastDurationUs = 0;
    // Where the last picture uploaded ends on the file's timeline: the next one's time.
    int64_t lastEndUs = 0;
    // The clock time at which the next picture is due, and the anchor it is reckoned from (a
    // picture's time and the clock's at its upload); a new state starts a new anchor.
    uint64_t nextDueVirtualUs = 0;
    bool anchored = false;
    int64_t anchorStartUs = 0;
    uint64_t anchorVirtualUs = 0;
    uint64_t frames = 0;
    int decoderThreads = 0;
    std::chrono::steady_clock::time_point lastUpload;
};

uint32_t adler32FromZero(const uint8_t* data, size_t size) {
    // framecrc's sum: Adler-32 started from 0, not 1. 5552 bytes keep b below 2^32.
    uint32_t a = 0, b = 0;
    while (size > 0) {
        size_t n = size < 5552 ? size : 5552;
        size -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

void onUpload(void* context, const ZEL::UploadedFrame& frame) {
    auto* crc = static_cast<FrameCrc*>(context);
    crc->framesSinceSeek++;
    if (crc->avLog) {
        ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
        const int64_t audioUs = provider ? provider->playingAudioTimeUs() : -1;
        printLine("av %lld %lld\n", frame.startUs / 1000,
                  static_cast<unsigned long long>(audioUs < 0 ? -1 : audioUs / 1000), true);
    }
    crc->frames++;
    crc->decoderThreads = frame.decoderThreads;
    crc->lastUpload = std::chrono::steady_clock::now();
    crc->uploaded = true;
    crc->uploadedThisTurn = true;
    crc->lastUploadVirtualUs = gVirtualUs.load();
    crc->lastDurationUs = frame.durationUs;
    // A picture that does not follow the one before (a seek's) anchors the steps anew: the
    // seek's first picture can come before the loop has seen the seek's state change and before
    // the clock runs again, and reckoned from the old anchor it was due seconds ahead, which
    // left every picture after it late.
    const bool follows = frame.startUs == crc->lastEndUs;
    crc->lastEndUs = frame.startUs + frame.durationUs;
    if (!crc->anchored || frame.startUs < crc->anchorStartUs || !follows) {
        crc->anchored = true;
        crc->anchorStartUs = frame.startUs;
        crc->anchorVirtualUs = crc->lastUploadVirtualUs;
    }
    const int64_t dueUs = frame.startUs - crc->anchorStartUs + frame.durationUs;
    crc->nextDueVirtualUs = crc->anchorVirtualUs + static_cast<uint64_t>(dueUs);
    // The clock's own reading decides where the next picture falls due when it has moved off the
    // anchor: a sound that joins the pictures late (behind an empty edit) and the output's
    // latency report restart its timer, and from the anchor every later picture fell due a
    // little after the virtual time set for it, each then waiting out the hold.
    ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
    if (provider && provider->clock().isRunning()) {
        const int64_t clockUs = provider->clock().currentTime();
        const int64_t expectedUs =
            crc->anchorStartUs +
            static_cast<int64_t>(crc->lastUploadVirtualUs - crc->anchorVirtualUs);
        const int64_t leftUs = frame.startUs + frame.durationUs - clockUs;
        if (clockUs != expectedUs && leftUs >= 0) {
            crc->anchorStartUs = clockUs;
            crc->anchorVirtualUs = crc->lastUploadVirtualUs;
            crc->nextDueVirtualUs = crc->lastUploadVirtualUs + static_cast<uint64_t>(leftUs);
        }
    }
    // The clock never runs backwards.
    if (crc->nextDueVirtualUs < crc->lastUploadVirtualUs) {
        crc->nextDueVirtualUs = crc->lastUploadVirtualUs;
    }
    if (!crc->sums) return;
    // An odd side keeps its last chroma sample: the chroma plane is half of each side, rounded
    // up, of U, V pairs (as ffmpeg's NV12 frames are).
    const size_t luma = size_t(frame.width) * frame.height;
    const size_t chroma = size_t((frame.width + 1) / 2) * size_t((frame.height + 1) / 2) * 2;
    crc->planes.resize(luma + chroma);
    crc->pixelStorei(GL_PACK_ALIGNMENT, 1);
    crc->bindTexture(GL_TEXTURE_2D, frame.lumaTexture);
    crc->getTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, crc->planes.data());
    crc->bindTexture(GL_TEXTURE_2D, frame.chromaTexture);
    crc->getTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, crc->planes.data() + luma);
    crc->bindTexture(GL_TEXTURE_2D, 0);
    crc->pixelStorei(GL_PACK_ALIGNMENT, 4);
    const uint32_t sum = adler32FromZero(crc->planes.data(), crc->planes.size());
    printLine("frame %lld 0x%08llx\n", frame.startUs / 1000, sum, true);
}

// ---- arguments ----

struct Options {
    std::string file;
    double seconds = -1;
    long long seekMs = -1;
    bool framecrc = false;
    bool fast = false;
    long long maxFrames = 0;  // 0: to the end
    bool memory = false;
    bool avLog = false;
    long long randomSeeks = 0;
    bool randomPauses = false;
    unsigned long seed = 1;
    long long dwellMinMs = 200;
    long long dwellMaxMs = 1500;
    double yawDeg = 0;
    // (file time in ms, yaw in degrees), in increasing time.
    std::vector<std::pair<long long, double>> turns;
    bool stepped() const { return framecrc || fast; }
};

const char kUsage[] =
    "usage: vek-play FILE [--seconds N] [--seek MS] [--framecrc] [--fast [--frames N]] [--av-log]\n"
    "                [--random-seeks N] [--random-pauses] [--seed S] [--dwell-ms MIN MAX]\n"
    "                [--yaw DEG] [--turn MS:DEG[,MS:DEG...]] [--memory]\n"
    "       vek-play --identity [--system-root DIR]\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// ---- --identity ----

constexpr const char* kIdentityOption = "--identity";
constexpr const char* kSystemRootOption = "--system-root";
// Joined threads leave the process's task list a moment after the join.
constexpr int32_t kThreadSettleMs = 2000;

bool isIdentityMode(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], kIdentityOption) == 0;
}

// The launch log's and the device's identity texts, and the threads before the player and after
// its destroy.
int runIdentity(int argc, char** argv) {
    const char* systemRoot = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], kSystemRootOption) == 0 && i + 1 < argc && !systemRoot) {
            systemRoot = argv[++i];
        } else {
            return usage();
        }
    }
    if (systemRoot && !ZEL::Registry::setSystemRoot(systemRoot)) {
        std::fprintf(stderr, "vek-play: system root too long: %s\n", systemRoot);
        return 2;
    }
    vektools::HeadlessTarget host;
    if (!vektools::makeHeadlessTarget("vek-play", kTargetWidth, kTargetHeight, &host)) return 3;
    host.target->bind();

    const int before = ZEL::Thread::processThreadCount();
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    VEK::IVekPlayer* player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    if (!player) {
        std::fprintf(stderr, "vek-play: no player\n");
        return 3;
    }
    const ZEL::LaunchLog* log = static_cast<VEK::VekPlayerPrivate*>(player)->launchLog();
    std::printf("application-id %s\n", log ? log->applicationId().data() : "");
    std::printf("device-type %s\n", ZEL::DeviceInfo::deviceType().data());
    std::printf("operating-system %s\n", ZEL::DeviceInfo::operatingSystem().data());
    VEK::IVekPlayer::destroy(player);
    const int after = ZEL::Thread::waitForProcessThreadCount(before, kThreadSettleMs);
    std::printf("threads %d %d\n", before, after);
    return 0;
}

bool parseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*value);
}

// "MS:DEG[,MS:DEG...]" with times that do not go back.
bool parseTurns(const std::string& text, std::vector<std::pair<long long, double>>* turns) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(at, comma - at);
        const size_t colon = item.find(':');
        double ms = 0, deg = 0;
        if (colon == std::string::npos || !parseNumber(item.substr(0, colon), &ms) ||
            !parseNumber(item.substr(colon + 1), &deg) || ms < 0 ||
            (!turns->empty() && ms < turns->back().first)) {
            return false;
        }
        turns->emplace_back(static_cast<long long>(ms), deg);
        at = comma + 1;
    }
    return !turns->empty();
}

// A turn of the head by `yawDeg` about the vertical axis: positive turns it to the left.
VEK::Quaternion yawQuaternion(double yawDeg) {
    const double half = yawDeg * 3.14159265358979323846 / 360.0;
    return VEK::Quaternion{0.0f, static_cast<float>(std::sin(half)), 0.0f,
                           static_cast<float>(std::cos(half))};
}

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            o->seconds = std::atof(argv[++i]);
        } else if (a == "--seek" && i + 1 < argc) {
            o->seekMs = std::atoll(argv[++i]);
        } else if (a == "--framecrc") {
            o->framecrc = true;
        } else if (a == "--fast") {
            o->fast = true;
        } else if (a == "--frames" && i + 1 < argc) {
            o->maxFrames = std::atoll(argv[++i]);
            if (o->maxFrames < 1) return false;
        } else if (a == "--av-log") {
            o->avLog = true;
        } else if (a == "--memory") {
            o->memory = true;
        } else if (a == "--random-seeks" && i + 1 < argc) {
            o->randomSeeks = std::atoll(argv[++i]);
        } else if (a == "--random-pauses") {
            o->randomPauses = true;
        } else if (a == "--seed" && i + 1 < argc) {
            o->seed = std::strtoul(argv[++i], nullptr, 10);
        } else if (a == "--dwell-ms" && i + 2 < argc) {
            o->dwellMinMs = std::atoll(argv[++i]);
            o->dwellMaxMs = std::atoll(argv[++i]);
        } else if (a == "--yaw" && i + 1 < argc) {
            if (!parseNumber(argv[++i], &o->yawDeg)) return false;
        } else if (a == "--turn" && i + 1 < argc) {
            if (!parseTurns(argv[++i], &o->turns)) return false;
        } else if (!a.empty() && a[0] != '-' && o->file.empty()) {
            o->file = a;
        } else {
            return false;
        }
    }
    // The random actions and the sound log need the real clock, not the stepped one.
    const bool realTime = o->avLog || o->randomSeeks > 0 || o->randomPauses;
    if (realTime && o->stepped()) return false;
    if (o->maxFrames > 0 && !o->fast) return false;
    return !o->file.empty() && o->seekMs >= -1 && o->randomSeeks >= 0 && o->dwellMinMs >= 0 &&
           o->dwellMaxMs >= o->dwellMinMs;
}

// Resident memory of this process in MiB (VmRSS), -1 when it cannot be read.
long long residentMib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    long long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof(line), status)) {
        if (std::sscanf(line, "VmRSS: %lld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib < 0 ? -1 : kib / 1024;
}

// Size of SDL's disk-driver output so far, which places an action in the written sound.
long long diskBytes() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    if (!driver || std::strcmp(driver, "disk") != 0 || !file) return -1;
    struct stat st;
    return stat(file, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The random seeks and pauses of a stress or sync run. OpenGL thread only.
class RandomActions {
public:
    RandomActions(const Options& o, VEK::IPlaybackControls* controls, Observer* observer,
                  FrameCrc* crc)
        : options_(o), controls_(controls), observer_(observer), crc_(crc), random_(o.seed) {}

    bool active() const { return options_.randomSeeks > 0 || options_.randomPauses; }
    // True while actions remain (end of file does not end the run then).
    bool busy() const { return seeksLeft_ > 0 || pausedOnPurpose_ || !dwellOver_; }

    void step(std::chrono::steady_clock::time_point now) {
        if (!started_) {
            if (!observer_->playing) return;
            started_ = true;
            seeksLeft_ = options_.randomSeeks;
            armDwell(now);
        }
        // After a seek from the end of the file the player waits, paused, for a resume.
        if (!pausedOnPurpose_ && observer_->current == VEK::PlaybackState::PAUSED) {
            controls_->resume();
        }
        if (waitingForFrame_) {
            if (crc_->framesSinceSeek == 0) return;
            waitingForFrame_ = false;
            armDwell(now);
        }
        if (now < dwellUntil_) return;
        if (pausedOnPurpose_) {
            printLine("resume %lld\n", diskBytes());
            controls_->resume();
            pausedOnPurpose_ = false;
            armDwell(now);
            return;
        }
        dwellOver_ = true;
        if (options_.randomPauses && coin() && observer_->current == VEK::PlaybackState::PLAYING) {
            printLine("pause %lld\n", diskBytes());
            controls_->pause();
            pausedOnPurpose_ = true;
            armDwell(now);
            return;
        }
        if (seeksLeft_ <= 0) return;
        --seeksLeft_;
        // The last tenth is left out: a target there lands among the last pictures, and the
        // clip's end comes before the dwell is over, which is not what a stress run looks for.
        const uint64_t span = controls_->duration() * 9 / 10;
        const uint64_t target =
            span > 0 ? std::uniform_int_distribution<uint64_t>(0, span - 1)(random_) : 0;
        printLine("seek %lld %lld\n", static_cast<long long>(target),
                  static_cast<unsigned long long>(diskBytes()), true);
        crc_->framesSinceSeek = 0;
        controls_->seek(target);
        waitingForFrame_ = true;
        dwellOver_ = false;
    }

private:
    bool coin() { return std::uniform_int_distribution<int>(0, 2)(random_) == 0; }
    void armDwell(std::chrono::steady_clock::time_point now) {
        const long long ms = std::uniform_int_distribution<long long>(options_.dwellMinMs,
                                                                      options_.dwellMaxMs)(random_);
        dwellUntil_ = now + std::chrono::milliseconds(ms);
        dwellOver_ = false;
    }

    const Options& options_;
    VEK::IPlaybackControls* controls_;
    Observer* observer_;
    FrameCrc* crc_;
    std::mt19937_64 random_;
    bool started_ = false;
    long long seeksLeft_ = 0;
    bool waitingForFrame_ = false;
    bool pausedOnPurpose_ = false;
    bool dwellOver_ = false;
    std::chrono::steady_clock::time_point dwellUntil_;
};

// --yaw and --turn: the listener's yaw for the file time of the sound being played.
class ListenerTurns {
public:
    ListenerTurns(const Options& o, VEK::IAudio* audio) : options_(o), audio_(audio) {
        apply(o.yawDeg);
    }

    void step() {
        if (options_.turns.empty()) return;
        ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
        const int64_t audioUs = provider ? provider->playingAudioTimeUs() : -1;
        if (audioUs < 0) return;
        // The file time decides, so a seek back before a turn undoes it.
        double yaw = options_.yawDeg;
        for (const auto& turn : options_.turns) {
            if (turn.first * 1000 <= audioUs) yaw = turn.second;
        }
        if (yaw == appliedDeg_) return;
        apply(yaw);
        std::lock_guard<std::mutex> lock(gPrintLock);
        std::printf("turn %lld %g\n", static_cast<long long>(audioUs / 1000), yaw);
        std::fflush(stdout);
    }

private:
    void apply(double yawDeg) {
        const VEK::Quaternion q = yawQuaternion(yawDeg);
        audio_->setListenerOrientation(&q);
        appliedDeg_ = yawDeg;
    }

    const Options& options_;
    VEK::IAudio* audio_;
    double appliedDeg_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    if (isIdentityMode(argc, argv)) return runIdentity(argc, argv);
    Options options;
    if (!parse(argc, argv, &options)) return usage();
    vektools::installStopSignals();
    // No sound device on a headless machine: SDL's dummy driver paces the output instead.
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    const int targetWidth = options.fast ? kFastTargetSide : kTargetWidth;
    const int targetHeight = options.fast ? kFastTargetSide : kTargetHeight;
    vektools::HeadlessTarget host;
    if (!vektools::makeHeadlessTarget("vek-play", targetWidth, targetHeight, &host)) return 3;
    vekheadless::HostFramebuffer* target = host.target.get();
    target->bind();

    FrameCrc crc;
    crc.sums = options.framecrc;
    crc.avLog = options.avLog;
    if (options.avLog || options.randomSeeks > 0) {
        ZEL::VideoDecoderH264::setUploadListener(onUpload, &crc);
    }
    if (options.stepped()) {
        crc.getTexImage = reinterpret_cast<FrameCrc::GetTexImage>(
            vekheadless::GlContext::procAddress("glGetTexImage"));
        crc.bindTexture = reinterpret_cast<FrameCrc::BindTexture>(
            vekheadless::GlContext::procAddress("glBindTexture"));
        crc.pixelStorei = reinterpret_cast<FrameCrc::PixelStorei>(
            vekheadless::GlContext::procAddress("glPixelStorei"));
        ZEL::Synchronizer::setTimeSource(virtualNow);
        ZEL::VideoDecoderH264::setUploadListener(onUpload, &crc);
    }

    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    VEK::IVekPlayer* player = VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters);
    if (!player) {
        std::fprintf(stderr, "vek-play: no player\n");
        return 3;
    }
    Observer observer;
    VEK::IPlaybackControls* controls = player->playbackControls();
    controls->setObserver(&observer);
    player->audio()->initDefaultOutput();
    player->audio()->setVolume(1.0f);
    // Set before the file opens: the player keeps it for the input it makes.
    ListenerTurns turns(options, player->audio());
    VEK::NativeFramebuffer native{target->id()};
    const uint32_t renderTarget = player->createRenderTarget(&native, targetWidth, targetHeight);

    const auto loadStarted = std::chrono::steady_clock::now();
    const int loaded = controls->load(vektools::fileUri(options.file).c_str());
    int exitCode = 0;
    if (loaded != VEK::ErrorCode::OK) {
        printLine("error %lld\n", loaded);
        exitCode = 1;
    } else {
        VEK::RenderView view{};
        view.renderTarget = renderTarget;
        view.width = targetWidth;
        view.height = targetHeight;
        for (int i = 0; i < 16; i += 5) view.projection[i] = view.eyeTransform[i] = 1.0f;
        const VEK::Quaternion head{0, 0, 0, 1};
        bool seekDone = options.seekMs < 0;
        bool resumed = false;
        const auto started = std::chrono::steady_clock::now();
        auto holdStarted = started;
        bool holding = false;
        bool holdLimitSaid = false;
        auto outputWaitStarted = started;
        bool outputWait = false;
        int seenChanges = 0;
        RandomActions actions(options, controls, &observer, &crc);
        auto lastDraw = started - kDrawPeriod;
        vektools::DrawFence drawFence;
        for (;;) {
            if (vektools::stopRequested()) break;
            const auto now = std::chrono::steady_clock::now();
            if (options.seconds >= 0 &&
                std::chrono::duration<double>(now - started).count() >= options.seconds) {
                break;
            }
            if (actions.active()) {
                if (observer.stopped) break;
                actions.step(now);
                if (!actions.busy() && observer.finished) break;
                if (!actions.busy() && options.seconds < 0) break;
            } else if (observer.finished) {
                break;
            }
            if (options.maxFrames > 0 && crc.frames >= static_cast<uint64_t>(options.maxFrames)) {
                break;
            }
            // Like a user pressing play, resume once the file reports that it is ready and
            // paused. A resume right after the load landed by chance while the file opened (no
            // effect) or while it buffered (played on without ever reporting paused).
            if (!resumed && observer.paused) {
                controls->resume();
                resumed = true;
            }
            if (!seekDone && observer.playing) {
                controls->seek(static_cast<uint64_t>(options.seekMs));
                seekDone = true;
            }
            turns.step();
            const uint64_t newsSeen = ZEL::VideoDecoderH264::outputCount();
            VEK::IRenderer* renderer = player->renderer();
            renderer->beginFrame(&head);
            // Stepped, a picture is drawn once, as it comes: while the clock creeps towards a
            // picture that is late or missing, drawing the same one again at every step made
            // each step cost a whole software draw, and a file with few pictures took minutes.
            const bool drawNow = options.stepped()
                                     ? crc.uploadedThisTurn
                                     : now - lastDraw >= kDrawPeriod && drawFence.done();
            if (!options.fast && drawNow) {
                renderer->render(&view);
                lastDraw = now;
            }
            renderer->endFrame();
            if (!options.fast && drawNow) drawFence.set();
            if (!options.stepped()) {
                std::this_thread::sleep_for(kLoopSleep);
                continue;
            }
            if (crc.uploadedThisTurn) {
                crc.uploadedThisTurn = false;
                holding = false;
                gVirtualUs = crc.nextDueVirtualUs;
                continue;
            }
            // A new state (resume, seek) starts the wait for the next frame afresh; only a
            // playing file can be behind.
            const int changes = observer.changes;
            if (changes != seenChanges) {
                seenChanges = changes;
                crc.lastUploadVirtualUs = gVirtualUs;
                crc.nextDueVirtualUs = gVirtualUs + static_cast<uint64_t>(crc.lastDurationUs);
                crc.anchored = false;
            }
            // Measured from where the next picture was due, one frame after the last upload.
            const uint64_t sinceFrameStart =
                gVirtualUs.load() + static_cast<uint64_t>(crc.lastDurationUs);
            const uint64_t held = crc.uploaded && sinceFrameStart > crc.nextDueVirtualUs
                                      ? sinceFrameStart - crc.nextDueVirtualUs
                                      : 0;
            // The player's clock on the next picture: waiting for the sound output to start
            // (isDue then leaves the wait unwritten), short of the next picture's time (where
            // the last one uploaded ends: a picture is shown once the clock reaches its start),
            // or there.
            const bool playing = observer.current == VEK::PlaybackState::PLAYING;
            ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
            int64_t clockWaitUs = -1;
            const bool due = !provider || provider->clock().isDue(&clockWaitUs);
            if (playing && !due && clockWaitUs < 0) {
                if (!outputWait) outputWaitStarted = now;
                outputWait = true;
            } else {
                outputWait = false;
            }
            const bool reached =
                !outputWait && (!provider || provider->clock().currentTime() >= crc.lastEndUs);
            const bool behind = playing && reached && crc.uploaded && crc.lastDurationUs > 0 &&
                                held >= static_cast<uint64_t>(kHoldFrames * crc.lastDurationUs);
            if (behind && !holding) {
                holding = true;
                holdLimitSaid = false;
                holdStarted = now;
            }
            if (!behind) holding = false;
            const bool holdOver = holding && now - holdStarted > kHoldLimit;
            if (holdOver && !holdLimitSaid) {
                // The run's pictures are still right, but it lost that much time: said, so that
                // a check of a run can tell.
                holdLimitSaid = true;
                std::fprintf(
                    stderr,
                    "vek-play: hold limit: no picture came in %lld ms, the clip at %lld ms\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(kHoldLimit).count()),
                    static_cast<long long>(provider ? provider->clock().currentTime() / 1000 : -1));
            }
            const bool outputWaitOver = outputWait && now - outputWaitStarted > kOutputWaitLimit;
            if ((!holding || holdOver) && (!outputWait || outputWaitOver)) gVirtualUs += kStepUs;
            if (ZEL::VideoDecoderH264::pictureWaiting()) {
                std::this_thread::sleep_for(kSteppedSleep);
            } else {
                ZEL::VideoDecoderH264::waitForOutput(newsSeen, kNewsWaitUs);
            }
        }
    }
    if (options.memory) printLine("memory %lld\n", residentMib());
    if (options.fast && crc.frames > 0 && exitCode == 0) {
        const double seconds = std::chrono::duration<double>(crc.lastUpload - loadStarted).count();
        std::lock_guard<std::mutex> lock(gPrintLock);
        std::printf("decoder-threads %d\n", crc.decoderThreads);
        std::printf("fps %.2f frames %llu\n", static_cast<double>(crc.frames) / seconds,
                    static_cast<unsigned long long>(crc.frames));
    }
    ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
    // The teardown's own STOPPED is not part of the run being reported.
    controls->setObserver(nullptr);
    player->destroyRenderTarget(renderTarget);
    VEK::IVekPlayer::destroy(player);  // frees the decoders' OpenGL objects: context current
    ZEL::Synchronizer::setTimeSource(nullptr);
    host.target.reset();
    if (vektools::stopRequested()) {
        std::fprintf(stderr, "vek-play: stopped by signal %d\n", int(vektools::gStopSignal));
        return vektools::stoppedExitCode();
    }
    return exitCode;
}
