// libFuzzer target: Initialize on arbitrary bytes, then every query on every track and (a
// bounded number of) samples, in both sample forms.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace {

using namespace TRELLAN;

// Enough samples per track to walk chunk and description changes; more only slows the run.
constexpr uint64_t kSamplesPerTrack = 64;

void queryTrack(TrellanFileReaderInterface* r, const TrackInformation& t) {
    uint32_t u = 0;
    float seconds = 0;
    FourCC code;
    r->GetDisplayWidth(t.trackId, u);
    r->GetDisplayHeight(t.trackId, u);
    r->GetTrackDuration(t.trackId, seconds);
    r->GetTrackTimescale(t.trackId, u);
    r->GetHandlerType(t.trackId, code);
    uint64_t delay = 0;
    int64_t mediaTime = 0;
    r->GetTrackEdit(t.trackId, delay, mediaTime);
    r->GetTrackTimingRepairs(t.trackId, u);
    DynArray<TimestampIDPair> pairs;
    r->GetTrackTimestamps(t.trackId, pairs);
    std::vector<uint8_t> buffer(t.maxSampleSize > (1u << 20) ? (1u << 20) : t.maxSampleSize);
    for (uint64_t i = 0; i < t.samples.size() && i < kSamplesPerTrack; ++i) {
        const uint32_t id = t.samples[i].sampleId;
        for (bool startCodes : {false, true}) {
            uint32_t size = static_cast<uint32_t>(buffer.size());
            r->GetTrackSampleData(t.trackId, id, buffer.data(), size, startCodes);
        }
        DynArray<DecoderSpecificInfo> configs;
        DynArray<uint32_t> times;
        vrvCProperty vrvc;
        spaCProperty spac;
        chnlProperty chnl;
        uint64_t dts, offset;
        int32_t cto;
        r->GetDecoderConfiguration(t.trackId, id, configs);
        r->GetSampleTimestamps(t.trackId, id, times);
        r->GetSyncSampleId(t.trackId, id, false, u);
        r->GetSyncSampleId(t.trackId, id, true, u);
        r->GetDecoderCodeType(t.trackId, id, code);
        r->GetSampleDuration(t.trackId, id, u);
        r->GetPropertyVrvC(t.trackId, id, vrvc);
        r->GetPropertySpaC(t.trackId, id, spac);
        r->GetPropertyChnl(t.trackId, id, chnl);
        r->GetAudioChannelCount(t.trackId, id, u);
        r->GetAudioSampleRate(t.trackId, id, u);
        r->GetAudioSampleBits(t.trackId, id, u);
        r->GetSampleMediaTimes(t.trackId, id, dts, cto, u);
        r->GetSampleOffset(t.trackId, id, offset);
    }
    // Ids past the table must be refused, not read.
    uint32_t size = 0;
    r->GetTrackSampleData(t.trackId, static_cast<uint32_t>(t.samples.size()), nullptr, size, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryByteSource source(data, size);
    TrellanFileReaderInterface* r = TrellanFileReaderInterface::Create();
    if (r == nullptr) return 0;
    if (r->Initialize(&source) == kOk) {
        FourCC brand;
        uint32_t u;
        DynArray<FourCC> brands;
        r->GetMajorBrand(brand, 0);
        r->GetMinorVersion(u, 0);
        r->GetCompatibleBrands(brands, 0);
        r->GetMovieTimescale(u);
        DynArray<TrackInformation> tracks;
        if (r->GetTrackInformations(tracks) == kOk)
            for (const TrackInformation& t : tracks) queryTrack(r, t);
    }
    r->Close();
    TrellanFileReaderInterface::Destroy(r);
    return 0;
}
