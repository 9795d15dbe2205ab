// A playing seek while the audio thread cannot run: the file provider, the audio renderer and
// the default output on SDL's disk driver at its real pace, wired as the player wires them, with
// the host drawing on this thread. The audio thread is held in the middle of a pass (a unit of
// the old position decoded and not yet written), as a busy machine can hold it for seconds, from
// just before the seek until the seek's picture is on screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_gl/headless_gl_context.h"
#include "player/audio/audio_renderer.h"
#include "player/audio/sound_output.h"
#include "player/audio/tests/audio_test_support.h"
#include "player/audio/tests/output_relay.h"
#include "player/media/result_codes.h"
#include "player/media/tests/gated_decoder.h"
#include "player/media/tests/playback_test_support.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_provider.h"
#include "player/media/video_provider_private.h"

namespace {

using Clock = std::chrono::steady_clock;
using vektest::gGatedDecoder;

constexpr int kRate = 48000;
// "seconds.mp4": second s of the file sounds at 400 + 200 s Hz.
constexpr double kBaseHz = 400.0;
constexpr double kStepHz = 200.0;
constexpr int kSeconds = 8;
// 20 ms slices: 50 Hz bins, so tones 200 Hz apart stand well clear of each other.
constexpr int kSliceFrames = kRate / 50;
constexpr int kSilent = -1;
constexpr int kMixed = -2;
// Generous bounds for a loaded machine.
constexpr auto kLimit = std::chrono::seconds(60);
// The old hand-over held the render thread out of the state lock for five seconds per step.
constexpr double kLongestFrameMs = 2500.0;

// The second of the file a slice of the left channel sounds from; kSilent, or kMixed when no
// tone stands 10 dB above the others (a slice holding two seconds, or the start of a sound).
// A slice of 512 frames (one pull of the output) still tells the tones apart: their 200 Hz lie
// just past the Hann window's main lobe there.
int secondOf(const std::vector<int16_t>& stereo, size_t firstFrame, int frames = kSliceFrames) {
    double energy = 0;
    double best = 0, next = 0;
    int bestSecond = kSilent;
    for (int i = 0; i < frames; ++i) {
        const double v = stereo[2 * (firstFrame + i)];
        energy += v * v;
    }
    if (std::sqrt(energy / frames) < 300.0) return kSilent;
    for (int s = 0; s < kSeconds; ++s) {
        // Goertzel over a Hann-windowed slice.
        const double w = 2 * M_PI * (kBaseHz + kStepHz * s) / kRate;
        double q1 = 0, q2 = 0;
        for (int i = 0; i < frames; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (frames - 1));
            const double q0 = 2 * std::cos(w) * q1 - q2 + hann * stereo[2 * (firstFrame + i)];
            q2 = q1;
            q1 = q0;
        }
        const double power = q1 * q1 + q2 * q2 - 2 * std::cos(w) * q1 * q2;
        if (power > best) {
            next = best;
            best = power;
            bestSecond = s;
        } else if (power > next) {
            next = power;
        }
    }
    return best >= 10 * next ? bestSecond : kMixed;
}

std::string describe(const std::vector<int>& labels) {
    std::string text;
    for (int l : labels) text += l == kSilent ? '.' : l == kMixed ? '~' : char('0' + l);
    return text;
}

// Stands between the default output and the renderer and keeps every sample the output pulled,
// in order: what the output takes is what it plays.
class PullRecorder : public ZEL::AudioRenderer {
public:
    explicit PullRecorder(ZEL::AudioRendererPrivate* renderer) : renderer_(renderer) {}
    int configure(uint8_t c, int m, int f) override { return renderer_->configure(c, m, f); }
    int disableOutput() override { return renderer_->disableOutput(); }
    int readInt16(uint64_t count, int16_t* buffer, uint64_t* written) override {
        const int result = renderer_->readInt16(count, buffer, written);
        if (*written > 0) {
            std::lock_guard<std::mutex> lock(lock_);
            pulls_.emplace_back(buffer, buffer + *written);
        }
        return result;
    }
    int readFloat(uint64_t count, float* buffer, uint64_t* written) override {
        return renderer_->readFloat(count, buffer, written);
    }
    void publishOutputLatency() override { renderer_->publishOutputLatency(); }
    int setOutputLatency(uint64_t us) override { return renderer_->setOutputLatency(us); }
    bool setVolume(double v) override { return renderer_->setVolume(v); }
    int outputSampleRate() override { return renderer_->outputSampleRate(); }
    ZEL::AudioInput* inputBuffer() override { return renderer_->inputBuffer(); }
    void setHeadOrientation(const VEK::Quaternion* q) override { renderer_->setHeadOrientation(q); }
    // The pulls (interleaved stereo) made so far.
    std::vector<std::vector<int16_t>> pulls() {
        std::lock_guard<std::mutex> lock(lock_);
        return pulls_;
    }

private:
    ZEL::AudioRendererPrivate* const renderer_;
    std::mutex lock_;
    std::vector<std::vector<int16_t>> pulls_;
};

class ProviderSoundSeek : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = "/tmp/vek_provider_seek_" + std::to_string(getpid()) + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");  // the driver's real pace
        std::string error;
        gl_ = vekheadless::GlContext::create(&error);
        ASSERT_TRUE(gl_) << error;
        gated_ = std::make_unique<vektest::GatedDecoders>();
        backend_ = std::make_unique<ZEL::DSoundBackend>();
        ASSERT_TRUE(backend_->hasBuffer()) << backend_->deviceError();
        relay_.backend = backend_.get();
        renderer_ = std::make_unique<ZEL::AudioRendererPrivate>(&relay_);
        backend_->attach(renderer_.get());
        ASSERT_EQ(renderer_->configure(2, 1, 2), 0);
        backend_->start();
        provider_ = std::make_unique<ZEL::VideoProviderPrivate>();
        provider_->setAudioInputBuffer(renderer_->inputBuffer());
    }
    void TearDown() override {
        gate_.release();
        vektest::GatedDecoders::releaseAll();
        provider_.reset();  // the decoders free their textures: the context is still current
        renderer_.reset();
        backend_.reset();
        gated_.reset();
        gl_.reset();
        unlink(file_.c_str());
    }
    // True once a seek's first step has stopped and flushed the sound of before it.
    bool seeksSoundStopped() {
        return audiotest::waitFor(
            [&] {
                return provider_->state() == ZEL::kProviderReady &&
                       renderer_->state() == ZEL::kAudioStopped;
            },
            20000);
    }
    // Draws until `done` holds (false after kLimit), keeping the longest frame's time.
    template <typename Condition>
    bool drawUntil(Condition done) {
        const auto started = Clock::now();
        while (!done()) {
            if (Clock::now() - started > kLimit) return false;
            const auto t0 = Clock::now();
            provider_->updateFrame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (ms > longestFrameMs_) longestFrameMs_ = ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return true;
    }
    std::vector<int64_t> uploads() {
        return gGatedDecoder.load() ? gGatedDecoder.load()->uploads : std::vector<int64_t>();
    }
    // Plays the seconds clip (or the clip at `path`) to 1 s, then holds the audio thread at
    // `point` (for at most `holdAtMostMs`, or until released).
    void playToOneSecondAndHold(ZEL::AudioPassPoint point,
                                int holdAtMostMs = audiotest::AudioThreadGate::kForever,
                                const std::string& path = audiotest::fixture("seconds.mp4")) {
        const std::string uri = "file://" + path;
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ASSERT_TRUE(drawUntil([&] {
            const std::vector<int64_t> u = uploads();
            return provider_->state() == ZEL::kProviderPlaying && !u.empty() && u.back() >= 1000000;
        })) << "the clip did not play to 1 s";
        gate_.arm(point, holdAtMostMs);
        ASSERT_TRUE(drawUntil([&] { return gate_.held(); })) << "the audio thread decoded nothing";
    }
    // What the device played from `seekFrame` on: what the output held at the seek may play out
    // first (the second then playing, or the next), then silence for as long as the new sound
    // takes, then the target second's sound and nothing else.
    void expectOnlyTheTargetAfter(uint64_t seekFrame, int target) {
        const std::vector<uint8_t> bytes = audiotest::readFile(file_);
        std::vector<int16_t> played(bytes.size() / 2);
        std::memcpy(played.data(), bytes.data(), played.size() * 2);
        std::vector<int> labels;
        for (uint64_t f = seekFrame; f + kSliceFrames <= played.size() / 2; f += kSliceFrames) {
            labels.push_back(secondOf(played, f));
        }
        // The second heard last before the seek (the output may have run dry since the thread
        // was held, on a busy machine even before the seek was asked for).
        int playing = kSilent;
        for (uint64_t f = seekFrame;
             playing < 0 && f >= uint64_t(kSliceFrames) && f + 2 * kRate > seekFrame;
             f -= kSliceFrames) {
            playing = secondOf(played, f - kSliceFrames);
        }
        ASSERT_GE(playing, 0) << "no sound in the two seconds before the seek";
        size_t k = 0;
        while (k < labels.size() &&
               (labels[k] == playing || labels[k] == playing + 1 || labels[k] == kMixed)) {
            ++k;
        }
        while (k < labels.size() && (labels[k] == kSilent || labels[k] == kMixed)) ++k;
        std::printf("20 ms slices after the seek: %s\n", describe(labels).c_str());
        ASSERT_LT(k, labels.size()) << "no sound after the seek: " << describe(labels);
        EXPECT_EQ(labels[k], target) << "the first sound after the seek: " << describe(labels);
        for (size_t j = k; j < labels.size(); ++j) {
            EXPECT_TRUE(labels[j] == target || labels[j] == kMixed || labels[j] == kSilent)
                << "slice " << j << " after the seek: " << describe(labels);
        }
    }
    // What the device played from `closeFrame` on, the seconds clip opened there: what the
    // output held of the clip before may play out first (the second it played, or the next; the
    // spatial clip's noise holds no one tone), then silence until the new sound, which starts at
    // second 0 and runs on in order.
    void expectTheSecondsFromTheStartAfter(uint64_t closeFrame, bool closedWasSeconds) {
        // The play-out lasts the output's buffer at most (100 ms, and the slice it ends in): the
        // new clip's second 0 may follow at once, and the old clip may have been playing second 0
        // still (its picture at 1 s, its sound behind on a busy machine).
        constexpr size_t kPlayOutSlices = 6;
        expectTheSecondsInOrderFrom(closeFrame, closedWasSeconds, kPlayOutSlices, 0, "the close");
    }
    // What the device played from `frame` on: at most `playOutSlices` slices of what it played
    // before (the second heard last before `frame`, or the next, when `wasSeconds`; else only
    // slices that hold no one tone), then silence until the new sound, which starts at second
    // `first` and runs on in order.
    void expectTheSecondsInOrderFrom(uint64_t frame, bool wasSeconds, size_t playOutSlices,
                                     int first, const char* after) {
        const std::vector<uint8_t> bytes = audiotest::readFile(file_);
        std::vector<int16_t> played(bytes.size() / 2);
        std::memcpy(played.data(), bytes.data(), played.size() * 2);
        std::vector<int> labels;
        for (uint64_t f = frame; f + kSliceFrames <= played.size() / 2; f += kSliceFrames) {
            labels.push_back(secondOf(played, f));
        }
        int playing = kSilent;
        for (uint64_t f = frame;
             wasSeconds && playing < 0 && f >= uint64_t(kSliceFrames) && f + kRate > frame;
             f -= kSliceFrames) {
            playing = secondOf(played, f - kSliceFrames);
        }
        size_t k = 0;
        while (k < labels.size() && k < playOutSlices &&
               (labels[k] == kMixed || (playing >= 0 && labels[k] >= 0 &&
                                        (labels[k] == playing || labels[k] == playing + 1)))) {
            ++k;
        }
        while (k < labels.size() && (labels[k] == kSilent || labels[k] == kMixed)) ++k;
        std::printf("20 ms slices after %s: %s\n", after, describe(labels).c_str());
        ASSERT_LT(k, labels.size()) << "no sound after " << after << ": " << describe(labels);
        EXPECT_EQ(labels[k], first)
            << "the first sound after " << after << ": " << describe(labels);
        int previous = labels[k];
        for (size_t j = k; j < labels.size(); ++j) {
            if (labels[j] == kSilent || labels[j] == kMixed) continue;
            EXPECT_TRUE(labels[j] == previous || labels[j] == previous + 1)
                << "slice " << j << " after " << after << ": " << describe(labels);
            previous = labels[j];
        }
    }
    // Once no more than `running` retired inputs' threads still run, opens the seconds clip
    // again and plays it until it is heard: its set-up retires the input before it and frees the
    // old ones whose threads have ended. The renderer then holds at most `held` old inputs.
    void expectAtMostOldInputsAfterTheNextOpen(int held, int running) {
        ASSERT_TRUE(drawUntil([&] { return renderer_->retiredInputs().running <= running; }))
            << renderer_->retiredInputs().running << " old audio threads still run";
        const std::string uri = "file://" + audiotest::fixture("seconds.mp4");
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() > 0; }))
            << "the clip opened last was not heard";
        const ZEL::AudioRendererPrivate::RetiredInputs left = renderer_->retiredInputs();
        std::printf("old inputs held after the next open: %d (%d threads running)\n", left.held,
                    left.running);
        EXPECT_LE(left.held, held) << "old inputs kept after their threads ended";
        provider_->close();
    }
    // Releases the held audio thread and waits until the sound plays at `soundFromUs`; the sound
    // then drives the clock again: the two read one time, within the clock's glide between the
    // output's steps (25 ms) and the two reads one after the other on a busy machine.
    void releaseAndExpectTheSoundToJoinAt(int64_t soundFromUs) {
        gate_.release();
        expectTheClockOnTheSoundFrom(soundFromUs);
    }
    // Waits until the sound plays at `soundFromUs`; the clock then reads the sound's time (as
    // above).
    void expectTheClockOnTheSoundFrom(int64_t soundFromUs) {
        ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() >= soundFromUs; }))
            << "the sound did not play to " << soundFromUs << " us";
        constexpr double kJoinedUs = 60000;
        const int64_t soundUs = file->playingAudioTimeUs();
        const int64_t clockUs = file->clock().currentTime();
        std::printf("sound at %lld us, clock at %lld us\n", static_cast<long long>(soundUs),
                    static_cast<long long>(clockUs));
        EXPECT_NEAR(double(clockUs), double(soundUs), kJoinedUs) << "the clock and the sound apart";
    }
    // The stereo frames the device has played so far.
    uint64_t framesWritten() {
        const std::vector<uint8_t> bytes = audiotest::readFile(file_);
        return bytes.size() / 4;
    }

    // Counts the reports of lost data (101), and notes the clock's time at the first; outlives
    // the provider, which reports to it on its reader thread.
    struct LossReports : ZEL::VideoProviderObserver {
        void onStateChanged(int) override {}
        void onError(int code) override {
            if (code != ZEL::rc::kUnspecified) return;
            ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
            if (said++ == 0 && file) saidAtClockUs = file->clock().currentTime();
        }
        std::atomic<int> said{0};
        std::atomic<int64_t> saidAtClockUs{-1};
    };

    LossReports lossReports_;
    audiotest::AudioThreadGate gate_;  // outlives the audio thread
    std::string file_;
    std::unique_ptr<vekheadless::GlContext> gl_;
    std::unique_ptr<vektest::GatedDecoders> gated_;
    std::unique_ptr<ZEL::DSoundBackend> backend_;
    // What the output pulls, when a test puts it between the output and the renderer: it
    // outlives both.
    std::unique_ptr<PullRecorder> recorder_;
    audiotest::OutputRelay relay_;
    std::unique_ptr<ZEL::AudioRendererPrivate> renderer_;
    std::unique_ptr<ZEL::VideoProviderPrivate> provider_;
    double longestFrameMs_ = 0;
};

// Playing at about 1 s (the reader has decoded the sound a few seconds ahead), a seek to 7 s. The
// picture must land while the audio thread is still held, without the host's frames waiting for it;
// once the thread runs again, the sound after the seek is the seventh second's, and nothing else.
// Before, the seek waited twice five seconds for the thread with the provider's state lock held
// (the host's frames stood still), and the unit the thread held was played after the silence: a
// slice of the old position.
TEST_F(ProviderSoundSeek, AHeldAudioThreadDelaysNeitherThePictureNorPlaysOldSound) {
    ASSERT_NO_FATAL_FAILURE(playToOneSecondAndHold(ZEL::AudioPassPoint::kUnitDecoded));

    const uint64_t seekFrame = framesWritten();
    const size_t before = uploads().size();
    longestFrameMs_ = 0;
    ASSERT_EQ(provider_->seek(7000), 0);
    ASSERT_TRUE(drawUntil([&] { return uploads().size() > before; }))
        << "no picture after the seek";
    EXPECT_EQ(uploads()[before], 7000000) << "the first picture after the seek";
    EXPECT_TRUE(gate_.held());
    EXPECT_LT(longestFrameMs_, kLongestFrameMs) << "a frame of the host waited for the audio";
    const double longestFrameMs = longestFrameMs_;

    gate_.release();
    ASSERT_TRUE(drawUntil([&] { return uploads().back() >= 7600000; }))
        << "the clip did not play on to 7.6 s after the seek";
    provider_->close();
    std::printf("longest host frame until the seek's picture: %.1f ms\n", longestFrameMs);
    expectOnlyTheTargetAfter(seekFrame, 7);
}

// The same seek, to 3 s, with the audio thread held from before it until the picture has played
// on from the target by 600 ms: the clock waits for the sound that cannot start no longer than a
// short bound, then runs on its own. Once the thread runs again the sound joins the picture: what
// the output plays is the clock's time, not the sound of the seek's target come late. The picture
// used to stand on the seek's first picture for as long as the thread was held.
TEST_F(ProviderSoundSeek, APictureDoesNotWaitForASoundThatCannotStart) {
    ASSERT_NO_FATAL_FAILURE(playToOneSecondAndHold(ZEL::AudioPassPoint::kUnitDecoded));

    const size_t before = uploads().size();
    ASSERT_EQ(provider_->seek(3000), 0);
    ASSERT_TRUE(drawUntil([&] { return uploads().size() > before; }))
        << "no picture after the seek";
    EXPECT_EQ(uploads()[before], 3000000) << "the first picture after the seek";
    EXPECT_TRUE(drawUntil([&] { return uploads().back() >= 3600000; }))
        << "the picture stood at " << uploads().back() << " us while the sound could not start";
    EXPECT_TRUE(gate_.held());

    ASSERT_NO_FATAL_FAILURE(releaseAndExpectTheSoundToJoinAt(3600000));
    provider_->close();
}

// A resume while the audio thread cannot run (held in the middle of a pass from before the pause
// until the picture has played on 600 ms after the resume): the picture waits for the sound no
// longer than at a seek's start, then runs on on its own, and once the thread runs again the
// sound joins the picture. A resume used to hold the picture for as long as the thread could not
// run (11 s once), with no bound at all.
TEST_F(ProviderSoundSeek, AResumeDoesNotWaitForASoundThatCannotStart) {
    ASSERT_NO_FATAL_FAILURE(playToOneSecondAndHold(ZEL::AudioPassPoint::kUnitDecoded));
    // As the player pauses and resumes with its own output.
    backend_->pause();
    ASSERT_EQ(provider_->pause(), 0);
    ASSERT_EQ(provider_->state(), ZEL::kProviderPaused);
    const int64_t pausedUs = uploads().back();
    backend_->start();
    ASSERT_EQ(provider_->resume(), 0);
    EXPECT_TRUE(drawUntil([&] { return uploads().back() >= pausedUs + 600000; }))
        << "the picture stood at " << uploads().back() << " us while the sound could not start";
    EXPECT_TRUE(gate_.held());

    ASSERT_NO_FATAL_FAILURE(releaseAndExpectTheSoundToJoinAt(uploads().back() + 300000));
    provider_->close();
}

// 12 s with sound, 25 fps, whose sound cannot be read from 3.97 s to 4.97 s: its chunks there
// point past the file's end ("sound_gap.mp4"), or the last sample of each of those chunks claims
// more bytes than a stereo AAC frame may hold ("sound_claims.mp4"; the reader refuses it by its
// stated size). Playing at about 1 s, the audio thread is held in the middle of a pass and the
// clip paused and resumed: the clock waits for the sound no longer than at a start and runs on
// on its own through the gap, while the input has taken no more than the couple of seconds of
// sound handed on ahead, none of the gap's. Once the clock passes the gap's start, the loss is
// said (101, the data cannot be read), not before, and once. It used to be said only when the
// input took the gap's first lost packet, which it never did: the sound joined the clock again
// past the gap, and the user saw the gap's pictures with no sound and no word.
struct SoundLossCase {
    const char* name;
    const char* clip;
};

void PrintTo(const SoundLossCase& c, std::ostream* os) {
    *os << c.name;
}

class ProviderSoundLoss : public ProviderSoundSeek,
                          public ::testing::WithParamInterface<SoundLossCase> {};

TEST_P(ProviderSoundLoss, LostSoundIsSaidWhenTheClockPassesItThoughTheInputNeverTookIt) {
    constexpr int64_t kGapUs = 3970000;
    constexpr int64_t kPastTheGapUs = 5200000;
    LossReports& errors = lossReports_;
    provider_->setObserver(&errors);
    ASSERT_NO_FATAL_FAILURE(playToOneSecondAndHold(ZEL::AudioPassPoint::kUnitDecoded,
                                                   audiotest::AudioThreadGate::kForever,
                                                   vektest::fixturePath(GetParam().clip)));
    // As the player pauses and resumes with its own output.
    backend_->pause();
    ASSERT_EQ(provider_->pause(), 0);
    backend_->start();
    ASSERT_EQ(provider_->resume(), 0);
    ASSERT_TRUE(drawUntil([&] { return uploads().back() >= kPastTheGapUs; }))
        << "the picture stood at " << uploads().back() << " us";
    ASSERT_TRUE(drawUntil([&] { return errors.said > 0; })) << "not said: the clock passed the gap";
    EXPECT_GE(errors.saidAtClockUs.load(), kGapUs) << "said before the clock reached the gap";
    EXPECT_EQ(provider_->errorReason(), ZEL::kReasonReadFailed);
    EXPECT_TRUE(gate_.held()) << "the audio thread ran: the test shows nothing";

    gate_.release();
    ASSERT_TRUE(drawUntil([&] { return uploads().back() >= kPastTheGapUs + 1000000; }))
        << "the clip did not play on";
    EXPECT_EQ(errors.said.load(), 1) << "said more than once";
    provider_->close();
}

INSTANTIATE_TEST_SUITE_P(Gap, ProviderSoundLoss,
                         ::testing::Values(SoundLossCase{"ChunksPastTheEnd", "sound_gap.mp4"},
                                           SoundLossCase{"SamplesLargerThanTheirCodecAllows",
                                                         "sound_claims.mp4"}),
                         [](const ::testing::TestParamInfo<SoundLossCase>& info) {
                             return std::string(info.param.name);
                         });

// "sound_all_late.mp4": 4 s of pictures, its sound behind an empty edit of 2 s and every sound
// chunk past the file's end (the reader lists the track without samples). The loss is said once
// the clock reaches the sound's start, not at the file's: said at 0, it came with the first
// pictures, before any sound was due.
TEST_F(ProviderSoundSeek, ASoundLostWholeIsSaidWhereItsEditStartsIt) {
    constexpr int64_t kSoundStartUs = 2000000;
    LossReports& errors = lossReports_;
    provider_->setObserver(&errors);
    const std::string uri = "file://" + vektest::fixturePath("sound_all_late.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    ASSERT_TRUE(drawUntil([&] { return errors.said > 0; })) << "the lost sound was not said";
    EXPECT_GE(errors.saidAtClockUs.load(), kSoundStartUs) << "said before the sound was due";
    EXPECT_EQ(provider_->errorReason(), ZEL::kReasonReadFailed);
    ASSERT_TRUE(drawUntil([&] { return !uploads().empty() && uploads().back() >= 3000000; }))
        << "the pictures did not play on";
    EXPECT_EQ(errors.said.load(), 1) << "said more than once";
    provider_->close();
}

// One player plays clip after clip: each file's provider registers its two report objects with
// the one audio input and takes them off again when it is destroyed. Ten opens of the seconds
// clip, each heard past 3 s with the clock on its sound. An object left behind by a closed file
// still took the input's reports, and the input calls only so many observers (the oldest
// first): from the ninth clip on, the new file heard none, its feed stood at the packets it
// had handed on, and the sound stopped about 2.2 s in while the pictures played on.
// After the ten, their threads ended, the player holds no more of them than the input the next
// open retires: an old input kept until the player went passed every test, while each clip
// opened kept about 2 MB more (24 clips: 147 MB against 107 MB).
TEST_F(ProviderSoundSeek, TenClipsInOnePlayerAreEachHeardPastThreeSecondsAndLeaveNothingBehind) {
    constexpr int kClips = 10;
    constexpr int64_t kHeardToUs = 3100000;
    const std::string uri = "file://" + audiotest::fixture("seconds.mp4");
    for (int clip = 1; clip <= kClips; ++clip) {
        SCOPED_TRACE("clip " + std::to_string(clip));
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ASSERT_NO_FATAL_FAILURE(expectTheClockOnTheSoundFrom(kHeardToUs));
        ASSERT_EQ(provider_->close(), 0);
    }
    ASSERT_NO_FATAL_FAILURE(expectAtMostOldInputsAfterTheNextOpen(1, 0));
}

// "late_audio.mp4": 2 s of pictures from 0 and a sound behind an empty edit, from 478 ms. The clock
// runs on its timer until the sound's start, and the sound then joins it. The audio thread is held
// at the sound's first unit, as a busy machine can hold it just as the sound starts, for less than
// the clock waits for an output that does not start (kMaxSoundWaitUs) and for longer. Either way,
// once the sound plays, the clock reads the sound's time to the end of the clip, not a time it
// took while the thread was held: read between two readings of the sound, it lies between them,
// or at most the clock's glide between the output's steps past the second. Readings whose two
// sound times lie further apart than kBracketUs (the test's thread was stopped among them) say
// nothing and are not counted.
TEST_F(ProviderSoundSeek, ALateSoundHeldAsItStartsLeadsTheClockOnceItPlays) {
    constexpr int64_t kBracketUs = 5000;
    // The sound's time and the clock's are whole microseconds of the same position.
    constexpr int64_t kRoundingUs = 2000;
    for (const int holdMs : {300, 800}) {
        SCOPED_TRACE(holdMs);
        gate_.arm(ZEL::AudioPassPoint::kUnitDecoded, holdMs);
        const std::string uri = "file://" + vektest::fixturePath("late_audio.mp4");
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ASSERT_TRUE(drawUntil([&] { return gate_.held(); })) << "the sound did not start";
        ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(drawUntil([&] { return gate_.timedOut(); }));
        // Read from 1.3 s of sound, well after the hold, to the end of the clip.
        ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() >= 1300000; }))
            << "no sound after the hold";
        // The clock minus the sound read before it, and minus the sound read after it.
        int64_t mostBehindUs = INT64_MAX, mostAheadUs = INT64_MIN;
        int readings = 0;
        ASSERT_TRUE(drawUntil([&] {
            const int64_t beforeUs = file->playingAudioTimeUs();
            const int64_t clockUs = file->clock().currentTime();
            const int64_t afterUs = file->playingAudioTimeUs();
            if (afterUs >= 1900000 || provider_->state() == ZEL::kProviderEndOfStream) return true;
            if (beforeUs < 0 || afterUs - beforeUs > kBracketUs) return false;
            mostBehindUs = std::min(mostBehindUs, clockUs - beforeUs);
            mostAheadUs = std::max(mostAheadUs, clockUs - afterUs);
            ++readings;
            return false;
        }));
        ASSERT_GE(readings, 20) << "the clip ended before the clock was read";
        std::printf(
            "held %d ms: over %d readings the clock stood from %lld us behind the sound "
            "read before it to %lld us ahead of the sound read after it\n",
            holdMs, readings, static_cast<long long>(-mostBehindUs),
            static_cast<long long>(mostAheadUs));
        EXPECT_GE(mostBehindUs, -kRoundingUs) << "the clock behind its sound";
        EXPECT_LE(mostAheadUs, ZEL::Synchronizer::kMaxInterpolationUs + kRoundingUs)
            << "the clock ahead of its sound";
        provider_->close();
    }
}

// The clock waits for a run's sound to start at most kMaxSoundWaitUs, then runs on its own and
// the sound joins it later, ahead of where it then stands. The audio thread is held with the
// first sound of a run well past that wait, as a busy machine can hold it: the seconds clip
// opened, its thread held with a unit decoded and not yet in the sample ring or inside the
// conversion of the output's first pull (second 0); or the clip with the seconds tone as spatial
// sound played to 1 s and sought to 5 s, its thread held inside the report of the seek's first
// pull to the clock (second 5; that pull, the decoders' first, is near silence, the next ones
// not). Nothing of the run the clock left may be heard once the thread runs again:
// what the output takes from then on, and what the device plays, is the clock's sound (a second
// later at least), never the run's start. The run was given up only once the thread was seen
// running again (its first pull's report): that pull, the run's start, went to the device up to
// two seconds behind the clock, and played unless the flush came first. Meanwhile the picture
// runs at its pace: the sound joins the clock only once the thread is seen running, not on the
// reports of the flush that gave the run up (the clock waited for it again at every join). And
// from the release on, the output's pulls go forward in the clip: nothing is handed on while the
// sound waits to join (up to 64 ms of sound a second ahead were heard before the clock's).
struct MissCase {
    const char* name;
    const char* clip;  // in the audio fixtures, else the spatial ones
    bool spatial;
    ZEL::AudioPassPoint point;
    int seekToMs;         // -1: held from the open
    int64_t heldUntilUs;  // the picture's time when the thread is let go
    int secondLeft;       // the second of the run the clock left
};

void PrintTo(const MissCase& c, std::ostream* os) {
    *os << c.name;
}

class ProviderSoundMiss : public ProviderSoundSeek,
                          public ::testing::WithParamInterface<MissCase> {};

// How much longer than the clip's own time the picture may take while the audio thread is held:
// generous for a loaded machine (1.3 is usual), well below the 3.6 of a clock held at every join.
constexpr double kHeldPictureSlowdown = 2.0;

TEST_P(ProviderSoundMiss, NothingOfARunTheClockLeftIsHeard) {
    constexpr int kPullFrames = 512;  // the output's pulls: kPullSamples over two channels
    const MissCase& c = GetParam();
    recorder_ = std::make_unique<PullRecorder>(renderer_.get());
    backend_->attach(recorder_.get());
    const std::string uri = "file://" + (c.spatial ? std::string(SPATIAL_FIXTURE_DIR) + "/" + c.clip
                                                   : audiotest::fixture(c.clip));
    if (c.seekToMs < 0) gate_.arm(c.point);
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    if (c.seekToMs >= 0) {
        ASSERT_TRUE(drawUntil([&] { return !uploads().empty() && uploads().back() >= 1000000; }))
            << "the clip did not play to 1 s";
        ASSERT_EQ(provider_->seek(c.seekToMs), 0);
        // Armed once the seek's first step has stopped and flushed the sound of before it (its
        // reports to the clock made), and before the host draws the seek's picture, which lets
        // its sound start: what is held is the seek's.
        ASSERT_TRUE(seeksSoundStopped()) << "the seek did not stop the sound";
        gate_.arm(c.point);
    }
    ASSERT_TRUE(drawUntil([&] { return gate_.held(); })) << "the sound did not start";
    const auto heldAt = Clock::now();
    ASSERT_TRUE(drawUntil([&] { return !uploads().empty() && uploads().back() >= c.heldUntilUs; }))
        << "the picture waited for the held sound";
    EXPECT_TRUE(gate_.held());
    // The clock waits for the held sound once (kMaxSoundWaitUs), then runs on its own: the
    // picture takes about its own time and that wait (2.0 s for 1.52 s of clip). Had the sound
    // joined it again while the thread still stood, each join held it once more (7.2 s).
    const double wallUs = std::chrono::duration<double, std::micro>(Clock::now() - heldAt).count();
    const double clipUs = double(uploads().back() - std::max(0, c.seekToMs) * int64_t{1000});
    std::printf("the picture played %.0f ms of the clip in %.0f ms with the thread held\n",
                clipUs / 1000, wallUs / 1000);
    EXPECT_LT(wallUs, kHeldPictureSlowdown * clipUs) << "the picture waited for the held sound";
    const size_t pullsBefore = recorder_->pulls().size();
    ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(file, nullptr);
    const int64_t releasedAtUs = file->clock().currentTime();
    ASSERT_NO_FATAL_FAILURE(releaseAndExpectTheSoundToJoinAt(releasedAtUs + 600000));
    provider_->close();

    std::string taken;
    const std::vector<std::vector<int16_t>> pulls = recorder_->pulls();
    for (size_t n = pullsBefore; n < pulls.size(); ++n) {
        if (pulls[n].size() < 2 * kPullFrames) continue;  // too short to tell the tones apart
        const int second = secondOf(pulls[n], 0, kPullFrames);
        taken += second == kSilent ? '.' : second == kMixed ? '~' : char('0' + second);
    }
    std::printf("released at %lld us; the output's pulls from then on: %s\n",
                static_cast<long long>(releasedAtUs), taken.c_str());
    EXPECT_EQ(taken.find(char('0' + c.secondLeft)), std::string::npos)
        << "the output took the start of the run the clock left: " << taken;
    // From the release on the sound goes forward only: nothing handed on while the sound waited
    // to join the clock (read ahead, a second further into the clip) is taken before it.
    char latest = 0;
    bool wentBack = false;
    for (const char second : taken) {
        if (second < '0') continue;
        wentBack = wentBack || second < latest;
        latest = std::max(latest, second);
    }
    EXPECT_FALSE(wentBack) << "the output's pulls went back: " << taken;
    const std::vector<uint8_t> bytes = audiotest::readFile(file_);
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    std::vector<int> labels;
    for (size_t f = 0; f + kSliceFrames <= played.size() / 2; f += kSliceFrames) {
        labels.push_back(secondOf(played, f));
    }
    for (size_t k = 0; k < labels.size(); ++k) {
        EXPECT_NE(labels[k], c.secondLeft) << "the start of the run the clock left heard at slice "
                                           << k << ": " << describe(labels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeldAt, ProviderSoundMiss,
    ::testing::Values(MissCase{"AUnitDecoded", "seconds.mp4", false,
                               ZEL::AudioPassPoint::kUnitDecoded, -1, 1500000, 0},
                      MissCase{"TheFirstPullsConversion", "seconds.mp4", false,
                               ZEL::AudioPassPoint::kBlockConverted, -1, 1500000, 0},
                      MissCase{"TheSpatialSeeksFirstReport", "spatial_seconds.mp4", true,
                               ZEL::AudioPassPoint::kClockReport, 5000, 6400000, 5}),
    [](const ::testing::TestParamInfo<MissCase>& info) { return std::string(info.param.name); });

// The provider stops the sound under its state lock, which the host's frames take, at a pause, a
// seek's first step and a close; the clock's pause, under the same lock, asks the audio input
// whether its sound is ready; a seek then flushes the sound. The audio thread is held where it
// holds its locks, or held them before: inside the renderer's hand-over of decoded sound (the
// input lock), inside its copy into the sample ring (the ring's lock, which the flush took), or
// in the default output's pump between its pull and its publication (the output's lock, which
// the output's stop and flush took, was held there). Held there (for at most kHoldAtMostMs, so that
// a wait for it ends), neither the control call nor the host's frames may wait for it, and once it
// runs again the sound is right: stopped after a pause or close, the target's after a seek.
constexpr int kHoldAtMostMs = 15000;
// A call made while the thread is held returns within a third of the hold: a close stops the
// reader thread and frees the file's decoders, which under ThreadSanitizer on a loaded machine
// took 1.6 s; the hold still standing afterwards is what tells that it did not wait.
constexpr double kCallWithinMs = kHoldAtMostMs / 3.0;

class ProviderSoundLocks : public ProviderSoundSeek,
                           public ::testing::WithParamInterface<ZEL::AudioPassPoint> {
protected:
    // Plays to 1 s and holds the audio thread at the test's point.
    void playAndHold() {
        ASSERT_NO_FATAL_FAILURE(playToOneSecondAndHold(GetParam(), kHoldAtMostMs));
        longestFrameMs_ = 0;
    }
    // Makes the control call on a thread of its own, drawing meanwhile; its time.
    template <typename Call>
    double callWhileDrawing(Call call) {
        std::atomic<bool> returned{false};
        double ms = 0;
        std::thread control([&] {
            const auto t0 = Clock::now();
            call();
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            returned = true;
        });
        // And a few frames after it: the host's frames around the call are measured too.
        int framesAfter = 0;
        const bool done = drawUntil([&] { return returned.load() && ++framesAfter > 10; });
        control.join();
        EXPECT_TRUE(done);
        return ms;
    }
    // The output stays quiet: it neither plays nor writes (the pump runs every few ms).
    void expectTheOutputStaysQuiet() {
        ASSERT_TRUE(drawUntil([&] { return !backend_->isPlaying(); })) << "the output plays on";
        const uint64_t written = backend_->bytesWritten();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(backend_->isPlaying());
        EXPECT_EQ(backend_->bytesWritten(), written) << "sound written after the stop";
    }
    const char* where() {
        switch (GetParam()) {
            case ZEL::AudioPassPoint::kOutputWriting:
                return "the output's pump";
            case ZEL::AudioPassPoint::kRingWriteCopied:
                return "the copy into the sample ring";
            case ZEL::AudioPassPoint::kBlockConverted:
                return "the conversion of a block for the output";
            default:
                return "the input's hand-over";
        }
    }
};

TEST_P(ProviderSoundLocks, APauseWaitsNeitherItselfNorTheHostForTheHeldThread) {
    ASSERT_NO_FATAL_FAILURE(playAndHold());
    const double ms = callWhileDrawing([&] { provider_->pause(); });
    std::printf("pause with %s held: %.1f ms, longest host frame %.1f ms\n", where(), ms,
                longestFrameMs_);
    EXPECT_TRUE(gate_.held()) << "the pause returned only once the audio thread ran again";
    EXPECT_LT(ms, kCallWithinMs);
    EXPECT_LT(longestFrameMs_, kLongestFrameMs) << "a frame of the host waited for the audio";
    EXPECT_EQ(provider_->state(), ZEL::kProviderPaused);
    // Asked while the thread is held: no lock of the output's is held with it.
    const uint64_t writtenWhileHeld = backend_->bytesWritten();
    gate_.release();
    if (GetParam() == ZEL::AudioPassPoint::kBlockConverted ||
        GetParam() == ZEL::AudioPassPoint::kOutputWriting) {
        // The pull held in its conversion or before its publication came before the pause, and
        // the pause need not wait for it: it is appended (and plays on at the resume), and
        // nothing after it.
        ASSERT_TRUE(drawUntil([&] { return backend_->bytesWritten() > writtenWhileHeld; }))
            << "the pull in flight at the pause was lost";
    }
    expectTheOutputStaysQuiet();
    EXPECT_EQ(provider_->state(), ZEL::kProviderPaused);
}

// A close comes between two of the host's frames, on its OpenGL thread (the file's decoders free
// their OpenGL objects; made from a thread of its own, it freed the file under a frame that was
// drawing from it).
TEST_P(ProviderSoundLocks, ACloseWaitsNeitherItselfNorTheHostForTheHeldThread) {
    ASSERT_NO_FATAL_FAILURE(playAndHold());
    const auto t0 = Clock::now();
    provider_->close();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    int framesAfter = 0;
    EXPECT_TRUE(drawUntil([&] { return ++framesAfter > 10; }));
    std::printf("close with %s held: %.1f ms, longest host frame %.1f ms\n", where(), ms,
                longestFrameMs_);
    EXPECT_TRUE(gate_.held()) << "the close returned only once the audio thread ran again";
    EXPECT_LT(ms, kCallWithinMs);
    EXPECT_LT(longestFrameMs_, kLongestFrameMs) << "a frame of the host waited for the audio";
    gate_.release();
    expectTheOutputStaysQuiet();
}

// The seek's picture lands while the thread is still held: its stop and its flush (on the reader
// thread, with no lock of the provider held) wait for the thread no more than the host's frames
// do. Once the thread runs again, the sound is the seventh second's.
TEST_P(ProviderSoundLocks, ASeekDoesNotHoldTheHostForTheHeldThread) {
    ASSERT_NO_FATAL_FAILURE(playAndHold());
    const uint64_t seekFrame = framesWritten();
    const size_t before = uploads().size();
    const auto t0 = Clock::now();
    ASSERT_EQ(provider_->seek(7000), 0);
    ASSERT_TRUE(drawUntil([&] { return uploads().size() > before; }))
        << "no picture after the seek";
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("seek's picture with %s held: after %.1f ms, longest host frame %.1f ms\n", where(),
                ms, longestFrameMs_);
    EXPECT_EQ(uploads()[before], 7000000) << "the first picture after the seek";
    EXPECT_TRUE(gate_.held()) << "the seek's picture came only once the audio thread ran again";
    EXPECT_LT(longestFrameMs_, kLongestFrameMs) << "a frame of the host waited for the audio";
    // Past the clock's wait for the sound, still held: the clock runs on its own from the
    // target, never faster than time passes (the output's position of before the seek, taken
    // for the new run's, set it that far ahead).
    ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(drawUntil([&] { return Clock::now() - t0 > std::chrono::milliseconds(800); }));
    const double sinceSeekUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    EXPECT_LE(double(file->clock().currentTime()), 7000000 + sinceSeekUs + 50000)
        << "the clock ran ahead of the seek's target";
    EXPECT_TRUE(gate_.held());
    gate_.release();
    ASSERT_TRUE(drawUntil([&] { return uploads().back() >= 7600000; }))
        << "the clip did not play on to 7.6 s after the seek";
    provider_->close();
    expectOnlyTheTargetAfter(seekFrame, 7);
}

INSTANTIATE_TEST_SUITE_P(HeldAt, ProviderSoundLocks,
                         ::testing::Values(ZEL::AudioPassPoint::kUnitHandedOver,
                                           ZEL::AudioPassPoint::kRingWriteCopied,
                                           ZEL::AudioPassPoint::kBlockConverted,
                                           ZEL::AudioPassPoint::kOutputWriting),
                         [](const ::testing::TestParamInfo<ZEL::AudioPassPoint>& info) {
                             switch (info.param) {
                                 case ZEL::AudioPassPoint::kOutputWriting:
                                     return std::string("ThePump");
                                 case ZEL::AudioPassPoint::kRingWriteCopied:
                                     return std::string("TheRingCopy");
                                 case ZEL::AudioPassPoint::kBlockConverted:
                                     return std::string("TheConversion");
                                 default:
                                     return std::string("TheHandOver");
                             }
                         });

// The playback clock hears the output's reports on the audio thread: one per pull the output
// plays, and its latency at every start. The host's frames read the clock, a pause stops it, and
// the reader thread reads it at every turn of a seek under the provider's state lock, which the
// seek takes. The audio thread is held inside a consumption report to the clock (for at most
// kHoldAtMostMs) while the host draws and the call is made on a thread of its own: neither the
// call nor a frame may wait for the thread (each waited for the whole hold: the report held the
// clock's lock there), the seek's picture lands meanwhile, and once the thread runs again the
// clock follows the sound.

struct ClockReportCase {
    const char* name;
    bool seek;  // else a pause, then a resume once the thread runs again
};

// Names the case in the test's listing.
void PrintTo(const ClockReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ProviderClockReport : public ProviderSoundSeek,
                            public ::testing::WithParamInterface<ClockReportCase> {};

TEST_P(ProviderClockReport, AReportHeldInTheClockHoldsNeitherTheHostNorTheCall) {
    const ClockReportCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        playToOneSecondAndHold(ZEL::AudioPassPoint::kClockReport, kHoldAtMostMs));
    longestFrameMs_ = 0;
    const size_t before = uploads().size();
    std::atomic<bool> returned{false};
    double callMs = 0;
    std::thread control([&] {
        const auto t0 = Clock::now();
        if (c.seek) {
            EXPECT_EQ(provider_->seek(5000), 0);
        } else {
            // As the player pauses with its own output.
            backend_->pause();
            EXPECT_EQ(provider_->pause(), 0);
        }
        callMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        returned = true;
    });
    // Frames around the call, and for a seek until its picture is up. The host draws on while
    // the call is made on the other thread: until this thread sees it returned, a frame may
    // still show a picture of the old position (one whose frame began before the seek was
    // asked for); every frame begun after it shows the seek's.
    int framesAfter = 0;
    size_t afterCall = 0;
    const bool done = drawUntil([&] {
        if (!returned.load()) return false;
        if (framesAfter == 0) afterCall = uploads().size();
        if (++framesAfter <= 10) return false;
        return !c.seek || uploads().size() > std::max(before, afterCall);
    });
    control.join();
    ASSERT_TRUE(done) << (c.seek ? "no picture after the seek" : "the pause did not return");
    std::printf(
        "%s with the audio thread held in the clock's report: %.1f ms, longest host "
        "frame %.1f ms\n",
        c.name, callMs, longestFrameMs_);
    EXPECT_TRUE(gate_.held()) << "the " << c.name << " or a frame waited for the audio thread";
    EXPECT_LT(callMs, kCallWithinMs);
    EXPECT_LT(longestFrameMs_, kLongestFrameMs) << "a frame of the host waited for the audio";
    if (c.seek) {
        // The old position's pictures lie seconds before the seek's target (the clip plays from
        // about 1 s); those that came while the call was made are not the seek's.
        constexpr int64_t kOldPositionBeforeUs = 4000000;
        const std::vector<int64_t> u = uploads();
        size_t first = before;
        while (first < afterCall && u[first] < kOldPositionBeforeUs) ++first;
        ASSERT_LT(first, u.size());
        EXPECT_EQ(u[first], 5000000) << "the first picture after the seek";
        // The sound of the seek could not start: once the thread runs, it joins the picture.
        ASSERT_NO_FATAL_FAILURE(releaseAndExpectTheSoundToJoinAt(uploads().back() + 300000));
    } else {
        EXPECT_EQ(provider_->state(), ZEL::kProviderPaused);
        const int64_t pausedUs = uploads().back();
        gate_.release();
        backend_->start();
        ASSERT_EQ(provider_->resume(), 0);
        ASSERT_NO_FATAL_FAILURE(expectTheClockOnTheSoundFrom(pausedUs + 300000));
    }
    EXPECT_FALSE(gate_.timedOut());
    provider_->close();
}

INSTANTIATE_TEST_SUITE_P(Call, ProviderClockReport,
                         ::testing::Values(ClockReportCase{"seek", true},
                                           ClockReportCase{"pause", false}),
                         [](const ::testing::TestParamInfo<ClockReportCase>& info) {
                             return std::string(info.param.seek ? "ASeek" : "APause");
                         });

// The host closes the file (the player's stop, the next open, the player's destruction) on its
// drawing thread while the audio thread stands inside a consumption report to the clock, for as
// long as a busy machine can hold it there (kHoldAtMostMs). Neither the close nor opening the
// clip again nor destroying the provider may wait for the thread: each waited for the whole hold
// (3.9 s of a 4 s hold, 14.9 s of 15 s) while the file's objects were taken off the input, and
// nothing was drawn meanwhile. Once the thread runs again, the report it held ends in the closed
// file's report objects, still alive (ASan and TSan see no use of freed memory), and the clip
// opened again plays with its sound driving the clock.

TEST_F(ProviderSoundSeek, ACloseReopenAndDestroyDoNotWaitForAReportHeldInTheClock) {
    ASSERT_NO_FATAL_FAILURE(
        playToOneSecondAndHold(ZEL::AudioPassPoint::kClockReport, kHoldAtMostMs));
    const auto t0 = Clock::now();
    ASSERT_EQ(provider_->close(), 0);
    const double closeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const auto t1 = Clock::now();
    const std::string uri = "file://" + audiotest::fixture("seconds.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    std::printf("with the audio thread held in the clock's report: close %.1f ms, open %.1f ms\n",
                closeMs, openMs);
    EXPECT_TRUE(gate_.held()) << "the close or the open waited for the audio thread";
    EXPECT_LT(closeMs, kCallWithinMs);
    EXPECT_LT(openMs, kCallWithinMs);

    gate_.release();
    ASSERT_TRUE(drawUntil([&] {
        const std::vector<int64_t> u = uploads();
        return provider_->state() == ZEL::kProviderPlaying && !u.empty() && u.back() >= 1000000;
    })) << "the clip opened again did not play to 1 s";
    ASSERT_NO_FATAL_FAILURE(expectTheClockOnTheSoundFrom(uploads().back() + 300000));

    // Destroyed (as the player's destruction does first) with the thread held in a report
    // to the clock of the file it plays now.
    gate_.arm(ZEL::AudioPassPoint::kClockReport, kHoldAtMostMs);
    ASSERT_TRUE(drawUntil([&] { return gate_.held(); })) << "no report to the clock";
    const auto t2 = Clock::now();
    provider_.reset();
    const double destroyMs = std::chrono::duration<double, std::milli>(Clock::now() - t2).count();
    std::printf("provider destroyed with the audio thread held: %.1f ms\n", destroyMs);
    EXPECT_TRUE(gate_.held()) << "the destruction waited for the audio thread";
    EXPECT_LT(destroyMs, kCallWithinMs);
    gate_.release();
    EXPECT_FALSE(gate_.timedOut());
}

// The next file opened while the audio thread of the one before is held in the middle of its
// pass (for at most kHoldAtMostMs), as a busy machine can hold it: inside a consumption report to
// the closed file's clock, inside its copy into or out of the sample ring, inside the conversion
// of a block's samples for the output, inside the spatial wrapper's copy of a unit into a block
// or of a block's samples for the output (the closed file a clip with spatial sound), in the
// output's pump between its pull and its publication, at its generation check or inside its copy
// into the device's buffer (the output's lock was held at these two: the next clip's first 3 s
// went unheard with a 4 s hold, the whole clip with 15 s), with a report's share of an observer
// taken from the input's list, or in the delivery of its output notes at the end of its drain
// (the closed clip played to its end). The next file's reader thread sets its sound up on the
// same audio input, which joined the old thread there (and asked the output for its lock): the
// new clip's first picture came only when the hold ended (4.0 s of a 4 s hold, 15.0 s of 15 s).
// It comes as it does unheld, the old thread still held, and so does its sound, from its start:
// the old thread's pump had the output to itself (a pump of the new thread returned at once, or
// waited for the output's lock), and the new clip played in silence until the hold ended, its
// sound then starting seconds in. The close returned only when the hold ended where the old
// thread held the observers' lock (the close's flush and removals took it).
// The new clip is then paused, resumed and sought while the old thread is still held, as the
// player does with its own output: each reaches the output in the order given (the output's
// notes went to whichever thread held their delivery, and the old thread held it at its drain's
// end: the seek's flush waited there, and the device played the sound of before the seek after
// it). Once the old thread runs again, nothing it was left reaches the output (the late stops
// and flushes stopped the new clip's output for good or reset it in the middle of the clip, the
// clock jumping back): the sound plays on with the clock on it, and the old input is freed.
struct ReopenCase {
    const char* name;
    ZEL::AudioPassPoint point;
    bool spatial;     // the closed file's sound is spatial
    bool fromItsEnd;  // the closed clip played from 7 s to its end, held as its drain ends
};

void PrintTo(const ReopenCase& c, std::ostream* os) {
    *os << c.name;
}

class ProviderReopen : public ProviderSoundSeek, public ::testing::WithParamInterface<ReopenCase> {
protected:
    // Opens the seconds clip, plays its last second and holds the audio thread at `point` (for
    // at most kHoldAtMostMs) once the picture is there: the drain's end comes next.
    void playTheLastSecondAndHold(ZEL::AudioPassPoint point) {
        const std::string uri = "file://" + audiotest::fixture("seconds.mp4");
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ASSERT_TRUE(drawUntil([&] { return !uploads().empty(); })) << "no picture of the clip";
        ASSERT_EQ(provider_->seek(7000), 0);
        ASSERT_TRUE(drawUntil([&] {
            const std::vector<int64_t> u = uploads();
            return provider_->state() == ZEL::kProviderPlaying && u.back() >= 7200000;
        })) << "the clip did not play on from 7 s";
        gate_.arm(point, kHoldAtMostMs);
        ASSERT_TRUE(drawUntil([&] { return gate_.held(); })) << "the drain did not end";
    }
};

TEST_P(ProviderReopen, TheNextFileIsSeenHeardAndControlledWhileTheOldAudioThreadIsHeld) {
    // Heard while held to here: past the new clip's first second.
    constexpr int64_t kHeardWhileHeldUs = 1200000;
    // The seek's target, and how far its sound is heard while the old thread is still held.
    constexpr int kSeekToMs = 5000;
    constexpr int64_t kSeekHeardToUs = 5500000;
    // After the seek's flush the device may still play the period it was filling (240 frames),
    // within the first two slices, and nothing more of before the seek.
    constexpr size_t kPeriodSlices = 2;
    const ReopenCase& c = GetParam();
    const std::string closed = c.spatial ? std::string(SPATIAL_FIXTURE_DIR) + "/spatial.mp4"
                                         : audiotest::fixture("seconds.mp4");
    if (c.fromItsEnd) {
        ASSERT_NO_FATAL_FAILURE(playTheLastSecondAndHold(c.point));
    } else {
        ASSERT_NO_FATAL_FAILURE(playToOneSecondAndHold(c.point, kHoldAtMostMs, closed));
    }
    const uint64_t closeFrame = framesWritten();
    const auto t0 = Clock::now();
    ASSERT_EQ(provider_->close(), 0);
    const double closeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_TRUE(gate_.held()) << "the close waited " << closeMs << " ms for the old audio thread";
    EXPECT_LT(closeMs, kCallWithinMs);
    const std::string uri = "file://" + audiotest::fixture("seconds.mp4");
    ASSERT_EQ(provider_->open(uri.c_str()), 0);
    ASSERT_EQ(provider_->play(), 0);
    ASSERT_TRUE(drawUntil([&] { return !uploads().empty(); })) << "no picture of the new clip";
    const double firstPictureMs =
        std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_TRUE(gate_.held()) << "the first picture waited for the old audio thread";
    EXPECT_LT(firstPictureMs, kCallWithinMs);
    EXPECT_EQ(uploads().front(), 0);
    ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() > 0; }))
        << "the new clip was never heard";
    const double firstSoundMs =
        std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() >= kHeardWhileHeldUs; }))
        << "the new clip's sound did not play on";
    std::printf(
        "%s held: close %.1f ms, the next clip's first picture %.1f ms, its sound %.1f ms "
        "after the close\n",
        c.name, closeMs, firstPictureMs, firstSoundMs);
    EXPECT_TRUE(gate_.held()) << "the new clip was heard only once the old audio thread ran again";
    ASSERT_NO_FATAL_FAILURE(expectTheSecondsFromTheStartAfter(closeFrame, !c.spatial));

    // As the player pauses and resumes with its own output.
    backend_->pause();
    ASSERT_EQ(provider_->pause(), 0);
    ASSERT_TRUE(drawUntil([&] { return !backend_->isPlaying(); })) << "the pause did not stop";
    const int64_t pausedUs = uploads().back();
    backend_->start();
    ASSERT_EQ(provider_->resume(), 0);
    ASSERT_NO_FATAL_FAILURE(expectTheClockOnTheSoundFrom(pausedUs + 300000));
    // The seek's first step stops and flushes the sound before the provider is ready to land.
    ASSERT_EQ(provider_->seek(kSeekToMs), 0);
    ASSERT_TRUE(seeksSoundStopped()) << "the seek did not stop the sound";
    const uint64_t flushedFrame = framesWritten();
    ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() >= kSeekHeardToUs; }))
        << "the sound did not play on after the seek";
    EXPECT_TRUE(gate_.held()) << "the old audio thread ran before the seek was heard";
    ASSERT_NO_FATAL_FAILURE(expectTheSecondsInOrderFrom(flushedFrame, true, kPeriodSlices,
                                                        kSeekToMs / 1000, "the seek's flush"));

    gate_.release();
    ASSERT_NO_FATAL_FAILURE(expectTheClockOnTheSoundFrom(uploads().back() + 300000));
    ASSERT_NO_FATAL_FAILURE(expectTheSecondsInOrderFrom(flushedFrame, true, kPeriodSlices,
                                                        kSeekToMs / 1000, "the seek's flush"));
    EXPECT_FALSE(gate_.timedOut());
    EXPECT_TRUE(drawUntil([&] { return renderer_->retiredInputsLeft() == 0; }))
        << "the old input was not freed once its thread ended";
    provider_->close();
}

INSTANTIATE_TEST_SUITE_P(
    HeldAt, ProviderReopen,
    ::testing::Values(
        ReopenCase{"TheClocksReport", ZEL::AudioPassPoint::kClockReport, false, false},
        ReopenCase{"TheCopyIntoTheRing", ZEL::AudioPassPoint::kRingWriteCopied, false, false},
        ReopenCase{"TheCopyOutOfTheRing", ZEL::AudioPassPoint::kRingReadCopied, false, false},
        ReopenCase{"TheConversion", ZEL::AudioPassPoint::kBlockConverted, false, false},
        ReopenCase{"ThePump", ZEL::AudioPassPoint::kOutputWriting, false, false},
        ReopenCase{"ThePumpsGenerationCheck", ZEL::AudioPassPoint::kOutputPublishing, false, false},
        ReopenCase{"ThePumpsCopyIntoTheDevice", ZEL::AudioPassPoint::kOutputCopying, false, false},
        ReopenCase{"TheSpatialUnitsCopy", ZEL::AudioPassPoint::kSpatialUnitCopied, true, false},
        ReopenCase{"TheSpatialReadsCopy", ZEL::AudioPassPoint::kSpatialSamplesCopied, true, false},
        ReopenCase{"TheObserversList", ZEL::AudioPassPoint::kObserversListed, false, false},
        ReopenCase{"TheOutputNotes", ZEL::AudioPassPoint::kOutputNotes, false, true}),
    [](const ::testing::TestParamInfo<ReopenCase>& info) { return std::string(info.param.name); });

// The old clip's audio thread is held where it takes up what was set up for the first sound of a
// run after a seek (for at most kHoldAtMostMs) while the next clips open: each shows its first
// picture and is heard as it would be unheld. A busy machine can stop the thread there; it used to
// do the set-up itself there, inside locks the next clip's set-up takes too, and the next clip's
// reader thread, and with it its first picture, waited for the whole stall.
class ProviderHeldSetUp : public ProviderSoundSeek {
protected:
    // Plays the clip at `path` until it is heard, then seeks and holds the audio thread at
    // `point` once the seek's sound begins.
    void seekAndHoldAt(const std::string& path, ZEL::AudioPassPoint point) {
        const std::string uri = "file://" + path;
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() > 0; }))
            << "the clip was not heard";
        gate_.arm(point, kHoldAtMostMs);
        ASSERT_EQ(provider_->seek(2000), 0);
        ASSERT_TRUE(drawUntil([&] { return gate_.held(); })) << "the seek's sound never began";
    }
    // Closes the clip playing and opens the one at `path`, with the old thread still held: its
    // first picture and its sound come while it still is.
    void expectTheNextClipUnheld(const std::string& path, int channels) {
        SCOPED_TRACE(path);
        const std::string uri = "file://" + path;
        const auto t0 = Clock::now();
        ASSERT_EQ(provider_->close(), 0);
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ASSERT_TRUE(drawUntil([&] { return !uploads().empty(); })) << "no picture of the next clip";
        const double firstPictureMs =
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        EXPECT_TRUE(gate_.held()) << "the first picture waited for the old audio thread";
        EXPECT_LT(firstPictureMs, kCallWithinMs);
        ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() > 0; }))
            << "the next clip was never heard";
        const double firstSoundMs =
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("%s: first picture %.1f ms, its sound %.1f ms after the close\n", path.c_str(),
                    firstPictureMs, firstSoundMs);
        EXPECT_TRUE(gate_.held()) << "the next clip was heard only once the old thread ran again";
        EXPECT_EQ(renderer_->inputChannels(), channels);
    }
    void releaseAndExpectTheOldInputFreed() {
        gate_.release();
        EXPECT_FALSE(gate_.timedOut());
        EXPECT_TRUE(drawUntil([&] { return renderer_->retiredInputsLeft() == 0; }))
            << "the old input was not freed once its thread ended";
        provider_->close();
    }
};

// A channel bed is rendered binaurally by a processing chain of the processor library, set up at
// its open on the reader thread; the first block of a run after a seek is rendered by a chain
// that has heard nothing, which the thread that flushed set up. The old bed's thread is held
// where it takes that chain up: it set the chain up there itself, under the set-up lock every
// input's set-up takes.
TEST_F(ProviderHeldSetUp, TheNextChannelBedIsSeenAndHeardWhileTheOldThreadTakesUpAFreshChain) {
    const std::string bed = audiotest::fixture("bed_seconds.mp4");
    ASSERT_NO_FATAL_FAILURE(seekAndHoldAt(bed, ZEL::AudioPassPoint::kChainRestarting));
    ASSERT_EQ(renderer_->inputChannels(), 6);
    ASSERT_NO_FATAL_FAILURE(expectTheNextClipUnheld(bed, 6));
    releaseAndExpectTheOldInputFreed();
}

// A spatial clip's first unit of a run after a seek is decoded by decoders that have heard
// nothing, which the thread that flushed made and set up. The old spatial clip's thread is held
// where it takes them up, while a spatial clip and then a channel bed open: it made and set the
// decoders up there itself, planning FFTs under the planner's process-wide lock (which every
// spatial decoder's and processing chain's set-up takes) and looking its AAC decoder up in the
// factories' registry.
TEST_F(ProviderHeldSetUp, TheNextClipsAreSeenAndHeardWhileTheOldSpatialThreadTakesUpFreshDecoders) {
    const std::string spatial = std::string(SPATIAL_FIXTURE_DIR) + "/spatial.mp4";
    ASSERT_NO_FATAL_FAILURE(
        seekAndHoldAt(spatial, ZEL::AudioPassPoint::kSpatialDecodersRestarting));
    ASSERT_EQ(renderer_->inputKind(), ZEL::AudioInputKind::SPATIAL);
    ASSERT_NO_FATAL_FAILURE(expectTheNextClipUnheld(spatial, 2));
    EXPECT_EQ(renderer_->inputKind(), ZEL::AudioInputKind::SPATIAL);
    ASSERT_NO_FATAL_FAILURE(expectTheNextClipUnheld(audiotest::fixture("bed_seconds.mp4"), 6));
    releaseAndExpectTheOldInputFreed();
}

// Clips opened one after the other while the first clip's audio thread stands in the output's
// pump, between its pull and its publication (for at most kHoldAtMostMs): each is heard, and
// every old input but the held one is freed once its thread ends. Each later clip's thread waited
// for the output's lock the held pump kept, and never ended: 30 clips opened so left 30 threads
// and 29 inputs (82 MB grew to 153 MB) until the hold ended.
TEST_F(ProviderSoundSeek, ClipsOpenedWhileAnOldThreadStandsInThePumpLeaveOnlyItBehind) {
    constexpr int kClips = 4;
    constexpr int64_t kHeardToUs = 300000;
    ASSERT_NO_FATAL_FAILURE(
        playToOneSecondAndHold(ZEL::AudioPassPoint::kOutputWriting, kHoldAtMostMs));
    const std::string uri = "file://" + audiotest::fixture("seconds.mp4");
    for (int clip = 1; clip <= kClips; ++clip) {
        SCOPED_TRACE("clip " + std::to_string(clip));
        ASSERT_EQ(provider_->close(), 0);
        ASSERT_EQ(provider_->open(uri.c_str()), 0);
        ASSERT_EQ(provider_->play(), 0);
        ZEL::TrellanProviderPrivate* file = ZEL::TrellanProviderPrivate::lastCreated();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(drawUntil([&] { return file->playingAudioTimeUs() >= kHeardToUs; }))
            << "the clip was not heard";
        EXPECT_TRUE(gate_.held()) << "heard only once the old audio thread ran again";
    }
    ASSERT_EQ(provider_->close(), 0);
    ASSERT_NO_FATAL_FAILURE(expectAtMostOldInputsAfterTheNextOpen(2, 1));
    EXPECT_TRUE(gate_.held()) << "the old audio thread ran again before the clips were judged";
    gate_.release();
    EXPECT_TRUE(drawUntil([&] { return renderer_->retiredInputsLeft() == 0; }))
        << "the held thread's input was not freed once it ended";
}

}  // namespace
