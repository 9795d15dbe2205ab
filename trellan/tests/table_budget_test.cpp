// The tables of one file share kMaxFileTableEntries rows, whatever the number of tracks: tracks
// each within kMaxTableEntries cost no more together than one such track. A table counts the
// rows it keeps after its cuts, and is built only when the rows it claims fit what is left;
// the rows the file's tables claim together are bounded too (kMaxFileTableEntriesBuilt). The
// movies are written here, one track of one sample for each row of a case, each track's stsz
// then made to claim its rows (one byte each, the file padded with zeros so that it has a byte
// for every sample claimed) and its stts and stsc to place them all (a table that holds them)
// or still one sample (cut to it after its rows were allocated, as a hostile file's is), or
// all of them behind an edit that presents the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/small_movie.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

constexpr uint64_t kFileRows = kMaxFileTableEntries;

// How a track's tables hold the rows its stsz claims.
enum class Rows {
    Held,    // stts and stsc place every one: the table keeps them
    Cut,     // stts and stsc place one sample: the table is cut to it
    Edited,  // every one placed, and an edit that presents the first: cut to it by the edit
};

struct ClaimedTrack {
    const char* handler;
    uint64_t rows;  // the one-byte samples its stsz claims
    Rows layout;
    int damage;  // what GetTrackDamage answers for it
};

void putBe32(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Where the fields of the `n`-th box of `type` start (past its header and version and flags):
// each track holds one of each table, in file order.
size_t fieldsOf(const std::vector<uint8_t>& bytes, const char* type, size_t n) {
    auto at = bytes.begin();
    for (size_t i = 0;; ++i, ++at) {
        at = std::search(at, bytes.end(), type, type + 4);
        EXPECT_NE(at, bytes.end()) << type << " " << n;
        if (at == bytes.end()) return 0;
        if (i == n) return static_cast<size_t>(at - bytes.begin()) + 8;
    }
}

// The tracks in file order, ids from 1.
std::vector<uint8_t> movieClaiming(const std::vector<ClaimedTrack>& tracks) {
    mp4write::FileSpec spec;
    for (size_t i = 0; i < tracks.size(); ++i) {
        spec.tracks.push_back(oneSampleTrack(static_cast<uint32_t>(i + 1), tracks[i].handler));
        spec.tracks.back().writeEdit = tracks[i].layout == Rows::Edited;
    }
    std::vector<uint8_t> bytes = written(spec);
    uint64_t largest = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const ClaimedTrack& t = tracks[i];
        // stsz: the size every sample has, then the count.
        const size_t stsz = fieldsOf(bytes, "stsz", i);
        putBe32(bytes, stsz, 1);
        putBe32(bytes, stsz + 4, t.rows);
        largest = std::max(largest, t.rows);
        if (t.layout == Rows::Cut) continue;
        // The one stts entry's sample count, the one stsc entry's samples per chunk.
        putBe32(bytes, fieldsOf(bytes, "stts", i) + 4, t.rows);
        putBe32(bytes, fieldsOf(bytes, "stsc", i) + 8, t.rows);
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
     {{"vide", 1, Rows::Held, kOk},
      {"soun", kFileRows / 2, Rows::Held, kOk},
      {"soun", kFileRows / 2, Rows::Held, kErrorLimitExceeded}},
     kOk},
    {"every row the file may hold is taken, none more: every track kept",
     {{"vide", 1, Rows::Held, kOk},
      {"soun", kFileRows / 2, Rows::Held, kOk},
      {"meta", kFileRows / 2 - 1, Rows::Held, kOk}},
     kOk},
    // A track of the most rows one track may hold, ahead of the picture: the picture counts
    // first, wherever it lies, and a small track after the one left out still fits.
    {"the picture first, then the others in file order",
     {{"soun", kMaxTableEntries, Rows::Held, kErrorLimitExceeded},
      {"vide", 1, Rows::Held, kOk},
      {"meta", 1, Rows::Held, kOk}},
     kOk},
    {"pictures past the file's rows refuse the file",
     {{"vide", 1, Rows::Held, kOk}, {"vide", kFileRows, Rows::Held, kOk}},
     kErrorLimitExceeded},
    // The picture's tables claim every row and its edit presents one sample: the sound fits
    // beside what the picture keeps.
    {"a table counts the rows its edit keeps",
     {{"vide", kFileRows, Rows::Edited, kOk}, {"soun", kFileRows / 2, Rows::Held, kOk}},
     kOk},
    {"a table counts the rows its other tables place",
     {{"vide", kFileRows, Rows::Cut, kOk}, {"soun", kFileRows / 2, Rows::Held, kOk}},
     kOk},
    // Built, the sound's table would keep one row; it is not built, since its rows would take
    // the file past its bound until its edit cut them.
    {"a table is built only when the rows it claims fit",
     {{"vide", 1, Rows::Held, kOk}, {"soun", kFileRows, Rows::Edited, kErrorLimitExceeded}},
     kOk},
    {"the rows the tables claim together are bounded: twice the file's rows, none more",
     {{"vide", kFileRows, Rows::Edited, kOk},
      {"soun", kFileRows - 1, Rows::Edited, kOk},
      {"meta", 2, Rows::Held, kErrorLimitExceeded}},
     kOk},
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
            // A track kept has the rows its tables hold, or its one sample after its cut; one
            // left out has none, and its kind stays.
            const ClaimedTrack& t = c.tracks[i];
            const uint64_t kept = t.layout == Rows::Held ? t.rows : 1;
            EXPECT_EQ(tracks[i].samples.size(), damage == kOk ? kept : 0u);
            EXPECT_NE(tracks[i].typeFlags, 0u);
        }
    }
}

// What the process holds in memory, in bytes.
uint64_t residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    const bool read = f != nullptr && std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    if (f != nullptr) std::fclose(f);
    EXPECT_TRUE(read);
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A picture whose tables claim every row the file may keep and whose edit presents one sample
// holds one row once it is open: the rows its edit cut are given back, 217 MB of offsets and
// sizes that the file's bound no longer counts.
TEST(TableBudget, ACutTableHoldsOnlyTheRowsItKeeps) {
    OpenBytes f(movieClaiming({{"vide", kFileRows, Rows::Edited, kOk}}), false);
    const uint64_t before = residentBytes();
    ASSERT_EQ(f->Initialize(&f.source), kOk);
    // Not a byte count: the pages of the reader's small records and of the C heap come and go.
    constexpr uint64_t kSlackBytes = 32u << 20;
    EXPECT_LE(residentBytes(), before + kSlackBytes);
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].samples.size(), 1u);
}

}  // namespace
