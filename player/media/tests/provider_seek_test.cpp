// Control calls that meet the reader thread in the middle of its work on a seek. The reader is
// held at a point of its own loop (vektest::GatedDecoder) while the test calls in and the host
// keeps drawing on a clock the test steps by hand, so the window is as wide as the test wants it,
// however busy the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "player/media/silent_audio_input.h"
#include "player/media/synchronizer.h"
#include "player/media/tests/fake_audio_input.h"
#include "player/media/tests/gated_decoder.h"
#include "player/media/tests/playback_test_support.h"
#include "player/media/texture_set.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_decoder_h264.h"
#include "player/media/video_provider.h"
#include "player/media/video_provider_private.h"

namespace ZEL {
namespace {

using vektest::GatedDecoder;
using vektest::gGatedDecoder;

constexpr auto kLimit = vektest::ReaderGate::kLimit;
// The clock moves on by this much per drawn frame while the clip plays.
constexpr uint64_t kStepUs = 10000;

std::atomic<uint64_t> gNowUs{1000000};
uint64_t virtualNow() {
    return gNowUs.load();
}

// The state reports of one file, in order (they come from the reader and the host's thread).
class StateLog : public VideoProviderObserver {
public:
    void onStateChanged(int state) override {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.push_back(state);
    }
    void onError(int) override {}
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.clear();
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_.size();
    }
    // A seek asked for after report `from` has landed: it said BUFFERING, then PLAYING or PAUSED.
    bool landedSince(size_t from) {
        std::lock_guard<std::mutex> lock(mutex_);
        bool buffering = false;
        for (size_t i = from; i < states_.size(); ++i) {
            if (states_[i] == kProviderReady) buffering = true;
            if (buffering && (states_[i] == kProviderPlaying || states_[i] == kProviderPaused)) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<int> states_;
};

// One track's pictures as ffmpeg decodes them (its framecrc output): start times and sums, in
// presentation order.
struct ReferenceFrames {
    std::vector<int64_t> startUs;
    std::vector<uint32_t> sums;
};

ReferenceFrames readFrameCrc(const std::string& path) {
    ReferenceFrames frames;
    std::ifstream in(path);
    std::string line;
    int64_t num = 1, den = 1;
    while (std::getline(in, line)) {
        if (line.rfind("#tb 0:", 0) == 0) {
            std::sscanf(line.c_str(), "#tb 0: %ld/%ld", &num, &den);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        long stream = 0, dts = 0, pts = 0;
        if (std::sscanf(line.c_str(), "%ld, %ld, %ld", &stream, &dts, &pts) != 3) continue;
        frames.startUs.push_back(pts * num * 1000000 / den);
        frames.sums.push_back(
            static_cast<uint32_t>(std::stoul(line.substr(line.rfind("0x")), nullptr, 16)));
    }
    return frames;
}

// The pictures the gated decoder uploaded so far, in order; none before it exists.
std::vector<int64_t> gatedUploads() {
    GatedDecoder* decoder = gGatedDecoder.load();
    return decoder ? decoder->uploads : std::vector<int64_t>();
}

class ProviderSeekTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl_ = vekheadless::GlContext::create(&error);
        ASSERT_TRUE(gl_) << error;
        Synchronizer::setTimeSource(virtualNow);
        gated_ = std::make_unique<vektest::GatedDecoders>();
        provider_ = std::make_unique<VideoProviderPrivate>();
        provider_->setAudioInputBuffer(&input_);
    }
    void TearDown() override {
        vektest::GatedDecoders::releaseAll();  // the provider joins its reader thread
        provider_.reset();  // the decoders free their textures: the context is still current
        gated_.reset();
        Synchronizer::setTimeSource(nullptr);
        gl_.reset();
    }

    // Draws frames until the condition holds. The clock moves on by `stepUs` after a frame only
    // while the decoder has a picture ready that was not shown yet: a reader thread starved by
    // a busy machine holds the clock instead of letting it run to the end of the clip.
    template <typename Condition>
    bool drawUntil(Condition done, uint64_t stepUs) {
        const auto started = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - started > kLimit) return false;
            provider_->updateFrame();
            GatedDecoder* decoder = gGatedDecoder.load();
            if (decoder && decoder->inner_.firstReadyTimeUs(INT64_MAX) >= 0) gNowUs += stepUs;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the reader's turn
        }
        return true;
    }

    // "longgop.mp4" played on the test's time until its pictures pass 0.5 s, with a sound input
    // that takes every packet and is never ready: its feed fills and is held, as while a file
    // plays with its decoder full, and the clock runs on the test's time. `targetUs` is the
    // picture 3 s after the first.
    void playLongGopToHalfASecond(int64_t* targetUs) {
        unreadySound_.ready = false;
        provider_->setAudioInputBuffer(&unreadySound_);
        const std::string uri = "file://" + vektest::fixturePath("longgop.mp4");
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ASSERT_TRUE(drawUntil([&] { return !gatedUploads().empty(); }, kStepUs));
        *targetUs = gatedUploads().front() + 3000000;
        ASSERT_TRUE(
            drawUntil([&] { return gatedUploads().back() >= *targetUs - 2500000; }, kStepUs));
    }
    // Waits, drawing nothing, until the decoder holds the picture at `targetUs` or a later one.
    static void waitForDecodedPicture(int64_t targetUs) {
        GatedDecoder* decoder = gGatedDecoder.load();
        ASSERT_NE(decoder, nullptr);
        const auto started = std::chrono::steady_clock::now();
        while (decoder->inner_.firstReadyTimeUs(INT64_MAX) < targetUs) {
            ASSERT_LT(std::chrono::steady_clock::now() - started, kLimit) << "no picture there";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The start of the picture the eye's track shows, found among ffmpeg's pictures of that
    // track by its sum; -1 when it shows none, -2 for a picture ffmpeg does not put out.
    int64_t eyeShows(uint8_t eye, const ReferenceFrames& reference) {
        TextureSet set;
        set.init();
        if (!provider_->textureSet(eye, &set) || set.format == kPixelFormatNone) return -1;
        const uint32_t sum =
            vektest::textureSum(set.textures[1], set.textures[2], set.width, set.height);
        const auto it = std::find(reference.sums.begin(), reference.sums.end(), sum);
        if (it == reference.sums.end()) return -2;
        return reference.startUs[size_t(it - reference.sums.begin())];
    }

    std::unique_ptr<vekheadless::GlContext> gl_;
    std::unique_ptr<vektest::GatedDecoders> gated_;
    SilentAudioInput input_;
    // Takes every packet and is never ready; outlives the provider, which TearDown destroys.
    FakeAudioInput unreadySound_;
    // The states reported to the host, for tests that set it as the observer; outlives the
    // provider too.
    StateLog log_;
    std::unique_ptr<VideoProviderPrivate> provider_;
};

// "noaudio.mp4": 25 fps, 2 s, a key frame at the start and at 1 s.
// A seek asked for while the reader thread is busy elsewhere: until the reader carries it out,
// the decoder still holds pictures of the old position, and none of them may reach the screen
// after the seek was asked for. The reader is held in the decoder's clean-up call, which it
// makes on every turn after looking for a seek.
TEST_F(ProviderSeekTest, NoPictureOfTheOldPositionBeforeTheReaderTakesTheSeek) {
    const std::string uri = "file://" + vektest::fixturePath("noaudio.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    ASSERT_TRUE(drawUntil([&] { return !gatedUploads().empty(); }, kStepUs));
    const int64_t firstUs = gatedUploads().front();
    ASSERT_TRUE(drawUntil([&] { return gatedUploads().back() >= firstUs + 1200000; }, kStepUs))
        << "the clip did not play to 1.2 s";
    ASSERT_EQ(provider_->state(), kProviderPlaying);
    GatedDecoder* decoder = gGatedDecoder.load();
    const int64_t shownUs = decoder->uploads.back();

    // With the clock standing, the reader decodes ahead: the next picture of the old position
    // is ready in the decoder, due as soon as the clock moves on.
    const auto started = std::chrono::steady_clock::now();
    while (decoder->inner_.firstReadyTimeUs(INT64_MAX) <= shownUs) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, kLimit) << "no picture decoded ahead";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    vektest::gStaleGate.arm();
    ASSERT_TRUE(vektest::gStaleGate.waitHeld()) << "the reader did not come round";

    // Back to 0.2 s while the reader is held past its look for a seek. The host draws on as
    // the clock passes the next pictures' times.
    const size_t before = decoder->uploads.size();
    ASSERT_EQ(provider_->seek(200), 0);
    for (int frame = 0; frame < 5; ++frame) {
        gNowUs += 40000;
        provider_->updateFrame();
    }
    const std::vector<int64_t> meanwhile(decoder->uploads.begin() + before, decoder->uploads.end());
    EXPECT_TRUE(meanwhile.empty())
        << "a picture at " << (meanwhile.empty() ? -1 : meanwhile.front())
        << " us was shown after the seek to 0.2 s was asked for, with " << shownUs
        << " us on screen";

    // Once the reader carries the seek out, the first picture shown is the target's.
    vektest::gStaleGate.release();
    ASSERT_TRUE(drawUntil([&] { return decoder->uploads.size() > before; }, kStepUs / 10))
        << "no picture after the seek";
    EXPECT_EQ(decoder->uploads[before], firstUs + 200000);
}

// A resume that comes while the reader is inside the seek of a paused file (it took the seek and
// has not landed yet; held in the decoder's flush) plays the file on from the target once the
// seek lands. Taken as the resume of a paused file, it started the clock at once, and the
// landing then settled the file paused again: the resume was lost.
TEST_F(ProviderSeekTest, ResumeWhileTheReaderCarriesASeekOutPlaysOnFromTheTarget) {
    const std::string uri = "file://" + vektest::fixturePath("noaudio.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_TRUE(drawUntil(
        [&] { return !gatedUploads().empty() && provider_->state() == kProviderPaused; }, 0))
        << "the file did not settle paused with its first picture";
    const int64_t firstUs = gatedUploads().front();
    const size_t before = gatedUploads().size();

    vektest::gFlushGate.arm();
    ASSERT_EQ(provider_->seek(1000), 0);
    ASSERT_TRUE(vektest::gFlushGate.waitHeld()) << "the reader did not take the seek";
    EXPECT_EQ(provider_->resume(), 0);
    vektest::gFlushGate.release();

    // Settled: the target's picture is up and the file no longer fills.
    ASSERT_TRUE(drawUntil(
        [&] {
            const int s = provider_->state();
            return gatedUploads().size() > before &&
                   (s == kProviderPaused || s == kProviderPlaying);
        },
        kStepUs))
        << "the seek did not land";
    EXPECT_EQ(gatedUploads()[before], firstUs + 1000000) << "the first picture after the seek";
    ASSERT_EQ(provider_->state(), kProviderPlaying) << "the resume was lost";
    EXPECT_TRUE(drawUntil([&] { return gatedUploads().back() >= firstUs + 1200000; }, kStepUs))
        << "the clip did not play on from the target";
}

// "longgop.mp4": 25 fps, 4 s with sound, a single key frame (at 0). A seek to 3 s decodes the 75
// pictures before its own, which the reader drops itself: nothing the host does is needed for
// them, and the reader has work at every turn until the seek's picture is ready. It used to wait
// for work at each of them (up to 20 ms, or until the host took a picture) when the decoder's
// refusal from before the seek was left standing while its sound was held, as it is while a file
// plays with its decoder full. Counted, not timed: the reader's waits between the seek and its
// picture, with the host drawing nothing meanwhile.
TEST_F(ProviderSeekTest, ASeekDecodesToItsPictureWithoutWaitingForWork) {
    constexpr uint64_t kFewWaits = 5;
    int64_t targetUs = 0;
    ASSERT_NO_FATAL_FAILURE(playLongGopToHalfASecond(&targetUs));
    TrellanProviderPrivate* reader = TrellanProviderPrivate::lastCreated();
    ASSERT_NE(reader, nullptr);
    // The host stops drawing: the reader fills the decoder, is refused and waits for work.
    const uint64_t waited = reader->readerCounts().waits;
    const auto idle = std::chrono::steady_clock::now();
    while (reader->readerCounts().waits < waited + 3) {
        ASSERT_LT(std::chrono::steady_clock::now() - idle, kLimit) << "the reader never waited";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const TrellanProviderPrivate::ReaderCounts before = reader->readerCounts();
    ASSERT_EQ(provider_->seek(3000), 0);
    ASSERT_NO_FATAL_FAILURE(waitForDecodedPicture(targetUs));
    const TrellanProviderPrivate::ReaderCounts after = reader->readerCounts();
    EXPECT_LE(after.waits - before.waits, kFewWaits)
        << "waits for work in " << after.turns - before.turns << " turns";
}

// "longgop.mp4" again. A pause pressed while a playing seek to 3 s is under way: the seek goes on
// at a seek's pace, its reader waiting for work no more than a seek's does, and the file says it
// is paused only once the seek's picture is up. It used to say PAUSED at once, at the old
// position, and the reader of the paused file then waited for work (up to 20 ms, or until the
// host drew) at every picture on the way to the target: the seek took about four times as long.
TEST_F(ProviderSeekTest, APauseDuringAPlayingSeekKeepsItsPaceAndSettlesOnItsPicture) {
    constexpr uint64_t kFewWaits = 5;
    int64_t targetUs = 0;
    ASSERT_NO_FATAL_FAILURE(playLongGopToHalfASecond(&targetUs));
    ASSERT_EQ(provider_->state(), kProviderPlaying);
    TrellanProviderPrivate* reader = TrellanProviderPrivate::lastCreated();
    ASSERT_NE(reader, nullptr);

    const size_t before = gatedUploads().size();
    const TrellanProviderPrivate::ReaderCounts counted = reader->readerCounts();
    ASSERT_EQ(provider_->seek(3000), 0);
    // Pressed while the file buffers for the seek: the reader has taken it.
    const auto asked = std::chrono::steady_clock::now();
    while (provider_->state() != kProviderReady) {
        ASSERT_LT(std::chrono::steady_clock::now() - asked, kLimit) << "the seek was not taken";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(provider_->pause(), 0);
    // The host has not drawn since: the seek's picture cannot be up.
    EXPECT_EQ(provider_->state(), kProviderReady) << "settled before the seek's picture came";
    ASSERT_NO_FATAL_FAILURE(waitForDecodedPicture(targetUs));
    const TrellanProviderPrivate::ReaderCounts after = reader->readerCounts();
    EXPECT_LE(after.waits - counted.waits, kFewWaits)
        << "waits for work in " << after.turns - counted.turns << " turns";

    bool pictureUpWhenPaused = false;
    ASSERT_TRUE(drawUntil(
        [&] {
            if (provider_->state() != kProviderPaused) return false;
            pictureUpWhenPaused = gatedUploads().size() > before;
            return true;
        },
        0))
        << "the seek did not settle paused";
    EXPECT_TRUE(pictureUpWhenPaused) << "paused before the seek's picture was up";
    ASSERT_GT(gatedUploads().size(), before);
    EXPECT_EQ(gatedUploads()[before], targetUs) << "the first picture after the seek";
    // Paused: nothing moves on.
    const size_t settled = gatedUploads().size();
    for (int frame = 0; frame < 20; ++frame) {
        gNowUs += kStepUs;
        provider_->updateFrame();
    }
    EXPECT_EQ(gatedUploads().size(), settled);
    EXPECT_EQ(provider_->state(), kProviderPaused);
}

// "tail4.mp4": 640x320, 30 fps, pictures 0-8 s, sound 4-12 s. A seek into the sound's tail
// (9.841 s) lands on the last picture with the decoder at its end, and the clock stands until the
// reader starts it (or settles paused) once that picture is up. A host that drew in between,
// before the reader's next turn, ended the clip there: the end was judged on a clock that did not
// run, so the 2.2 s of sound after the target went unheard, and a paused seek ended instead of
// settling paused. The reader is held in its clean-up call while the host shows the seek's picture
// and draws on; then the seek settles as asked, and a playing clip ends only once its clock has
// passed the sound's end.
TEST_F(ProviderSeekTest, ASeekIntoTheSoundsTailEndsTheClipOnlyAfterItsSound) {
    constexpr int64_t kSoundEndUs = 11900000;
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        vektest::GatedDecoders::releaseAll();
        provider_ = std::make_unique<VideoProviderPrivate>();
        provider_->setAudioInputBuffer(&input_);
        const std::string uri = "file://" + vektest::fixturePath("tail4.mp4");
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        if (playing) {
            ASSERT_EQ(provider_->play(), 0);
        }
        const int settled = playing ? kProviderPlaying : kProviderPaused;
        ASSERT_TRUE(drawUntil(
            [&] { return !gatedUploads().empty() && provider_->state() == settled; }, kStepUs))
            << "the clip did not start";
        const size_t before = gatedUploads().size();

        ASSERT_EQ(provider_->seek(9841), 0);
        bool shown = false;
        while (!shown) {
            vektest::gStaleGate.arm();
            ASSERT_TRUE(vektest::gStaleGate.waitHeld()) << "the reader did not come round";
            for (int frame = 0; frame < 3; ++frame) provider_->updateFrame();
            shown = gatedUploads().size() > before;
            // The seek's picture is up: the host draws on before the reader's next turn.
            for (int frame = 0; shown && frame < 3; ++frame) provider_->updateFrame();
            const int s = provider_->state();
            vektest::gStaleGate.release();
            ASSERT_NE(s, kProviderEndOfStream) << "the clip ended before the seek landed";
            if (shown) {
                ASSERT_EQ(s, kProviderReady) << "the seek landed while held";
            }
        }
        EXPECT_GE(gatedUploads()[before], 7900000) << "the seek's picture is not the last one";
        ASSERT_TRUE(drawUntil([&] { return provider_->state() != kProviderReady; }, 0));
        EXPECT_EQ(provider_->state(), settled) << "the seek did not settle as asked";

        // Playing, the clip ends with its sound; paused, it never ends.
        TrellanProviderPrivate* file = TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        const auto started = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 400 && provider_->state() != kProviderEndOfStream; ++frame) {
            ASSERT_LT(std::chrono::steady_clock::now() - started, kLimit);
            gNowUs += kStepUs;
            provider_->updateFrame();
        }
        if (playing) {
            ASSERT_EQ(provider_->state(), kProviderEndOfStream) << "the clip did not end";
            EXPECT_GE(file->clock().currentTime(), kSoundEndUs) << "ended before its sound";
        } else {
            EXPECT_EQ(provider_->state(), kProviderPaused);
        }
    }
}

// "lateeye_2LR.mp4": one track per eye, the left 0-1 s, the right 3-4 s. A seek to 0.5 s lands
// where the right track's first picture is (3 s), and the left track, whose pictures all lie
// before that, ends before the landing: it neither holds the landing nor ends the clip there.
// The clip plays the right track's second and ends once its clock has passed 4 s. It used to
// end at once, the clock standing where the seek went; asked for the end while the seek landed,
// the left track then kept the clip buffering for good.
TEST_F(ProviderSeekTest, ASeekPastTheEndOfOneTrackLandsAndPlaysTheOthers) {
    const std::string uri = "file://" + vektest::fixturePath("lateeye_2LR.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    ASSERT_TRUE(drawUntil([&] { return provider_->state() == kProviderPlaying; }, kStepUs));
    ASSERT_EQ(provider_->seek(500), 0);
    ASSERT_TRUE(drawUntil([&] { return provider_->state() == kProviderReady; }, 0));
    ASSERT_TRUE(drawUntil([&] { return provider_->state() != kProviderReady; }, 0))
        << "the seek did not land";
    EXPECT_EQ(provider_->state(), kProviderPlaying) << "the seek did not play on";
    TrellanProviderPrivate* file = TrellanProviderPrivate::lastCreated();
    ASSERT_NE(file, nullptr);
    const auto started = std::chrono::steady_clock::now();
    while (provider_->state() == kProviderPlaying) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, kLimit) << "the clip did not end";
        gNowUs += kStepUs;
        provider_->updateFrame();
    }
    EXPECT_EQ(provider_->state(), kProviderEndOfStream);
    EXPECT_GE(file->clock().currentTime(), 3900000) << "ended before the right track's pictures";
}

// "eyeend_R_2LR.mp4" and "eyeend_L_2LR.mp4": one track per eye, 160x96, 25 fps, 60 s, a key
// frame every second, with 60 s of sound; one eye is a copy of the other cut to 30 s as ffmpeg -t
// writes it (pictures to 30.12 s, its track ending at 30.16 s): the right eye in the first file,
// the left in the second. A seek past the short eye's end lands that eye on its last picture
// and the other on the target, at once, paused or playing; the short eye keeps its picture while
// the other plays on. A seek back before its end brings it back to life, and a seek to its end
// or the file's end shows the last pictures. Each eye's picture is told by its sum among
// ffmpeg's pictures of its track.
// The short eye used to be left where it stood: after the seek it decoded on from there to its
// end, all of it dropped, and the landing waited for it, kept its old picture on screen, and
// with sound (the reader waiting for work while the sound is held) took half the time that
// remained of it: 15 s here.
struct EyeEndCase {
    const char* file;
    uint8_t shortEye;  // the eye of the short track: 0 left, 1 right
    bool sound;
    bool playing;
};
const EyeEndCase kEyeEndCases[] = {
    {"eyeend_R_2LR", 1, true, false},  {"eyeend_R_2LR", 1, true, true},
    {"eyeend_L_2LR", 0, true, false},  {"eyeend_L_2LR", 0, true, true},
    {"eyeend_R_2LR", 1, false, false}, {"eyeend_R_2LR", 1, false, true},
    {"eyeend_L_2LR", 0, false, false}, {"eyeend_L_2LR", 0, false, true},
};
// Seeks in turn: past the short eye's end, back before it, to its end, to the file's end.
constexpr uint64_t kEyeEndTargetsMs[] = {40000, 10000, 30160, 60000};
// From the seek to PLAYING or PAUSED. A landing decodes a second of each eye at most, well
// under a second even on a loaded machine with two cores; the old landing took 15 s.
constexpr auto kLandingLimit = std::chrono::seconds(5);

TEST_F(ProviderSeekTest, ASeekPastTheEndOfOneEyeLandsAtOnceOnItsLastPicture) {
    for (const EyeEndCase& c : kEyeEndCases) {
        SCOPED_TRACE(std::string(c.file) + (c.sound ? ", sound" : ", no sound") +
                     (c.playing ? ", playing" : ", paused"));
        const ReferenceFrames eyes[2] = {
            readFrameCrc(vektest::fixturePath(std::string(c.file) + ".0.framecrc")),
            readFrameCrc(vektest::fixturePath(std::string(c.file) + ".1.framecrc"))};
        ASSERT_EQ(eyes[1 - c.shortEye].startUs.size(), 1500u);
        ASSERT_FALSE(eyes[c.shortEye].startUs.empty());
        // ffmpeg's picture of the eye on screen at the time: the last one starting by then.
        auto expected = [&](uint8_t eye, int64_t timeUs) {
            int64_t shown = -1;
            for (const int64_t start : eyes[eye].startUs) {
                if (start <= timeUs) shown = std::max(shown, start);
            }
            return shown;
        };
        const int64_t shortLastUs = expected(c.shortEye, INT64_MAX);

        vektest::GatedDecoders::releaseAll();
        provider_.reset();
        log_.clear();
        unreadySound_.ready = false;
        provider_ = std::make_unique<VideoProviderPrivate>();
        provider_->setAudioInputBuffer(c.sound ? static_cast<AudioInput*>(&unreadySound_)
                                               : &input_);
        ASSERT_EQ(provider_->setObserver(&log_), 0);
        const std::string uri = "file://" + vektest::fixturePath(std::string(c.file) + ".mp4");
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        if (c.playing) {
            ASSERT_EQ(provider_->play(), 0);
        }
        const int settled = c.playing ? kProviderPlaying : kProviderPaused;
        ASSERT_TRUE(drawUntil(
            [&] {
                return provider_->state() == settled && eyeShows(0, eyes[0]) >= 0 &&
                       eyeShows(1, eyes[1]) >= 0;
            },
            kStepUs))
            << "the clip did not start";

        for (const uint64_t targetMs : kEyeEndTargetsMs) {
            SCOPED_TRACE("seek to " + std::to_string(targetMs) + " ms");
            const int64_t targetUs = static_cast<int64_t>(targetMs) * 1000;
            const size_t from = log_.size();
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_EQ(provider_->seek(targetMs), 0);
            ASSERT_TRUE(drawUntil([&] { return log_.landedSince(from); }, 0))
                << "the seek did not land";
            const auto took = std::chrono::steady_clock::now() - asked;
            EXPECT_LT(took, kLandingLimit)
                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                << " ms to land";
            EXPECT_EQ(provider_->state(), settled);
            for (uint8_t eye = 0; eye < 2; ++eye) {
                EXPECT_EQ(eyeShows(eye, eyes[eye]), expected(eye, targetUs))
                    << (eye == c.shortEye ? "the short eye" : "the long eye");
            }
            // The short eye's last picture is not the position.
            const uint8_t longEye = static_cast<uint8_t>(1 - c.shortEye);
            EXPECT_EQ(provider_->elapsedMs(), uint64_t(expected(longEye, targetUs) / 1000));
            if (!c.playing) {
                // Paused, nothing moves on.
                for (int frame = 0; frame < 20; ++frame) {
                    gNowUs += kStepUs;
                    provider_->updateFrame();
                }
                EXPECT_EQ(provider_->state(), kProviderPaused);
                for (uint8_t eye = 0; eye < 2; ++eye) {
                    EXPECT_EQ(eyeShows(eye, eyes[eye]), expected(eye, targetUs));
                }
                continue;
            }
            // Playing: the long eye plays on by ten pictures (at the file's end the clip ends),
            // and the short one plays with it where it has pictures, or keeps its last.
            const int64_t lastUs = expected(longEye, INT64_MAX);
            const int64_t onUs = std::min(expected(longEye, targetUs) + 400000, lastUs);
            const auto started = std::chrono::steady_clock::now();
            while (eyeShows(longEye, eyes[longEye]) < onUs ||
                   (onUs == lastUs && provider_->state() != kProviderEndOfStream)) {
                ASSERT_LT(std::chrono::steady_clock::now() - started, kLimit)
                    << "the long eye did not play on";
                ASSERT_TRUE(provider_->state() == kProviderPlaying ||
                            provider_->state() == kProviderEndOfStream);
                gNowUs += kStepUs;
                provider_->updateFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the reader's turn
            }
            const int64_t shortShows = eyeShows(c.shortEye, eyes[c.shortEye]);
            if (targetUs < shortLastUs) {
                EXPECT_GT(shortShows, expected(c.shortEye, targetUs)) << "the short eye stood";
            } else {
                EXPECT_EQ(shortShows, shortLastUs) << "the short eye lost its last picture";
            }
            EXPECT_EQ(provider_->state(), onUs == lastUs ? kProviderEndOfStream : kProviderPlaying);
        }
    }
}

}  // namespace
}  // namespace ZEL
