// What the boxes a file's bytes size cost the reader beyond their own bytes, where nothing else
// bounds them (docs/ARCHITECTURE.md, "What a file can cost"): the movies are written here, each
// with one box grown to megabytes of the smallest items it can hold, and what the reader
// allocates through operator new as it opens them and answers for them is measured against the
// box's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/allocation_meter.h"
#include "trellan/tests/small_movie.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

// What every case may take beyond its factor: the reader's own records of a small movie.
constexpr uint64_t kBaseBytes = 1u << 20;

struct CostCase {
    const char* what;
    mp4write::FileSpec spec;
    uint64_t boxBytes;  // the bytes of the grown box
    double factor;      // what the reader may allocate for each of them, at most
};

// A video track of one sample that refers to track 1 by `boxes` references of `ids` ids each.
CostCase references(const char* what, uint32_t boxes, uint32_t ids, double factor) {
    mp4write::FileSpec spec;
    spec.tracks.push_back(oneSampleTrack(1, "vide"));
    for (uint32_t i = 0; i < boxes; ++i)
        spec.tracks[0].references.push_back({"cdsc", std::vector<uint32_t>(ids, 1)});
    return {what, spec, uint64_t(boxes) * (8 + 4 * uint64_t(ids)), factor};
}

// An hvc1 track whose record holds `sets` parameter sets of one byte each, in one array.
CostCase hevcSets(const char* what, uint16_t sets, double factor) {
    mp4write::Bytes hvcC(21, 0);
    hvcC[0] = 1;
    hvcC.push_back(0xFF);  // length size 4
    hvcC.push_back(1);     // one array
    hvcC.push_back(33);    // of sequence parameter sets
    hvcC.push_back(uint8_t(sets >> 8));
    hvcC.push_back(uint8_t(sets));
    for (uint32_t i = 0; i < sets; ++i) {
        hvcC.push_back(0);
        hvcC.push_back(1);
        hvcC.push_back(0x42);
    }
    mp4write::FileSpec spec;
    spec.tracks.push_back(oneSampleTrack(1, "vide"));
    spec.tracks[0].sampleEntries = {
        mp4write::visualEntry("hvc1", 16, 16, {mp4write::box("hvcC", hvcC)})};
    return {what, spec, hvcC.size(), factor};
}

TEST(FileCost, GrownBoxesCostTheReaderAFewTimesTheirBytes) {
    const CostCase cases[] = {
        // Kept once by the reader and copied once into the track list.
        references("a reference of a million ids", 1, 1000000, 2),
        // Each reference read is a record of its own: only the first few are read.
        references("references by the hundred thousand", 500000, 0, 0),
        // Each set is kept as a unit and behind a start code (prepareNalFraming), and copied
        // once more into the configuration entries asked for: an HEVC record listing more sets
        // than a stream's ids allow is no record to convert with, and keeps none of them.
        hevcSets("an HEVC record of 65,535 one-byte parameter sets", 65535, 2),
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenBytes f(written(c.spec), false);
        AllocationMeter meter;
        ASSERT_EQ(f->Initialize(&f.source), kOk);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        DynArray<DecoderSpecificInfo> configs;
        ASSERT_EQ(f->GetDecoderConfiguration(1, 0, configs), kOk);
        EXPECT_LE(meter.peakBytes(), uint64_t(c.factor * c.boxBytes) + kBaseBytes)
            << "for " << c.boxBytes << " bytes";
    }
}

}  // namespace
