// Timing that holds a clip open for days: AAC rates below any AAC has, a video's far empty edit;
// and the edit list's length, which ends a trimmed clip where FFmpeg ends it. Fixtures are
// bframes_av.mp4 (6.5 s, B-frames, 195 pictures and 306 AAC units at 48 kHz) and its copies made
// by make_fixtures.sh.
#include <gtest/gtest.h>

#include <fstream>

#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

// Where a track's last sample ends on the timeline, in ms, and its reported length in seconds.
struct TrackEnd {
    uint32_t lastEndMs = 0;
    float seconds = 0;
};
TrackEnd trackEnd(OpenFile& f, uint32_t trackId) {
    TrackEnd end;
    DynArray<TimestampIDPair> pairs;
    EXPECT_EQ(f->GetTrackTimestamps(trackId, pairs), kOk);
    for (const TimestampIDPair& p : pairs) {
        uint32_t durationMs = 0;
        EXPECT_EQ(f->GetSampleDuration(trackId, p.sampleId, durationMs), kOk);
        end.lastEndMs = std::max(end.lastEndMs, p.timestampMs + durationMs);
    }
    EXPECT_EQ(f->GetTrackDuration(trackId, end.seconds), kOk);
    return end;
}

uint32_t repairsOf(OpenFile& f, uint32_t trackId) {
    uint32_t repairs = 0;
    EXPECT_EQ(f->GetTrackTimingRepairs(trackId, repairs), kOk);
    return repairs;
}

// AAC has no rate below 7350 Hz. Timed at 1 Hz a unit lasts 17 minutes, and the bound on what
// the units can play let a damaged last delta hold the clip for 24.8 h, or a timescale of 1 for
// 3.6 days. The rate is damage: with the media header's timescale (48000) the sound ends with
// its data; with no rate in the file but 1 Hz, the lowest AAC rate bounds it (306 units of 1024
// samples at 7350 Hz: 42.6 s), never later.
TEST(AacRate, RateBelowAnyAacRateIsDamage) {
    OpenFile ref(fixture("bframes_av.mp4"));
    ASSERT_EQ(ref.initResult, kOk);
    const TrackEnd want = trackEnd(ref, 2);
    const struct {
        const char* file;
        uint32_t repairs;
        double latestEndS;  // 0: the source's own end
    } cases[] = {
        {"rate_1hz", kTimingRepairLongDeltasCut | kTimingRepairRateIgnored, 0},
        {"rate_none", kTimingRepairTimescaleReplaced | kTimingRepairRateIgnored, 42.7},
        {"rate_none_last",
         kTimingRepairTimescaleReplaced | kTimingRepairLongDeltasCut | kTimingRepairRateIgnored,
         42.7},
    };
    for (const auto& c : cases) {
        OpenFile f(fixture(std::string(c.file) + ".mp4"));
        ASSERT_EQ(f.initResult, kOk) << c.file;
        EXPECT_EQ(repairsOf(f, 1), 0u) << c.file << ": the video";
        EXPECT_EQ(repairsOf(f, 2), c.repairs) << c.file;
        const TrackEnd got = trackEnd(f, 2);
        if (c.latestEndS == 0) {
            EXPECT_NEAR(double(got.lastEndMs), double(want.lastEndMs), 22.0) << c.file;
            EXPECT_NEAR(got.seconds, want.seconds, 0.022) << c.file;
        } else {
            EXPECT_LE(got.lastEndMs, c.latestEndS * 1000) << c.file;
            EXPECT_LE(got.seconds, c.latestEndS) << c.file;
            EXPECT_GE(got.lastEndMs, want.lastEndMs) << c.file << ": the data cut short";
        }
    }
    // A sound whose rates are sound is left as it is.
    EXPECT_EQ(repairsOf(ref, 2), 0u);
}

// A video whose empty edit would start its pictures 11.6 days in, long after the sound has
// ended, starts with the file (the sound's far empty edit was already passed over); a video
// that starts half a second after its sound keeps its start.
TEST(VideoDelay, FarEmptyEditIsPassedOverAndALateStartStays) {
    OpenFile far(fixture("video_delay_far.mp4"));
    ASSERT_EQ(far.initResult, kOk);
    EXPECT_EQ(repairsOf(far, 1), kTimingRepairDelayIgnored);
    EXPECT_EQ(repairsOf(far, 2), 0u);
    OpenFile ref(fixture("bframes_av.mp4"));
    ASSERT_EQ(ref.initResult, kOk);
    for (uint32_t track : {1u, 2u}) {
        DynArray<TimestampIDPair> got, want;
        ASSERT_EQ(far->GetTrackTimestamps(track, got), kOk);
        ASSERT_EQ(ref->GetTrackTimestamps(track, want), kOk);
        ASSERT_EQ(got.size(), want.size());
        for (uint64_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].timestampMs, want[i].timestampMs) << "track " << track << " " << i;
    }

    OpenFile late(fixture("late_video.mp4"));
    ASSERT_EQ(late.initResult, kOk);
    EXPECT_EQ(repairsOf(late, 1), 0u);
    DynArray<uint32_t> times;
    ASSERT_EQ(late->GetSampleTimestamps(1, 0, times), kOk);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0], 500u);
}

// Late starts that are no damage keep their empty edits, as FFmpeg places the tracks (its
// start_time): a video 5 s into 10 s of sound, though that is later than its second of pictures
// plus a second (a far empty edit is damage only once every sound has ended); and a sound
// 1.978 s in, after the first of two video tracks (1 s) has ended but not the second (3 s): the
// latest end of the pictures counts, not the first track's.
TEST(KeptDelay, ALateStartBeforeTheOtherTracksEndStays) {
    const struct {
        const char* file;
        uint32_t track;
        uint32_t startMs;  // ffprobe's start_time
    } cases[] = {
        {"video_late5", 1, 5000},
        {"sound_late_two_videos", 3, 1978},
    };
    for (const auto& c : cases) {
        OpenFile f(fixture(std::string(c.file) + ".mp4"));
        ASSERT_EQ(f.initResult, kOk) << c.file;
        EXPECT_EQ(repairsOf(f, c.track), 0u) << c.file;
        uint32_t movieTimescale = 0;
        uint64_t emptyDelay = 0;
        int64_t mediaTime = 0;
        ASSERT_EQ(f->GetMovieTimescale(movieTimescale), kOk) << c.file;
        ASSERT_EQ(f->GetTrackEdit(c.track, emptyDelay, mediaTime), kOk) << c.file;
        ASSERT_GT(movieTimescale, 0u) << c.file;
        EXPECT_EQ(emptyDelay * 1000 / movieTimescale, c.startMs) << c.file;
    }
}

size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += !line.empty();
    return n;
}

// What a track presents: its pictures or sound frames, where the last presented one ends, and
// the track's reported length.
struct Presented {
    size_t count = 0;
    uint32_t earliestStartMs = UINT32_MAX;
    uint32_t latestStartMs = 0;
    uint32_t earliestUnpresentedMs = UINT32_MAX;
    size_t unpresented = 0;
    float seconds = 0;
};
Presented presented(OpenFile& f, uint32_t trackId) {
    Presented p;
    DynArray<TrackInformation> tracks;
    EXPECT_EQ(f->GetTrackInformations(tracks), kOk);
    for (const TrackInformation& t : tracks) {
        if (t.trackId != trackId) continue;
        for (const SampleInformation& s : t.samples) {
            DynArray<uint32_t> times;
            EXPECT_EQ(f->GetSampleTimestamps(trackId, s.sampleId, times), kOk);
            if (times.size() != 1) continue;
            if (s.presented) {
                ++p.count;
                p.latestStartMs = std::max(p.latestStartMs, times[0]);
                p.earliestStartMs = std::min(p.earliestStartMs, times[0]);
            } else {
                ++p.unpresented;
                p.earliestUnpresentedMs = std::min(p.earliestUnpresentedMs, times[0]);
            }
        }
    }
    EXPECT_EQ(f->GetTrackDuration(trackId, p.seconds), kOk);
    return p;
}

// One edit of MS ms from media time 0 on each track, as a trim without re-encoding writes it:
// the pictures and sound frames the reader presents are those FFmpeg decodes from the copy
// (framecrc, one line each: 118 pictures and 188 frames for 4000 ms), and the tracks last what
// the edit presents. A picture past the end that a presented B-picture refers to stays in the
// table, decoded but not presented. An edit longer than the media presents the media and no
// more; an edit of 0 is a writer's "the whole media" (FFmpeg 5.1 presents nothing of it).
TEST(EditLength, ATrimmedClipPresentsWhatFfmpegPresents) {
    OpenFile whole(fixture("bframes_av.mp4"));
    ASSERT_EQ(whole.initResult, kOk);
    const Presented wholeVideo = presented(whole, 1), wholeSound = presented(whole, 2);
    ASSERT_EQ(wholeVideo.count, 195u);
    ASSERT_EQ(wholeSound.count, 306u);
    const struct {
        int ms;
        bool ffmpegCounts;  // FFmpeg's framecrc is the reference; otherwise the whole clip is
    } cases[] = {{4000, true}, {4066, true}, {9000, true}, {0, false}};
    for (const auto& c : cases) {
        const std::string name = "trim" + std::to_string(c.ms);
        OpenFile f(fixture(name + ".mp4"));
        ASSERT_EQ(f.initResult, kOk) << name;
        const Presented video = presented(f, 1), sound = presented(f, 2);
        if (c.ffmpegCounts) {
            EXPECT_EQ(video.count, lineCount(fixture(name + ".v.framecrc"))) << name;
            EXPECT_EQ(sound.count, lineCount(fixture(name + ".a.framecrc"))) << name;
        } else {
            EXPECT_EQ(video.count, wholeVideo.count) << name;
            EXPECT_EQ(sound.count, wholeSound.count) << name;
        }
        EXPECT_EQ(sound.unpresented, 0u) << name;
        const bool trims = c.ms > 0 && c.ms < 6500;
        if (trims) {
            EXPECT_LT(video.latestStartMs, uint32_t(c.ms)) << name;
            EXPECT_LT(sound.latestStartMs, uint32_t(c.ms)) << name;
            EXPECT_GE(video.earliestUnpresentedMs, uint32_t(c.ms)) << name;
            // Each track's length counts from its first picture or frame (the pictures' at
            // 66.7 ms, behind the B-frames' reordering delay, as the edit starts at media 0).
            EXPECT_NEAR(video.earliestStartMs / 1000.0 + video.seconds, c.ms / 1000.0, 0.002)
                << name;
            EXPECT_NEAR(sound.seconds, c.ms / 1000.0, 0.001) << name;
        } else {
            EXPECT_EQ(video.unpresented, 0u) << name;
            EXPECT_FLOAT_EQ(video.seconds, wholeVideo.seconds) << name;
            EXPECT_FLOAT_EQ(sound.seconds, wholeSound.seconds) << name;
        }
        EXPECT_EQ(repairsOf(f, 1), 0u) << name;
        EXPECT_EQ(repairsOf(f, 2), 0u) << name;
    }
    // x264 puts a reference past 4.0 s before the B-pictures that end the trim.
    OpenFile trim(fixture("trim4000.mp4"));
    ASSERT_EQ(trim.initResult, kOk);
    EXPECT_GT(presented(trim, 1).unpresented, 0u);
}

// A trim that starts between key frames keeps the pictures from the key frame before its start:
// those the edit does not present are listed as not presented (decoded for the others), at the
// timeline's start; the pictures presented are those FFmpeg decodes from the copy, from its first
// picture on, and the track lasts what the edit presents (FFmpeg's stream duration), counted
// from there. With B-frames and sound (`ffmpeg -ss 1.2 -c copy`, 5.3 s) and without (an edit
// moved 1.2 s into a 2 s clip: 0.8 s, where the media header still says 2 s).
TEST(EditStart, ATrimBetweenKeyFramesPresentsFromItsStart) {
    const struct {
        const char* name;
        double seconds;  // ffprobe's duration
    } cases[] = {{"trimstart1200", 5.3}, {"trimstart_nob", 0.8}};
    for (const auto& c : cases) {
        OpenFile f(fixture(std::string(c.name) + ".mp4"));
        ASSERT_EQ(f.initResult, kOk) << c.name;
        const Presented video = presented(f, 1);
        EXPECT_EQ(video.count, lineCount(fixture(std::string(c.name) + ".v.framecrc"))) << c.name;
        EXPECT_GT(video.unpresented, 0u) << c.name;
        EXPECT_EQ(video.earliestUnpresentedMs, 0u) << c.name;
        EXPECT_LT(video.earliestStartMs, 34u) << c.name << ": one picture at 30 fps";
        EXPECT_NEAR(video.earliestStartMs / 1000.0 + video.seconds, c.seconds, 0.002) << c.name;
        EXPECT_EQ(repairsOf(f, 1), 0u) << c.name;
    }
}

}  // namespace
