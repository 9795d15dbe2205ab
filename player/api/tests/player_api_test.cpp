// The player object through its public interface: codes of load, the audio calls, the factory's
// one-player rule, and teardown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "platform/gl/gl_proc_resolver.h"
#include "player/api/audio_seam.h"
#include "player/api/runtime.h"
#include "player/api/silent_audio.h"
#include "player/api/tests/player_harness.h"
#include "player/api/vek_player_private.h"
#include "player/base/memory_allocator.h"
#include "player/base/thread.h"
#include "player/launch/application_id.h"
#include "player/launch/launch_log.h"
#include "player/launch/tests/scratch_folder.h"
#include "player/media/tests/playback_test_support.h"

namespace vektest {
namespace {

using VEK::ErrorCode;

// Asks a fresh player before any load. The render target handle is checked against 0 because the
// harness starts the member at 0, so another value shows that createRenderTarget handed one out.
TEST_F(PlayerTest, VersionAndIdleState) {
    ASSERT_TRUE(makePlayer());
    VEK::Version v = player->version();
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.patch, 1);
    EXPECT_EQ(controls->state(), VEK::PlaybackState::IDLE);
    EXPECT_EQ(controls->elapsedTime(), 0u);
    EXPECT_EQ(controls->duration(), 0u);
    EXPECT_NE(renderTarget, 0u);
}

TEST_F(PlayerTest, LoadBeforeAnOutputIsRefused) {
    ASSERT_TRUE(makePlayer(false));
    // Other tests load this same clip without trouble, so the refusal can only come from the
    // output that makePlayer(false) left out.
    EXPECT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::WRONG_STATE);
    EXPECT_EQ(observer.count(), 0u);  // nothing opened, nothing reported
}

struct LoadCase {
    std::string uri;
    int code;
};

// One player takes every row in turn. A refused load must leave it ready for the next one: had a
// row opened a file, the rows after it would answer WRONG_STATE instead of their own code.
TEST_F(PlayerTest, LoadAnswersByName) {
    ASSERT_TRUE(makePlayer());
    const LoadCase cases[] = {
        {"file:///data/stream.mpd", ErrorCode::NOT_SUPPORTED},
        {"http://example.invalid/clip.mp4", ErrorCode::NOT_SUPPORTED},  // streaming test first
        {"HTTP://example.invalid/clip.mp4", ErrorCode::NOT_SUPPORTED},
        {uri("tiny.framecrc"), ErrorCode::FORMAT_ERROR},  // exists, but not a video name
        {"file:///no/such/folder/clip.mp4", ErrorCode::MISSING_FILE},
        {"ftp://host/clip.mp4", ErrorCode::MISSING_FILE},  // unknown scheme: no such file
        {"file://" + std::string(2000, 'a') + ".mp4", ErrorCode::MISSING_FILE},  // too long
        {"", ErrorCode::FORMAT_ERROR},
    };
    for (const auto& c : cases) {
        // The cut to 60 characters keeps the 2000-letter name from flooding a failure message.
        EXPECT_EQ(controls->load(c.uri.c_str()), c.code) << c.uri.substr(0, 60);
    }
    // Null stands outside the table because a std::string cannot be built from a null pointer.
    EXPECT_EQ(controls->load(nullptr), ErrorCode::FORMAT_ERROR);
    // Covers all nine loads above, the eight rows and the null: a refusal is told by the return
    // code alone and never reaches the observer.
    EXPECT_EQ(observer.count(), 0u);
}

// What is not a plain file is refused at once, and the player says why: a FIFO's open would
// wait for a writer for ever.
TEST_F(PlayerTest, LoadRefusesWhatIsNotAPlainFileAndSaysWhy) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // folder.
    const std::string dir = ::testing::TempDir() + "vek_load_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/folder.mp4").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.mp4").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/clips").c_str(), 0700), 0);
    ASSERT_TRUE(makePlayer());
    struct Case {
        std::string name;
        int code;
        int reason;
    };
    const Case cases[] = {
        {"missing.mp4", ErrorCode::MISSING_FILE, VEK::ErrorReason::FILE_NOT_FOUND},
        {"folder.mp4", ErrorCode::MISSING_FILE, VEK::ErrorReason::NOT_A_REGULAR_FILE},
        {"fifo.mp4", ErrorCode::MISSING_FILE, VEK::ErrorReason::NOT_A_REGULAR_FILE},
        {std::string(1030, 'a') + ".mp4", ErrorCode::MISSING_FILE, VEK::ErrorReason::NAME_TOO_LONG},
        // Not there under a name that is not UTF-8 (bytes FF FE): missing, like any other.
        {"clip\xff\xfe.mp4", ErrorCode::MISSING_FILE, VEK::ErrorReason::FILE_NOT_FOUND},
        // Refused by name as before, but the reason tells a folder from another kind of file.
        {"clips", ErrorCode::FORMAT_ERROR, VEK::ErrorReason::NOT_A_REGULAR_FILE},
        {"notes.txt", ErrorCode::FORMAT_ERROR, VEK::ErrorReason::NOT_MP4_NAME},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(controls->load(("file://" + dir + "/" + c.name).c_str()), c.code)
            << c.name.substr(0, 40);
        // Fetching the text also ends the capture. It has to happen in every round, since gtest
        // allows only one capture of stderr at a time, and it limits the log to what this row's
        // load wrote.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(controls->errorReason(), c.reason) << c.name.substr(0, 40);
        // The log, which is all a tool has, says it too.
        EXPECT_NE(log.find("E/VideoProvider: "), std::string::npos) << c.name.substr(0, 40);
    }
    // A good load after the seven refusals shows that none of them kept the player busy, and that
    // the reason of the last one does not linger.
    EXPECT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::NONE);
    // rmdir removes only empty folders, so the three entries go before the folder that holds them.
    // The other names in the table were never created.
    unlink((dir + "/fifo.mp4").c_str());
    rmdir((dir + "/folder.mp4").c_str());
    rmdir((dir + "/clips").c_str());
    rmdir(dir.c_str());
}

// A name is the file system's bytes: a clip whose name is not UTF-8 (Latin-1 "café") plays.
TEST_F(PlayerTest, ClipWhoseNameIsNotUtf8Plays) {
    const std::string dir = ::testing::TempDir() + "vek_latin1_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Byte E9 opens a three-byte sequence in UTF-8 and the dot cannot continue it, so the name is
    // invalid there. The dot also ends the hex escape, as it is no hex digit.
    const std::string clip = dir + "/caf\xe9.mp4";
    const std::string from = vektest::fixturePath("tiny.mp4");
    {
        // Both files are closed before the load below, so the copy is flushed to disk in full when
        // the player opens it.
        std::FILE* in = std::fopen(from.c_str(), "rb");
        std::FILE* out = std::fopen(clip.c_str(), "wb");
        ASSERT_TRUE(in && out);
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            ASSERT_EQ(std::fwrite(buffer, 1, n, out), n);
        std::fclose(in);
        std::fclose(out);
    }
    ASSERT_TRUE(makePlayer());
    EXPECT_EQ(controls->load(("file://" + clip).c_str()), ErrorCode::OK);
    EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::NONE);
    // A load that answers OK has only accepted the file. Reaching PAUSED with a duration above 0
    // shows that the clip was really read.
    EXPECT_TRUE(pumpUntilReport(state(VEK::PlaybackState::PAUSED)));
    EXPECT_GT(controls->duration(), 0u);
    // The player lives on until TearDown, so it is stopped before its clip is deleted.
    controls->stop();
    unlink(clip.c_str());
    rmdir(dir.c_str());
}

TEST_F(PlayerTest, UpperCaseExtensionLoadsAndASecondLoadWaitsForStop) {
    ASSERT_TRUE(makePlayer());
    EXPECT_EQ(controls->load(uri("CLIP.MP4").c_str()), ErrorCode::OK);
    EXPECT_TRUE(observer.has(state(VEK::PlaybackState::IDLE)));  // from inside load
    ASSERT_TRUE(pumpUntilReport(state(VEK::PlaybackState::PAUSED)));
    EXPECT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::WRONG_STATE);
    EXPECT_EQ(controls->state(), VEK::PlaybackState::PAUSED);  // the open file is untouched
    EXPECT_EQ(controls->stop(), ErrorCode::NO_EFFECT);         // never played
    EXPECT_TRUE(observer.has(state(VEK::PlaybackState::STOPPED)));
    // The stop answered NO_EFFECT but still let go of the file: the same load that was refused
    // with WRONG_STATE above is now accepted.
    EXPECT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    EXPECT_TRUE(pumpUntilReport(state(VEK::PlaybackState::BUFFERING)));
}

// Walks one player through three situations in order: no output, the default output, then a host
// output. The same calls answer differently in each, so the order of the lines matters.
TEST_F(PlayerTest, AudioCallsFollowTheOutputInUse) {
    ASSERT_TRUE(makePlayer(false));
    VEK::IAudio* audio = player->audio();
    float f[8];
    int16_t s[8];
    uint64_t written = 9;
    EXPECT_EQ(audio->setVolume(1.0f), ErrorCode::WRONG_STATE);
    // Without an output the two reads differ: the float one answers 4, the 16-bit one -1.
    EXPECT_EQ(audio->readSamplesFloat(8, f, &written), 4);
    EXPECT_EQ(audio->readSamplesInt16(8, s, &written), -1);

    ASSERT_EQ(audio->initDefaultOutput(), ErrorCode::OK);
    EXPECT_EQ(audio->setVolume(1.0f), 1);  // the renderer starts at 1.0
    // 0 means that the volume changed, 1 that it already had this value.
    EXPECT_EQ(audio->setVolume(0.5f), 0);
    // While the player's own output is in use, the host may not pull samples: both reads answer
    // -1.
    EXPECT_EQ(audio->readSamplesFloat(8, f, &written), -1);
    EXPECT_EQ(audio->readSamplesInt16(8, s, &written), -1);
    EXPECT_EQ(audio->initDefaultOutput(), ErrorCode::WRONG_STATE);  // no second output

    // The least a host output can be. It ignores what it is told and reports position 0, since
    // only the answers of the audio calls matter here.
    struct NullOutput : VEK::AudioOutput {
        void onSamplesAvailable() override {}
        int64_t playbackPosition() override { return 0; }
        void onFlush() override {}
        void onOutputFormat(int) override {}
    } host;
    // The null check comes before the state check: with the default output still in use, null
    // gives FAILED, while a real output gives WRONG_STATE on the next line.
    EXPECT_EQ(audio->initExternalOutput(nullptr, 2, 0, 0), ErrorCode::FAILED);
    EXPECT_EQ(audio->initExternalOutput(&host, 2, 0, 0), ErrorCode::WRONG_STATE);
    EXPECT_EQ(audio->releaseOutput(), ErrorCode::OK);
    // Mode 2 and format 3 reach the renderer as 3 and 3, which it refuses.
    EXPECT_EQ(audio->initExternalOutput(&host, 2, 2, 0), ErrorCode::NOT_SUPPORTED);
    EXPECT_EQ(audio->initExternalOutput(&host, 2, 0, 3), ErrorCode::NOT_SUPPORTED);
    // Accepted straight after two refusals with no release in between, so a refused format leaves
    // no output behind.
    EXPECT_EQ(audio->initExternalOutput(&host, 2, 1, 1), ErrorCode::OK);
    EXPECT_EQ(audio->readSamplesInt16(8, s, &written), 4);  // configured, but no input yet
    EXPECT_EQ(audio->setOutputLatency(20000), ErrorCode::OK);
    EXPECT_EQ(audio->publishOutputLatency(), ErrorCode::OK);
    const VEK::Quaternion q{0, 0, 0, 1};
    audio->setListenerOrientation(&q);
    audio->setListenerOrientation(nullptr);
}

TEST_F(PlayerTest, SecondCreateFailsWhileAPlayerLives) {
    ASSERT_TRUE(makePlayer());
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters), nullptr);
    EXPECT_TRUE(ZEL::Runtime::isInitialized());  // the first player's runtime is untouched
    EXPECT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    // Destroying the first player also ends the runtime, which is what lets the next create
    // succeed.
    destroyPlayer();
    EXPECT_FALSE(ZEL::Runtime::isInitialized());
    ASSERT_TRUE(makePlayer());
}

TEST_F(PlayerTest, GraphicsApisWithoutAnOpenGLContextMakeNoPlayer) {
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    for (VEK::GraphicsAPI::Enum api : {VEK::GraphicsAPI::VULKAN, VEK::GraphicsAPI::METAL,
                                       VEK::GraphicsAPI::D3D11, VEK::GraphicsAPI::D3D12}) {
        EXPECT_EQ(VEK::IVekPlayer::create(api, &parameters), nullptr) << api;
        // A refused interface must not leave the runtime initialised, or the next create would be
        // turned away as if a player lived.
        EXPECT_FALSE(ZEL::Runtime::isInitialized()) << api;
    }
    ASSERT_TRUE(makePlayer());  // the refusals left nothing behind
}

TEST_F(PlayerTest, MissingEntryPointFailsCreateAndLeavesTheHostRunning) {
    // Drops the pointers found earlier in the process, so that create has to ask the resolver
    // installed below.
    vekgl::clearEntryPoints();
    // Hides a single function and passes every other name on to the default resolver, so the
    // failure comes from that one gap.
    vekgl::setProcResolver([](const char* name) -> void* {
        return std::string(name) == "glGenBuffers" ? nullptr : vekgl::defaultProcResolver(name);
    });
    VEK::PlatformParameters parameters{nullptr, nullptr, nullptr, nullptr};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(VEK::IVekPlayer::create(VEK::GraphicsAPI::OPENGL, &parameters), nullptr);
    // The whole output is compared, so any further line printed during the failed create breaks
    // the test.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "glGenBuffers Missing\nUnable to link required GL functions.\n");
    EXPECT_FALSE(ZEL::Runtime::isInitialized());
    // The resolver is shared by the process. It is put back and the table cleared once more, so
    // that the next create resolves every function afresh.
    vekgl::setProcResolver(nullptr);
    vekgl::clearEntryPoints();
    ASSERT_TRUE(makePlayer());  // with the driver whole again a player is made
}

// Starts the runtime without a player. The fixture's player pointer stays null, so TearDown has
// nothing to destroy and the shutdown seen here is the work of destroy(nullptr) alone.
TEST_F(PlayerTest, DestroyOfNullStillShutsTheRuntimeDown) {
    ZEL::Runtime::initialize(2, nullptr, nullptr);
    EXPECT_TRUE(ZEL::Runtime::isInitialized());
    VEK::IVekPlayer::destroy(nullptr);
    EXPECT_FALSE(ZEL::Runtime::isInitialized());
    EXPECT_EQ(ZEL::Runtime::createVideoProvider(), nullptr);  // factories need a runtime
}

TEST_F(PlayerTest, LaunchLogNamesTheProgramAndLeavesTheUsersConfigurationAlone) {
    // Declared before the variables that point to it: locals die in reverse order, so the folder
    // outlives them.
    ScratchFolder config;
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().string());
    ScopedEnvironment home("HOME", config.path().string());
    // The machine's sound server client keeps files of its own in the configuration folder
    // (PulseAudio's, where XDG_RUNTIME_DIR is unset): only the player's writes are in question.
    ScopedEnvironment soundDriver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(makePlayer());
    const ZEL::LaunchLog* log = static_cast<VEK::VekPlayerPrivate*>(player)->launchLog();
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->applicationId().data(), ZEL::ownApplicationId().data());
    EXPECT_STREQ(log->sdkVersion(), "1.0.1");
    // The player goes first, so that anything written during teardown is counted too.
    destroyPlayer();
    EXPECT_TRUE(std::filesystem::is_empty(config.path()));
}

// ---- the own output hears STOPPED first ----

std::mutex gLogLock;
// Backend and observer write to one list, since the order between the two is what the test judges.
// Access goes through gLogLock.
std::vector<std::string> gLog;
void logLine(const std::string& s) {
    std::lock_guard<std::mutex> lock(gLogLock);
    gLog.push_back(s);
}

class LoggingBackend : public ZEL::SilentAudioBackend {
public:
    void stop() override { logLine("backend stop"); }
};

class LoggingObserver : public VEK::VideoPlaybackObserver {
public:
    void onStateChanged(int s) override { logLine("state " + std::to_string(s)); }
    void onErrorOccurred(int e) override { logLine("error " + std::to_string(e)); }
};

// Uses the current allocator because the runtime's deleter frees the object through it; a plain
// new would not match.
ZEL::AudioBackend* makeLoggingBackend() {
    return ZEL::createObject<LoggingBackend>(ZEL::currentAllocator());
}

TEST_F(PlayerTest, StoppedReachesTheOwnOutputBeforeTheHost) {
    static const ZEL::RuntimeFactories factories = {nullptr, makeLoggingBackend, nullptr};
    // Must come before makePlayer, which sets up the default output and with it the backend.
    ZEL::Runtime::setFactories(&factories);
    gLog.clear();
    ASSERT_TRUE(makePlayer());
    LoggingObserver logging;
    controls->setObserver(&logging);
    ASSERT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    controls->stop();
    // The factories are process-wide, so they are reset before the assertions below can leave the
    // test early.
    ZEL::Runtime::setFactories(nullptr);
    std::vector<std::string> log;
    {
        std::lock_guard<std::mutex> lock(gLogLock);
        log = gLog;
    }
    // At least the IDLE reported inside load, the backend's stop and the final state. It also
    // keeps the index size() - 2 in range.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(), "state 6");
    EXPECT_EQ(log[log.size() - 2], "backend stop");
    // The logging observer dies with this function while the player lives until TearDown, so the
    // fixture's observer takes its place.
    controls->setObserver(&observer);
}

TEST_F(PlayerTest, HundredCreateDestroyCyclesLeaveNoThreadBehind) {
    ASSERT_TRUE(makePlayer());  // threads of the process that outlive a player start here
    destroyPlayer();
    const int before = ZEL::Thread::processThreadCount();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(makePlayer()) << i;
        destroyPlayer();
    }
    // Threads of the last player may still be ending, so the count is waited for, not read once.
    // One thread lost per cycle would leave it 100 too high.
    EXPECT_EQ(ZEL::Thread::waitForProcessThreadCount(before, 2000), before);
}

// Destroys players at varied moments of a load, without a stop first. Odd rounds load tiny.mp4,
// even ones bframes.mp4; i % 7 draws 0 to 6 frames, so round 0 is destroyed before any frame and
// round 10 after three. Resume comes in rounds 0, 10, up to 90, directly after load, and its
// answer is ignored because the clip may not be filled yet.
TEST_F(PlayerTest, HundredCreateLoadDestroyCycles) {
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(makePlayer()) << i;
        ASSERT_EQ(controls->load(uri(i % 2 ? "tiny.mp4" : "bframes.mp4").c_str()), ErrorCode::OK);
        if (i % 10 == 0) controls->resume();
        pumpFrames(i % 7);
        destroyPlayer();
    }
}

}  // namespace
}  // namespace vektest
