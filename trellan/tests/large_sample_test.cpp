// Samples larger than one read and samples of many units. The fixtures are bframes_av.mp4 (6.5 s,
// 195 pictures) with filler-data NAL units put in front of one sample's own units by the fixture
// script: one unit of 11 MiB in sample 0 or in sample 100 (a key frame larger than one read of
// the reader, as an 8K camera writes them), and 2^20 one-byte units in sample 0; and clips with
// NAL lengths of 1, 2 or 3 bytes, whose start-code form is the longer one, sample 0 grown past
// one read by units after or in front of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/small_movie.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

constexpr uint32_t kFillerBytes = 11u * 1024u * 1024u;

std::vector<uint8_t> sampleBytes(TrellanFileReaderInterface* r, uint32_t trackId, uint32_t id,
                                 bool startCodes) {
    uint32_t size = 0;
    EXPECT_EQ(r->GetTrackSampleData(trackId, id, nullptr, size, startCodes), kErrorBufferTooSmall);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(r->GetTrackSampleData(trackId, id, bytes.data(), size, startCodes), kOk)
        << "sample " << id;
    bytes.resize(size);
    return bytes;
}

const TrackInformation* videoTrack(const DynArray<TrackInformation>& tracks) {
    for (const TrackInformation& t : tracks)
        if (t.typeFlags & kTrackTypeVideo) return &t;
    return nullptr;
}

struct AddedUnitsCase {
    const char* source;  // the clip the units went into
    const char* file;
    uint32_t sample;  // the sample the units went into
    bool after;       // after the sample's own units, or in front of them
    // How much larger than the source's the sample is in either form: the units with their
    // length fields, and with their start codes (the first unit written has a 4-byte code, the
    // others 3-byte ones; the source's first unit loses its 4-byte code to units in front).
    int64_t storedGrowth;
    int64_t startCodeGrowth;
};
constexpr int64_t kSeiUnits = 200 * int64_t{60000};  // 200 units of 60,000 bytes
const AddedUnitsCase kAddedUnitsCases[] = {
    {"bframes_av.mp4", "filler0.mp4", 0, false, 4 + kFillerBytes, 3 + kFillerBytes},
    {"bframes_av.mp4", "filler100.mp4", 100, false, 4 + kFillerBytes, 3 + kFillerBytes},
    {"bframes_av.mp4", "tinyunits0.mp4", 0, false, 5 << 20, 4 + ((1 << 20) - 1) * 4},
    // Short length fields: the start-code form outgrows the stored one, by one byte at least.
    {"len2.mp4", "len2_sei0.mp4", 0, true, kSeiUnits + 200 * 2, kSeiUnits + 200 * 3},
    {"len3.mp4", "len3_sei0.mp4", 0, true, kSeiUnits + 200 * 3, kSeiUnits + 200 * 3},
    // No SEI of the encoder's in front: the source's first unit keeps its 4-byte code.
    {"len1.mp4", "len1_filler0.mp4", 0, false, 42000 * 256, 4 + 255 + 41999 * 258},
};

// The stored form holds every byte the file stores, in reads of the byte source no larger than
// one; the start-code form is the source's own with the units added, as FFmpeg's filter writes
// it. The size the reader first answers is what the conversion takes, whether the caller's
// buffer holds the stored sample or not.
TEST(LargeSamples, ReadWholeInEitherForm) {
    for (const AddedUnitsCase& c : kAddedUnitsCases) {
        SCOPED_TRACE(c.file);
        OpenFile source(fixture(c.source));
        ASSERT_EQ(source.initResult, kOk);
        DynArray<TrackInformation> sourceTracks;
        ASSERT_EQ(source->GetTrackInformations(sourceTracks), kOk);
        const TrackInformation* plain = videoTrack(sourceTracks);
        ASSERT_NE(plain, nullptr);
        OpenFile f(fixture(c.file));
        ASSERT_EQ(f.initResult, kOk);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        const TrackInformation* video = videoTrack(tracks);
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->samples.size(), plain->samples.size());
        const uint32_t id = video->trackId;
        const std::vector<uint8_t> own = sampleBytes(source.reader.get(), id, c.sample, false);
        const std::vector<uint8_t> stored = sampleBytes(f.reader.get(), id, c.sample, false);
        ASSERT_EQ(int64_t(stored.size()), int64_t(own.size()) + c.storedGrowth);
        EXPECT_TRUE(c.after ? std::equal(own.begin(), own.end(), stored.begin())
                            : std::equal(own.begin(), own.end(), stored.end() - own.size()));
        EXPECT_GE(video->maxSampleSize, stored.size());
        const std::vector<uint8_t> ownCodes = sampleBytes(source.reader.get(), id, c.sample, true);
        const std::vector<uint8_t> codes = sampleBytes(f.reader.get(), id, c.sample, true);
        ASSERT_EQ(int64_t(codes.size()), int64_t(ownCodes.size()) + c.startCodeGrowth);
        EXPECT_TRUE(c.after ? std::equal(ownCodes.begin(), ownCodes.end(), codes.begin())
                            : std::equal(ownCodes.begin() + 1, ownCodes.end(),
                                         codes.end() - ownCodes.size() + 1));
        // A buffer that holds the stored sample has it read in and measured there: it is told
        // the size a buffer too small for it was told.
        uint32_t needed = 0;
        ASSERT_EQ(f->GetTrackSampleData(id, c.sample, nullptr, needed, true), kErrorBufferTooSmall);
        std::vector<uint8_t> buffer(stored.size());
        uint32_t size = static_cast<uint32_t>(buffer.size());
        const int rc = f->GetTrackSampleData(id, c.sample, buffer.data(), size, true);
        if (needed > stored.size()) {
            EXPECT_EQ(rc, kErrorBufferTooSmall);
            EXPECT_EQ(size, needed);
        } else {
            EXPECT_EQ(rc, kOk);
            EXPECT_EQ(size, codes.size());
        }
        EXPECT_EQ(sampleBytes(f.reader.get(), id, c.sample + 1, true),
                  sampleBytes(source.reader.get(), id, c.sample + 1, true));
    }
}

// A byte source over a small movie that claims to run on for gigabytes of zeros after it, and
// notes the largest read asked of it.
class LongZeroSource final : public StreamInterface {
public:
    explicit LongZeroSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    static constexpr int64_t kClaimed = int64_t{5} << 30;

    int64_t Read(void* buffer, int64_t length) override {
        largestRead = std::max(largestRead, length);
        const int64_t n = std::min(length, Size() - pos_);
        auto* out = static_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = pos_ + i;
            out[i] = at < int64_t(bytes_.size()) ? bytes_[at] : 0;
        }
        pos_ += n;
        return n;
    }
    bool Seek(int64_t position) override {
        pos_ = position;
        return position >= 0 && position <= Size();
    }
    int64_t Tell() override { return pos_; }
    int64_t Size() override { return int64_t(bytes_.size()) + kClaimed; }

    int64_t largestRead = 0;

private:
    std::vector<uint8_t> bytes_;
    int64_t pos_ = 0;
};

// A one-sample movie whose sample table claims `claimed` bytes at the sample's place.
std::vector<uint8_t> movieClaiming(uint32_t claimed) {
    std::vector<uint8_t> bytes = trellan_test::oneSampleMovie(
        "meta", mp4write::metadataEntry("mett", {}), std::vector<uint8_t>(64, 7));
    const auto at = std::search(bytes.begin(), bytes.end(), "stsz", "stsz" + 4);
    EXPECT_NE(at, bytes.end());
    // Version and flags, one size for every sample (0: a table follows), count, the table.
    const size_t size = static_cast<size_t>(at - bytes.begin()) + 8;
    const bool oneSize = bytes[size] | bytes[size + 1] | bytes[size + 2] | bytes[size + 3];
    const size_t field = oneSize ? size : size + 8;
    for (int i = 0; i < 4; ++i) bytes[field + i] = uint8_t(claimed >> (24 - 8 * i));
    return bytes;
}

// The largest sample a codec level allows reads; a size past it is refused before anything of
// it is read, and does not raise the size a caller's buffers are made for, however much the
// file holds.
TEST(LargeSamples, SizeBeyondEveryLevelIsRefusedUnread) {
    struct Case {
        uint32_t claimed;
        int expected;
    };
    const Case cases[] = {
        {kMaxReadBytes + 1, kOk},  // over one read: read in pieces
        {kMaxSampleBytes + 1, kErrorLimitExceeded},
        {0xFFFFFFFFu, kErrorLimitExceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed);
        LongZeroSource source(movieClaiming(c.claimed));
        ReaderPtr r(TrellanFileReaderInterface::Create());
        ASSERT_EQ(r->Initialize(&source), kOk);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(r->GetTrackInformations(tracks), kOk);
        ASSERT_EQ(tracks.size(), 1u);
        ASSERT_EQ(tracks[0].samples.size(), 1u);
        const uint32_t id = tracks[0].trackId;
        const int64_t readsBefore = source.largestRead;
        uint32_t size = 0;
        if (c.expected != kOk) {
            EXPECT_EQ(tracks[0].maxSampleSize, 0u);
            EXPECT_EQ(r->GetTrackSampleData(id, 0, nullptr, size, false), c.expected);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(source.largestRead, readsBefore) << "the sample's bytes were read";
            continue;
        }
        EXPECT_EQ(tracks[0].maxSampleSize, c.claimed);
        std::vector<uint8_t> buffer(c.claimed, 1);
        size = c.claimed;
        ASSERT_EQ(r->GetTrackSampleData(id, 0, buffer.data(), size, false), kOk);
        EXPECT_EQ(size, c.claimed);
        EXPECT_LE(source.largestRead, int64_t{kMaxReadBytes});
        EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 64, 7), 64);
    }
}

}  // namespace
