// What the number of tracks, of alternate group members and of sample descriptions can make the
// reader spend: a file that lists them by the thousand costs what kMaxTracks tracks and
// kMaxFileSampleDescriptions descriptions cost, and the picture and the sound are among those
// read. The movies are written here; the tracks of the largest are a track header and a handler
// each (a damaged track of a few dozen bytes), added by hand to a small movie.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/allocation_meter.h"
#include "trellan/tests/small_movie.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

// What the reader may allocate through operator new for a file of tracks and descriptions by
// the thousand: a few hundred bytes for each track and description it reads, which are at most
// kMaxTracks and kMaxFileSampleDescriptions. A group's member list in every member cost 100 MB
// for 5,000 tracks; 100,000 descriptions 40 MB.
constexpr uint64_t kBoundedBytes = 2u << 20;

void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void appendBe32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (24 - 8 * i)));
}
void appendType(std::vector<uint8_t>& b, const char* type) {
    b.insert(b.end(), type, type + 4);
}

// `count` tracks of a track header (ids from `firstId`, alternate group `group`) and a sound
// handler, nothing more, put at the end of `movie`'s moov, which must end the file.
std::vector<uint8_t> withOneBoxSoundTracks(std::vector<uint8_t> movie, uint32_t count,
                                           uint32_t firstId, uint16_t group) {
    size_t moov = 0;
    while (moov + 8 <= movie.size()) {
        const uint32_t size = uint32_t(movie[moov]) << 24 | uint32_t(movie[moov + 1]) << 16 |
                              uint32_t(movie[moov + 2]) << 8 | movie[moov + 3];
        if (std::string(movie.begin() + moov + 4, movie.begin() + moov + 8) == "moov") break;
        moov += size;
    }
    EXPECT_EQ(std::string(movie.begin() + moov + 4, movie.begin() + moov + 8), "moov");
    constexpr uint32_t kTkhd = 92, kHdlr = 33, kMdia = 8 + kHdlr, kTrak = 8 + kTkhd + kMdia;
    for (uint32_t i = 0; i < count; ++i) {
        appendBe32(movie, kTrak);
        appendType(movie, "trak");
        appendBe32(movie, kTkhd);
        appendType(movie, "tkhd");
        appendBe32(movie, 3);  // version 0; enabled, in the movie
        for (uint32_t v : {0u, 0u, firstId + i, 0u, 0u, 0u, 0u}) appendBe32(movie, v);
        appendBe32(movie, group);  // layer 0, then the group
        appendBe32(movie, 0);      // volume, reserved
        for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
            appendBe32(movie, v);
        appendBe32(movie, 0);  // width
        appendBe32(movie, 0);  // height
        appendBe32(movie, kMdia);
        appendType(movie, "mdia");
        appendBe32(movie, kHdlr);
        appendType(movie, "hdlr");
        appendBe32(movie, 0);  // version, flags
        appendBe32(movie, 0);  // pre_defined
        appendType(movie, "soun");
        for (int r = 0; r < 3; ++r) appendBe32(movie, 0);
        movie.push_back(0);  // an empty name
    }
    putBe32(movie, moov, static_cast<uint32_t>(movie.size() - moov));
    return movie;
}

// Ids [first, last] of the tracks listed.
struct IdRange {
    uint32_t first, last;
};

struct TrackCountCase {
    const char* what;
    std::vector<std::pair<const char*, uint32_t>> runs;  // so many tracks of each handler
    std::vector<IdRange> listed;
    uint32_t leftOut, soundLeftOut;
};

constexpr uint32_t K = kMaxTracks;
const TrackCountCase kTrackCountCases[] = {
    {"as many tracks as the reader reads: every one",
     {{"vide", 1}, {"soun", 1}, {"meta", K - 2}},
     {{1, K}},
     0,
     0},
    {"the picture and the sound behind side tracks past the bound: read first, the side tracks "
     "after them up to the bound",
     {{"meta", K + 2}, {"soun", 1}, {"vide", 1}},
     {{1, K - 2}, {K + 3, K + 4}},
     4,
     0},
    {"sound past the bound is counted as sound", {{"vide", 1}, {"soun", K + 1}}, {{1, K}}, 2, 2},
};

TEST(TrackBounds, TheFirstTracksOfEachKindAreReadPicturesThenSound) {
    for (const TrackCountCase& c : kTrackCountCases) {
        SCOPED_TRACE(c.what);
        mp4write::FileSpec spec;
        for (const auto& run : c.runs) {
            for (uint32_t i = 0; i < run.second; ++i) {
                const uint32_t id = static_cast<uint32_t>(spec.tracks.size() + 1);
                spec.tracks.push_back(oneSampleTrack(id, run.first));
            }
        }
        OpenBytes f(written(spec));
        ASSERT_EQ(f.initResult, kOk);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        std::vector<uint32_t> want;
        for (const IdRange& r : c.listed)
            for (uint32_t id = r.first; id <= r.last; ++id) want.push_back(id);
        std::vector<uint32_t> got;
        for (const TrackInformation& t : tracks) {
            got.push_back(t.trackId);
            EXPECT_EQ(t.samples.size(), 1u) << t.trackId;
        }
        EXPECT_EQ(got, want);  // in file order
        uint32_t leftOut = 0, soundLeftOut = 0;
        ASSERT_EQ(f->GetTracksLeftOut(leftOut, soundLeftOut), kOk);
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(soundLeftOut, c.soundLeftOut);
    }
}

// Tracks by the ten thousand, in one alternate group or in none: what the reader keeps of the
// file costs what kMaxTracks tracks cost, the picture plays, and the group is told by its number.
TEST(TrackBounds, TracksByTheThousandCostWhatTheFirstOnesCost) {
    const struct {
        uint32_t tracks;
        uint16_t group;
    } kCases[] = {{5000, 1}, {50000, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.tracks) + " tracks in group " + std::to_string(c.group));
        OpenBytes f(
            withOneBoxSoundTracks(smallMovie({0, 0, 0, 1, 0x65}, false), c.tracks, 2, c.group),
            false);
        AllocationMeter meter;
        ASSERT_EQ(f->Initialize(&f.source), kOk);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        EXPECT_LE(meter.peakBytes(), kBoundedBytes);
        ASSERT_EQ(tracks.size(), kMaxTracks);
        EXPECT_EQ(tracks[0].samples.size(), 10u);  // the picture
        EXPECT_EQ(tracks[0].alternateGroup, 0u);
        for (uint32_t i = 1; i < kMaxTracks; ++i) {
            EXPECT_EQ(tracks[i].trackId, i + 1);
            EXPECT_EQ(tracks[i].alternateGroup, c.group);
        }
        uint32_t leftOut = 0, soundLeftOut = 0;
        ASSERT_EQ(f->GetTracksLeftOut(leftOut, soundLeftOut), kOk);
        EXPECT_EQ(leftOut, c.tracks + 1 - kMaxTracks);
        EXPECT_EQ(soundLeftOut, leftOut);
    }
}

// A group is told where tracks share it: a track alone in its group has no alternates.
TEST(TrackBounds, AnAlternateGroupIsToldWhereTracksShareIt) {
    mp4write::FileSpec spec;
    const uint16_t groups[] = {2, 0, 2, 3};
    for (uint32_t i = 0; i < 4; ++i) {
        spec.tracks.push_back(oneSampleTrack(i + 1, "vide"));
        spec.tracks.back().alternateGroup = groups[i];
    }
    OpenBytes f(written(spec));
    ASSERT_EQ(f.initResult, kOk);
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    ASSERT_EQ(tracks.size(), 4u);
    const uint32_t told[] = {2, 0, 2, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(tracks[i].alternateGroup, told[i]) << i;
}

// A track's description table: so many entries, the samples naming one of them.
struct DescribedTrack {
    const char* handler;
    uint32_t entries;
    uint32_t named;  // 1-based
    int damage;      // what GetTrackDamage answers
};

struct DescriptionCase {
    const char* what;
    std::vector<DescribedTrack> tracks;  // in file order, ids from 1
    int initResult;
};

constexpr uint32_t D = kMaxFileSampleDescriptions;
const DescriptionCase kDescriptionCases[] = {
    {"100,000 entries, the samples naming the first", {{"vide", 100000, 1, kOk}}, kOk},
    {"the picture naming an entry past the file's bound refuses the file",
     {{"vide", D + 1, D + 1, kOk}},
     kErrorLimitExceeded},
    // The sound comes first in the file; the picture's entries are read first all the same, and
    // those of the sound past what they leave are not.
    {"the picture's entries first, the sound's after them",
     {{"soun", D - 56, D - 56, kErrorLimitExceeded}, {"vide", 100, 100, kOk}},
     kOk},
    // None of the sound's entries is read: a sound the bound leaves out, not a damaged one.
    {"the picture's entries take the whole bound",
     {{"soun", 1, 1, kErrorLimitExceeded}, {"vide", D, 1, kOk}},
     kOk},
    {"every entry the file may hold is read, none more",
     {{"soun", D - 100, D - 100, kOk}, {"vide", 100, 100, kOk}},
     kOk},
};

TEST(SampleDescriptions, AFileReadsAtMostItsBoundOfEntriesPicturesFirst) {
    for (const DescriptionCase& c : kDescriptionCases) {
        SCOPED_TRACE(c.what);
        mp4write::FileSpec spec;
        for (const DescribedTrack& d : c.tracks) {
            mp4write::TrackSpec t =
                oneSampleTrack(static_cast<uint32_t>(spec.tracks.size() + 1), d.handler);
            // The smallest entries the reader takes for the track's kind, after its own.
            const mp4write::Bytes extra = t.handler == "vide"
                                              ? mp4write::visualEntry("avc1", 16, 16, {})
                                              : mp4write::audioEntry("sowt", 2, 16, 48000, {});
            t.sampleEntries.resize(d.entries, extra);
            t.samples[0].descriptionIndex = d.named;
            spec.tracks.push_back(std::move(t));
        }
        OpenBytes f(written(spec), false);
        AllocationMeter meter;
        ASSERT_EQ(f->Initialize(&f.source), c.initResult);
        EXPECT_LE(meter.peakBytes(), kBoundedBytes);
        if (c.initResult != kOk) continue;
        for (uint32_t id = 1; id <= c.tracks.size(); ++id) {
            SCOPED_TRACE(id);
            int damage = -1;
            ASSERT_EQ(f->GetTrackDamage(id, damage), kOk);
            EXPECT_EQ(damage, c.tracks[id - 1].damage);
            FourCC code;
            EXPECT_EQ(f->GetDecoderCodeType(id, 0, code),
                      damage == kOk ? kOk : kErrorSampleNotFound);
        }
    }
}

}  // namespace
