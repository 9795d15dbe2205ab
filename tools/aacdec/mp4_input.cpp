// MP4/M4A input of vek-aacdec through the container reader: the first AAC track's raw access
// units, read one sample at a time, and its AudioSpecificConfig.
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

class Mp4Input : public AacInput {
public:
    Kind kind() const override { return kRaw; }
    const std::vector<uint8_t>& config() const override { return config_; }
    void limitUnitSize(uint32_t bytes) override { maxUnit_ = bytes; }

    bool next(std::vector<uint8_t>* unit, std::string* error) override {
        if (next_ >= track_.samples.size()) return false;
        const SampleInformation& sample = track_.samples[next_++];
        // Checked before anything is read: samples may all point at one large stretch of
        // the file, and each would be read whole.
        if (sample.sampleSize > maxUnit_ || sample.sampleSize > fileSize_) {
            *error = "sample " + std::to_string(sample.sampleId) + " is " +
                     std::to_string(sample.sampleSize) + " bytes, more than an AAC frame can be";
            return false;
        }
        uint32_t size = sample.sampleSize;
        unit->resize(size > 0 ? size : 1);
        const int rc =
            reader_->GetTrackSampleData(track_.trackId, sample.sampleId, unit->data(), size, false);
        if (rc != kOk || size > unit->size()) {
            *error = "cannot read sample " + std::to_string(sample.sampleId) + " (" +
                     std::to_string(rc) + ")";
            return false;
        }
        unit->resize(size);
        return true;
    }

    FileByteSource source_;
    std::unique_ptr<TrellanFileReaderInterface, ReaderCloser> reader_;
    TrackInformation track_;
    std::vector<uint8_t> config_;
    uint64_t fileSize_ = 0;
    // Until the decoder tells the channel count: a frame of the largest channel layout.
    uint32_t maxUnit_ = kMaxAacFrameBytesPerChannel * 48;
    size_t next_ = 0;
};

}  // namespace

std::unique_ptr<AacInput> openMp4Input(const char* path, std::string& error) {
    auto input = std::make_unique<Mp4Input>();
    if (!input->source_.open(path)) {
        error = std::string("cannot read ") + path;
        return nullptr;
    }
    input->fileSize_ = static_cast<uint64_t>(input->source_.Size());
    input->reader_.reset(TrellanFileReaderInterface::Create());
    if (!input->reader_) {
        error = "out of memory";
        return nullptr;
    }
    TrellanFileReaderInterface* reader = input->reader_.get();
    int rc = reader->Initialize(&input->source_);
    if (rc == kErrorMovieFragments) {
        error = "movie fragments are not supported";
        return nullptr;
    }
    if (rc != kOk) {
        error = "not a readable MP4 file (" + std::to_string(rc) + ")";
        return nullptr;
    }
    DynArray<TrackInformation> tracks;
    if ((rc = reader->GetTrackInformations(tracks)) != kOk) {
        error = "cannot list tracks (" + std::to_string(rc) + ")";
        return nullptr;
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
        input->config_.assign(asc->data.begin(), asc->data.end());
        input->track_ = track;
        return input;
    }
    error = "no AAC track";
    return nullptr;
}
