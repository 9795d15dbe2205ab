// vek-mp4probe: prints what the MP4 reader sees in a file.
//
//   vek-mp4probe FILE            brands, then one line per track; a track in an alternate group
//                                with others says group=<n> after its duration; a track whose
//                                damaged timing the reader mended ends in mended= and what it
//                                mended (edit, zero-deltas, offsets, timescale, long-deltas, delay,
//                                rate; several joined by commas); a damaged track the reader lists
//                                without samples ends in damaged=<code>; tracks the reader left
//                                out unread give a last line tracks_left_out=<n> sound=<n>
//   vek-mp4probe --packets FILE  one line per sample in decoding order, track by track:
//                                track=<id> sample=<n> pts_ms=<u32> size=<bytes> sync=<0|1>
//
// Exit status 0 on success; 1 with a one-line reason on stderr when the file cannot be read;
// 2 on a usage error.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/help_option.h"
#include "tools/common/regular_file.h"
#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace {

using namespace TRELLAN;

const char* kUsage = "usage: vek-mp4probe [--packets] FILE\n";

const char* reason(int rc) {
    switch (rc) {
        case kErrorUnreadable:
            return "the file cannot be read";
        case kErrorInvalidContainer:
            return "not a valid MP4 container";
        case kErrorOutOfMemory:
            return "out of memory";
        case kErrorLimitExceeded:
            return "a table or box exceeds the reader's limits";
        case kErrorMovieFragments:
            return "movie fragments are not supported";
        default:
            return "the reader failed";
    }
}

int fail(const char* path, const char* what, int rc) {
    std::fprintf(stderr, "vek-mp4probe: %s: %s (code %d)\n", path, what, rc);
    return 1;
}

const char* typeName(uint32_t flags) {
    if (flags & kTrackTypeVideo) return "video";
    if (flags & kTrackTypeAudio) return "audio";
    if (flags & kTrackTypeTimedMetadata) return "metadata";
    return "other";
}

// " mended=" and the names of the repairs, in the order of their bits.
void printRepairs(uint32_t repairs) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kRepairs[] = {
        {kTimingRepairEditIgnored, "edit"},          {kTimingRepairZeroDeltasFilled, "zero-deltas"},
        {kTimingRepairOffsetsIgnored, "offsets"},    {kTimingRepairTimescaleReplaced, "timescale"},
        {kTimingRepairLongDeltasCut, "long-deltas"}, {kTimingRepairDelayIgnored, "delay"},
        {kTimingRepairRateIgnored, "rate"}};
    const char* separator = " mended=";
    for (const auto& repair : kRepairs) {
        if (!(repairs & repair.bit)) continue;
        std::printf("%s%s", separator, repair.name);
        separator = ",";
    }
}

int printSummary(TrellanFileReaderInterface& r, const char* path) {
    FourCC major;
    uint32_t minor = 0;
    DynArray<FourCC> brands;
    int rc = r.GetMajorBrand(major, 0);
    if (rc == kOk) rc = r.GetMinorVersion(minor, 0);
    if (rc == kOk) rc = r.GetCompatibleBrands(brands, 0);
    if (rc != kOk) return fail(path, "brands unreadable", rc);
    std::printf("major_brand=%s minor_version=%u compatible_brands=", major.c_str(), minor);
    for (uint64_t i = 0; i < brands.size(); ++i)
        std::printf("%s%s", i ? "," : "", brands[i].c_str());
    std::printf("\n");

    DynArray<TrackInformation> tracks;
    rc = r.GetTrackInformations(tracks);
    if (rc != kOk) return fail(path, reason(rc), rc);
    for (const TrackInformation& t : tracks) {
        FourCC codec;
        float seconds = 0;
        if (!t.samples.empty()) r.GetDecoderCodeType(t.trackId, 0, codec);
        r.GetTrackDuration(t.trackId, seconds);
        std::printf("track=%u type=%s codec=%s samples=%" PRIu64, t.trackId, typeName(t.typeFlags),
                    codec.c_str(), t.samples.size());
        if (t.typeFlags & kTrackTypeVideo) {
            uint32_t w = 0, h = 0;
            r.GetDisplayWidth(t.trackId, w);
            r.GetDisplayHeight(t.trackId, h);
            std::printf(" width=%u height=%u", w, h);
        } else if ((t.typeFlags & kTrackTypeAudio) && !t.samples.empty()) {
            uint32_t ch = 0, rate = 0;
            r.GetAudioChannelCount(t.trackId, 0, ch);
            r.GetAudioSampleRate(t.trackId, 0, rate);
            std::printf(" channels=%u rate=%u", ch, rate);
        }
        std::printf(" duration=%.3f", seconds);
        if (t.alternateGroup != 0) std::printf(" group=%u", t.alternateGroup);
        uint32_t repairs = 0;
        if (r.GetTrackTimingRepairs(t.trackId, repairs) == kOk && repairs != 0)
            printRepairs(repairs);
        int damage = kOk;
        if (r.GetTrackDamage(t.trackId, damage) == kOk && damage != kOk)
            std::printf(" damaged=%d", damage);
        std::printf("\n");
    }
    uint32_t leftOut = 0, soundLeftOut = 0;
    if (r.GetTracksLeftOut(leftOut, soundLeftOut) == kOk && leftOut > 0)
        std::printf("tracks_left_out=%u sound=%u\n", leftOut, soundLeftOut);
    return 0;
}

int printPackets(TrellanFileReaderInterface& r, const char* path) {
    DynArray<TrackInformation> tracks;
    int rc = r.GetTrackInformations(tracks);
    if (rc != kOk) return fail(path, reason(rc), rc);
    for (const TrackInformation& t : tracks) {
        DynArray<TimestampIDPair> pairs;
        rc = r.GetTrackTimestamps(t.trackId, pairs);
        if (rc != kOk) return fail(path, reason(rc), rc);
        for (uint64_t i = 0; i < t.samples.size(); ++i) {
            const SampleInformation& s = t.samples[i];
            std::printf("track=%u sample=%u pts_ms=%u size=%u sync=%d\n", t.trackId, s.sampleId,
                        pairs[i].timestampMs, s.sampleSize, s.sampleType == kSampleTypeSync);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    bool packets = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--packets") == 0) {
            packets = true;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (path == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Only a regular file is read: a FIFO without a writer would hold the open for ever.
    std::string notReadable;
    if (!vektools::check_regular_file(path, &notReadable)) {
        std::fprintf(stderr, "vek-mp4probe: %s\n", notReadable.c_str());
        return 1;
    }
    FileByteSource source;
    if (!source.open(path)) return fail(path, "cannot open the file", kErrorUnreadable);
    TrellanFileReaderInterface* reader = TrellanFileReaderInterface::Create();
    if (reader == nullptr) return fail(path, "out of memory", kErrorOutOfMemory);
    int rc = reader->Initialize(&source);
    int status = rc != kOk ? fail(path, reason(rc), rc)
                 : packets ? printPackets(*reader, path)
                           : printSummary(*reader, path);
    reader->Close();
    TrellanFileReaderInterface::Destroy(reader);
    return status;
}
