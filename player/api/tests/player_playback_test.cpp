// Whole files through the player: the states a host hears, the end of the clip on time, seeks,
// and files that must fail cleanly. The clock runs from its own timer, except where a clip's
// sound goes through the default output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>

#include "player/api/runtime.h"
#include "player/api/tests/player_harness.h"
#include "player/audio/sound_output.h"
#include "player/audio/tests/audio_test_support.h"
#include "player/base/file_open_probe.h"
#include "player/media/synchronizer.h"
#include "player/media/video_decoder_h264.h"

namespace vektest {
namespace {

using VEK::ErrorCode;
using VEK::PlaybackState;

std::vector<Report> kinds(const std::vector<Report>& reports) {
    return reports;
}

// How far the end of a clip may lie from its duration. Sanitizer builds run the decoder and the
// frame pump several times slower, so their allowance is wider; the plain build keeps 100 ms.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kEndToleranceMs = 400.0;
#else
constexpr double kEndToleranceMs = 100.0;
#endif

TEST_F(PlayerTest, PlainFileReportsItsStatesAndEndsAtItsDuration) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("noaudio.mp4").c_str()), ErrorCode::OK);
    controls->resume();  // while opening: no effect, as for the viewer
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    EXPECT_EQ(controls->duration(), 2000u);
    EXPECT_EQ(controls->resume(), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE)));
    const std::vector<Report> reports = observer.reports();
    const std::vector<Report> expected = {state(0), state(3), state(4), state(2), state(5)};
    ASSERT_EQ(kinds(reports), expected);
    // Without audio the timer runs the video: the end comes at the clip's duration.
    const auto played =
        std::chrono::duration_cast<std::chrono::milliseconds>(reports[4].at - reports[3].at)
            .count();
    EXPECT_NEAR(static_cast<double>(played), 2000.0, kEndToleranceMs);
    EXPECT_GE(controls->elapsedTime(), 1960u);
}

// Sets an environment variable (or removes it, for null) for the scope, then puts back what was
// there: the tests of this process that follow keep the driver the suite chose.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// What the output played, counted in the samples it took rather than in wall time: on a busy
// machine the sound waits for data now and then (the device plays silence meanwhile and the
// clock waits with it), and the clip's second took 1.4 s of wall time.
TEST_F(PlayerTest, FileWithSoundPlaysThroughTheOutputToItsEnd) {
    // SDL's disk driver writes every frame the device takes, at the real-time pace.
    const std::string written = "/tmp/vek_player_sound_" + std::to_string(getpid()) + ".s16";
    const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    const ScopedEnv file("SDL_DISKAUDIOFILE", written.c_str());
    const ScopedEnv pace("SDL_DISKAUDIODELAY", nullptr);
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("withaudio.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    EXPECT_EQ(controls->resume(), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE)));
    const std::vector<Report> reports = observer.reports();
    // A host may close the output as soon as it hears of the end, as this one does: the sound
    // must have played by then.
    destroyPlayer();
    const std::vector<Report> expected = {state(0), state(3), state(4), state(2), state(5)};
    EXPECT_EQ(kinds(reports), expected);

    std::vector<int16_t> samples;
    {
        std::FILE* f = std::fopen(written.c_str(), "rb");
        ASSERT_NE(f, nullptr) << written;
        int16_t block[4096];
        size_t n = 0;
        while ((n = std::fread(block, sizeof(int16_t), 4096, f)) > 0) {
            samples.insert(samples.end(), block, block + n);
        }
        std::fclose(f);
        unlink(written.c_str());
    }
    // The clip's sound is a 440 Hz tone: its frames are those the device did not fill with
    // silence (before the start, while it waited for data, after the end).
    int64_t toneFrames = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != 0 || samples[i + 1] != 0) ++toneFrames;
    }
    // The clip's second at 48 kHz. The end may be told while the output is up to the clock's
    // lead over a stalled output short of the last picture's end; the tone also rounds to 0 at
    // a few of the 880 points a second where it passes through it.
    constexpr int64_t kClipFrames = 48000;
    constexpr int64_t kLeadFrames = ZEL::Synchronizer::kMaxInterpolationUs * 48 / 1000;
    constexpr int64_t kToneZeroFrames = 48;
    EXPECT_GE(toneFrames, kClipFrames - kLeadFrames - kToneZeroFrames);
    // The track holds 47 AAC frames of 1024 samples: nothing may play twice.
    EXPECT_LE(toneFrames, 47 * 1024);
}

TEST_F(PlayerTest, PlayBeforeTheFileIsReadyStartsWithoutPausing) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    EXPECT_EQ(controls->play(), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
    const std::vector<Report> expected = {state(0), state(3), state(2)};
    EXPECT_EQ(observer.reports(), expected);
}

struct FailingFile {
    const char* name;
    std::vector<Report> reports;
    int reason;          // VEK::ErrorReason
    const char* logged;  // what the player's log must say after the file's name, or nullptr
};

TEST_F(PlayerTest, UnplayableFilesReportAnErrorThenStop) {
    using VEK::ErrorReason;
    const FailingFile cases[] = {
        {"qtbrand.mp4",
         {state(0), error(300), state(6)},
         ErrorReason::NOT_MP4,
         nullptr},  // no ISO brand
        // Boxes and parameter sets intact, sample bytes noise: no picture ever comes. Refused
        // as it opens, from its first packet (it opened paused on a black picture, and failed
        // once played, saying the video was not H.264).
        {"garbage.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_DAMAGED,
         nullptr},
        // Every video sample a start code, an access unit delimiter and noise, the sound intact;
        // and the same in a clip of fewer samples than fail in a row before a playing track
        // counts as broken (it opened paused, black, and failed once played).
        {"sampleaud.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_DAMAGED,
         nullptr},
        {"tinyaud.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_DAMAGED,
         nullptr},
        // And in a clip of 6 samples, fewer than the packets judged for a first picture: the
        // track's end judges it, before the file settles.
        {"aud6.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_DAMAGED,
         nullptr},
        // An empty avcC, and no parameter sets in band either: its samples go to the decoder
        // as stored and nothing decodes (every read failed, and the file opened black and
        // failed once played, saying the video was not H.264).
        {"noparams.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_DAMAGED,
         nullptr},
        // An avcC that announces more parameter sets than it holds: its samples go to the
        // decoder as stored, where nothing decodes (it failed once played, as for noparams).
        {"brokenavcc.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_DAMAGED,
         nullptr},
        // 65440 x 32: refused with its first picture, before the file is even filled.
        {"widepicture.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::PICTURE_TOO_LARGE,
         nullptr},
        // 10-bit pictures: refused from the parameter sets, before anything is decoded or shown
        // (a black picture played through once, then "cannot be decoded").
        {"tenbit.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_BIT_DEPTH,
         nullptr},
        // 8-bit 4:4:4 and 4:2:2 chroma: refused the same way (a black picture, then "cannot be
        // decoded", about an H.264 file).
        {"yuv444.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_CHROMA_FORMAT,
         nullptr},
        {"yuv422.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_CHROMA_FORMAT,
         nullptr},
        // 4:4:4 whose picture parameter set 0 names sequence parameter set 3.
        {"yuv444ids.mp4",
         {state(0), state(3), error(301), state(6)},
         ErrorReason::VIDEO_CHROMA_FORMAT,
         nullptr},
        // 8-bit pictures, then 10-bit ones with their parameter sets in band: the 8-bit part
        // plays, and the 10-bit one fails instead of being dropped unseen to a clean end.
        {"joined.mp4",
         {state(0), state(3), state(4), state(2), error(301), state(6)},
         ErrorReason::VIDEO_BIT_DEPTH,
         nullptr},
        // A first picture the reader refuses for its size (one byte past the largest any H.264
        // level allows, or the 4 GB a sample table can claim), with or without sound: the file
        // cannot be read there, 101 as when that sample comes later in a clip, with nothing
        // before it to play (it failed with 301; without sound it first opened paused, black,
        // and failed once played).
        {"bframes_over0.mp4",
         {state(0), state(3), error(101), state(6)},
         ErrorReason::READ_FAILED,
         nullptr},
        {"bframes_max0.mp4",
         {state(0), state(3), error(101), state(6)},
         ErrorReason::READ_FAILED,
         nullptr},
        {"withaudio_over0.mp4",
         {state(0), state(3), error(101), state(6)},
         ErrorReason::READ_FAILED,
         nullptr},
        // The same behind a first sample that holds no picture (a delimiter): the judgement of
        // the first packets ends at the refused sample, which does not make the video damaged
        // (it said 301, VIDEO_DAMAGED).
        {"lead_aud_over1.mp4",
         {state(0), state(3), error(101), state(6)},
         ErrorReason::READ_FAILED,
         nullptr},
        // The host hears "not supported", and the reason says why.
        {"fragmented.mp4",
         {state(0), error(300), state(6)},
         ErrorReason::MOVIE_FRAGMENTS,
         ": movie fragments are not supported\n"},
    };
    for (const auto& c : cases) {
        observer.clear();
        ASSERT_TRUE(makePlayer()) << c.name;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(controls->load(uri(c.name).c_str()), ErrorCode::OK) << c.name;
        pumpUntil([&] {
            if (observer.has(state(PlaybackState::PAUSED)) &&
                controls->state() == PlaybackState::PAUSED) {
                controls->resume();
            }
            return observer.has(state(PlaybackState::STOPPED));
        });
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(observer.reports(), c.reports) << c.name;
        EXPECT_EQ(controls->errorReason(), c.reason) << c.name;
        if (c.logged) {
            const std::string line = "E/TrellanParser: " + uri(c.name) + c.logged;
            EXPECT_NE(log.find(line), std::string::npos) << c.name << ": " << log;
        }
        destroyPlayer();
    }
}

// Files whose container lies about them play to their end, also after a seek: a picture size
// claimed far beyond the real one, and B-frames without (or with broken) composition offsets,
// which once kept the file buffering for ever after a seek with the reader thread spinning; a
// 14-bit parameter set that no picture uses, listed before the 8-bit one, once refused the file;
// samples in start-code form in an avc1 track, which ffmpeg plays, once opened black and failed.
TEST_F(PlayerTest, FilesWithBrokenClaimsPlayAndSeekToTheEnd) {
    for (const char* name : {"claim16k.mp4", "bframes_noctts.mp4", "bframes_ctts0.mp4",
                             "spare14.mp4", "startcodes.mp4"}) {
        observer.clear();
        ASSERT_TRUE(loadAndResume(name));
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING))) << name;
        observer.clear();
        controls->seek(400);
        EXPECT_TRUE(pumpUntil([&] {
            return observer.has(state(PlaybackState::PLAYING)) ||
                   observer.has(state(PlaybackState::END_OF_FILE));
        })) << name
            << ": still buffering after the seek";
        EXPECT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE))) << name;
        EXPECT_FALSE(observer.has(error(ErrorCode::FAILED))) << name;
        destroyPlayer();
    }
}

// Sound whose configuration does not match its frames (stereo 48 kHz frames, the esds saying
// otherwise) fails on every packet: it is dropped after a bounded number of failures with one
// report, and the picture plays to its end on the clock's own timer. It used to stay on its
// first frame for ever, with error 301 once per audio packet. A sound that failed holds nothing
// up: with 30 s of it after the 1 s picture (audio_longcc6.mp4), the clip ends with its picture
// and its length becomes the picture's; it used to stand on that picture until the clock had
// passed the sound's 30 s.
TEST_F(PlayerTest, SoundThatNeverDecodesIsDroppedAndThePicturePlaysOn) {
    for (const char* name : {"audio_cc6.mp4", "audio_cc1.mp4", "audio_cc14.mp4",
                             "audio_sr15cc6.mp4", "audio_longcc6.mp4"}) {
        observer.clear();
        ASSERT_TRUE(loadAndResume(name));
        EXPECT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE))) << name;
        EXPECT_GE(controls->elapsedTime(), 900u) << name;  // the 1 s picture played through
        EXPECT_LE(controls->elapsedTime(), controls->duration()) << name;
        EXPECT_LT(controls->duration(), 1100u) << name;
        size_t errors = 0;
        for (const Report& r : observer.reports()) errors += r.kind == 'e';
        EXPECT_EQ(errors, 1u) << name;
        EXPECT_TRUE(observer.has(error(ErrorCode::FAILED))) << name;
        destroyPlayer();
    }
}

// An open that hangs (a network mount that stopped answering) keeps no lock and no thread
// that teardown must wait for: stop and destroy come back at once.
TEST_F(PlayerTest, DestroyReturnsAtOnceWhileTheFileDoesNotOpen) {
    static std::mutex gate;
    static std::condition_variable opened;
    static bool answer = false;
    struct HangingOpens {  // until the end of the test, however it ends
        HangingOpens() {
            ZEL::FileOpenProbe::setOpenFunction([](const char* path, int flags) {
                std::unique_lock<std::mutex> lock(gate);
                opened.wait(lock, [] { return answer; });
                return ::open(path, flags);
            });
        }
        ~HangingOpens() {
            ZEL::FileOpenProbe::setOpenFunction(nullptr);
            std::lock_guard<std::mutex> lock(gate);
            answer = true;
            opened.notify_all();
        }
    } hanging;
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    pumpFrames(20);
    EXPECT_EQ(controls->state(), PlaybackState::IDLE);  // still opening
    const auto started = std::chrono::steady_clock::now();
    controls->stop();
    destroyPlayer();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST_F(PlayerTest, FilesWithMoreVideoTracksThanDecodersPlayToTheEnd) {
    // Three plain tracks: the third gets no decoder and is skipped. Two tracks in one
    // alternate group: the group is served as one stream.
    for (const char* name : {"threetracks.mp4", "altgroup.mp4"}) {
        observer.clear();
        ASSERT_TRUE(loadAndResume(name));
        EXPECT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE))) << name;
        EXPECT_GE(controls->elapsedTime(), 720u) << name;  // 20 frames of 40 ms
        destroyPlayer();
    }
}

// Pictures uploaded, as (presentation time, elapsedTime() just before the upload's frame).
struct Uploads {
    std::mutex mutex;
    std::vector<int64_t> startsUs;
};
void recordUpload(void* context, const ZEL::UploadedFrame& frame) {
    auto* uploads = static_cast<Uploads*>(context);
    std::lock_guard<std::mutex> lock(uploads->mutex);
    uploads->startsUs.push_back(frame.startUs);
}

TEST_F(PlayerTest, SeekWhilePausedShowsFirstFrameAtOrAfterTarget) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("bframes.mp4").c_str()), ErrorCode::OK);  // 25 fps
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    pumpFrames(20);
    const uint64_t before = controls->elapsedTime();
    Uploads uploads;
    ZEL::VideoDecoderH264::setUploadListener(recordUpload, &uploads);
    observer.clear();
    EXPECT_EQ(controls->seek(530), ErrorCode::OK);
    bool elapsedHeld = true;
    pumpUntil([&] {
        std::lock_guard<std::mutex> lock(uploads.mutex);
        if (uploads.startsUs.empty() && controls->elapsedTime() != before) elapsedHeld = false;
        return !uploads.startsUs.empty() && observer.has(state(PlaybackState::PAUSED));
    });
    ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
    const std::vector<Report> expected = {state(3), state(4)};
    EXPECT_EQ(observer.reports(), expected);
    ASSERT_FALSE(uploads.startsUs.empty());
    EXPECT_EQ(uploads.startsUs.front(), 560000);  // frames lie at multiples of 40 ms
    EXPECT_TRUE(elapsedHeld);
    EXPECT_EQ(controls->elapsedTime(), 560u);
}

// Every play-through of a clip shows its last picture before the end is reported, the second
// and later ones started again from the end as a host does (a seek to the start, then resume).
// The clip's large pictures keep the decoder's picture memory full, so that a finished picture
// waits inside libavcodec when the last packet goes in: that packet's picture was then lost now
// and then, and the clip ended one picture short. Reports and pictures are counted, not timed.
TEST_F(PlayerTest, EveryPlayThroughShowsTheLastPictureBeforeTheEnd) {
    struct Listening {  // until the end of the test, however it ends
        explicit Listening(Uploads* uploads) {
            ZEL::VideoDecoderH264::setUploadListener(recordUpload, uploads);
        }
        ~Listening() { ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr); }
    };
    Uploads uploads;
    Listening listening(&uploads);
    // 3840 x 1920, 30 pictures of 1/30 s: the last one starts at 966 ms (times are whole ms).
    constexpr int64_t kLastUs = 966000;
    // Only a hang runs into this: a play-through takes a second, a slow decoder a few.
    constexpr int kRoundLimitMs = 60000;
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("uhd.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED), kRoundLimitMs));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(::testing::Message() << "play-through " << round);
        {
            std::lock_guard<std::mutex> lock(uploads.mutex);
            uploads.startsUs.clear();
        }
        observer.clear();
        if (round > 0) controls->seek(0);
        controls->resume();
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE), kRoundLimitMs));
        std::lock_guard<std::mutex> lock(uploads.mutex);
        const std::vector<int64_t>& shown = uploads.startsUs;
        ASSERT_FALSE(shown.empty());
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
        EXPECT_EQ(shown.back(), kLastUs) << shown.size() << " pictures shown";
    }
}

TEST_F(PlayerTest, FileOpenedPausedShowsItsFirstPictureHoweverLateTheHostDrawsAgain) {
    // A file settles paused once its decoders are full. A host held up between its first draw
    // (which gives the decoders their buffers) and the next one (a busy display server holds
    // the viewer's render thread for seconds) must still get the first picture when it draws
    // again: paused means the picture stands still, not that none is ever shown. A seek made
    // while paused needs no such care: the file stays buffering until the sought picture is
    // drawn (SeekWhilePausedShowsFirstFrameAtOrAfterTarget).
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (const char* name : {"noaudio.mp4", "withaudio.mp4"}) {
        SCOPED_TRACE(name);
        observer.clear();
        ASSERT_TRUE(makePlayer());
        ASSERT_EQ(controls->load(uri(name).c_str()), ErrorCode::OK);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::BUFFERING)));
        pumpFrames(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!observer.has(state(PlaybackState::PAUSED)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(observer.has(state(PlaybackState::PAUSED)));
        Uploads uploads;
        ZEL::VideoDecoderH264::setUploadListener(recordUpload, &uploads);
        pumpUntil(
            [&] {
                std::lock_guard<std::mutex> lock(uploads.mutex);
                return !uploads.startsUs.empty();
            },
            3000);
        pumpFrames(20);
        ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
        ASSERT_FALSE(uploads.startsUs.empty()) << "no picture while paused";
        EXPECT_EQ(uploads.startsUs.front(), 0);
        EXPECT_EQ(uploads.startsUs.size(), 1u) << "a paused clip moved on";
        EXPECT_EQ(controls->state(), PlaybackState::PAUSED);
        EXPECT_EQ(controls->elapsedTime(), 0u);
        destroyPlayer();
    }
}

TEST_F(PlayerTest, SeekWhilePlayingBuffersThenPlaysOn) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("noaudio.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    controls->resume();
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
    observer.clear();
    controls->seek(1500);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
    const std::vector<Report> expected = {state(3), state(2)};
    EXPECT_EQ(observer.reports(), expected);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE), 3000));
    // A seek from the end of the clip fills again and plays on.
    observer.clear();
    controls->seek(0);
    controls->resume();
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
    EXPECT_LT(controls->elapsedTime(), 1000u);
}

TEST_F(PlayerTest, PauseAndCloseAnswers) {
    ASSERT_TRUE(makePlayer());
    EXPECT_EQ(controls->pause(), ErrorCode::WRONG_STATE);  // no file
    EXPECT_EQ(controls->stop(), ErrorCode::WRONG_STATE);
    ASSERT_EQ(controls->load(uri("tiny.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    controls->resume();
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(controls->pause(), ErrorCode::OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));  // handshake
    EXPECT_EQ(controls->state(), PlaybackState::PAUSED);
    EXPECT_EQ(controls->resume(), ErrorCode::OK);
    EXPECT_EQ(controls->resume(), ErrorCode::NO_EFFECT);  // already playing
    EXPECT_EQ(controls->stop(), ErrorCode::OK);           // it played
    EXPECT_EQ(controls->state(), PlaybackState::IDLE);
}

}  // namespace
}  // namespace vektest

namespace vektest {
namespace {

// The viewer's GUI thread pauses, resumes and seeks while its scene-graph call draws: nothing
// may deadlock or race (run under ThreadSanitizer), and the file stays usable.
TEST_F(PlayerTest, OutputReleasedAndTakenAgainWhileSoundPlays) {
    // The audio thread hands blocks to the output and the clock reads its position while the
    // host lets the output go and takes a new one: no call may still be inside the old one.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("withaudio.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    ASSERT_EQ(controls->resume(), ErrorCode::OK);
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(player->audio()->releaseOutput(), ErrorCode::OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(player->audio()->initDefaultOutput(), ErrorCode::OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        done = true;
    });
    pumpUntil([&] { return done.load(); }, 20000);
    host.join();
    EXPECT_TRUE(done.load());
}

// The host lets the player's own output go while the audio thread stands in that output's pump
// (held there for at most kHoldAtMostMs, as a busy machine can hold it): after its pull, at its
// check that the output was not flushed or set up anew since, and in the middle of its copy into
// the device's buffer. releaseOutput returns at once; the output is not freed under the held
// thread, which finishes its pump once it runs again and then frees it; the host takes a new
// output meanwhile. releaseOutput used to wait for the pump for as long as it was held.
TEST_F(PlayerTest, ReleasingTheOwnOutputDoesNotWaitForAPumpHeldInIt) {
    constexpr int kHoldAtMostMs = 15000;
    // Within a third of the hold: what the hold still standing afterwards tells is that it did
    // not wait (a release under ThreadSanitizer on a loaded machine takes far less).
    constexpr double kCallWithinMs = kHoldAtMostMs / 3.0;
    static std::atomic<int> gOutputsAlive{0};
    struct CountedOutput : ZEL::DSoundBackend {
        CountedOutput() { ++gOutputsAlive; }
        ~CountedOutput() override { --gOutputsAlive; }
    };
    static const ZEL::RuntimeFactories factories = {
        nullptr,
        []() -> ZEL::AudioBackend* {
            return ZEL::createObject<CountedOutput>(ZEL::currentAllocator());
        },
        nullptr};
    struct Factories {  // until the end of the test, however it ends
        Factories() { ZEL::Runtime::setFactories(&factories); }
        ~Factories() { ZEL::Runtime::setFactories(nullptr); }
    } counted;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const ZEL::AudioPassPoint points[] = {ZEL::AudioPassPoint::kOutputWriting,
                                          ZEL::AudioPassPoint::kOutputPublishing,
                                          ZEL::AudioPassPoint::kOutputCopying};
    for (ZEL::AudioPassPoint point : points) {
        SCOPED_TRACE("held at pass point " + std::to_string(int(point)));
        audiotest::AudioThreadGate gate;
        observer.clear();
        ASSERT_TRUE(makePlayer());
        ASSERT_EQ(gOutputsAlive.load(), 1);
        ASSERT_EQ(controls->load(uri("withaudio.mp4").c_str()), ErrorCode::OK);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
        gate.arm(point, kHoldAtMostMs);
        ASSERT_EQ(controls->resume(), ErrorCode::OK);
        ASSERT_TRUE(pumpUntil([&] { return gate.held(); })) << "the output never pumped";

        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(player->audio()->releaseOutput(), ErrorCode::OK);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        std::printf("releaseOutput with the pump held: %.1f ms\n", ms);
        EXPECT_TRUE(gate.held()) << "the release waited " << ms << " ms for the held pump";
        EXPECT_LT(ms, kCallWithinMs);
        EXPECT_EQ(gOutputsAlive.load(), 1) << "the output was freed under the held pump";
        ASSERT_EQ(player->audio()->initDefaultOutput(), ErrorCode::OK);
        EXPECT_EQ(gOutputsAlive.load(), 2);

        gate.release();
        EXPECT_TRUE(pumpUntil([&] { return gOutputsAlive.load() == 1; }))
            << "the released output was not freed once its pump ended";
        EXPECT_FALSE(gate.timedOut());
        destroyPlayer();
        EXPECT_EQ(gOutputsAlive.load(), 0);
    }
}

TEST_F(PlayerTest, TransportFromAnotherThreadWhileDrawing) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("noaudio.mp4").c_str()), VEK::ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(VEK::PlaybackState::PAUSED)));
    std::atomic<bool> done{false};
    std::thread gui([&] {
        for (int i = 0; i < 40; ++i) {
            switch (i % 4) {
                case 0:
                    controls->resume();
                    break;
                case 1:
                    controls->seek(static_cast<uint64_t>((i * 137) % 1900));
                    break;
                case 2:
                    controls->pause();
                    break;
                default:
                    controls->play();
                    break;
            }
            controls->elapsedTime();
            controls->state();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    pumpUntil([&] { return done.load(); }, 30000);
    gui.join();
    controls->seek(0);
    controls->resume();
    EXPECT_TRUE(pumpUntilReport(state(VEK::PlaybackState::END_OF_FILE), 10000));
    EXPECT_EQ(controls->stop(), VEK::ErrorCode::NO_EFFECT);  // the clock stopped at the end
}

}  // namespace
}  // namespace vektest
