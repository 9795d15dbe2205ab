// The fixture writer: builds ISO base media files from an in-memory description of brands,
// tracks, sample descriptions and samples. Test fixtures use it to make what FFmpeg cannot:
// alternate groups, timed-metadata tracks with `cdsc` references, `vrvC`/`SpaC`/`chnl`
// properties, PCM in MP4, several sample descriptions, chosen or empty brand lists, 64-bit
// box sizes and a size-0 last box. Single-threaded; no state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp4write {

using Bytes = std::vector<uint8_t>;

struct Sample {
    Bytes data;
    uint32_t duration = 0;          // track timescale units
    int32_t compositionOffset = 0;  // track timescale units
    bool sync = true;
    uint32_t descriptionIndex = 1;  // 1-based index into TrackSpec::sampleEntries
};

struct Reference {
    std::string type;  // "cdsc", ...
    std::vector<uint32_t> trackIds;
};

struct TrackSpec {
    uint32_t id = 1;
    std::string handler = "vide";  // "vide", "soun", "meta"
    uint32_t timescale = 1000;
    uint16_t alternateGroup = 0;
    uint16_t width = 0;  // tkhd display size, pixels
    uint16_t height = 0;
    bool audioVolume = false;  // tkhd volume 1.0 for audio tracks
    // Complete sample-entry boxes (header included), in stsd order.
    std::vector<Bytes> sampleEntries;
    std::vector<Sample> samples;
    std::vector<Reference> references;
    bool writeFeatureBox = false;  // udta/vkft
    uint32_t featureFlags = 0;
    // Edit list: none, or an optional empty edit (movie units) then media from mediaTime.
    bool writeEdit = false;
    uint64_t editEmptyDelay = 0;
    int64_t editMediaTime = 0;

    // Table layout.
    uint32_t samplesPerChunk = 1;
    uint8_t compactSizeBits = 0;  // 4, 8 or 16: stz2 with fields of that size instead of stsz
    bool wideOffsets = false;     // co64 instead of stco
    bool writeStss = true;        // omitted anyway when every sample is a sync sample
};

struct FileSpec {
    bool writeFtyp = true;
    std::string majorBrand = "isom";
    uint32_t minorVersion = 512;
    std::vector<std::string> compatibleBrands = {"isom", "iso2", "mp41"};
    uint32_t movieTimescale = 1000;
    bool moovFirst = true;      // moov before mdat ("fast start")
    bool largeSizes = false;    // moov and mdat with 64-bit sizes
    bool mdatSizeZero = false;  // mdat last, with size 0 (runs to the end of the file)
    std::vector<TrackSpec> tracks;
};

// Serialises the file. Answers false with a reason when the description cannot be written
// (an empty track, a sample that names a missing entry, sizes past the chosen fields).
bool writeFile(const FileSpec& spec, Bytes& out, std::string& error);
bool writeFileToPath(const FileSpec& spec, const std::string& path, std::string& error);

}  // namespace mp4write
