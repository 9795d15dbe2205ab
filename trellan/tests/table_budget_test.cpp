// The tables of one file share kMaxFileTableEntries rows, whatever the number of tracks: tracks
// each within kMaxTableEntries cost no more together than one such track. The movies are written
// here, one track of one sample for each row of a case, each track's stsz then made to claim its
// rows (one byte each; stts and stsc still place one sample, so the table is cut to it after
// its rows were allocated, as a hostile file's is), the file padded with zeros so that it has a
// byte for every sample claimed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

constexpr uint64_t kFileRows = kMaxFileTableEntries;

struct ClaimedTrack {
    const char* handler;
    uint64_t rows;  // the one-byte samples its stsz claims
    int damage;     // what GetTrackDamage answers for it
};

mp4write::Bytes entryFor(const std::string& handler) {
    if (handler == "vide") {
        const mp4write::Bytes avcC = {1,    0x42, 0, 0x1E, 0xFF, 0xE1, 0,   2,
                                      0x67, 0x42, 1, 0,    2,    0x68, 0xCE};
        return mp4write::visualEntry("avc1", 16, 16, {mp4write::box("avcC", avcC)});
    }
    if (handler == "soun") return mp4write::audioEntry("sowt", 2, 16, 48000, {});
    return mp4write::metadataEntry("mett", {});
}

void putBe32(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The tracks in file order, ids from 1.
std::vector<uint8_t> movieClaiming(const std::vector<ClaimedTrack>& tracks) {
    mp4write::FileSpec spec;
    for (size_t i = 0; i < tracks.size(); ++i) {
        mp4write::TrackSpec t;
        t.id = static_cast<uint32_t>(i + 1);
        t.handler = tracks[i].handler;
        t.sampleEntries.push_back(entryFor(t.handler));
        mp4write::Sample s;
        s.data = {0x65};
        s.duration = 1;
        t.samples.push_back(s);
        spec.tracks.push_back(std::move(t));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(mp4write::writeFile(spec, bytes, error)) << error;
    // The tracks' stsz boxes in file order: after the box header and version and flags, one
    // size for every sample, then the count.
    auto at = bytes.begin();
    uint64_t largest = 0;
    for (const ClaimedTrack& t : tracks) {
        at = std::search(at, bytes.end(), "stsz", "stsz" + 4);
        EXPECT_NE(at, bytes.end());
        const size_t fields = static_cast<size_t>(at - bytes.begin()) + 8;
        putBe32(bytes, fields, 1);
        putBe32(bytes, fields + 4, t.rows);
        largest = std::max(largest, t.rows);
        ++at;
    }
    bytes.resize(bytes.size() + largest);
    return bytes;
}

struct BudgetCase {
    const char* what;
    std::vector<ClaimedTrack> tracks;
    int initResult;
};
const BudgetCase kBudgetCases[] = {
    {"two sound tracks of half the rows each: the second takes the file past them",
     {{"vide", 1, kOk}, {"soun", kFileRows / 2, kOk}, {"soun", kFileRows / 2, kErrorLimitExceeded}},
     kOk},
    {"every row the file may hold is taken, none more: every track kept",
     {{"vide", 1, kOk}, {"soun", kFileRows / 2, kOk}, {"meta", kFileRows / 2 - 1, kOk}},
     kOk},
    // A track of the most rows one track may hold, ahead of the picture: the picture counts
    // first, wherever it lies, and a small track after the one left out still fits.
    {"the picture first, then the others in file order",
     {{"soun", kMaxTableEntries, kErrorLimitExceeded}, {"vide", 1, kOk}, {"meta", 1, kOk}},
     kOk},
    {"pictures past the file's rows refuse the file",
     {{"vide", 1, kOk}, {"vide", kFileRows, kOk}},
     kErrorLimitExceeded},
};

TEST(TableBudget, TracksShareTheFilesRowsPicturesFirst) {
    for (const BudgetCase& c : kBudgetCases) {
        SCOPED_TRACE(c.what);
        OpenBytes f(movieClaiming(c.tracks));
        ASSERT_EQ(f.initResult, c.initResult);
        if (c.initResult != kOk) continue;
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        ASSERT_EQ(tracks.size(), c.tracks.size());
        for (uint32_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(i + 1);
            ASSERT_EQ(tracks[i].trackId, i + 1);
            int damage = -1;
            ASSERT_EQ(f->GetTrackDamage(tracks[i].trackId, damage), kOk);
            EXPECT_EQ(damage, c.tracks[i].damage);
            // A track kept has its one sample; one left out has none, and its kind stays.
            EXPECT_EQ(tracks[i].samples.size(), damage == kOk ? 1u : 0u);
            EXPECT_NE(tracks[i].typeFlags, 0u);
        }
    }
}

}  // namespace
