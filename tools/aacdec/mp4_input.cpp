// MP4/M4A input of vek-aacdec through the container reader: the first AAC track's raw access
// units and its AudioSpecificConfig.
#include <memory>

#include "tools/aacdec/aac_input.h"
#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

using namespace TRELLAN;

namespace {

struct ReaderCloser {
    void operator()(TrellanFileReaderInterface* r) const {
        r->Close();
        TrellanFileReaderInterface::Destroy(r);
    }
};

}  // namespace

bool openMp4Input(const char* path, AacInput& input, std::string& error) {
    FileByteSource source;
    if (!source.open(path)) {
        error = std::string("cannot read ") + path;
        return false;
    }
    std::unique_ptr<TrellanFileReaderInterface, ReaderCloser> reader(
        TrellanFileReaderInterface::Create());
    if (!reader) {
        error = "out of memory";
        return false;
    }
    int rc = reader->Initialize(&source);
    if (rc == kErrorMovieFragments) {
        error = "movie fragments are not supported";
        return false;
    }
    if (rc != kOk) {
        error = "not a readable MP4 file (" + std::to_string(rc) + ")";
        return false;
    }
    DynArray<TrackInformation> tracks;
    if ((rc = reader->GetTrackInformations(tracks)) != kOk) {
        error = "cannot list tracks (" + std::to_string(rc) + ")";
        return false;
    }
    for (const TrackInformation& track : tracks) {
        if (!(track.typeFlags & kTrackTypeAudio) || track.samples.empty()) continue;
        FourCC code;
        if (reader->GetDecoderCodeType(track.trackId, 0, code) != kOk || code != "mp4a") continue;
        DynArray<DecoderSpecificInfo> configs;
        if (reader->GetDecoderConfiguration(track.trackId, 0, configs) != kOk) continue;
        const DecoderSpecificInfo* asc = nullptr;
        for (const DecoderSpecificInfo& c : configs) {
            if (c.type == kConfigDecoderSpecific) asc = &c;
        }
        if (!asc || asc->data.empty()) continue;
        input.kind = AacInput::kRaw;
        input.config.assign(asc->data.begin(), asc->data.end());
        input.units.clear();
        std::vector<uint8_t> buffer(track.maxSampleSize > 0 ? track.maxSampleSize : 1);
        for (const SampleInformation& sample : track.samples) {
            uint32_t size = static_cast<uint32_t>(buffer.size());
            rc = reader->GetTrackSampleData(track.trackId, sample.sampleId, buffer.data(), size,
                                            false);
            if (rc == kErrorBufferTooSmall) {
                buffer.resize(size);
                rc = reader->GetTrackSampleData(track.trackId, sample.sampleId, buffer.data(), size,
                                                false);
            }
            if (rc != kOk) {
                error = "cannot read sample " + std::to_string(sample.sampleId) + " (" +
                        std::to_string(rc) + ")";
                return false;
            }
            input.units.emplace_back(buffer.begin(), buffer.begin() + size);
        }
        return true;
    }
    error = "no AAC track";
    return false;
}
