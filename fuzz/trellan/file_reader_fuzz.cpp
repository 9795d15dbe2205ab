// libFuzzer target: Initialize on arbitrary bytes, then every query on every track and (a
// bounded number of) samples, in both sample forms. The start-code form of a sample must stay
// within the conversion's bound of its stored size (maxAnnexBSize): an input that makes the
// reader ask for more stops the run as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/nal_conversion.h"
#include "trellan/src/track_model.h"

namespace {

using namespace TRELLAN;

// Enough samples per track to walk chunk and description changes; more only slows the run.
constexpr uint64_t kSamplesPerTrack = 64;

// The description the sample was stored with, as the conversion reads it: its format and
// configuration record.
trellan::SampleDescription descriptionOf(TrellanFileReaderInterface* r, uint32_t trackId,
                                         uint32_t sampleId) {
    trellan::SampleDescription d;
    r->GetDecoderCodeType(trackId, sampleId, d.format);
    DynArray<DecoderSpecificInfo> configs;
    r->GetDecoderConfiguration(trackId, sampleId, configs);
    for (const DecoderSpecificInfo& c : configs) {
        trellan::Bytes* record = c.type == kConfigAvcC   ? &d.avcC
                                 : c.type == kConfigHvcC ? &d.hvcC
                                                         : nullptr;
        if (record == nullptr) continue;
        record->assign(c.data.begin(), c.data.end());
        (c.type == kConfigAvcC ? d.hasAvcC : d.hasHvcC) = true;
    }
    trellan::prepareNalFraming(d);
    return d;
}

// What the reader writes, or asks room for, in start-code form: at most the bound. A sample it
// refuses as too large must be one the bound allows no room for either.
void checkConversionBound(TrellanFileReaderInterface* r, const TrackInformation& t,
                          const SampleInformation& s, int rc, uint32_t size) {
    if (rc != kOk && rc != kErrorBufferTooSmall && rc != kErrorLimitExceeded) return;
    const trellan::SampleDescription d = descriptionOf(r, t.trackId, s.sampleId);
    const uint64_t bound = trellan::maxAnnexBSize(d, s.sampleSize);
    const bool refused = rc == kErrorLimitExceeded;
    if (refused ? s.sampleSize <= kMaxSampleBytes && bound <= UINT32_MAX : size > bound) {
        std::abort();
    }
}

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
            const int rc = r->GetTrackSampleData(t.trackId, id, buffer.data(), size, startCodes);
            if (startCodes) checkConversionBound(r, t, t.samples[i], rc, size);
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
