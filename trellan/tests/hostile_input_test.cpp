// Truncated, bit-flipped and hand-broken files: every answer is an error code or a shorter but
// valid reading, never a crash, hang or read outside a buffer (run under ASan/UBSan too).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/small_movie.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

const char* const kFixtures[] = {"h264_bframes", "hevc",     "aac_51", "av",    "zel1",
                                 "layout",       "moovlast", "pcm",    "noftyp"};

// Samples per track the sweep reads: enough to cross chunk and description changes without
// making hundreds of variants slow under the sanitizers.
constexpr uint32_t kSamplesPerTrack = 40;

// Calls every query on every track; answers whether every listed sample could be read.
bool exerciseAll(TrellanFileReaderInterface* r) {
    FourCC brand;
    uint32_t u = 0;
    DynArray<FourCC> brands;
    r->GetMajorBrand(brand, 0);
    r->GetMinorVersion(u, 0);
    r->GetCompatibleBrands(brands, 0);
    DynArray<TrackInformation> tracks;
    if (r->GetTrackInformations(tracks) != kOk) return false;
    bool allRead = true;
    for (const TrackInformation& t : tracks) {
        float seconds;
        r->GetDisplayWidth(t.trackId, u);
        r->GetDisplayHeight(t.trackId, u);
        r->GetTrackDuration(t.trackId, seconds);
        DynArray<TimestampIDPair> pairs;
        r->GetTrackTimestamps(t.trackId, pairs);
        std::vector<uint8_t> buffer(t.maxSampleSize);
        const uint64_t n = t.samples.size();
        for (uint64_t i = 0; i < n; ++i) {
            if (i >= kSamplesPerTrack && i + 1 != n) continue;
            const uint32_t id = t.samples[i].sampleId;
            for (bool startCodes : {false, true}) {
                uint32_t size = static_cast<uint32_t>(buffer.size());
                int rc = r->GetTrackSampleData(t.trackId, id, buffer.data(), size, startCodes);
                // maxSampleSize bounds every answer, so the packet-sized buffer always fits.
                EXPECT_NE(rc, kErrorBufferTooSmall) << "track " << t.trackId << " sample " << id;
                if (rc == kOk) {
                    EXPECT_LE(size, buffer.size());
                }
                if (!startCodes && rc != kOk) allRead = false;
            }
            DynArray<DecoderSpecificInfo> configs;
            DynArray<uint32_t> times;
            vrvCProperty vrvc;
            spaCProperty spac;
            chnlProperty chnl;
            uint64_t dts;
            int32_t cto;
            r->GetDecoderConfiguration(t.trackId, id, configs);
            r->GetSampleTimestamps(t.trackId, id, times);
            r->GetSyncSampleId(t.trackId, id, false, u);
            r->GetSyncSampleId(t.trackId, id, true, u);
            r->GetDecoderCodeType(t.trackId, id, brand);
            r->GetSampleDuration(t.trackId, id, u);
            r->GetPropertyVrvC(t.trackId, id, vrvc);
            r->GetPropertySpaC(t.trackId, id, spac);
            r->GetPropertyChnl(t.trackId, id, chnl);
            r->GetAudioChannelCount(t.trackId, id, u);
            r->GetSampleMediaTimes(t.trackId, id, dts, cto, u);
        }
    }
    return allRead;
}

// A cut file also says how many of each track's listed samples it lost: with the samples it
// keeps, the whole file's count, so that a player can tell a copy cut short from a clip's end.
TEST(HostileInput, TruncationAtEveryPercentGivesErrorOrIntactPrefix) {
    for (const char* name : kFixtures) {
        const auto whole = readBytes(fixture(std::string(name) + ".mp4"));
        ASSERT_FALSE(whole.empty()) << name;
        OpenBytes all(whole);
        ASSERT_EQ(all.initResult, kOk) << name;
        DynArray<TrackInformation> wholeTracks;
        ASSERT_EQ(all->GetTrackInformations(wholeTracks), kOk) << name;
        for (int percent = 0; percent < 100; ++percent) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * percent / 100);
            OpenBytes f(std::move(cut));
            if (f.initResult != kOk) {
                EXPECT_TRUE(f.initResult == kErrorInvalidContainer ||
                            f.initResult == kErrorUnreadable)
                    << name << " at " << percent << "%: " << f.initResult;
                continue;
            }
            // Every sample the reader still lists lies wholly inside the cut file.
            EXPECT_TRUE(exerciseAll(f.reader.get())) << name << " at " << percent << "%";
            DynArray<TrackInformation> tracks;
            ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
            for (const TrackInformation& t : tracks) {
                uint32_t lost = 0;
                ASSERT_EQ(f->GetTrackSamplesPastEnd(t.trackId, lost), kOk);
                for (const TrackInformation& w : wholeTracks) {
                    if (w.trackId != t.trackId) continue;
                    EXPECT_EQ(t.samples.size() + lost, w.samples.size())
                        << name << " at " << percent << "%, track " << t.trackId;
                }
            }
        }
    }
}

// The answers Initialize may give a broken file.
bool isRefusal(int rc) {
    return rc == kErrorUnreadable || rc == kErrorInvalidContainer || rc == kErrorOutOfMemory ||
           rc == kErrorLimitExceeded || rc == kErrorUnsupported || rc == kErrorMovieFragments;
}

// Every sample the reader lists lies wholly inside the file and reads back at its listed size,
// or is a sound sample listed unreadable: size 0, refused on read, and followed by a readable one.
::testing::AssertionResult samplesLieInsideFile(TrellanFileReaderInterface* r, uint64_t fileSize) {
    DynArray<TrackInformation> tracks;
    const int listed = r->GetTrackInformations(tracks);
    if (listed != kOk) return ::testing::AssertionFailure() << "no track list: " << listed;
    for (const TrackInformation& t : tracks) {
        std::vector<uint8_t> buffer(t.maxSampleSize);
        bool unreadableLast = false;
        for (const SampleInformation& s : t.samples) {
            uint32_t size = static_cast<uint32_t>(buffer.size());
            if ((t.typeFlags & kTrackTypeAudio) && s.sampleSize == 0 &&
                r->GetTrackSampleData(t.trackId, s.sampleId, buffer.data(), size, false) ==
                    kErrorUnreadable) {
                unreadableLast = true;
                continue;
            }
            unreadableLast = false;
            uint64_t offset = 0;
            if (r->GetSampleOffset(t.trackId, s.sampleId, offset) != kOk || offset > fileSize ||
                s.sampleSize > fileSize - offset) {
                return ::testing::AssertionFailure()
                       << "track " << t.trackId << " sample " << s.sampleId << " at " << offset
                       << " size " << s.sampleSize << " runs past the file of " << fileSize;
            }
            if (s.sampleSize > t.maxSampleSize) {
                return ::testing::AssertionFailure() << "track " << t.trackId << " sample "
                                                     << s.sampleId << " beyond maxSampleSize";
            }
            size = static_cast<uint32_t>(buffer.size());
            const int rc = r->GetTrackSampleData(t.trackId, s.sampleId, buffer.data(), size, false);
            if (rc != kOk || size != s.sampleSize) {
                return ::testing::AssertionFailure()
                       << "track " << t.trackId << " sample " << s.sampleId << " read " << rc
                       << " with " << size << " of " << s.sampleSize << " bytes";
            }
        }
        if (unreadableLast) {
            return ::testing::AssertionFailure()
                   << "track " << t.trackId << " ends on an unreadable sample";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(HostileInput, SingleByteFlipsNeverCrash) {
    std::mt19937 random(20261214);
    for (const char* name : kFixtures) {
        const auto whole = readBytes(fixture(std::string(name) + ".mp4"));
        // Flips land mostly in the boxes (the first and last 4 KiB hold ftyp and moov in
        // either order); the sample bytes between matter less to the parser.
        for (int i = 0; i < 300; ++i) {
            size_t span = std::min<size_t>(whole.size(), 4096);
            size_t at = (i % 3 == 0)   ? random() % whole.size()
                        : (i % 3 == 1) ? random() % span
                                       : whole.size() - 1 - random() % span;
            std::vector<uint8_t> bytes = whole;
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            if (i % 7 == 0) bytes[at] = 0xFF;
            const uint64_t size = bytes.size();
            OpenBytes f(std::move(bytes));
            // Outside sanitizer runs these outcomes are what is checked: a plain refusal, or a
            // reading whose every sample lies inside the file.
            if (f.initResult != kOk) {
                EXPECT_TRUE(isRefusal(f.initResult))
                    << name << " flip at " << at << ": " << f.initResult;
                continue;
            }
            EXPECT_TRUE(samplesLieInsideFile(f.reader.get(), size)) << name << " flip at " << at;
            exerciseAll(f.reader.get());
        }
    }
}

// Offset of the first box of `type` (its size field), found by its type bytes.
size_t findBox(const std::vector<uint8_t>& b, const char* type) {
    for (size_t i = 4; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], type, 4) == 0) return i - 4;
    ADD_FAILURE() << "no " << type;
    return 0;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

struct BrokenCase {
    const char* what;
    const char* box;
    size_t fieldOffset;  // from the box start
    uint32_t value;
    int expected;
};
const BrokenCase kBrokenCases[] = {
    {"sample count past the table cap", "stsz", 16, 0xFFFFFFFF, kErrorLimitExceeded},
    {"sample count past the file size", "stsz", 16, 1000000, kErrorInvalidContainer},
    {"stts entry count past the cap", "stts", 12, 20000000, kErrorLimitExceeded},
    {"stts entries past the box", "stts", 12, 1000, kErrorInvalidContainer},
    {"stsc naming a missing description", "stsc", 24, 5, kErrorInvalidContainer},
    {"stsc first chunk 0", "stsc", 16, 0, kErrorInvalidContainer},
    {"chunk count past the box", "stco", 12, 100000, kErrorInvalidContainer},
    {"box smaller than its header", "mdhd", 0, 4, kErrorInvalidContainer},
    {"box larger than its parent", "stbl", 0, 0x7FFFFFF0, kErrorInvalidContainer},
    {"moov running past the file", "moov", 0, 0x7FFFFFF0, kErrorInvalidContainer},
    {"mdhd timescale 0", "mdhd", 20, 0, kErrorInvalidContainer},
    {"stsd announcing more entries than it holds", "stsd", 12, 3, kErrorInvalidContainer},
};

TEST(HostileInput, BrokenTablesGiveTheirCodes) {
    for (const BrokenCase& c : kBrokenCases) {
        std::vector<uint8_t> b = smallMovie();
        put32(b, findBox(b, c.box) + c.fieldOffset, c.value);
        OpenBytes f(std::move(b));
        EXPECT_EQ(f.initResult, c.expected) << c.what;
    }
}

// Samples at one decoding time (stts deltas of 0) get times of their own: what the media
// header leaves over the other deltas when it gives each at least half the shortest of those,
// otherwise a share of the delta before them (of the first one, at the start). The other
// samples keep their decoding times where they can.
struct ZeroDeltaCase {
    const char* what;
    std::vector<uint32_t> durations;  // stts deltas as written, milliseconds
    uint32_t headerDuration;          // mdhd duration; 0: the sum the writer puts there
    std::vector<uint64_t> decodeTimes;
};
const ZeroDeltaCase kZeroDeltaCases[] = {
    {"pairs at one time, the header filled", {100, 0, 100, 0, 100}, 0, {0, 50, 100, 150, 200}},
    {"other deltas before a pair", {50, 50, 100, 0, 50}, 0, {0, 50, 100, 150, 200}},
    {"zeros at the start", {0, 0, 300, 100}, 0, {0, 100, 200, 300}},
    {"the header leaves their time", {100, 100, 0, 0}, 400, {0, 100, 200, 300}},
    {"the header leaves too little", {100, 100, 0, 0}, 210, {0, 100, 133, 166}},
};

TEST(HostileInput, ZeroDeltasGetTheTimeTheirTableOrHeaderLeaves) {
    for (const ZeroDeltaCase& c : kZeroDeltaCases) {
        mp4write::FileSpec spec;
        mp4write::TrackSpec t;
        t.sampleEntries.push_back(mp4write::visualEntry("avc1", 16, 16, {}));
        for (uint32_t d : c.durations) {
            mp4write::Sample s;
            s.data = {1, 2, 3};
            s.duration = d;
            t.samples.push_back(s);
        }
        spec.tracks.push_back(t);
        std::vector<uint8_t> b;
        std::string error;
        ASSERT_TRUE(mp4write::writeFile(spec, b, error)) << error;
        // mdhd version 0: header, version and flags, creation, modification, timescale.
        if (c.headerDuration != 0) put32(b, findBox(b, "mdhd") + 8 + 4 + 12, c.headerDuration);
        OpenBytes f(std::move(b));
        ASSERT_EQ(f.initResult, kOk) << c.what;
        uint32_t repairs = 0;
        ASSERT_EQ(f->GetTrackTimingRepairs(1, repairs), kOk);
        EXPECT_EQ(repairs, kTimingRepairZeroDeltasFilled) << c.what;
        for (uint32_t i = 0; i < c.decodeTimes.size(); ++i) {
            uint64_t decodeTime = 0;
            int32_t offset = 0;
            uint32_t duration = 0;
            ASSERT_EQ(f->GetSampleMediaTimes(1, i, decodeTime, offset, duration), kOk);
            EXPECT_EQ(decodeTime, c.decodeTimes[i]) << c.what << " sample " << i;
        }
    }
}

// An AAC sound track's times count only as far as its access units play (1024 samples each at
// the core rate): a table that claims far more is read at the entry's rate when its deltas fit
// there, or has its deltas longer than any unit cut to the usual one; tables that real writers
// make (another timescale, HE-AAC timed at its output rate, a gap) are kept as they are.
struct SoundTimesCase {
    const char* what;
    uint32_t timescale;                                 // mdhd
    uint32_t coreRate;                                  // the AudioSpecificConfig's: 48000 or 24000
    std::vector<std::pair<uint32_t, uint32_t>> deltas;  // (samples, delta) as written
    uint32_t repairs;
    uint32_t timescaleRead;
    uint64_t endUnits;  // the last sample's end, at timescaleRead
};
constexpr uint32_t kCut = kTimingRepairLongDeltasCut;
constexpr uint32_t kRate = kTimingRepairTimescaleReplaced;
const SoundTimesCase kSoundTimesCases[] = {
    {"AAC-LC at its rate", 48000, 48000, {{40, 1024}}, 0, 48000, 40 * 1024},
    {"HE-AAC at its output rate", 48000, 24000, {{40, 2048}}, 0, 48000, 40 * 2048},
    {"timed in milliseconds", 1000, 48000, {{40, 21}}, 0, 1000, 40 * 21},
    {"a gap of a second", 48000, 48000, {{20, 1024}, {1, 48000}, {19, 1024}}, 0, 48000, 87936},
    {"every delta a second", 48000, 48000, {{40, 48000}}, kCut, 48000, 40 * 1024},
    {"every delta four units", 48000, 48000, {{40, 4096}}, kCut, 48000, 40 * 1024},
    {"the last delta 2^32-1", 48000, 48000, {{39, 1024}, {1, 0xFFFFFFFF}}, kCut, 48000, 40 * 1024},
    {"half the deltas a second", 48000, 48000, {{20, 1024}, {20, 48000}}, kCut, 48000, 40 * 1024},
    {"three samples, a second each", 48000, 48000, {{3, 48000}}, kCut, 48000, 3 * 1024},
    {"timescale 1", 1, 48000, {{40, 1024}}, kRate, 48000, 40 * 1024},
    {"HE-AAC, timescale 1", 1, 24000, {{40, 2048}}, kRate, 48000, 40 * 2048},
    {"timescale 1, a unit a second", 1, 48000, {{40, 1}}, kRate | kCut, 48000, 40 * 1024},
};

TEST(HostileInput, SoundTimesAreBoundedByWhatTheirAccessUnitsPlay) {
    for (const SoundTimesCase& c : kSoundTimesCases) {
        mp4write::FileSpec spec;
        mp4write::TrackSpec t;
        t.handler = "soun";
        t.timescale = c.timescale;
        // AAC-LC, stereo, at 48 kHz (index 3) or 24 kHz (index 6).
        const mp4write::Bytes asc =
            c.coreRate == 48000 ? mp4write::Bytes{0x11, 0x90} : mp4write::Bytes{0x13, 0x10};
        t.sampleEntries.push_back(
            mp4write::audioEntry("mp4a", 2, 16, c.coreRate, {mp4write::esdsBox(0x40, 5, asc)}));
        for (const auto& run : c.deltas) {
            for (uint32_t i = 0; i < run.first; ++i) {
                mp4write::Sample s;
                s.data = {0x21, 0x10, 0x04};
                s.duration = run.second;
                t.samples.push_back(s);
            }
        }
        spec.tracks.push_back(t);
        std::vector<uint8_t> b;
        std::string error;
        ASSERT_TRUE(mp4write::writeFile(spec, b, error)) << error;
        OpenBytes f(std::move(b));
        ASSERT_EQ(f.initResult, kOk) << c.what;
        uint32_t repairs = 99, timescale = 0;
        ASSERT_EQ(f->GetTrackTimingRepairs(1, repairs), kOk);
        EXPECT_EQ(repairs, c.repairs) << c.what;
        ASSERT_EQ(f->GetTrackTimescale(1, timescale), kOk);
        EXPECT_EQ(timescale, c.timescaleRead) << c.what;
        const uint32_t last = static_cast<uint32_t>(t.samples.size() - 1);
        uint64_t decodeTime = 0;
        int32_t offset = 0;
        uint32_t duration = 0;
        ASSERT_EQ(f->GetSampleMediaTimes(1, last, decodeTime, offset, duration), kOk);
        EXPECT_EQ(decodeTime + duration, c.endUnits) << c.what;
        // Nor does the header's length claim more than the data plays (the writer wraps the
        // sum of 2^32-1 and the rest to a shorter one).
        float seconds = 0;
        ASSERT_EQ(f->GetTrackDuration(1, seconds), kOk);
        EXPECT_LE(seconds, double(c.endUnits) / c.timescaleRead + 1e-3) << c.what;
    }
}

// A damaged track other than the video costs only itself: it is listed without samples, with
// the code its boxes gave, and every other track reads as in the intact file. A damaged video
// track still refuses the file. The files are made by make_fixtures.sh.
struct SideTrackCase {
    const char* file;
    const char* intact;
    int initResult;
    uint32_t damagedTrack;
};
const SideTrackCase kSideTrackCases[] = {
    {"sound_timescale0", "av", kOk, 2},
    {"sound_stts_past_box", "av", kOk, 2},
    {"meta_timescale0", "zel1", kOk, 4},  // the projection metadata track
    {"video_timescale0", "av", kErrorInvalidContainer, 0},
};

TEST(HostileInput, DamagedSideTrackIsListedWithoutSamples) {
    for (const SideTrackCase& c : kSideTrackCases) {
        OpenFile f(fixture(std::string(c.file) + ".mp4"));
        ASSERT_EQ(f.initResult, c.initResult) << c.file;
        if (c.initResult != kOk) continue;
        OpenFile intact(fixture(std::string(c.intact) + ".mp4"));
        ASSERT_EQ(intact.initResult, kOk) << c.intact;
        DynArray<TrackInformation> tracks, intactTracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        ASSERT_EQ(intact->GetTrackInformations(intactTracks), kOk);
        ASSERT_EQ(tracks.size(), intactTracks.size()) << c.file;
        for (uint64_t i = 0; i < tracks.size(); ++i) {
            const TrackInformation& t = tracks[i];
            ASSERT_EQ(t.trackId, intactTracks[i].trackId) << c.file;
            EXPECT_EQ(t.typeFlags, intactTracks[i].typeFlags) << c.file;
            int damage = -1;
            ASSERT_EQ(f->GetTrackDamage(t.trackId, damage), kOk);
            if (t.trackId == c.damagedTrack) {
                EXPECT_EQ(damage, kErrorInvalidContainer) << c.file;
                EXPECT_TRUE(t.samples.empty()) << c.file;
                continue;
            }
            EXPECT_EQ(damage, kOk) << c.file << " track " << t.trackId;
            DynArray<TimestampIDPair> times, intactTimes;
            ASSERT_EQ(f->GetTrackTimestamps(t.trackId, times), kOk);
            ASSERT_EQ(intact->GetTrackTimestamps(t.trackId, intactTimes), kOk);
            ASSERT_EQ(times.size(), intactTimes.size()) << c.file << " track " << t.trackId;
            for (uint64_t s = 0; s < times.size(); ++s)
                EXPECT_EQ(times[s].timestampMs, intactTimes[s].timestampMs) << c.file;
        }
        // Every query answers on the track without samples as on any other.
        EXPECT_TRUE(exerciseAll(f.reader.get())) << c.file;
    }
}

TEST(HostileInput, ChunkOffsetPastTheEndDropsThatChunksSamples) {
    std::vector<uint8_t> b = smallMovie();
    size_t stco = findBox(b, "stco");
    put32(b, stco + 16 + 4 * 6, 0xFFFFFF00);  // chunk 7 of 10 (one sample per chunk)
    OpenBytes f(std::move(b));
    ASSERT_EQ(f.initResult, kOk);
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    EXPECT_EQ(tracks[0].samples.size(), 6u);
    EXPECT_TRUE(exerciseAll(f.reader.get()));
}

TEST(HostileInput, SampleKeptBeforeACutKeepsItsOwnDuration) {
    mp4write::TrackSpec t;
    t.sampleEntries.push_back(mp4write::visualEntry("avc1", 16, 16, {}));
    trellan_test::addTenSamples(t, 100, 1);
    std::vector<uint8_t> b = trellan_test::movieOf(t);
    ASSERT_FALSE(b.empty());
    put32(b, findBox(b, "stco") + 16 + 4 * 6, 0xFFFFFF00);  // chunk 7 of 10
    OpenBytes f(std::move(b));
    ASSERT_EQ(f.initResult, kOk);
    uint64_t decodeTime = 0;
    int32_t offset = 0;
    uint32_t duration = 0;
    ASSERT_EQ(f->GetSampleMediaTimes(1, 5, decodeTime, offset, duration), kOk);
    EXPECT_EQ(decodeTime, 100u + 101 + 102 + 103 + 104);
    EXPECT_EQ(duration, 105u);
    EXPECT_EQ(f->GetSampleMediaTimes(1, 6, decodeTime, offset, duration), kErrorSampleNotFound);
}

// Samples past the file's end are lost only where the track's edit presents them: ten pictures
// of 100 ms behind one edit that presents the first 500 ms (a trim at its end), with a chunk offset
// past the end from picture 7 or from picture 4 on (the table is cut there). A copy cut after all
// the edit presents lacks nothing; it used to count every sample cut, and the player said the file
// could not be read where the trimmed clip simply ends.
TEST(HostileInput, SamplesPastTheEndCountOnlyWhereTheEditPresentsThem) {
    struct Case {
        uint32_t editMs;  // 0: the edit presents the whole media
        uint32_t firstLost;
        uint32_t lost;
    };
    const Case kCases[] = {
        {500, 6, 0},  // every picture the edit presents is there
        {500, 3, 2},  // pictures 4 and 5 of the five it presents are not
        {0, 6, 4},
        {0, 3, 7},
    };
    for (const Case& c : kCases) {
        mp4write::TrackSpec t;
        t.sampleEntries.push_back(mp4write::visualEntry("avc1", 16, 16, {}));
        trellan_test::addTenSamples(t, 100);
        t.writeEdit = true;
        std::vector<uint8_t> b = trellan_test::movieOf(t);
        ASSERT_FALSE(b.empty());
        // elst: size, type, version and flags, entry count, then the first entry's duration.
        if (c.editMs > 0) put32(b, findBox(b, "elst") + 16, c.editMs);
        put32(b, findBox(b, "stco") + 16 + 4 * c.firstLost, 0xFFFFFF00);  // one sample a chunk
        OpenBytes f(std::move(b));
        ASSERT_EQ(f.initResult, kOk);
        uint32_t lost = 0;
        ASSERT_EQ(f->GetTrackSamplesPastEnd(1, lost), kOk);
        EXPECT_EQ(lost, c.lost) << "edit " << c.editMs << " ms, lost from sample " << c.firstLost;
    }
}

// A sound chunk whose offset lies past the end of the file loses that chunk's sound alone: the
// samples stay listed (size 0, refused with kErrorUnreadable) where readable sound follows, so
// that the sound after them plays in its time; past the last readable sample the table is cut
// and the loss counted, as for pictures. Ten 1024-sample units of AAC, two a chunk; `bad` lists
// the chunks pointed past the end.
TEST(HostileInput, SoundPastTheEndAheadOfReadableSoundStaysListedUnreadable) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> unreadable;
        uint32_t listed;
        uint32_t lost;
    };
    const Case kCases[] = {
        {"one chunk in the middle", {2}, {4, 5}, 10, 0},
        {"the first chunk", {0}, {0, 1}, 10, 0},
        {"two chunks apart", {1, 3}, {2, 3, 6, 7}, 10, 0},
        {"the last chunk", {4}, {}, 8, 2},
        {"a middle chunk and the last", {1, 4}, {2, 3}, 8, 2},
        {"from the fourth chunk on", {3, 4}, {}, 6, 4},
    };
    for (const Case& c : kCases) {
        mp4write::TrackSpec t;
        t.handler = "soun";
        t.timescale = 48000;
        t.samplesPerChunk = 2;
        t.sampleEntries.push_back(mp4write::audioEntry(
            "mp4a", 2, 16, 48000, {mp4write::esdsBox(0x40, 5, mp4write::Bytes{0x11, 0x90})}));
        trellan_test::addTenSamples(t, 1024);
        std::vector<uint8_t> b = trellan_test::movieOf(t);
        ASSERT_FALSE(b.empty());
        // The sizes claim far more than any buffer should be made for.
        const size_t stsz = findBox(b, "stsz");
        for (uint32_t chunk : c.bad) {
            put32(b, findBox(b, "stco") + 16 + 4 * chunk, 0xFFFFFF00);
            put32(b, stsz + 20 + 4 * (2 * chunk), 0x7FFFFFFF);
        }
        const uint64_t fileSize = b.size();
        OpenBytes f(std::move(b));
        ASSERT_EQ(f.initResult, kOk) << c.what;
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        ASSERT_EQ(tracks.size(), 1u);
        const TrackInformation& track = tracks[0];
        ASSERT_EQ(track.samples.size(), c.listed) << c.what;
        EXPECT_EQ(track.maxSampleSize, 3u) << c.what;
        uint32_t lost = 99;
        ASSERT_EQ(f->GetTrackSamplesPastEnd(1, lost), kOk);
        EXPECT_EQ(lost, c.lost) << c.what;
        for (uint32_t id = 0; id < c.listed; ++id) {
            const bool unreadable =
                std::find(c.unreadable.begin(), c.unreadable.end(), id) != c.unreadable.end();
            uint8_t buffer[3] = {};
            uint32_t size = sizeof buffer;
            const int rc = f->GetTrackSampleData(1, id, buffer, size, false);
            EXPECT_EQ(rc, unreadable ? kErrorUnreadable : kOk) << c.what << ", sample " << id;
            EXPECT_EQ(track.samples[id].sampleSize, unreadable ? 0u : 3u) << c.what << ", " << id;
            if (!unreadable) {
                EXPECT_EQ(buffer[2], id) << c.what;
            }
            // Its time stays its own: the sound after it is not moved up.
            uint64_t decodeTime = 0;
            int32_t offset = 0;
            uint32_t duration = 0;
            ASSERT_EQ(f->GetSampleMediaTimes(1, id, decodeTime, offset, duration), kOk);
            EXPECT_EQ(decodeTime, 1024u * id) << c.what;
        }
        EXPECT_TRUE(samplesLieInsideFile(f.reader.get(), fileSize)) << c.what;
    }
}

TEST(HostileInput, NotAnMp4) {
    const std::string text = "This is a plain text file, certainly not a movie.\n";
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        std::vector<uint8_t>(text.begin(), text.end()),
        {0, 0, 0, 8, 'f', 'r', 'e', 'e'},                          // boxes, but no moov
        {0, 0, 0, 1, 'm', 'o', 'o', 'v', 0, 0, 0, 0, 0, 0, 0, 4},  // 64-bit size below header
    };
    for (const auto& in : inputs) {
        OpenBytes f(in);
        EXPECT_EQ(f.initResult, kErrorInvalidContainer) << in.size();
        DynArray<TrackInformation> tracks;
        EXPECT_EQ(f->GetTrackInformations(tracks), kErrorNotInitialized);
    }
}

class FailingSource : public StreamInterface {
public:
    FailingSource(int64_t size, bool readFails) : size_(size), readFails_(readFails) {}
    int64_t Read(void*, int64_t) override { return readFails_ ? -1 : 0; }
    bool Seek(int64_t) override { return true; }
    int64_t Tell() override { return 0; }
    int64_t Size() override { return size_; }

private:
    int64_t size_;
    bool readFails_;
};

TEST(HostileInput, ByteSourceFailuresAreUnreadable) {
    ReaderPtr r(TrellanFileReaderInterface::Create());
    FailingSource unknownSize(-1, false), readError(1000, true), shortRead(1000, false);
    EXPECT_EQ(r->Initialize(&unknownSize), kErrorUnreadable);
    EXPECT_EQ(r->Initialize(&readError), kErrorUnreadable);
    EXPECT_EQ(r->Initialize(&shortRead), kErrorUnreadable);
    EXPECT_EQ(r->Initialize(nullptr), kErrorInvalidArgument);
}

TEST(HostileInput, NalLengthPastTheSampleFailsOnlyTheStartCodeForm) {
    // The length field claims 100 bytes; the sample holds 1.
    OpenBytes f(smallMovie({0, 0, 0, 100, 0x65}));
    ASSERT_EQ(f.initResult, kOk);
    std::vector<uint8_t> buffer(64);
    uint32_t size = 64;
    EXPECT_EQ(f->GetTrackSampleData(1, 0, buffer.data(), size, true), kErrorInvalidSample);
    size = 64;
    EXPECT_EQ(f->GetTrackSampleData(1, 0, buffer.data(), size, false), kOk);
    EXPECT_EQ(size, 5u);
}

TEST(HostileInput, BrokenAvcCRefusesOnlyTheStartCodeForm) {
    std::vector<uint8_t> b = smallMovie();
    size_t avcC = findBox(b, "avcC");
    b[avcC + 8 + 5] = 0xE5;  // five SPS announced, one present
    OpenBytes f(std::move(b));
    ASSERT_EQ(f.initResult, kOk);
    std::vector<uint8_t> buffer(64);
    uint32_t size = 64;
    EXPECT_EQ(f->GetTrackSampleData(1, 0, buffer.data(), size, true), kErrorUnsupported);
    size = 64;
    EXPECT_EQ(f->GetTrackSampleData(1, 0, buffer.data(), size, false), kOk);
}

// An H.264 or HEVC description with no record to convert its samples with gives them as stored
// in the start-code form too, as FFmpeg's filters pass such a stream on: it carries start codes
// and its parameter sets in band. Refused, every sample of such a file failed to read.
TEST(HostileInput, SamplesWithoutAConfigurationRecordGoAsStored) {
    const std::vector<uint8_t> annexB = {0, 0, 0, 1,    0x67, 0x42, 0, 0x1E, 0,
                                         0, 0, 1, 0x68, 0xCE, 0,    0, 1,    0x65};
    struct Case {
        const char* what;
        const char* format;
        std::vector<mp4write::Bytes> boxes;  // the sample entry's
    };
    const Case cases[] = {
        {"empty avcC", "avc1", {mp4write::box("avcC", {})}},
        {"avcC in start-code form", "avc1", {mp4write::box("avcC", {0, 0, 1, 0x67, 0x42})}},
        {"no avcC", "avc3", {}},
        {"empty hvcC", "hev1", {mp4write::box("hvcC", {})}},
    };
    for (const Case& c : cases) {
        OpenBytes f(trellan_test::oneSampleMovie(
            "vide", mp4write::visualEntry(c.format, 16, 16, c.boxes), annexB));
        ASSERT_EQ(f.initResult, kOk) << c.what;
        std::vector<uint8_t> buffer(64);
        uint32_t size = 64;
        ASSERT_EQ(f->GetTrackSampleData(1, 0, buffer.data(), size, true), kOk) << c.what;
        buffer.resize(size);
        EXPECT_EQ(buffer, annexB) << c.what;
    }
}

}  // namespace
