// The reader's in-memory picture of one file: brands and, per track, its header values,
// sample descriptions and the sample table expanded to one row per sample. Built once by
// Initialize (moov_parser, sample_table) and read by every query afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "trellan/include/trellan/trellan_types.h"
#include "trellan/src/table_memory.h"

namespace trellan {

using Bytes = std::vector<uint8_t>;

// How the samples of a description are framed. AnnexB: an H.264 or HEVC description without a
// configuration record to convert with (none, an empty one, or one itself in start-code form):
// its samples are taken to carry start codes and their parameter sets in band, and go to the
// decoder as stored, as FFmpeg's filters pass them on.
enum class NalFraming { None, H264, Hevc, AnnexB };

struct SampleDescription {
    TRELLAN::FourCC format;
    bool visual = false;
    bool audio = false;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;       // hertz; an AAC entry's is its configuration's when that parses
    uint32_t entrySampleRate = 0;  // hertz: the entry's own rate field
    uint32_t sampleBits = 0;
    uint32_t pcmFlags = 0;  // kPcmFlag* bits, for PCM entries
    bool pcm = false;

    // Child boxes the queries look at, payload only (after the 8/16-byte header).
    bool hasAvcC = false, hasHvcC = false, hasEsds = false;
    bool hasChnl = false, hasVrvC = false, hasSpaC = false, hasSpcC = false;
    Bytes avcC, hvcC, esds, chnl, vrvC, spaC, spcC;

    // Start-code conversion, filled from avcC/hvcC when they parse (see NalFraming).
    NalFraming framing = NalFraming::None;
    uint32_t nalLengthSize = 0;  // 1..4; 0 when the record is missing or broken
    Bytes annexBParameterSets;   // every parameter set, each behind 00 00 00 01
    Bytes annexBSps;             // H.264: the SPS part of the above
    Bytes annexBPps;             // H.264: the PPS part of the above
    std::vector<std::pair<uint32_t, Bytes>> parameterSets;  // (kConfig* type, NAL unit)
};

constexpr uint32_t kPcmFlagFloat = 0x1;
constexpr uint32_t kPcmFlagBigEndian = 0x2;
constexpr uint32_t kPcmFlagSigned = 0x4;

struct Reference {
    TRELLAN::FourCC type;
    std::vector<uint32_t> ids;
};

// Samples from `firstSample` on, each `delta` track units long, the first at `firstTime`.
struct TimeRun {
    uint32_t firstSample = 0;
    uint32_t delta = 0;
    uint64_t firstTime = 0;
};

struct Track {
    uint32_t id = 0;
    TRELLAN::FourCC handler;
    uint32_t typeFlags = 0;
    uint32_t featureFlags = 0;
    uint16_t alternateGroup = 0;  // 0 also when no other track read shares it
    uint32_t tkhdWidth = 0;       // pixels (integer part of 16.16)
    uint32_t tkhdHeight = 0;
    uint32_t timescale = 0;  // mdhd units per second
    uint64_t mediaDuration = 0;
    bool durationKnown = true;
    std::vector<Reference> references;
    // The entries of `stsd` the reader read, and how many it lists past those, left out unread
    // for the file's bound (TRELLAN::kMaxFileSampleDescriptions).
    std::vector<SampleDescription> descriptions;
    uint32_t descriptionsLeftOut = 0;

    // Sample table, one row per sample in decoding order. Columns that real files fill
    // with few values are kept compact: decoding times as runs of equal durations when
    // those are few, composition offsets only when some are non-zero, and description
    // indexes only when the samples use more than one.
    Column<uint64_t> offset;
    Column<uint32_t> size;
    std::vector<TimeRun> timeRuns;        // when not empty: the decoding times
    Column<uint64_t> decodeTimes;         // otherwise: one per sample, track units
    uint32_t lastDuration = 0;            // with decodeTimes: the last sample's duration
    Column<int32_t> compositionOffsets;   // track units; empty: all 0
    Column<uint32_t> descriptionIndexes;  // 1-based; empty: all `sharedDescriptionIndex`
    uint32_t sharedDescriptionIndex = 1;
    std::vector<uint32_t> syncSamples;  // sorted 0-based ids; unused when allSync
    bool allSync = true;
    uint32_t maxStoredSize = 0;
    uint32_t maxOutputSize = 0;  // bound for either output form

    // The edit the reader applies (see sample_table.h).
    uint64_t editDelayMovieUnits = 0;
    int64_t editMediaTime = 0;
    int64_t editDelayTrackUnits = 0;
    // Sorted ids of the samples past the edit's end kept for the decoding of presented ones
    // (B-frames' later references): decoded, not shown.
    std::vector<uint32_t> unpresentedSamples;
    uint32_t timingRepairs = 0;  // TRELLAN::kTimingRepair* bits
    // Samples the tables list whose bytes lie past the end of the file, with the samples after
    // them: cut off (a copy cut short). Of sound, only those after its last readable sample.
    uint32_t samplesPastEnd = 0;
    // Sorted ids of sound samples whose bytes lie past the end of the file, listed because
    // readable sound follows them: reading one answers kErrorUnreadable.
    std::vector<uint32_t> unreadableSamples;
    // kOk, or the code a damaged track's boxes gave; such a track is kept without samples
    // or descriptions (see moov_parser.h).
    int damage = 0;

    uint32_t sampleCount() const { return static_cast<uint32_t>(size.size()); }
    bool isUnreadable(uint32_t sampleId) const {
        return !unreadableSamples.empty() &&
               std::binary_search(unreadableSamples.begin(), unreadableSamples.end(), sampleId);
    }
    bool isSync(uint32_t sampleId) const;
    // Decoding time and duration in track units.
    uint64_t decodeTime(uint32_t sampleId) const {
        if (timeRuns.empty()) return decodeTimes[sampleId];
        const TimeRun& r = runOf(sampleId);
        return r.firstTime + uint64_t(sampleId - r.firstSample) * r.delta;
    }
    uint32_t duration(uint32_t sampleId) const {
        if (!timeRuns.empty()) return runOf(sampleId).delta;
        return sampleId + 1 < sampleCount()
                   ? static_cast<uint32_t>(decodeTimes[sampleId + 1] - decodeTimes[sampleId])
                   : lastDuration;
    }
    // Sum of every sample's duration.
    uint64_t totalDuration() const {
        const uint32_t n = sampleCount();
        return n == 0 ? 0 : decodeTime(n - 1) + duration(n - 1) - decodeTime(0);
    }
    int32_t compositionOffset(uint32_t sampleId) const {
        return compositionOffsets.empty() ? 0 : compositionOffsets[sampleId];
    }
    uint32_t descriptionIndex(uint32_t sampleId) const {
        return descriptionIndexes.empty() ? sharedDescriptionIndex : descriptionIndexes[sampleId];
    }
    // Presentation time on the movie timeline and duration, in milliseconds (truncated,
    // clamped to [0, 2^32-1]).
    uint32_t ptsMs(uint32_t sampleId) const;
    uint32_t durationMs(uint32_t sampleId) const;
    // (ptsMs, id) of every sample in decoding order, into sampleCount() rows of `out`.
    void timestamps(TRELLAN::TimestampIDPair* out) const;

private:
    // The run holding a sample; timeRuns is sorted by firstSample and starts at sample 0.
    const TimeRun& runOf(uint32_t sampleId) const {
        auto after =
            std::upper_bound(timeRuns.begin(), timeRuns.end(), sampleId,
                             [](uint32_t id, const TimeRun& r) { return id < r.firstSample; });
        return *(after - 1);
    }
};

// A box payload inside the in-memory `moov`, which outlives the RawTables that point into it.
struct BoxView {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

// Raw boxes of a track kept between the parse of `trak` and the build of its sample table.
struct RawTables {
    BoxView stsz, stz2, stco, co64, stsc, stts, ctts, stss, elst;
    bool hasStsz = false, hasStz2 = false, hasStco = false, hasCo64 = false, hasStsc = false,
         hasStts = false, hasCtts = false, hasStss = false, hasElst = false;
    uint8_t elstVersion = 0;
};

struct FileModel {
    bool hasFtyp = false;
    TRELLAN::FourCC majorBrand;
    uint32_t minorVersion = 0;
    std::vector<TRELLAN::FourCC> compatibleBrands;
    uint32_t movieTimescale = 0;
    // The movie has an `mvex` box: its samples may lie in movie fragments.
    bool announcesFragments = false;
    // The tracks read, in file order (TRELLAN::kMaxTracks), and those the file lists past them.
    std::vector<Track> tracks;
    uint32_t tracksLeftOut = 0;
    uint32_t soundTracksLeftOut = 0;

    const Track* findTrack(uint32_t id) const {
        for (const Track& t : tracks)
            if (t.id == id) return &t;
        return nullptr;
    }
};

}  // namespace trellan
