// The H.264 decoder with real OpenGL (Mesa, surfaceless EGL): pictures go through their memory
// slots into the R8/RG8 textures and are read back and summed like ffmpeg's framecrc. Packets come
// from libavformat, independent of the project's MP4 reader.
#include "player/media/video_decoder_h264.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/h264_decoder/h264_decoder.h"
#include "platform/headless_gl/headless_gl_context.h"
#include "player/media/tests/playback_test_support.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace ZEL {
namespace {

// Holds the thread that keeps the picture of one presentation time (libavcodec's reference to
// it is cloned as the reader thread stores it) until released: the picture is then on its way
// from the decoder to the ready pictures, in neither list.
class StoreGate {
public:
    static constexpr auto kLimit = std::chrono::seconds(60);

    void arm(int64_t ptsUs) {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        ptsUs_ = ptsUs;
        held_ = passed_ = false;
    }
    void pass(int64_t ptsUs) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!armed_ || ptsUs != ptsUs_) return;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        passed_ = true;
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kLimit, [this] { return held_; });
    }
    bool passed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return passed_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
    bool passed_ = false;
    int64_t ptsUs_ = 0;
};

StoreGate gStoreGate;

}  // namespace
}  // namespace ZEL

// The decoder keeps each picture by cloning libavcodec's frame (H264Decoder::keepPicture); this
// executable links with --wrap=av_frame_clone, so the gate stands in that path. The frame's pts
// is the packet's presentation time in microseconds.
extern "C" AVFrame* __real_av_frame_clone(const AVFrame* source);
extern "C" AVFrame* __wrap_av_frame_clone(const AVFrame* source) {
    if (source) ZEL::gStoreGate.pass(source->pts);
    return __real_av_frame_clone(source);
}

namespace ZEL {
namespace {

using vektest::RefClip;
using vektest::RefPacket;

// MP4 form (4-byte lengths) to start-code form.
std::vector<uint8_t> toAnnexB(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t pos = 0; pos + 4 <= in.size();) {
        const size_t n =
            (size_t(in[pos]) << 24) | (in[pos + 1] << 16) | (in[pos + 2] << 8) | in[pos + 3];
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), in.begin() + pos + 4, in.begin() + pos + 4 + n);
        pos += 4 + n;
    }
    return out;
}

VideoTrackConfig configFor(const RefClip& clip) {
    VideoTrackConfig c;
    c.mimeType = "video/avc";
    c.width = clip.width;
    c.height = clip.height;
    c.entryRecord = std::make_shared<const std::vector<uint8_t>>(clip.avcC);
    return c;
}

class VideoDecoderH264Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gl_ = vekheadless::GlContext::create(&error);
        ASSERT_TRUE(gl_) << error;
    }
    void TearDown() override {
        decoder_.reset();  // frees buffers and textures: the context must still be current
        gl_.reset();
    }
    VideoDecoderH264& open(const std::string& name) {
        clip_ = vektest::demuxVideo(vektest::fixturePath(name));
        EXPECT_FALSE(clip_.packets.empty());
        decoder_ = std::make_unique<VideoDecoderH264>(configFor(clip_));
        return *decoder_;
    }
    // The first pick on the OpenGL thread makes the buffers and starts the decoder.
    void startDecoder() { decoder_->uploadFrame(-1, nullptr, nullptr); }
    bool feed(size_t i) {
        const RefPacket& p = clip_.packets[i];
        return decoder_->decodeBytes(p.bytes.data(), p.bytes.size(), p.ptsUs, 0, p.durationUs);
    }
    // Feeds from packet `next` until `ready` pictures are decoded (or the clip ends); returns
    // the index of the next packet to feed.
    size_t feedUntilReady(int ready, size_t next = 0) {
        for (int guard = 0; guard < 100000 && decoder_->readyCount() < ready; ++guard) {
            if (next < clip_.packets.size()) {
                if (feed(next)) ++next;
            } else {
                decoder_->drain();
                decoder_->discardStale(0);
            }
        }
        return next;
    }

public:
    // One turn of a reader thread: the next packet if the decoder takes it, then a drain once
    // the clip is fed; returns the index of the next packet to feed.
    size_t feedOnce(size_t next) {
        if (next < clip_.packets.size() && feed(next)) ++next;
        if (next == clip_.packets.size()) decoder_->drain();
        return next;
    }
    VideoDecoderH264& decoder() { return *decoder_; }
    std::vector<int64_t> presentationOrder() const {
        std::vector<int64_t> order;
        for (const auto& p : clip_.packets) order.push_back(p.ptsUs);
        std::sort(order.begin(), order.end());
        return order;
    }

protected:
    std::unique_ptr<vekheadless::GlContext> gl_;
    std::unique_ptr<VideoDecoderH264> decoder_;
    RefClip clip_;
};

TEST_F(VideoDecoderH264Test, EveryUploadedFrameMatchesFfmpeg) {
    for (const char* name : {"bframes", "tiny"}) {
        VideoDecoderH264& dec = open(std::string(name) + ".mp4");
        startDecoder();
        std::vector<int64_t> order;
        for (const auto& p : clip_.packets) order.push_back(p.ptsUs);
        std::sort(order.begin(), order.end());

        std::vector<uint32_t> sums;
        size_t next = 0, k = 0;
        for (int guard = 0; guard < 200000 && k < order.size(); ++guard) {
            while (next < clip_.packets.size() && feed(next)) ++next;
            if (next == clip_.packets.size()) dec.drain();
            dec.discardStale(0);
            int64_t start = -1, duration = -1;
            if (dec.uploadFrame(order[k], &start, &duration)) {
                EXPECT_EQ(start, order[k]) << name;
                EXPECT_EQ(duration, 40000) << name;
                TextureSet set = dec.textureSet();
                EXPECT_EQ(set.format, kPixelFormatNv12);
                sums.push_back(vektest::textureSum(set.textures[1], set.textures[2], clip_.width,
                                                   clip_.height));
                ++k;
            }
        }
        EXPECT_EQ(sums,
                  vektest::referenceSums(vektest::fixturePath(std::string(name) + ".framecrc")))
            << name;
        // Once the last picture was shown, the drained decoder reports its end.
        for (int i = 0; i < 10 && !dec.endReached(); ++i) {
            dec.uploadFrame(order.back() + 40000, nullptr, nullptr);
            dec.discardStale(0);
        }
        EXPECT_TRUE(dec.endReached()) << name;
        decoder_.reset();
    }
}

// A clip trimmed by its edit: the pictures from `end` on are not presented, and those of them
// decoded before a presented one (a B-picture's later reference) go in decode-only. The
// presented pictures come out, each equal to FFmpeg's, and only they; the reference is decoded
// (the B-pictures before the end would be wrong without it); the decoder ends after the last
// presented picture.
TEST_F(VideoDecoderH264Test, DecodeOnlyPicturesAreDecodedAndNeverShown) {
    VideoDecoderH264& dec = open("bframes.mp4");
    const std::vector<uint32_t> reference =
        vektest::referenceSums(vektest::fixturePath("bframes.framecrc"));
    // The latest end at which a picture decoded before a presented one lies past it.
    int64_t end = -1;
    for (size_t i = 0; i < clip_.packets.size(); ++i) {
        for (size_t j = i + 1; j < clip_.packets.size(); ++j) {
            if (clip_.packets[j].ptsUs < clip_.packets[i].ptsUs)
                end = std::max(end, clip_.packets[i].ptsUs);
        }
    }
    ASSERT_GT(end, 0) << "bframes.mp4 has no reordered pictures";
    size_t fed = 0;  // packets up to the last presented one, in decoding order
    for (size_t i = 0; i < clip_.packets.size(); ++i) {
        if (clip_.packets[i].ptsUs < end) fed = i + 1;
    }
    std::vector<int64_t> order;
    size_t unshown = 0;
    for (size_t i = 0; i < fed; ++i) {
        if (clip_.packets[i].ptsUs < end) {
            order.push_back(clip_.packets[i].ptsUs);
        } else {
            ++unshown;
        }
    }
    std::sort(order.begin(), order.end());
    ASSERT_GT(unshown, 0u);
    ASSERT_LE(order.size(), reference.size());

    startDecoder();
    std::vector<uint32_t> sums;
    std::vector<int64_t> shown;
    size_t next = 0;
    for (int guard = 0; guard < 200000 && !dec.endReached(); ++guard) {
        while (next < fed) {
            const RefPacket& p = clip_.packets[next];
            if (!dec.decodeBytes(p.bytes.data(), p.bytes.size(), p.ptsUs, 0, p.durationUs,
                                 p.ptsUs >= end)) {
                break;
            }
            ++next;
        }
        if (next == fed) dec.drain();
        dec.discardStale(0);
        // The clock runs on past the end: a picture that came out would be due.
        const int64_t at = shown.size() < order.size() ? order[shown.size()] : end + 10000000;
        int64_t start = -1;
        if (dec.uploadFrame(at, &start, nullptr)) {
            shown.push_back(start);
            TextureSet set = dec.textureSet();
            sums.push_back(
                vektest::textureSum(set.textures[1], set.textures[2], clip_.width, clip_.height));
        }
    }
    EXPECT_TRUE(dec.endReached());
    EXPECT_EQ(shown, order);
    EXPECT_EQ(sums, std::vector<uint32_t>(reference.begin(), reference.begin() + order.size()));
}

// A seek onto the last but one picture of a clip the reader has already read to its end, as at
// 4K, where the frame threads lag that far behind. In these clips the last packet decoded is
// that picture's (B-frames), so it comes out alone while the last picture is still inside the
// decoder: the clip ends only once that one was shown as well.
TEST_F(VideoDecoderH264Test, SeekToTheLastButOnePictureShowsTheLastBeforeTheEnd) {
    for (const char* name : {"bframes", "noaudio"}) {
        SCOPED_TRACE(name);
        VideoDecoderH264& dec = open(std::string(name) + ".mp4");
        startDecoder();
        std::vector<int64_t> order;
        for (const auto& p : clip_.packets) order.push_back(p.ptsUs);
        std::sort(order.begin(), order.end());
        const std::vector<uint32_t> reference =
            vektest::referenceSums(vektest::fixturePath(std::string(name) + ".framecrc"));
        ASSERT_EQ(reference.size(), order.size());

        // The seek, as the reader makes it: it feeds the clip to its end, and drops the pictures
        // before the landing as they come out, one at a time.
        const size_t landing = order.size() - 2;
        bool landed = false;
        for (size_t next = 0, guard = 0; !landed && guard < 100000; ++guard) {
            if (next < clip_.packets.size() && feed(next)) ++next;
            if (next == clip_.packets.size()) dec.drain();
            landed = dec.releaseFramesUpTo(order[landing] - 1);
        }
        ASSERT_TRUE(landed);
        ASSERT_EQ(dec.readyCount(), 1) << "the last picture must still be inside the decoder";

        // The clock reaches each picture's time; while nothing is due, the reader takes a turn.
        std::vector<uint32_t> sums;
        for (size_t k = landing, guard = 0; k < order.size() && guard < 1000; ++guard) {
            if (dec.endReached()) {
                ADD_FAILURE() << "ended before the picture at " << order[k];
                break;
            }
            int64_t start = -1;
            if (dec.uploadFrame(order[k], &start, nullptr)) {
                EXPECT_EQ(start, order[k]);
                TextureSet set = dec.textureSet();
                sums.push_back(vektest::textureSum(set.textures[1], set.textures[2], clip_.width,
                                                   clip_.height));
                ++k;
            } else {
                dec.discardStale(order[k]);
            }
        }
        EXPECT_EQ(sums, std::vector<uint32_t>(reference.begin() + landing, reference.end()));
        for (int i = 0; i < 10 && !dec.endReached(); ++i) {
            dec.uploadFrame(order.back() + 40000, nullptr, nullptr);
            dec.discardStale(order.back() + 40000);
        }
        EXPECT_TRUE(dec.endReached());
        decoder_.reset();
    }
}

// The reader thread of the tests below: it feeds the clip to its end, drains, and drops the
// pictures before the last but one as they come out, so that one alone is ready while the last
// one is being stored (held at the gate).
struct ReaderStoringTheLastPicture {
    std::thread thread;
    ReaderStoringTheLastPicture(VideoDecoderH264Test* test, const std::vector<int64_t>& order) {
        gStoreGate.arm(order.back());
        const int64_t keepFromUs = order[order.size() - 2];
        thread = std::thread([test, keepFromUs] {
            const auto started = std::chrono::steady_clock::now();
            size_t next = 0;
            while (!gStoreGate.passed() &&
                   std::chrono::steady_clock::now() - started < StoreGate::kLimit) {
                next = test->feedOnce(next);
                test->decoder().releaseFramesUpTo(keepFromUs - 1);
            }
        });
    }
    ~ReaderStoringTheLastPicture() {
        gStoreGate.release();
        if (thread.joinable()) thread.join();
    }
};

// The last picture of a drained clip, taken from the pending pictures by the reader thread and
// being stored outside the locks, while the one before it was shown and nothing else is ready.
// The clip has not ended then: the last picture is still to come, and the end is reported only
// once it was shown.
TEST_F(VideoDecoderH264Test, DrainedDecoderDoesNotEndWhileItsLastPictureIsBeingStored) {
    VideoDecoderH264& dec = open("tiny.mp4");  // no B-frames: the last packet is the last picture
    startDecoder();
    const std::vector<int64_t> order = presentationOrder();
    const std::vector<uint32_t> reference =
        vektest::referenceSums(vektest::fixturePath("tiny.framecrc"));
    ASSERT_EQ(reference.size(), order.size());
    const size_t last = order.size() - 1;

    ReaderStoringTheLastPicture reader(this, order);
    ASSERT_TRUE(gStoreGate.waitHeld()) << "the last picture did not come out";
    ASSERT_EQ(dec.readyCount(), 1);

    // The clock stands within the last but one's time: it is shown, then nothing more is ready
    // while the last picture is on its way.
    const int64_t lastButOneUs = (order[last - 1] + order[last]) / 2;
    int64_t start = -1;
    ASSERT_TRUE(dec.uploadFrame(lastButOneUs, &start, nullptr));
    EXPECT_EQ(start, order[last - 1]);
    EXPECT_FALSE(dec.uploadFrame(order[last], &start, nullptr));
    EXPECT_FALSE(dec.endReached()) << "ended while the last picture was being stored";

    gStoreGate.release();
    reader.thread.join();
    ASSERT_TRUE(dec.uploadFrame(order[last], &start, nullptr)) << "the last picture was lost";
    EXPECT_EQ(start, order[last]);
    const TextureSet set = dec.textureSet();
    EXPECT_EQ(vektest::textureSum(set.textures[1], set.textures[2], clip_.width, clip_.height),
              reference[last]);
    for (int i = 0; i < 10 && !dec.endReached(); ++i) {
        dec.discardStale(order[last]);
        dec.uploadFrame(order[last] + 40000, nullptr, nullptr);
    }
    EXPECT_TRUE(dec.endReached());
}

// A seek to the last picture of a clip: the reader decodes from the key frame and drains, and
// the clock stands at the target. A picture before the target, ready while the target's picture
// is still being stored and before the reader drops it, is not shown in its place.
TEST_F(VideoDecoderH264Test, SeekToTheLastPictureShowsNoPictureBeforeIt) {
    VideoDecoderH264& dec = open("tiny.mp4");
    startDecoder();
    const std::vector<int64_t> order = presentationOrder();
    const int64_t targetUs = order.back();

    ReaderStoringTheLastPicture reader(this, order);
    ASSERT_TRUE(gStoreGate.waitHeld()) << "the last picture did not come out";
    ASSERT_EQ(dec.readyCount(), 1);
    int64_t start = -1;
    EXPECT_FALSE(dec.uploadFrame(targetUs, &start, nullptr))
        << "showed the picture at " << start << " before the target " << targetUs;

    gStoreGate.release();
    reader.thread.join();
    ASSERT_TRUE(dec.uploadFrame(targetUs, &start, nullptr));
    EXPECT_EQ(start, targetUs);
}

TEST_F(VideoDecoderH264Test, PassedOverFrameIsNeverShownLater) {
    VideoDecoderH264& dec = open("tiny.mp4");  // 0, 40000, 80000, ... in decoding order
    startDecoder();
    feedUntilReady(3);
    int64_t start = -1;
    ASSERT_TRUE(dec.uploadFrame(50000, &start, nullptr));
    EXPECT_EQ(start, 40000);
    // The frame at 0 was passed over: going back to its time shows nothing.
    EXPECT_FALSE(dec.uploadFrame(10000, &start, nullptr));
}

// Decoding slower than the clock: by the time the decoder is asked, every ready picture is
// late. The newest of them is shown, not nothing until decoding catches up.
TEST_F(VideoDecoderH264Test, DecoderBehindTheClockShowsTheNewestDuePicture) {
    VideoDecoderH264& dec = open("tiny.mp4");  // 0, 40000, 80000, ... in decoding order
    startDecoder();
    const std::vector<uint32_t> reference =
        vektest::referenceSums(vektest::fixturePath("tiny.framecrc"));
    size_t next = feedUntilReady(3);
    int64_t start = -1;
    ASSERT_TRUE(dec.uploadFrame(0, &start, nullptr));
    ASSERT_EQ(start, 0);
    ASSERT_EQ(dec.readyCount(), 3);

    auto expectShown = [&](int64_t clockUs, size_t picture) {
        SCOPED_TRACE(clockUs);
        int64_t shown = -1;
        ASSERT_TRUE(dec.uploadFrame(clockUs, &shown, nullptr));
        EXPECT_EQ(shown, static_cast<int64_t>(picture) * 40000);
        TextureSet set = dec.textureSet();
        EXPECT_EQ(vektest::textureSum(set.textures[1], set.textures[2], clip_.width, clip_.height),
                  reference[picture]);
    };
    // The clock is past both pictures after the one on screen: the newest is shown.
    expectShown(200000, 2);
    // One picture after the one on screen, already due, is shown without waiting for the next.
    dec.discardStale(0);
    feedUntilReady(2, next);
    ASSERT_EQ(dec.readyCount(), 2);
    expectShown(300000, 3);
    // What was passed over or shown is not shown again.
    EXPECT_FALSE(dec.uploadFrame(300000, &start, nullptr));
}

// A seek lands on a picture's time in whole milliseconds and the clock stands there: at 30 fps
// the picture at 33.333 ms is sought as 33 ms. While the picture before it is still in the
// output, the first pick after a start or a flush shows the landed picture, not that one.
TEST_F(VideoDecoderH264Test, FirstPictureAfterAFlushIsTheOneStartingInTheClocksMillisecond) {
    VideoDecoderH264& dec = open("bf3.mp4");  // 30 fps: 0, 33333, 66666, ... us
    std::vector<int64_t> times;
    for (const RefPacket& p : clip_.packets) times.push_back(p.ptsUs);
    std::sort(times.begin(), times.end());
    ASSERT_GE(times.size(), 3u);
    ASSERT_NE(times[1] % 1000, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "after the start" : "after a flush");
        if (round == 0) {
            startDecoder();
        } else {
            dec.flush();
        }
        feedUntilReady(3);
        int64_t start = -1;
        ASSERT_TRUE(dec.uploadFrame(times[1] / 1000 * 1000, &start, nullptr));
        EXPECT_EQ(start, times[1]);
    }
}

TEST_F(VideoDecoderH264Test, TakesNoInputBeforeTheFirstPick) {
    VideoDecoderH264& dec = open("tiny.mp4");
    EXPECT_FALSE(feed(0));
    EXPECT_TRUE(dec.canAccept());
    startDecoder();
    EXPECT_TRUE(feed(0));
}

TEST_F(VideoDecoderH264Test, FullStaysLatchedUntilFlush) {
    VideoDecoderH264& dec = open("tiny.mp4");  // 20 frames
    startDecoder();
    feedUntilReady(VideoDecoderH264::kFullReadyCount);
    EXPECT_FALSE(dec.canAccept());
    ASSERT_TRUE(dec.uploadFrame(200000, nullptr, nullptr));  // frames before it are passed over
    dec.discardStale(0);
    EXPECT_LT(dec.readyCount(), VideoDecoderH264::kFullReadyCount);
    EXPECT_FALSE(dec.canAccept());
    dec.flush();
    EXPECT_EQ(dec.readyCount(), 0);
    EXPECT_TRUE(dec.canAccept());
}

TEST_F(VideoDecoderH264Test, SeekFlushThenReleaseUpToTarget) {
    VideoDecoderH264& dec = open("bframes.mp4");  // key frames every 10 frames
    startDecoder();
    feedUntilReady(5);
    ASSERT_TRUE(dec.uploadFrame(0, nullptr, nullptr));
    dec.flush();
    // Decode from the key frame at packet 10 (pts 400000). The pictures before 480000 come out
    // before the reader drops them, due at the clock held at the target: none of them shows.
    size_t next = feedUntilReady(2, 10);
    EXPECT_FALSE(dec.uploadFrame(480000, nullptr, nullptr));
    // Drop what lies before 480000.
    bool later = false;
    for (int guard = 0; guard < 100000 && !later; ++guard) {
        if (next < clip_.packets.size() && feed(next)) ++next;
        later = dec.releaseFramesUpTo(480000 - 1);
    }
    ASSERT_TRUE(later);
    int64_t start = -1;
    for (int guard = 0; guard < 1000 && start < 0; ++guard) {
        if (next < clip_.packets.size() && feed(next)) ++next;
        dec.uploadFrame(480000, &start, nullptr);
    }
    EXPECT_EQ(start, 480000);
}

TEST_F(VideoDecoderH264Test, UndecodableTrackReportsFailure) {
    clip_ = vektest::demuxVideo(vektest::fixturePath("tiny.mp4"));
    VideoTrackConfig hevc = configFor(clip_);
    hevc.mimeType = "video/hevc";
    decoder_ = std::make_unique<VideoDecoderH264>(hevc);
    EXPECT_TRUE(decoder_->hasFailed());

    // A first picture that decodes, then noise: packet after packet fails.
    decoder_ = std::make_unique<VideoDecoderH264>(configFor(clip_));
    startDecoder();
    ASSERT_TRUE(feed(0));
    std::vector<uint8_t> noise(2000);
    uint32_t x = 99;
    for (auto& b : noise) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    for (int i = 1; i < 200 && !decoder_->hasFailed(); ++i) {
        decoder_->decodeBytes(noise.data(), noise.size(), i * 40000, 0, 40000);
    }
    EXPECT_EQ(decoder_->failure(), DecoderFailure::kUndecodable);
    EXPECT_FALSE(decoder_->uploadFrame(1000000, nullptr, nullptr));
}

// A track whose first packets decode to no picture fails as the file opens, before the host's
// first frame starts decoding or after: it once opened paused on a black picture and failed only
// once played (or ended without a picture). The judgement runs over the packets up to the first
// picture: a first packet of a delimiter alone (or of SEI, or parameter sets) once failed a track
// whose every picture decodes; it is taken and the next one judged, up to kJudgedPackets of them.
// A first packet that holds a picture passes, in either form, and its picture is shown as before.
TEST_F(VideoDecoderH264Test, TrackWhoseFirstPacketsGiveNoPictureFails) {
    const std::vector<uint8_t> delimiter = {0, 0, 0, 2, 0x09, 0x10};  // 4-byte length form
    struct FirstCase {
        const char* what;
        bool damaged;      // every packet a delimiter and noise, in its own size
        bool lead;         // a delimiter alone goes before the key frame
        bool startCodes;   // NAL units in start-code form, as the container reader hands them
        bool startsFirst;  // the host's first frame comes before the packets
    };
    const FirstCase cases[] = {
        {"damaged, before the first frame", true, false, false, false},
        {"damaged, after the first frame", true, false, false, true},
        {"a delimiter first, before the first frame", false, true, false, false},
        {"a delimiter first, after the first frame", false, true, true, true},
        {"intact", false, false, false, false},
        {"intact, start codes", false, false, true, true},
    };
    for (const FirstCase& c : cases) {
        SCOPED_TRACE(c.what);
        VideoDecoderH264& dec = open("tiny.mp4");
        ASSERT_GT(clip_.packets.size(), size_t(VideoDecoderH264::kJudgedPackets));
        if (c.startsFirst) startDecoder();
        for (RefPacket& p : clip_.packets) {
            if (c.startCodes) p.bytes = toAnnexB(p.bytes);
            if (c.damaged) {
                const size_t size = p.bytes.size();
                p.bytes = {0, 0, 0, 1, 0x09, 0x10};  // a delimiter, then noise
                p.bytes.resize(size, 0x5a);
            }
        }
        if (c.lead) {
            RefPacket lead = clip_.packets[0];
            lead.bytes = c.startCodes ? toAnnexB(delimiter) : delimiter;
            lead.ptsUs -= 1000;
            clip_.packets.insert(clip_.packets.begin(), lead);
        }
        // What a reader does before decoding starts: offer each packet until one is refused
        // (it waits for the start) or the track fails.
        size_t next = 0;
        while (next < clip_.packets.size() && dec.failure() == DecoderFailure::kNone && feed(next))
            ++next;
        if (c.damaged) {
            EXPECT_EQ(dec.failure(), DecoderFailure::kDamaged);
            // The last packet judged failed the track; those before it were taken.
            EXPECT_EQ(next, size_t(VideoDecoderH264::kJudgedPackets - 1));
            continue;
        }
        EXPECT_EQ(dec.failure(), DecoderFailure::kNone);
        if (!c.startsFirst) {
            EXPECT_EQ(next, c.lead ? 1u : 0u);  // the key frame waits for the start
        }
        startDecoder();
        feedUntilReady(2, next);
        int64_t start = -1;
        ASSERT_TRUE(dec.uploadFrame(clip_.packets[c.lead ? 1 : 0].ptsUs, &start, nullptr));
        const TextureSet set = dec.textureSet();
        EXPECT_EQ(vektest::textureSum(set.textures[1], set.textures[2], 64, 32),
                  vektest::referenceSums(vektest::fixturePath("tiny.framecrc"))[0]);
    }
}

// 50 pictures of 8 bits, then 10 of 10 bits whose parameter sets come in band. The reader reads
// ahead as far as the decoder takes packets: the track once failed as soon as that look-ahead
// met the 10-bit set, with most of the 8-bit pictures still unshown. Every 8-bit picture is
// shown, then the track fails saying why.
TEST_F(VideoDecoderH264Test, PicturesBeforeAChangeOfSamplesAreShownThenTheTrackFails) {
    VideoDecoderH264& dec = open("joined.mp4");
    startDecoder();
    const std::vector<int64_t> order = presentationOrder();
    ASSERT_EQ(order.size(), 60u);
    size_t next = 0, shown = 0;
    for (int guard = 0; guard < 100000 && !dec.hasFailed() && shown < order.size(); ++guard) {
        while (next < clip_.packets.size() && feed(next)) ++next;
        if (next == clip_.packets.size()) dec.drain();
        dec.discardStale(0);
        int64_t start = -1;
        if (dec.uploadFrame(order[shown], &start, nullptr)) {
            EXPECT_EQ(start, order[shown]);
            ++shown;
        }
    }
    EXPECT_EQ(shown, 50u);
    EXPECT_EQ(dec.failure(), DecoderFailure::kTooManyBits);
    EXPECT_FALSE(dec.endReached());
}

TEST_F(VideoDecoderH264Test, MemoryFollowsTheDecodedPictureNotTheContainersClaim) {
    // The container says 16384 x 16384 (402 MB a picture); the pictures are 64 x 32.
    clip_ = vektest::demuxVideo(vektest::fixturePath("claim16k.mp4"));
    ASSERT_FALSE(clip_.packets.empty());
    VideoTrackConfig claim = configFor(clip_);
    claim.width = claim.height = 16384;
    decoder_ = std::make_unique<VideoDecoderH264>(claim);
    startDecoder();
    EXPECT_EQ(decoder_->pictureMemoryBytes(), 0u);  // no picture yet, no memory
    feedUntilReady(5);
    const uint64_t picture = VideoDecoderH264::bufferSizeFor(64, 32);
    EXPECT_GE(decoder_->picturesHoldingMemory(), 5);
    EXPECT_EQ(decoder_->pictureMemoryBytes() % picture, 0u);
    EXPECT_LE(decoder_->pictureMemoryBytes(), VideoDecoderH264::kSlotCount * picture);
    int64_t start = -1;
    ASSERT_TRUE(decoder_->uploadFrame(clip_.packets[0].ptsUs, &start, nullptr));
    const TextureSet set = decoder_->textureSet();
    EXPECT_EQ(set.width, 64);
    EXPECT_EQ(set.height, 32);
    EXPECT_EQ(vektest::textureSum(set.textures[1], set.textures[2], 64, 32),
              vektest::referenceSums(vektest::fixturePath("tiny.framecrc"))[0]);
}

TEST_F(VideoDecoderH264Test, TexturesAreMadeAheadOnlyForASizeTheStreamConfirms) {
    // The clip's own size, and a container claim the parameter set contradicts (16384 x 16384
    // textures would take 768 MB before the first 64 x 32 picture).
    for (const int claim : {0, 16384}) {
        clip_ = vektest::demuxVideo(vektest::fixturePath(claim ? "claim16k.mp4" : "tiny.mp4"));
        ASSERT_FALSE(clip_.packets.empty());
        VideoTrackConfig config = configFor(clip_);
        if (claim) config.width = config.height = claim;
        decoder_ = std::make_unique<VideoDecoderH264>(config);
        startDecoder();
        ASSERT_TRUE(feed(0));
        // Nothing is due before time 0: each call finds no picture and may make one pair.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(decoder_->uploadFrame(-1, nullptr, nullptr));
        EXPECT_EQ(decoder_->texturesReadyFor(config.width, config.height), claim == 0) << claim;
        feedUntilReady(2, 1);
        ASSERT_TRUE(decoder_->uploadFrame(clip_.packets[0].ptsUs, nullptr, nullptr)) << claim;
        const TextureSet set = decoder_->textureSet();
        EXPECT_EQ(vektest::textureSum(set.textures[1], set.textures[2], 64, 32),
                  vektest::referenceSums(vektest::fixturePath("tiny.framecrc"))[0])
            << claim;
        decoder_.reset();
    }
}

TEST_F(VideoDecoderH264Test, PictureWiderThanATextureFailsBeforeItIsAllocated) {
    VideoDecoderH264& dec = open("widepicture.mp4");  // 65440 x 32
    startDecoder();
    ASSERT_GT(dec.maxTextureSize(), 0);
    for (size_t i = 0; i < clip_.packets.size() && !dec.hasFailed(); ++i) feed(i);
    EXPECT_EQ(dec.failure(), DecoderFailure::kPictureTooLarge);
    int width = 0, height = 0;
    dec.refusedPictureSize(&width, &height);
    EXPECT_EQ(width, 65440);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(dec.pictureMemoryBytes(), 0u);
    EXPECT_FALSE(dec.uploadFrame(1000000, nullptr, nullptr));
}

TEST_F(VideoDecoderH264Test, TrackWithoutCompositionOffsetsPlaysInDecodeOrderTimes) {
    // B-frames whose packets carry decode times: pictures come out in another order than their
    // times. Every picture after the first group shows, in ascending time, to the end.
    VideoDecoderH264& dec = open("bframes_noctts.mp4");
    startDecoder();
    std::vector<int64_t> shown;
    size_t next = 0;
    int64_t clock = 0;
    for (int guard = 0; guard < 20000 && !dec.endReached(); ++guard) {
        while (next < clip_.packets.size() && feed(next)) ++next;
        if (next == clip_.packets.size()) dec.drain();
        dec.discardStale(0);
        int64_t start = -1, duration = 0;
        if (dec.uploadFrame(clock, &start, &duration)) shown.push_back(start);
        clock += 10000;
    }
    EXPECT_TRUE(dec.endReached());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());  // no time twice
    EXPECT_GE(shown.size(), clip_.packets.size() - 4);  // the first group may lose a few
}

struct SlotCase {
    int width, height;
    int pictureSlots;  // pictures that may hold memory at once
};
const SlotCase kSlotCases[] = {
    {64, 32, 40},      {1920, 960, 18}, {3840, 1920, 4},  // 11 MB a picture
    {7680, 3840, 4},                                      // 44 MB: the fewest slots
    {16384, 16384, 4},
};

TEST(VideoDecoderH264Sizes, LargePicturesGetFewerSlots) {
    for (const auto& c : kSlotCases) {
        EXPECT_EQ(VideoDecoderH264::pictureSlotsFor(c.width, c.height), c.pictureSlots)
            << c.width << "x" << c.height;
    }
}

// Frame threads: one more than the cores (libavcodec's own default), within 16 and within the
// memory budget, at least two for a picture two threads can hold.
struct ThreadCase {
    int cores, width, height;
    int threads;
};
const ThreadCase kThreadCases[] = {
    {1, 1920, 960, 1},     // one core: one thread, whatever the size
    {1, 7680, 3840, 1},    //
    {6, 1920, 960, 7},     // as many as the cores allow
    {6, 3840, 1920, 7},    //
    {32, 1920, 960, 16},   // never more than 16
    {32, 3840, 1920, 16},  //
    {6, 7680, 3840, 5},    // 44 MB a picture: the budget holds five
    {4, 7680, 3840, 5},    //
    {2, 7680, 3840, 3},    //
    {6, 8192, 4320, 4},    // 53 MB
    {6, 16384, 16384, 1},  // beyond two threads' size: one
    {6, 0, 0, 7},          // size not known yet: the cores decide
};

TEST(VideoDecoderH264Sizes, ThreadsFollowTheCoresWithinTheMemoryBudget) {
    for (const auto& c : kThreadCases) {
        EXPECT_EQ(vekplatform::H264Decoder::threadsForPicture(c.cores, (c.width + 15) / 16,
                                                              (c.height + 15) / 16),
                  c.threads)
            << c.cores << " cores, " << c.width << "x" << c.height;
    }
}

struct BufferSizeCase {
    int width, height;
    uint64_t bytes;
};
const BufferSizeCase kBufferSizes[] = {
    {1920, 960, 120ull * 60 * 384},
    {1000, 500, 63ull * 32 * 384},  // partial macroblocks count whole
    {16, 16, 384},
    {0, 16, 0},
};

TEST(VideoDecoderH264Sizes, BufferHolds384BytesPerMacroblock) {
    for (const auto& c : kBufferSizes) {
        EXPECT_EQ(VideoDecoderH264::bufferSizeFor(c.width, c.height), c.bytes)
            << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace ZEL
