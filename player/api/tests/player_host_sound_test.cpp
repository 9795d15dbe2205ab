// Picture against sound as a host that plays the sound itself hears it. The test is the sound
// device: step by step it pulls a few milliseconds of samples through the player's host output,
// lets that much of a hand-stepped time pass and draws. What it pulled is what was played, so
// every picture is judged against the sound actually written at its upload, not against the
// player's own idea of what plays; and since time moves only with the test, a busy machine
// cannot move a picture against its sound.
//
// The clips (make_playback_fixtures.sh) have a white picture and a 100 ms beep at every whole
// second of their picture and of their sound; a beep must start with the picture of its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/api/tests/player_harness.h"
#include "player/media/synchronizer.h"
#include "player/media/tests/gated_decoder.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_decoder_h264.h"

namespace vektest {
namespace {

using VEK::ErrorCode;
using VEK::PlaybackState;

constexpr int kRate = 48000;
// One device period: what a step pulls and how far time moves.
constexpr uint64_t kStepFrames = 240;
constexpr uint64_t kStepUs = kStepFrames * 1000000 / kRate;
// The latency the test's output declares: none, since what it pulled is what was heard. A
// picture is then uploaded within one step after its sound was pulled.
constexpr uint64_t kLatencyUs = 0;
// How far a picture may stand from its beep's first sample: the step (5 ms) and the beep's
// onset as AAC smears it (2 ms either way). A clock counted from the run's first packet instead
// of its start stood 21 ms off (the priming) to 43 ms (the packets decoded ahead of a seek).
constexpr double kEarliestMs = -3.0;
constexpr double kLatestMs = 8.0;
// A beep: samples louder than this, after at least 50 ms quieter.
constexpr int kLoud = 3000;
constexpr uint64_t kQuietBeforeBeep = kRate / 20;
// The clips' pictures: 25 a second.
constexpr int64_t kFrameUs = 40000;
constexpr double kNeverMs = 1e9;
// The clips' length.
constexpr int64_t kClipUs = 6000000;
// Real time the host waits for a picture or for sound the player owes it, before it goes on
// without: only a stalled player comes near it.
constexpr auto kOwedWait = std::chrono::seconds(2);

std::atomic<uint64_t> gNowUs{1000000};
uint64_t virtualNow() {
    return gNowUs.load();
}

// A run of sound: what was pulled since the output last started afresh (an open or a seek
// flushes it), left channel.
struct SoundRun {
    std::vector<int16_t> left;
};

// A picture uploaded: its time, and where the sound pulled so far stood.
struct Shown {
    int64_t ptsUs;
    size_t run;
    uint64_t pulled;  // frames of the run pulled before the upload
};

class PulledOutput : public VEK::AudioOutput {
public:
    PulledOutput() { runs_.emplace_back(); }

    // Audio thread: the host pulls on its own steps.
    void onSamplesAvailable() override {}
    int64_t playbackPosition() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int64_t>(runs_.back().left.size() * 1000000 / kRate);
    }
    void onFlush() override {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_.emplace_back();
        started_ = false;
    }
    void onOutputFormat(int) override {}

    // Host thread: pulls one step of sound, or what there is of it when `owed` says nothing
    // is owed; false when none came. The renderer hands out at most the rest of one block per
    // read. The first sound of a run tells the player that the output plays, as a device's
    // start does.
    bool pull(VEK::IAudio* audio, const std::function<bool()>& owed) {
        int16_t samples[kStepFrames * 2];
        uint64_t have = 0;
        // Samples read while a flush came in were the old run's: a device plays them before the
        // new run starts, and they do not count in it.
        size_t run;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            run = runs_.size();
        }
        const auto until = std::chrono::steady_clock::now() + kOwedWait;
        while (have < kStepFrames * 2) {
            uint64_t written = 0;
            audio->readSamplesInt16(kStepFrames * 2 - have, samples + have, &written);
            have += written;
            if (written > 0) continue;
            if (!owed() || std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (have == 0) return false;
        bool first;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (runs_.size() != run) return false;
            for (uint64_t i = 0; i + 1 < have; i += 2) runs_.back().left.push_back(samples[i]);
            first = !started_;
            started_ = true;
        }
        if (first) audio->publishOutputLatency();
        return true;
    }
    void shown(int64_t ptsUs) {
        std::lock_guard<std::mutex> lock(mutex_);
        pictures_.push_back({ptsUs, runs_.size() - 1, runs_.back().left.size()});
    }
    std::vector<SoundRun> runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }
    // Forgets every run and picture (between files).
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_.assign(1, SoundRun());
        pictures_.clear();
        started_ = false;
    }
    std::vector<Shown> pictures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pictures_;
    }

private:
    std::mutex mutex_;
    std::vector<SoundRun> runs_;
    std::vector<Shown> pictures_;
    bool started_ = false;
};

void recordShown(void* context, const ZEL::UploadedFrame& frame) {
    static_cast<PulledOutput*>(context)->shown(frame.startUs);
}

// Where the beeps start in a run: the first loud sample after a quiet stretch. A beep the run
// begins inside of is not one.
std::vector<uint64_t> beepStarts(const SoundRun& run) {
    std::vector<uint64_t> starts;
    uint64_t quiet = 0;
    for (uint64_t i = 0; i < run.left.size(); ++i) {
        if (std::abs(run.left[i]) <= kLoud) {
            ++quiet;
            continue;
        }
        if (quiet >= kQuietBeforeBeep) starts.push_back(i);
        quiet = 0;
    }
    return starts;
}

// One beep against its picture: how far the picture showing at the beep's time was from where
// it belongs in the sound, in milliseconds after that place. The picture belongs where the
// sound of its own time is: it stands when the beep starts if it starts with the beep, and as
// much before it as it starts before the beep otherwise.
struct Meeting {
    size_t run;
    int64_t beepUs;  // the beep's time in the file
    double offsetMs;
};

class HostSoundTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        gNowUs = 1000000;
        ZEL::Synchronizer::setTimeSource(virtualNow, /*followOutput=*/true);
        ZEL::VideoDecoderH264::setUploadListener(recordShown, &output);
    }
    void TearDown() override {
        destroyPlayer();
        ZEL::VideoDecoderH264::setUploadListener(nullptr, nullptr);
        ZEL::Synchronizer::setTimeSource(nullptr);
        PlayerTest::TearDown();
    }

    // A player with the test's output, the clip loaded and filled.
    ::testing::AssertionResult open(const std::string& fixture) {
        if (!makePlayer(false)) return ::testing::AssertionFailure() << "no player";
        audio = player->audio();
        if (audio->initExternalOutput(&output, 2, 1, 1) != ErrorCode::OK) {
            return ::testing::AssertionFailure() << "the host output was refused";
        }
        audio->setOutputLatency(kLatencyUs);
        if (controls->load(uri(fixture).c_str()) != ErrorCode::OK) {
            return ::testing::AssertionFailure() << fixture << " refused";
        }
        if (!pumpUntilReport(state(PlaybackState::PAUSED))) {
            return ::testing::AssertionFailure() << fixture << " never filled";
        }
        return ::testing::AssertionSuccess();
    }

    // The sound the player owes a playing host: where the clip has sound (its run's sound has
    // started, or the clock has reached the sound's start) and before its last 100 ms.
    bool soundOwed() {
        ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
        if (!provider || controls->state() != PlaybackState::PLAYING) return false;
        int64_t nowUs = provider->playingAudioTimeUs();
        if (nowUs < 0) {
            nowUs = provider->clock().currentTime();
            if (nowUs < soundStartUs) return false;
        }
        return nowUs < soundEndUs - 100000;
    }

    // A picture is ready to be shown, or the decoder has put out all it will.
    static bool pictureReady() {
        GatedDecoder* decoder = gGatedDecoder.load();
        return !decoder || decoder->inner_.endReached() ||
               decoder->inner_.firstReadyTimeUs(INT64_MAX) >= 0;
    }

    // Plays until `done` or `steps` steps: time moves on one step, the output pulls a step of
    // sound, the host draws. Neither a picture nor sound the player owes is passed over for
    // being late: the host waits for them (in real time) before time moves on.
    bool playUntil(const std::function<bool()>& done, int steps) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            waitFor(pictureReady);
            gNowUs += kStepUs;
            output.pull(audio, [&] { return soundOwed(); });
            draw();
        }
        return done();
    }
    // One host frame: the picture due is uploaded in beginFrame (drawing the view adds nothing
    // to what is judged). A host draws at its display's rate, not in a tight loop that would
    // keep the locks it shares with the reader thread.
    void draw() {
        const VEK::Quaternion head{0, 0, 0, 1};
        player->renderer()->beginFrame(&head);
        player->renderer()->endFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    template <typename Condition>
    static void waitFor(Condition condition) {
        const auto until = std::chrono::steady_clock::now() + kOwedWait;
        while (!condition() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void playFor(int64_t us) {
        playUntil([] { return false; }, static_cast<int>(us / kStepUs));
    }
    bool playToEnd() {
        return playUntil([&] { return observer.has(state(PlaybackState::END_OF_FILE)); }, 100000);
    }
    // Seeks while playing and plays on until the landed picture is up.
    bool seekPlaying(uint64_t ms) {
        const size_t before = output.pictures().size();
        controls->seek(ms);
        return playUntil([&] { return output.pictures().size() > before; }, 100000);
    }

    // Every beep of the sound pulled (on runs from `firstRun` on) against the picture showing
    // at its time; beeps lie at whole seconds plus `soundDelayUs` in the file.
    std::vector<Meeting> meetings(int64_t soundDelayUs, size_t firstRun = 0) {
        const std::vector<SoundRun> runs = output.runs();
        const std::vector<Shown> pictures = output.pictures();
        std::vector<Meeting> found;
        for (size_t r = firstRun; r < runs.size(); ++r) {
            std::vector<Shown> inRun;
            for (const Shown& s : pictures) {
                if (s.run == r) inRun.push_back(s);
            }
            // The first picture of a run stands before its sound starts.
            if (!inRun.empty()) inRun.erase(inRun.begin());
            for (uint64_t beep : beepStarts(runs[r])) {
                if (inRun.empty()) break;
                // Which second the beep is: the picture uploaded nearest to it tells, since
                // nothing stands seconds off.
                auto nearest = std::min_element(
                    inRun.begin(), inRun.end(), [beep](const Shown& a, const Shown& b) {
                        return std::llabs(int64_t(a.pulled) - int64_t(beep)) <
                               std::llabs(int64_t(b.pulled) - int64_t(beep));
                    });
                const double seconds =
                    std::round(double(nearest->ptsUs - soundDelayUs) / 1000000.0);
                const int64_t beepUs = static_cast<int64_t>(seconds) * 1000000 + soundDelayUs;
                const Shown* own = nullptr;
                for (const Shown& s : inRun) {
                    if (s.ptsUs <= beepUs && beepUs - s.ptsUs < kFrameUs) own = &s;
                }
                double offsetMs = kNeverMs;
                if (own) {
                    const double belongs = double(beep) - double(beepUs - own->ptsUs) * kRate / 1e6;
                    offsetMs = (double(own->pulled) - belongs) * 1000.0 / kRate;
                }
                found.push_back({r, beepUs, offsetMs});
            }
        }
        return found;
    }
    static void expectInStep(const std::vector<Meeting>& found, size_t atLeast) {
        EXPECT_GE(found.size(), atLeast) << "beeps judged";
        for (const Meeting& m : found) {
            if (m.offsetMs == kNeverMs) {
                ADD_FAILURE() << "run " << m.run << ": no picture of " << m.beepUs / 1000
                              << " ms was shown";
                continue;
            }
            EXPECT_TRUE(m.offsetMs >= kEarliestMs && m.offsetMs <= kLatestMs)
                << "run " << m.run << ": the picture showing at " << m.beepUs / 1000 << " ms came "
                << m.offsetMs << " ms after the sound of its time";
        }
    }
    // No sound pulled while pictures before `untilUs` were up, in the run of each such picture.
    void expectSilentBefore(int64_t untilUs) {
        for (const Shown& s : output.pictures()) {
            if (s.ptsUs >= untilUs) continue;
            EXPECT_EQ(s.pulled, 0u) << "sound before the picture of " << s.ptsUs / 1000 << " ms";
        }
    }

    // Where the clip's sound lies on the timeline: the host waits for sound there.
    int64_t soundStartUs = 0;
    int64_t soundEndUs = kClipUs;
    GatedDecoders gated;  // tells when the next picture is ready
    PulledOutput output;
    VEK::IAudio* audio = nullptr;
};

// After the open the clock counts from the sound's start (its priming cut), and after each
// playing seek from the landed picture (the packets decoded ahead of it cut): each beep starts
// with the picture of its second, in every run.
TEST_F(HostSoundTest, EachBeepMeetsItsPictureAfterTheOpenAndAfterSeeks) {
    ASSERT_TRUE(open("beeps.mp4"));
    controls->resume();
    playFor(2300000);
    ASSERT_TRUE(seekPlaying(3300));
    playFor(1800000);
    ASSERT_TRUE(seekPlaying(700));
    playFor(1500000);
    const std::vector<Meeting> found = meetings(0);
    expectInStep(found, 5);
    size_t runs = 0;
    for (size_t r = 0; r < output.runs().size(); ++r) {
        runs +=
            std::any_of(found.begin(), found.end(), [r](const Meeting& m) { return m.run == r; });
    }
    EXPECT_GE(runs, 3u) << "runs with a beep judged: the open and both seeks";
    for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
}

// "beeps_late.mp4": the sound starts 500 ms after the picture (its first beep at 0.5 s) and ends
// 500 ms after it. It waits silent for its start, then each beep meets its picture: after the
// open, after a playing seek into the silence before it and one back across its start, and
// after a paused seek into that silence; it plays to its own end, which is the file's.
TEST_F(HostSoundTest, ASoundThatStartsLateWaitsSilentForItsTime) {
    constexpr int64_t kDelayUs = 500000;
    soundStartUs = kDelayUs;
    soundEndUs = kClipUs + kDelayUs;
    ASSERT_TRUE(open("beeps_late.mp4"));
    // Its end as the sound's samples give it (the edit's length, 6.5 s, is not read).
    EXPECT_NEAR(double(controls->duration()), 6500.0, 1.0) << "the sound's end is the file's";
    controls->resume();
    playFor(2300000);
    ASSERT_TRUE(seekPlaying(200));
    playFor(1500000);
    ASSERT_TRUE(seekPlaying(100));  // back across the sound's start
    playFor(1600000);
    ASSERT_EQ(controls->pause(), ErrorCode::OK);
    const size_t before = output.pictures().size();
    controls->seek(300);
    ASSERT_TRUE(pumpUntil([&] { return output.pictures().size() > before; }));
    controls->resume();
    ASSERT_TRUE(playToEnd()) << "no end of the file";
    expectSilentBefore(kDelayUs - 20000);
    expectInStep(meetings(kDelayUs), 8);
    // The sound played to its end before the file ended: from its start at 0.5 s, all 6 s of
    // it (the last step may hold less).
    const std::vector<SoundRun> runs = output.runs();
    EXPECT_GE(int64_t(runs.back().left.size()) * 1000000 / kRate, kClipUs - 5000);
    for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
}

// "beeps_late.mp4" played to its end, its sound drained: the sound comes back after the start
// again (a seek to 0 and a resume, as Space at the end and loop mode make them) and after a seek
// into the silence before its start, each time waiting silent for its time. Its first packet
// waits for the clock after such a seek, so nothing was pushed before the clip played on: the
// input still counted as run dry from the end, and the clip played on silent to its end, and on
// every loop after.
TEST_F(HostSoundTest, ALateSoundComesBackAfterItRanOut) {
    constexpr int64_t kDelayUs = 500000;
    soundStartUs = kDelayUs;
    soundEndUs = kClipUs + kDelayUs;
    ASSERT_TRUE(open("beeps_late.mp4"));
    ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(provider, nullptr);
    controls->resume();
    for (const uint64_t ms : {uint64_t{0}, uint64_t{200}}) {
        SCOPED_TRACE(::testing::Message() << "seek to " << ms << " after the end");
        ASSERT_TRUE(playToEnd()) << "no end of the file";
        const size_t run = output.runs().size();  // the seek's flush starts it
        observer.clear();
        const size_t pictures = output.pictures().size();
        controls->seek(ms);
        controls->resume();
        // Once the seek's picture is up, the clock is the new run's.
        ASSERT_TRUE(playUntil(
            [&] {
                return output.pictures().size() > pictures &&
                       provider->clock().currentTime() >= kDelayUs + 100000;
            },
            100000));
        ASSERT_GE(provider->playingAudioTimeUs(), 0) << "no sound 100 ms after its start";
        // Up to 2.7 s: the beeps of 1.5 s and 2.5 s (the run begins inside the first one).
        playFor(2100000);
        expectInStep(meetings(kDelayUs, run), 2);
        for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
    }
}

// "beeps_latetail.mp4": the sound starts 2 s after the picture (its beeps at 2 s to 7 s) and runs on
// 2 s past the last picture (5.96 s), to 8 s. In that tail the last picture stays on screen, the
// position follows the sound, and a seek, playing or paused (as Up and Down make them from the
// position), places the sound at its target: the beep of 7 s comes as far into the sound as the
// target lies before it. The seek used to take the sound back to the last picture, and the
// position stood at the last picture's start for the whole tail.
TEST_F(HostSoundTest, InTheSoundsTailTheSoundGoesToTheTargetAndThePositionFollowsIt) {
    constexpr int64_t kDelayUs = 2000000;
    constexpr int64_t kLastPictureUs = 5960000;
    constexpr int64_t kTailBeepUs = 7000000;
    // The beep's onset as AAC smears it, and one step.
    constexpr double kBeepToleranceMs = 8.0;
    soundStartUs = kDelayUs;
    soundEndUs = kClipUs + kDelayUs;
    ASSERT_TRUE(open("beeps_latetail.mp4"));
    EXPECT_NEAR(double(controls->duration()), 8000.0, 1.0) << "the sound's end is the file's";
    ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(provider, nullptr);
    // Where the first beep of the run sounds, in milliseconds after the run's start.
    auto firstBeepMs = [&](size_t run) {
        const std::vector<SoundRun> runs = output.runs();
        if (run >= runs.size()) return -1.0;
        const std::vector<uint64_t> starts = beepStarts(runs[run]);
        return starts.empty() ? -1.0 : double(starts.front()) * 1000.0 / kRate;
    };
    controls->resume();
    playFor(2300000);

    // Playing: Up from 5.5 s.
    size_t run = output.runs().size();
    size_t pictures = output.pictures().size();
    ASSERT_TRUE(seekPlaying(6500));
    playFor(200000);
    const int64_t soundUs = provider->playingAudioTimeUs();
    EXPECT_GE(soundUs, 6500000) << "the sound went back";
    EXPECT_NEAR(double(controls->elapsedTime()), double(soundUs) / 1000.0, 30.0)
        << "the position does not follow the sound";
    playFor(600000);
    EXPECT_NEAR(firstBeepMs(run), double(kTailBeepUs - 6500000) / 1000.0, kBeepToleranceMs)
        << "the beep of 7 s after the seek to 6.5 s";

    // Paused: a seek to 7.2 s, then Down from the position there.
    ASSERT_EQ(controls->pause(), ErrorCode::OK);
    for (const int64_t downMs : {int64_t{0}, int64_t{-1000}}) {
        const uint64_t targetMs =
            downMs == 0 ? 7200 : uint64_t(int64_t(controls->elapsedTime()) + downMs);
        SCOPED_TRACE(::testing::Message() << "paused seek to " << targetMs);
        observer.clear();
        const size_t before = output.pictures().size();
        controls->seek(targetMs);
        ASSERT_TRUE(pumpUntil([&] {
            return output.pictures().size() > before && observer.has(state(PlaybackState::PAUSED));
        }));
        EXPECT_EQ(controls->elapsedTime(), targetMs) << "the position of the paused seek";
    }
    EXPECT_EQ(controls->elapsedTime(), 6200u);
    run = output.runs().size() - 1;  // the last seek's
    controls->resume();
    playFor(1000000);
    EXPECT_NEAR(firstBeepMs(run), double(kTailBeepUs - 6200000) / 1000.0, kBeepToleranceMs)
        << "the beep of 7 s after the seek to 6.2 s";
    for (size_t i = pictures; i < output.pictures().size(); ++i) {
        EXPECT_EQ(output.pictures()[i].ptsUs, kLastPictureUs) << "a picture in the tail";
    }
    for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
}

// A seek to the file's length (the host's slider at its end) shows the last picture; here the
// length is the sound's, which runs on half a second past the last picture (5.96 s).
TEST_F(HostSoundTest, ASeekToTheEndShowsTheLastPicture) {
    ASSERT_TRUE(open("beeps_late.mp4"));
    for (const uint64_t ms : {controls->duration(), uint64_t{6000}}) {
        SCOPED_TRACE(::testing::Message() << "seek to " << ms);
        observer.clear();
        const size_t before = output.pictures().size();
        controls->seek(ms);
        ASSERT_TRUE(pumpUntil([&] {
            return output.pictures().size() > before && observer.has(state(PlaybackState::PAUSED));
        }));
        EXPECT_EQ(output.pictures().back().ptsUs, 5960000);
        for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
    }
}

// Sound timing that claims far more time than the sound's data plays (make_playback_fixtures.sh):
// an empty edit of 11.6 days, deltas of 1 s, a last delta of 24.8 h, a timescale of 1. Each
// held the clip PLAYING on its last picture, silent, for that long. The sound plays its data
// from the start, each beep with its picture, and the clip ends when both have played out.
TEST_F(HostSoundTest, SoundTimingThatClaimsMoreThanItsDataEndsWithTheData) {
    // Past the end, more than the sound's last packet and the player's half-second wait for
    // sound it handed on.
    constexpr int64_t kEndSlackUs = 1000000;
    const struct {
        const char* file;
        bool inStep;
    } cases[] = {
        // ffmpeg put the sound's priming into its delay (its media starts at 0): without the
        // delay the priming plays, and the sound comes 21 ms after its pictures.
        {"beeps_far.mp4", false},
        {"beeps_deltas.mp4", true},
        {"beeps_last_delta.mp4", true},
        {"beeps_timescale1.mp4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        observer.clear();
        output.reset();
        ASSERT_TRUE(open(c.file));
        const double durationMs = double(controls->duration());
        if (std::abs(durationMs - 6000.0) > 30.0) {
            // Played, such a clip holds the host for days, waiting for sound owed to it.
            ADD_FAILURE() << "a length of " << durationMs << " ms, not its data's 6000 ms";
            destroyPlayer();
            output.reset();
            continue;
        }
        controls->resume();
        EXPECT_TRUE(playUntil([&] { return observer.has(state(PlaybackState::END_OF_FILE)); },
                              static_cast<int>((kClipUs + kEndSlackUs) / kStepUs)))
            << "no end of the file";
        if (c.inStep) expectInStep(meetings(0), 5);
        const std::vector<SoundRun> runs = output.runs();
        EXPECT_GE(int64_t(runs.back().left.size()) * 1000000 / kRate, kClipUs - 5000)
            << "the sound did not play to its end";
        EXPECT_EQ(beepStarts(runs.back()).size(), 5u) << "beeps heard at 1 s to 5 s";
        for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
        destroyPlayer();
    }
}

// "beeps_tail.mp4": 4 s of pictures and 6 s of sound. The sound runs on 2 s past the last
// picture, which stays up; the clip ends once all of the sound has played, its two last beeps
// included. Cut at the player's half-second wait for sound it handed on, 4.5 s of it played.
TEST_F(HostSoundTest, SoundThatRunsOnPastTheLastPicturePlaysToItsEnd) {
    constexpr int64_t kPicturesUs = 4000000;
    ASSERT_TRUE(open("beeps_tail.mp4"));
    EXPECT_NEAR(double(controls->duration()), 6000.0, 30.0) << "the sound's end is the file's";
    controls->resume();
    ASSERT_TRUE(playToEnd()) << "no end of the file";
    EXPECT_EQ(output.pictures().back().ptsUs, kPicturesUs - kFrameUs);
    std::vector<Meeting> withPictures = meetings(0);
    withPictures.erase(std::remove_if(withPictures.begin(), withPictures.end(),
                                      [](const Meeting& m) { return m.beepUs >= kPicturesUs; }),
                       withPictures.end());
    expectInStep(withPictures, 3);
    const std::vector<SoundRun> runs = output.runs();
    EXPECT_GE(int64_t(runs.back().left.size()) * 1000000 / kRate, kClipUs - 5000)
        << "the sound did not play to its end";
    // The beeps of 1 s to 5 s (the run begins inside the first one).
    EXPECT_EQ(beepStarts(runs.back()).size(), 5u) << "beeps heard, one a second";
    for (const Report& r : observer.reports()) EXPECT_NE(r.kind, 'e') << r;
}

// At the end of a clip the reader has nothing left to hand on (its sound read to the end a
// second or two before the output plays it, its pictures decoded): it waits for work instead of
// asking again at once, which took up to a core for the last two seconds of every play-through.
// Counted, not timed: of the reader's turns while the last picture is up and the host's time
// stands, each waits for work.
TEST_F(HostSoundTest, TheReaderWaitsForWorkAtTheEnd) {
    ASSERT_TRUE(open("beeps.mp4"));
    controls->resume();
    ASSERT_TRUE(playUntil([&] { return output.pictures().back().ptsUs == 5960000; }, 100000))
        << "the last picture never came";
    ZEL::TrellanProviderPrivate* provider = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(provider, nullptr);
    const ZEL::TrellanProviderPrivate::ReaderCounts before = provider->readerCounts();
    ZEL::TrellanProviderPrivate::ReaderCounts after = before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (after.waits < before.waits + 5 && after.turns < before.turns + 1000 &&
           std::chrono::steady_clock::now() < deadline) {
        draw();
        after = provider->readerCounts();
    }
    EXPECT_LE(after.turns - before.turns, after.waits - before.waits + 2)
        << "turns of the reader that did not wait for work";
    EXPECT_EQ(controls->state(), PlaybackState::PLAYING);
}

// A file with a second sound track plays its first: the second one (a steady 5 kHz tone, in
// stereo or 5.1) is never heard between the beeps, the beeps keep a second apart and meet their
// pictures, and nothing goes wrong in the decoding. When the first track cannot be decoded (a
// configuration saying AAC Main), the second plays: the input refuses the first (200), nothing
// else. Fed both, the input played them in turns, each at half its speed.
TEST_F(HostSoundTest, OneOfTwoSoundTracksPlays) {
    constexpr int64_t kPlayedUs = 3300000;
    const struct {
        const char* file;
        std::vector<Report> errors;
    } cases[] = {{"beeps_two.mp4", {}}, {"beeps_51.mp4", {}}, {"beeps_second.mp4", {error(200)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        observer.clear();
        ASSERT_TRUE(open(c.file));
        controls->resume();
        playFor(kPlayedUs);
        expectInStep(meetings(0), 3);
        const std::vector<SoundRun> runs = output.runs();
        const std::vector<int16_t>& sound = runs.back().left;
        // From the first beep on, nothing but the beeps (100 ms a second, smeared by a few
        // milliseconds either way) and silence.
        const std::vector<uint64_t> beeps = beepStarts(runs.back());
        ASSERT_FALSE(beeps.empty());
        int loudest = 0;
        for (uint64_t i = beeps.front(); i < sound.size(); ++i) {
            const uint64_t intoSecond = (i - beeps.front()) % kRate;
            if (intoSecond < kRate * 11 / 100 || intoSecond > kRate * 99 / 100) continue;
            loudest = std::max(loudest, std::abs(int(sound[i])));
        }
        EXPECT_LT(loudest, 300) << "sound between the beeps";
        std::vector<Report> errors;
        for (const Report& r : observer.reports()) {
            if (r.kind == 'e') errors.push_back(r);
        }
        EXPECT_EQ(errors, c.errors);
        destroyPlayer();
        output.reset();
    }
}

}  // namespace
}  // namespace vektest
