// Seeks through the player as a host makes them, on clips whose key frames lie far apart (a seek
// decodes many pictures before its own, so the sought picture comes well after the seek): the
// picture uploaded after each seek is the target's, paused or playing, forward or back, and it
// comes in about the time the decoder needs to reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "player/api/tests/player_harness.h"
#include "player/media/synchronizer.h"
#include "player/media/tests/gated_decoder.h"
#include "player/media/tests/playback_test_support.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_decoder_h264.h"

namespace vektest {
namespace {

using VEK::ErrorCode;
using VEK::PlaybackState;

// Every picture uploaded: its time, the file's time of the sound playing at that moment (-1
// before any sound went out), and when it was uploaded.
struct Shown {
    int64_t startUs;
    int64_t audioUs;
    std::chrono::steady_clock::time_point at;
};
struct ShownLog {
    std::mutex mutex;
    std::vector<Shown> pictures;

    std::vector<Shown> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        pictures.clear();
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.size();
    }
};
void recordShown(void* context, const ZEL::UploadedFrame& frame) {
    auto* log = static_cast<ShownLog*>(context);
    ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
    const int64_t audioUs = provider ? provider->playingAudioTimeUs() : -1;
    std::lock_guard<std::mutex> lock(log->mutex);
    log->pictures.push_back({frame.startUs, audioUs, std::chrono::steady_clock::now()});
}

class SeekTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound device here
        ZEL::VideoDecoderH264::setUploadListener(recordShown, &shown);
    }
    void TearDown() override {
        vektest::GatedDecoders::releaseAll();  // a failed test may have left the reader held
        destroyPlayer();
        ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
        PlayerTest::TearDown();
    }

    // Seeks while paused and waits until the file has settled paused again with a picture
    // uploaded; the time of the first picture uploaded after the seek, or -1 when none came.
    // The host draws while the new picture is on its way, as the viewer does: the reader is held
    // in its first decode after it took the seek, and let go after a few frames.
    int64_t seekPaused(uint64_t ms) {
        return showPaused([&] { controls->seek(ms); });
    }
    // The same for a frame step (which must move the picture).
    int64_t stepPaused(int frames) {
        return showPaused([&] { EXPECT_EQ(controls->stepFrames(frames), ErrorCode::OK); });
    }
    int64_t showPaused(const std::function<void()>& action) {
        shown.clear();
        observer.clear();
        vektest::gDecodeGate.arm();
        action();
        EXPECT_TRUE(vektest::gDecodeGate.waitHeld()) << "the reader did not decode after the seek";
        pumpFrames(5);
        vektest::gDecodeGate.release();
        pumpUntil([&] { return shown.size() > 0 && observer.has(state(PlaybackState::PAUSED)); });
        // A picture that came after the first would show that the paused file moved on.
        pumpFrames(10);
        const std::vector<Shown> pictures = shown.take();
        EXPECT_LE(pictures.size(), 1u) << "a paused file showed more than one picture";
        return pictures.empty() ? -1 : pictures.front().startUs;
    }

    // Draws as a display does, once a refresh, until `done` or the timeout; true when done. A
    // host that draws at its display's rate calls in far less often than the pump does.
    bool drawAtDisplayRate(const std::function<bool()>& done, int timeoutMs) {
        constexpr auto kRefresh = std::chrono::microseconds(16667);  // 60 Hz
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            pumpFrames(1);
            std::this_thread::sleep_for(kRefresh);
        }
        return done();
    }

    vektest::GatedDecoders gated;  // a plain H.264 decoder but for the gates a test arms
    ShownLog shown;
};

// "longgop.mp4": 25 fps, pictures at multiples of 40 ms, so every whole second is a picture's.
TEST_F(SeekTest, PausedSeeksForwardAndBackShowTheTargetsPicture) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("longgop.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    ASSERT_TRUE(pumpUntil([&] { return shown.size() > 0; }));
    // Forward three times, back twice, and Stop as the viewer's control bar makes it (pause,
    // then a seek to the start); three rounds, since the old fault came and went.
    const uint64_t targets[] = {1000, 2000, 3000, 2000, 1000};
    for (int round = 0; round < 3; ++round) {
        for (const uint64_t ms : targets) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", seek to " << ms);
            ASSERT_EQ(seekPaused(ms), static_cast<int64_t>(ms) * 1000);
            EXPECT_EQ(controls->elapsedTime(), ms);
        }
        SCOPED_TRACE(::testing::Message() << "round " << round << ", stop");
        controls->pause();
        ASSERT_EQ(seekPaused(0), 0);
        EXPECT_EQ(controls->elapsedTime(), 0u);
    }
}

// The viewer's Up key near the end seeks a frame before the end, which rounds to a time after
// the last picture's start (3960 ms here) but still within its 40 ms: that is the clip's last
// picture, never a file "cut short".
TEST_F(SeekTest, SeekWithinTheLastPicturesTimeShowsTheLastPicture) {
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("longgop.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    ASSERT_TRUE(pumpUntil([&] { return shown.size() > 0; }));
    for (const uint64_t ms : {3961u, 3999u}) {
        SCOPED_TRACE(::testing::Message() << "seek to " << ms);
        EXPECT_EQ(seekPaused(ms), 3960000);
        for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
    }
}

// The same backward seek while playing: the first picture after it is the target's, and from
// then on the pictures stand with their sound: the median within the 20 ms of the
// picture-against-sound runs. Those run alone; here, beside other tests on a busy machine, the
// odd late frame is let pass, so the 90th percentile gets twice that.
TEST_F(SeekTest, BackwardSeekWhilePlayingShowsTheTargetThenKeepsWithTheSound) {
    ASSERT_TRUE(loadAndResume("longgop.mp4"));
    ASSERT_TRUE(pumpUntil([&] { return controls->elapsedTime() >= 3000; }));
    shown.clear();
    observer.clear();
    controls->seek(1000);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
    // A second of playing after the target.
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<Shown> pictures = shown.take();
        return !pictures.empty() && pictures.back().startUs >= 2000000;
    })) << "the picture did not play on from the target";
    const std::vector<Shown> pictures = shown.take();
    ASSERT_GE(pictures.size(), 10u);
    EXPECT_EQ(pictures.front().startUs, 1000000) << "the first picture after the seek";
    std::vector<int64_t> offsets;
    // The first picture stands before the sound starts; each one after it has its sound.
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_GE(pictures[i].startUs, 1000000) << "a picture from before the seek";
        EXPECT_GE(pictures[i].audioUs, 0) << "no sound under picture " << pictures[i].startUs;
        offsets.push_back(std::abs(pictures[i].startUs - pictures[i].audioUs));
    }
    std::sort(offsets.begin(), offsets.end());
    const int64_t median = offsets[offsets.size() / 2];
    const int64_t p90 = offsets[offsets.size() * 9 / 10];
    EXPECT_LE(median, 20000) << "picture against sound, median";
    EXPECT_LE(p90, 40000) << "picture against sound, 90th percentile";
}

// Seeks whose landed picture never comes (composition offsets shifted by an empty table entry,
// a broken picture parameter set: the picture is dropped or never decodes) play on from the
// next picture that does come, or fail with 301, and reach an end state: they used to keep the
// file buffering for ever. The clips last 6 and 12 s; the bounds leave a loaded machine room.
TEST_F(SeekTest, SeeksWhosePictureNeverComesPlayOnToAnEnd) {
    constexpr int kLandWithinMs = 5000;
    constexpr int kEndWithinMs = 20000;
    const struct {
        const char* file;
        uint64_t seekMs;
    } cases[] = {{"ctts20.mp4", 1000}, {"ctts50.mp4", 3000}, {"badpps.mp4", 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        observer.clear();
        ASSERT_TRUE(loadAndResume(c.file));
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
        observer.clear();
        shown.clear();
        controls->seek(c.seekMs);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return observer.has(state(PlaybackState::PLAYING)) ||
                       observer.has(error(ErrorCode::FAILED));
            },
            kLandWithinMs))
            << "still buffering " << kLandWithinMs << " ms after the seek";
        EXPECT_TRUE(pumpUntil(
            [&] {
                return observer.has(state(PlaybackState::END_OF_FILE)) ||
                       observer.has(state(PlaybackState::STOPPED));
            },
            kEndWithinMs))
            << "no end state " << kEndWithinMs << " ms after the seek landed";
        const std::vector<Shown> pictures = shown.take();
        if (!pictures.empty()) {
            EXPECT_GE(pictures.front().startUs, static_cast<int64_t>(c.seekMs) * 1000);
        }
        destroyPlayer();
    }
}

// "beeps_cut.mp4": 6 s with sound, its media data cut in the middle, so that the tables of its
// second half point past the end of the file. A playing seek there has no picture to land on: it
// says so (101, the data cannot be read) and the clip plays on from where it was, its picture and
// its sound moving. It used to stand in PLAYING with its picture frozen and no sound, for good:
// the seek had stopped the sound before it found that it could not land. Real time, with bounds
// only a stalled player comes near.
TEST_F(SeekTest, PlayingSeekIntoAMissingPartSaysSoAndPlaysOn) {
    constexpr uint64_t kMovedMs = 300;
    constexpr int kWithinMs = 20000;
    ASSERT_TRUE(loadAndResume("beeps_cut.mp4"));
    ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] { return controls->elapsedTime() >= 200 && provider->playingAudioTimeUs() >= 0; },
        kWithinMs))
        << "the clip did not start playing";
    observer.clear();
    controls->seek(5000);
    ASSERT_TRUE(pumpUntilReport(error(ErrorCode::UNSPECIFIED), kWithinMs));
    EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::READ_FAILED);
    const uint64_t pictureMs = controls->elapsedTime();
    const int64_t soundUs = provider->playingAudioTimeUs();
    EXPECT_TRUE(
        pumpUntil([&] { return controls->elapsedTime() >= pictureMs + kMovedMs; }, kWithinMs))
        << "the picture stood at " << pictureMs << " ms";
    EXPECT_TRUE(pumpUntil(
        [&] { return provider->playingAudioTimeUs() >= soundUs + int64_t{kMovedMs} * 1000; },
        kWithinMs))
        << "the sound stood at " << soundUs << " us";
    EXPECT_EQ(controls->state(), PlaybackState::PLAYING);
}

// The paused twin: a seek into the missing part while paused, with a resume asked at once after
// it (before the reader has found that the seek cannot land). The seek says so, and the resume
// still takes effect: the clip plays on from where it was. Dropped with the failed seek, it left
// the clip paused for good.
TEST_F(SeekTest, PausedSeekIntoAMissingPartThenAResumePlaysOn) {
    constexpr uint64_t kMovedMs = 300;
    constexpr int kWithinMs = 20000;
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("beeps_cut.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    ASSERT_TRUE(pumpUntil([&] { return shown.size() > 0; }));
    observer.clear();
    controls->seek(5000);
    controls->resume();
    ASSERT_TRUE(pumpUntilReport(error(ErrorCode::UNSPECIFIED), kWithinMs));
    EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::READ_FAILED);
    EXPECT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING), kWithinMs)) << "the resume was lost";
    const uint64_t pictureMs = controls->elapsedTime();
    EXPECT_TRUE(
        pumpUntil([&] { return controls->elapsedTime() >= pictureMs + kMovedMs; }, kWithinMs))
        << "the picture stood at " << pictureMs << " ms";
}

// "cut12.mp4": 12 s with sound, cut in the middle of its media data: the file holds about its
// first 6 s, its tables list all 12. Playing into the missing part is the failure a seek there
// meets: it says so (101, the data cannot be read), and the clip stands paused on its last
// readable picture instead of ending. A seek back plays again; played into the cut again after
// a seek near it, it says so again. It used to end as if whole (END_OF_FILE at 5.8 s of 12 s,
// without a word).
TEST_F(SeekTest, PlayingIntoAMissingPartSaysSoKeepsThePictureAndSeeksBack) {
    constexpr int kWithinMs = 20000;
    ASSERT_TRUE(loadAndResume("cut12.mp4"));
    auto playIntoTheCut = [&]() {
        ASSERT_TRUE(pumpUntilReport(error(ErrorCode::UNSPECIFIED), kWithinMs))
            << "no word at the cut; reports " << ::testing::PrintToString(observer.reports());
        EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::READ_FAILED);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED), kWithinMs));
        EXPECT_FALSE(observer.has(state(PlaybackState::END_OF_FILE)));
        EXPECT_EQ(controls->duration(), 12000u);
        const uint64_t atMs = controls->elapsedTime();
        EXPECT_GE(atMs, 4000u) << "stopped before the cut";
        EXPECT_LT(atMs, 7000u) << "stopped past the cut";
        // The last readable picture stays on screen, and nothing moves.
        const size_t pictures = shown.size();
        pumpFrames(30);
        EXPECT_EQ(shown.size(), pictures);
        EXPECT_EQ(controls->elapsedTime(), atMs);
        EXPECT_EQ(controls->state(), PlaybackState::PAUSED);
    };
    {
        SCOPED_TRACE("played from the start");
        playIntoTheCut();
    }
    observer.clear();
    controls->seek(1000);
    controls->resume();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return controls->state() == PlaybackState::PLAYING && controls->elapsedTime() >= 1300;
        },
        kWithinMs))
        << "the seek back did not play";
    observer.clear();
    controls->seek(4500);
    {
        SCOPED_TRACE("played after a seek near the cut");
        playIntoTheCut();
    }
}

// "trim_tone.mp4": both tracks' edits start 1.5 s into their media. Opened, and after a seek to 0
// paused or playing, every picture goes with its own sound: the sound starts where its edit does.
// It used to play the 1.5 s the edit cuts away and lag its pictures by 1.52 s to the end (a
// lead-in over a second was played as it is). Real time; the median over two seconds of pictures.
TEST_F(SeekTest, ClipTrimmedAtItsStartPlaysEachPictureWithItsSound) {
    constexpr int kWithinMs = 20000;
    constexpr int64_t kAllowedUs = 40000;  // two of the A/V tests' 20 ms
    enum class Start { kOpened, kPausedSeekTo0, kPlayingSeekTo0 };
    for (const Start start : {Start::kOpened, Start::kPausedSeekTo0, Start::kPlayingSeekTo0}) {
        SCOPED_TRACE(static_cast<int>(start));
        observer.clear();
        ASSERT_TRUE(makePlayer());
        ASSERT_EQ(controls->load(uri("trim_tone.mp4").c_str()), ErrorCode::OK);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
        if (start == Start::kPausedSeekTo0) {
            observer.clear();
            controls->seek(0);
            ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED), kWithinMs));
        }
        controls->resume();
        if (start == Start::kPlayingSeekTo0) {
            ASSERT_TRUE(pumpUntil([&] { return controls->elapsedTime() >= 500; }, kWithinMs));
            controls->seek(0);
        }
        shown.clear();
        ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(provider, nullptr);
        ASSERT_TRUE(
            pumpUntil([&] { return provider->playingAudioTimeUs() >= 2500000; }, kWithinMs));
        std::vector<int64_t> offsets;
        for (const Shown& p : shown.take()) {
            if (p.audioUs >= 0) offsets.push_back(p.startUs - p.audioUs);
        }
        ASSERT_GE(offsets.size(), 25u);
        std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
        const int64_t median = offsets[offsets.size() / 2];
        EXPECT_LT(std::llabs(median), kAllowedUs) << "picture minus sound " << median << " us";
        destroyPlayer();
    }
}

// "trim6_cut.mp4": 12 s with sound, both tracks' edits ending at 6 s, cut at three quarters of its
// media data: the file holds everything the edits present. It plays to its end and ends there,
// without a word. It used to say 101 ("cannot be read") at 6 s and stand paused: the samples past
// the file's end were counted before the edit's end left them out.
TEST_F(SeekTest, CopyCutPastWhatItsEditsPresentPlaysToItsEnd) {
    constexpr int kWithinMs = 40000;
    ASSERT_TRUE(loadAndResume("trim6_cut.mp4"));
    EXPECT_EQ(controls->duration(), 6000u);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE), kWithinMs))
        << "reports " << ::testing::PrintToString(observer.reports());
    EXPECT_FALSE(observer.has(error(ErrorCode::UNSPECIFIED)));
    EXPECT_GE(controls->elapsedTime(), 5900u);
}

// Sound lost to offsets past the file's end, in 12 s with sound whose pictures are all there:
// the sound's second chunk (40 ms of sound before it), every chunk of its second half, the
// chunks from 3.97 s to 4.97 s, or every chunk (the reader lists the track without samples).
// The loss is said once (101, the data cannot be read) when the clip reaches it, not as the
// reader meets it seconds ahead, while the pictures play on; the sound after a gap plays on to
// the end; and the clip then ends as a whole one does, every picture shown. It used to end
// without a word, and the sound after a lost chunk was never played; a copy that lost all its
// sound still played silent without a word.
TEST_F(SeekTest, LostSoundIsSaidOnceWhileThePicturesPlayToTheEnd) {
    constexpr int kWithinMs = 60000;
    const struct {
        const char* clip;
        uint64_t saidFromMs;  // the loss is not said before the clip gets there
        int64_t soundToUs;    // the sound is heard at least this far
    } kCases[] = {
        {"sound_chunk1.mp4", 0, 11000000},
        {"sound_half.mp4", 5000, 5000000},
        {"sound_gap.mp4", 3900, 11000000},
        {"sound_all.mp4", 0, -1},  // none is heard
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.clip);
        observer.clear();
        shown.clear();
        ASSERT_TRUE(loadAndResume(c.clip));
        ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(provider, nullptr);
        int64_t heardUs = -1;
        ASSERT_TRUE(pumpUntil(
            [&] {
                heardUs = std::max(heardUs, provider->playingAudioTimeUs());
                return observer.has(error(ErrorCode::UNSPECIFIED));
            },
            kWithinMs))
            << "reports " << ::testing::PrintToString(observer.reports());
        EXPECT_GE(controls->elapsedTime(), c.saidFromMs) << "said before the clip got there";
        ASSERT_TRUE(pumpUntil(
            [&] {
                heardUs = std::max(heardUs, provider->playingAudioTimeUs());
                return observer.has(state(PlaybackState::END_OF_FILE));
            },
            kWithinMs))
            << "reports " << ::testing::PrintToString(observer.reports());
        EXPECT_GE(heardUs, c.soundToUs) << "the sound stopped";
        size_t said = 0;
        bool played = false, heldAfter = false;
        for (const Report& r : observer.reports()) {
            said += r == error(ErrorCode::UNSPECIFIED);
            played |= r == state(PlaybackState::PLAYING);
            heldAfter |= played && r == state(PlaybackState::PAUSED);
        }
        EXPECT_EQ(said, 1u) << "reports " << ::testing::PrintToString(observer.reports());
        EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::READ_FAILED);
        EXPECT_FALSE(heldAfter) << "the loss held the clip";
        const std::vector<Shown> pictures = shown.take();
        ASSERT_FALSE(pictures.empty());
        EXPECT_GE(pictures.back().startUs, 11900000);
        destroyPlayer();
    }
}

// "sound_chunk1.mp4": its sound's second chunk (40 ms in) points past the file's end. Opened
// paused, the reader hands on the sound from the start, the lost chunk with it; a seek to 10 s
// and playing from there to the end hears none of that chunk, and nothing is said. A loss met
// ahead of the clock and kept over the seek was said as soon as the clip played after it.
TEST_F(SeekTest, ASeekPastLostSoundForgetsIt) {
    constexpr int kWithinMs = 20000;
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("sound_chunk1.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    observer.clear();
    controls->seek(10000);
    controls->resume();
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE), kWithinMs))
        << "reports " << ::testing::PrintToString(observer.reports());
    EXPECT_FALSE(observer.has(error(ErrorCode::UNSPECIFIED)))
        << "reports " << ::testing::PrintToString(observer.reports());
}

// "bframes_huge15.mp4": 25 fps, 30 pictures, key frames at 0, 0.4 and 0.8 s, its sample 15
// larger than any H.264 level allows, which the reader refuses: the pictures before it play,
// then the clip stands paused saying so (101, the data cannot be read). Seeks read again: back
// to the start, the same pictures play up to that sample and stop there as before; past it (the
// key frame at 0.8 s), the clip plays to its last picture and ends as a whole one does, without
// a word. Each step a fault once lost: the seek back showed nothing and said 101 at once (the
// read failure stayed), and past the sample the clip said 101 at its real end and stood paused
// (the mark that the pictures end short stayed).
TEST_F(SeekTest, SeeksAfterAnUnreadablePictureSampleReadAgain) {
    constexpr int kWithinMs = 20000;
    constexpr int64_t kLastPictureUs = 1160000;
    // Until the clip ends, or stands paused having said that it cannot be read.
    auto settle = [&] {
        return pumpUntil(
            [&] {
                return observer.has(state(PlaybackState::END_OF_FILE)) ||
                       (observer.has(error(ErrorCode::UNSPECIFIED)) &&
                        controls->state() == PlaybackState::PAUSED);
            },
            kWithinMs);
    };
    ASSERT_TRUE(loadAndResume("bframes_huge15.mp4"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(observer.has(error(ErrorCode::UNSPECIFIED)))
        << "reports " << ::testing::PrintToString(observer.reports());
    const std::vector<Shown> played = shown.take();
    ASSERT_GE(played.size(), 10u);
    {
        SCOPED_TRACE("seek back to the start");
        observer.clear();
        shown.clear();
        controls->seek(0);
        controls->resume();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(observer.has(error(ErrorCode::UNSPECIFIED)))
            << "reports " << ::testing::PrintToString(observer.reports());
        const std::vector<Shown> again = shown.take();
        ASSERT_FALSE(again.empty()) << "no picture after the seek back";
        EXPECT_EQ(again.front().startUs, 0);
        EXPECT_EQ(again.back().startUs, played.back().startUs) << "stopped elsewhere";
        EXPECT_EQ(controls->errorReason(), VEK::ErrorReason::READ_FAILED);
    }
    {
        SCOPED_TRACE("seek past the unreadable sample");
        observer.clear();
        shown.clear();
        controls->seek(800);
        controls->resume();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(observer.has(state(PlaybackState::END_OF_FILE)))
            << "reports " << ::testing::PrintToString(observer.reports());
        EXPECT_FALSE(observer.has(error(ErrorCode::UNSPECIFIED)));
        const std::vector<Shown> after = shown.take();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front().startUs, 800000);
        EXPECT_EQ(after.back().startUs, kLastPictureUs);
    }
}

// "lostpicture.mp4": 25 fps, a key frame each second; the sample at 1.2 s decodes to no picture.
// A seek there lands on a picture that never comes: the file shows the first picture after it
// (1.24 s) and settles, paused or playing. Waiting for the landed picture kept it buffering.
TEST_F(SeekTest, SeekWhoseLandedPictureNeverComesShowsTheNextOne) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        observer.clear();
        shown.clear();
        ASSERT_TRUE(makePlayer());
        ASSERT_EQ(controls->load(uri("lostpicture.mp4").c_str()), ErrorCode::OK);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
        ASSERT_TRUE(pumpUntil([&] { return shown.size() > 0; }));
        if (playing) {
            controls->resume();
            ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
        }
        shown.clear();
        observer.clear();
        controls->seek(1200);
        const int settled = playing ? PlaybackState::PLAYING : PlaybackState::PAUSED;
        EXPECT_TRUE(pumpUntil([&] { return shown.size() > 0 && observer.has(state(settled)); }))
            << "still buffering; reports " << ::testing::PrintToString(observer.reports());
        const std::vector<Shown> pictures = shown.take();
        EXPECT_EQ(pictures.empty() ? -1 : pictures.front().startUs, 1240000);
        destroyPlayer();
    }
}

// "gop250.mp4": 1280 x 640, 30 fps, 14 s with sound, three B-frames, key frames 8.33 s apart.
// A seek while playing to 8.2 s decodes the 246 pictures from the key frame at 0 before its own.
// Its picture, and then its sound, come in about the time the decoder needs for that, measured
// here on this clip (before and after the seek, for the load of the moment) with room to spare.
// The reader used to take those pictures at one a wake-up, 20 ms each, as if it had shown them,
// and filled the decoder once more before the sound went on.
TEST_F(SeekTest, PlayingSeekOnALongGopShowsItsPictureAndSoundInTheDecodersTime) {
    using Clock = std::chrono::steady_clock;
    constexpr uint64_t kTargetMs = 8200;
    constexpr int64_t kTargetUs = kTargetMs * 1000;
    // The player decodes beside its host's drawing, its sound and the rest of a busy machine...
    constexpr double kFactor = 4;
    // ...and the host draws, the states are reported and the sound output starts on top.
    constexpr double kSlackSeconds = 1.0;
    const vektest::RefClip clip = vektest::demuxVideo(vektest::fixturePath("gop250.mp4"));
    ASSERT_FALSE(clip.packets.empty());
    const double decodeBefore = vektest::secondsToDecodePicture(clip, kTargetUs);
    ASSERT_GT(decodeBefore, 0) << "the reference decode did not reach the target";

    ASSERT_TRUE(loadAndResume("gop250.mp4"));
    // A second of playing: the decoder runs ahead of the clock, as full as it goes.
    ASSERT_TRUE(pumpUntil([&] { return controls->elapsedTime() >= 1000; }));
    shown.clear();
    observer.clear();
    const Clock::time_point asked = Clock::now();
    controls->seek(kTargetMs);
    Clock::time_point soundAt{};
    const bool done = drawAtDisplayRate(
        [&] {
            ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
            if (soundAt == Clock::time_point{} && provider &&
                provider->playingAudioTimeUs() >= kTargetUs) {
                soundAt = Clock::now();
            }
            return shown.size() > 0 && soundAt != Clock::time_point{};
        },
        60000);
    const double decodeAfter = vektest::secondsToDecodePicture(clip, kTargetUs);
    ASSERT_TRUE(done) << "no picture or no sound 60 s after the seek";
    const double bound = kFactor * std::max(decodeBefore, decodeAfter) + kSlackSeconds;
    auto secondsSinceSeek = [&](Clock::time_point at) {
        return std::chrono::duration<double>(at - asked).count();
    };
    const std::vector<Shown> pictures = shown.take();
    EXPECT_EQ(pictures.front().startUs, kTargetUs) << "the first picture after the seek";
    EXPECT_LE(secondsSinceSeek(pictures.front().at), bound)
        << "the decoder alone takes " << decodeBefore << " s, " << decodeAfter << " s";
    EXPECT_LE(secondsSinceSeek(soundAt), bound)
        << "the decoder alone takes " << decodeBefore << " s, " << decodeAfter << " s";
    EXPECT_TRUE(observer.has(state(PlaybackState::PLAYING)));
}

// Paused seeks in a row after playing, each asked two refreshes after the one before (long
// before its picture comes, 5 to 8 s from the key frame at 0), as a user pressing the arrow keys
// makes them: the pictures shown are targets' pictures in the order they were asked for, once the
// last seek is asked nothing but its picture comes, and it comes in about the time the decoder
// needs to reach it (measured as above). They used to come seconds late.
TEST_F(SeekTest, PausedSeeksInARowLandInOrderOnTheirTargets) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint64_t> targets = {5000, 7000, 6000, 5500, 7900};
    const int64_t lastUs = static_cast<int64_t>(targets.back()) * 1000;
    constexpr double kFactor = 4;
    constexpr double kSlackSeconds = 1.0;
    const vektest::RefClip clip = vektest::demuxVideo(vektest::fixturePath("gop250.mp4"));
    ASSERT_FALSE(clip.packets.empty());
    const double decodeBefore = vektest::secondsToDecodePicture(clip, lastUs);
    ASSERT_GT(decodeBefore, 0) << "the reference decode did not reach the target";

    ASSERT_TRUE(loadAndResume("gop250.mp4"));
    ASSERT_TRUE(pumpUntil([&] { return controls->elapsedTime() >= 1000; }));
    ASSERT_EQ(controls->pause(), ErrorCode::OK);
    shown.clear();
    size_t beforeLast = 0;
    Clock::time_point lastAsked;
    for (const uint64_t ms : targets) {
        beforeLast = shown.size();
        lastAsked = Clock::now();
        controls->seek(ms);
        for (int frame = 0; frame < 2; ++frame) drawAtDisplayRate([] { return false; }, 0);
    }
    EXPECT_TRUE(drawAtDisplayRate(
        [&] {
            const std::vector<Shown> pictures = shown.take();
            return pictures.size() > beforeLast && pictures.back().startUs == lastUs &&
                   controls->state() == PlaybackState::PAUSED;
        },
        60000));
    drawAtDisplayRate([] { return false; }, 100);  // a paused file shows nothing more
    const double decodeAfter = vektest::secondsToDecodePicture(clip, lastUs);
    const std::vector<Shown> pictures = shown.take();
    size_t next = 0;  // the first target a picture may still belong to
    for (size_t i = 0; i < pictures.size(); ++i) {
        while (next < targets.size() &&
               pictures[i].startUs != static_cast<int64_t>(targets[next]) * 1000) {
            ++next;
        }
        EXPECT_LT(next, targets.size()) << "picture " << pictures[i].startUs << " out of order";
        if (i >= beforeLast) {
            EXPECT_EQ(pictures[i].startUs, lastUs) << "a picture after the last seek was asked";
        }
    }
    EXPECT_EQ(controls->elapsedTime(), targets.back());
    ASSERT_GT(pictures.size(), beforeLast);
    const double bound = kFactor * std::max(decodeBefore, decodeAfter) + kSlackSeconds;
    EXPECT_LE(std::chrono::duration<double>(pictures[beforeLast].at - lastAsked).count(), bound)
        << "the decoder alone takes " << decodeBefore << " s, " << decodeAfter << " s";
}

// The clip's picture times as the player counts them, in the order shown: libavformat's
// presentation times (its own reading of the file), cut to whole milliseconds.
std::vector<int64_t> pictureTimesUs(const std::string& fixture) {
    std::vector<int64_t> times;
    for (const RefPacket& p : demuxVideo(fixturePath(fixture)).packets) {
        times.push_back(p.ptsUs / 1000 * 1000);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// The clips of the frame-step tests: a constant 30 fps (pictures at fractions of a
// millisecond, a key frame a second) and a 25 fps one with B-frames and a single key frame.
struct StepClip {
    const char* file;
    uint64_t seekMs;  // where the steps start, as the Up key leaves it
};
const StepClip kStepClips[] = {{"gop30.mp4", 5000}, {"longgop.mp4", 2000}};

// Left five times, then Right five times, after a seek, as the keys make them: each shows the
// neighbouring picture. The first step back after a seek and the fifth used to show nothing,
// and steps forward then stuck, since the viewer asked for times in whole milliseconds that
// the seek took to the wrong picture.
TEST_F(SeekTest, PausedFrameStepsShowTheNeighbouringPicture) {
    for (const StepClip& c : kStepClips) {
        SCOPED_TRACE(c.file);
        const std::vector<int64_t> times = pictureTimesUs(c.file);
        const size_t at =
            std::lower_bound(times.begin(), times.end(), c.seekMs * 1000) - times.begin();
        ASSERT_GE(at, 5u);
        ASSERT_LT(at, times.size());
        observer.clear();
        shown.clear();
        ASSERT_TRUE(makePlayer());
        ASSERT_EQ(controls->load(uri(c.file).c_str()), ErrorCode::OK);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
        ASSERT_TRUE(pumpUntil([&] { return shown.size() > 0; }));
        ASSERT_EQ(seekPaused(c.seekMs), times[at]);
        size_t index = at;
        for (const int step : {-1, -1, -1, -1, -1, 1, 1, 1, 1, 1}) {
            index += step;
            SCOPED_TRACE(::testing::Message() << "step " << step << " to picture " << index);
            EXPECT_EQ(stepPaused(step), times[index]);
            EXPECT_EQ(controls->elapsedTime(), static_cast<uint64_t>(times[index] / 1000));
        }
        destroyPlayer();
    }
}

// Steps asked for faster than their pictures come add up; the first and the last picture are
// as far as they go, without stopping later steps; a step while playing goes from the picture
// on screen and the clip plays on from its neighbour.
TEST_F(SeekTest, FrameStepsAddUpStopAtTheEndsAndWorkWhilePlaying) {
    const std::vector<int64_t> times = pictureTimesUs("gop30.mp4");
    ASSERT_GE(times.size(), 200u);
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("gop30.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
    ASSERT_EQ(seekPaused(5000), times[150]);
    {
        SCOPED_TRACE("three steps back at once");
        const int64_t shownUs = showPaused([&] {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(controls->stepFrames(-1), ErrorCode::OK);
            // Where the picture goes, before it shows.
            EXPECT_EQ(controls->targetTime(), static_cast<uint64_t>(times[147] / 1000));
            EXPECT_EQ(controls->elapsedTime(), 5000u);
        });
        EXPECT_EQ(shownUs, times[147]);
        EXPECT_EQ(controls->elapsedTime(), static_cast<uint64_t>(times[147] / 1000));
        EXPECT_EQ(controls->targetTime(), controls->elapsedTime());
    }
    {
        SCOPED_TRACE("the first picture");
        EXPECT_EQ(seekPaused(0), times[0]);
        EXPECT_EQ(controls->stepFrames(-1), ErrorCode::NO_EFFECT);
        EXPECT_EQ(stepPaused(1), times[1]);
        EXPECT_EQ(stepPaused(-1), times[0]);
    }
    {
        SCOPED_TRACE("the last picture");
        const size_t last = times.size() - 1;
        EXPECT_EQ(seekPaused(static_cast<uint64_t>(times[last] / 1000)), times[last]);
        EXPECT_EQ(controls->stepFrames(1), ErrorCode::NO_EFFECT);
        EXPECT_EQ(stepPaused(-1), times[last - 1]);
        EXPECT_EQ(stepPaused(1), times[last]);
    }
    {
        SCOPED_TRACE("playing");
        EXPECT_EQ(seekPaused(2000), times[60]);
        observer.clear();
        controls->resume();
        ASSERT_TRUE(pumpUntil([&] {
            const std::vector<Shown> pictures = shown.take();
            return !pictures.empty() && pictures.back().startUs >= times[75];
        }));
        for (const int step : {-1, 1}) {
            const int64_t onScreen = shown.take().back().startUs;
            const size_t from = std::find(times.begin(), times.end(), onScreen) - times.begin();
            ASSERT_LT(from + 1, times.size());
            shown.clear();
            observer.clear();
            EXPECT_EQ(controls->stepFrames(step), ErrorCode::OK);
            ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PLAYING)));
            ASSERT_FALSE(shown.take().empty());
            EXPECT_EQ(shown.take().front().startUs, times[from + step]) << "step " << step;
        }
    }
}

// The clock stepped by hand, as vek-play --fast steps it: after each picture it moves to that
// picture's end, and otherwise stands, so no picture is passed over however slow the decoder.
std::atomic<uint64_t> gSteppedUs{1000000};
uint64_t steppedNow() {
    return gSteppedUs.load();
}
struct LastPictures {
    std::mutex mutex;
    std::vector<int64_t> startsUs;
    int64_t endUs = -1;  // where the clock goes next
};
void recordForSteps(void* context, const ZEL::UploadedFrame& frame) {
    auto* log = static_cast<LastPictures*>(context);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->startsUs.push_back(frame.startUs);
    log->endUs = frame.startUs + frame.durationUs;
}

// Every picture of a 4K clip is shown before the end state: the last ones come out of the
// decoder well after those before them were shown, and the clip once ended with its last
// picture unshown. Twelve rounds of the last two pictures, each after a seek and a resume as a
// host makes them at the end of a clip (that resume used to get lost now and then).
TEST_F(PlayerTest, EveryLastPictureOfA4KClipIsShownBeforeTheEnd) {
    struct SteppedClock {  // until the end of the test, however it ends
        SteppedClock() { ZEL::Synchronizer::setTimeSource(steppedNow); }
        ~SteppedClock() {
            ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
            ZEL::Synchronizer::setTimeSource(nullptr);
        }
    } stepped;
    LastPictures log;
    ZEL::VideoDecoderH264::setUploadListener(recordForSteps, &log);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound device here; the clip has no sound
    ASSERT_TRUE(makePlayer());
    ASSERT_EQ(controls->load(uri("uhd.mp4").c_str()), ErrorCode::OK);
    ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED), 30000));
    ZEL::Synchronizer& clock = ZEL::TrellanProviderPrivate::lastCreated()->clock();
    // 30 pictures of 1/30 s: the last two start at 933 and 966 ms.
    constexpr uint64_t kFromMs = 933;
    const std::vector<int64_t> expected = {933333, 966666};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.startsUs.clear();
            log.endUs = -1;
        }
        observer.clear();
        controls->seek(kFromMs);
        controls->resume();
        const bool ended = pumpUntil(
            [&] {
                if (observer.has(state(PlaybackState::END_OF_FILE))) return true;
                std::lock_guard<std::mutex> lock(log.mutex);
                if (log.endUs < 0) return false;
                // To the end of the last picture, then on by 1 ms a turn for at most 2 ms
                // (picture times are whole milliseconds, their durations not).
                const int64_t ahead = log.endUs - clock.currentTime();
                if (ahead > 0) {
                    gSteppedUs += static_cast<uint64_t>(ahead);
                } else if (ahead > -2000) {
                    gSteppedUs += 1000;
                }
                return false;
            },
            30000);
        std::lock_guard<std::mutex> lock(log.mutex);
        ASSERT_TRUE(ended) << ::testing::PrintToString(observer.reports()) << " shown "
                           << ::testing::PrintToString(log.startsUs) << " clock "
                           << clock.currentTime();
        std::vector<int64_t> shown;
        for (const int64_t us : log.startsUs) {
            if (shown.empty() || us != shown.back()) shown.push_back(us);
        }
        ASSERT_EQ(shown.size(), expected.size()) << ::testing::PrintToString(shown);
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1000);
    }
}

// Each picture uploaded, as the seek tests log it, and its frame sum read back from the textures.
struct SummedLog {
    ShownLog* shown;
    std::mutex mutex;
    std::vector<uint32_t> sums;

    std::vector<uint32_t> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return sums;
    }
};
void recordSummed(void* context, const ZEL::UploadedFrame& frame) {
    auto* log = static_cast<SummedLog*>(context);
    recordShown(log->shown, frame);
    const uint32_t sum =
        textureSum(frame.lumaTexture, frame.chromaTexture, frame.width, frame.height);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->sums.push_back(sum);
}

// Clips whose first picture is not the first one decoded, or lies after 0
// (make_playback_fixtures.sh): trims that start between key frames, with B-frames (as
// `ffmpeg -ss 0.5 -c copy` writes it) and without (an edit that starts within a picture), and
// B-frames without an edit list (first picture at 80 ms, the sound at 0). The picture a clip opens
// on paused, and shows again after a seek to 0 and after a step forth and back, is ffmpeg's first;
// played, the pictures are ffmpeg's, in order, none the edit cuts away (vek_play_picture compares
// every one on a stepped clock); the length is what ffmpeg says the edit presents, within a
// picture.
TEST_F(SeekTest, AClipOpensOnItsFirstPresentedPictureAndPlaysFfmpegsPictures) {
    const struct {
        const char* name;
        uint64_t lengthMs;  // ffprobe's duration
    } clips[] = {{"trimstart_b", 700}, {"trimstart_nob", 300}, {"noeditlist_av", 1080}};
    constexpr uint64_t kPictureMs = 40;  // 25 fps
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> want =
            referenceSums(fixturePath(std::string(c.name) + ".framecrc"));
        ASSERT_GE(want.size(), 2u);
        SummedLog log{&shown, {}, {}};
        ZEL::VideoDecoderH264::setUploadListener(recordSummed, &log);
        observer.clear();
        shown.clear();
        ASSERT_TRUE(makePlayer());
        ASSERT_EQ(controls->load(uri(std::string(c.name) + ".mp4").c_str()), ErrorCode::OK);
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::PAUSED)));
        ASSERT_TRUE(pumpUntil([&] { return shown.size() > 0; }, 5000)) << "opened on black";
        pumpFrames(10);
        EXPECT_EQ(log.take(), std::vector<uint32_t>{want[0]}) << "opened on another picture";
        const uint64_t openedMs = controls->elapsedTime();  // the first picture's, 80 ms or 0
        EXPECT_LT(openedMs, kPictureMs * 3);
        EXPECT_NEAR(double(controls->duration()), double(c.lengthMs), double(kPictureMs));

        observer.clear();
        controls->resume();
        ASSERT_TRUE(pumpUntilReport(state(PlaybackState::END_OF_FILE)));
        // Played on the wall clock, a late picture may be passed over on a busy machine: the
        // pictures shown are ffmpeg's, in its order, from its first.
        const std::vector<uint32_t> played = log.take();
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.front(), want[0]);
        size_t next = 0;
        for (uint32_t sum : played) {
            while (next < want.size() && want[next] != sum) ++next;
            ASSERT_LT(next, want.size()) << "a picture ffmpeg does not show, or out of order";
            ++next;
        }
        EXPECT_GE(played.size() * 2, want.size()) << "most pictures passed over";

        const int64_t firstUs = seekPaused(0);
        EXPECT_GE(firstUs, 0);
        EXPECT_EQ(log.take().back(), want[0]) << "after a seek to 0";
        EXPECT_EQ(controls->elapsedTime(), openedMs);
        EXPECT_EQ(controls->stepFrames(-1), ErrorCode::NO_EFFECT);
        EXPECT_GT(stepPaused(1), firstUs);
        EXPECT_EQ(log.take().back(), want[1]) << "one step on";
        EXPECT_EQ(stepPaused(-1), firstUs);
        EXPECT_EQ(log.take().back(), want[0]) << "one step back";
        destroyPlayer();
        ZEL::VideoDecoderH264::setUploadListener(recordShown, &shown);
    }
}

}  // namespace
}  // namespace vektest
