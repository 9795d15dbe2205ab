/*
 * Test bodies build FakeTrack values with the functions near the end, put them in
 * FakeReader::tracks and hand the reader to the code under test through the TRELLAN interface.
 * Queries that depend on a track look it up by the id in its track information, so an id need not
 * match the track's place in the list. Answers are worked out afresh on each call, so a field
 * changed between two calls shows in the second. There is no locking: fill the fields before
 * another thread starts to query.
 */
#pragma once

// An in-memory MP4 reader for tests of the reading side: tracks, brands, sample bytes and
// properties are plain fields a test fills; every query answers from them, with switches to make
// chosen queries fail. Sample ids are 0-based decoding-order indexes, as the real reader's.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "player/base/memory_allocator.h"
#include "player/media/decoder_pool.h"
#include "player/media/video_decoder.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace vektest {

// The per-sample vectors are not tied together; each query checks the sample against the one it
// reads. Shortening `data` alone makes reads fail for the last samples while their timestamps are
// still answered, so a test that changes the sample count must resize `info.samples`, `ptsMs`,
// `durationMs` and `data` together.
struct FakeTrack {
    TRELLAN::TrackInformation info;
    std::string codec = "avc1";
    float seconds = 1.0f;
    // Answers both the display size and the sample entry size, so the two always agree.
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> configs;  // decoder configuration entries (type 1)
    // Entries of other sample descriptions, by 1-based index; those not listed answer `configs`.
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> configsOfEntry;
    // Given to every entry handed out, including those from `configsOfEntry`.
    uint32_t configType = TRELLAN::kConfigAvcC;
    std::vector<uint32_t> ptsMs;             // per sample, decoding order
    std::vector<uint32_t> decodeMs;          // per sample; empty: the presentation times
    int damage = 0;                          // GetTrackDamage's answer
    uint64_t emptyDelay = 0;                 // GetTrackEdit's, movie units (ms)
    std::vector<uint32_t> durationMs;        // per sample
    std::vector<std::vector<uint8_t>> data;  // per sample
    bool hasVrvC = false;
    TRELLAN::vrvCProperty vrvc;
    bool hasSpaC = false;
    // Only the number of microphone position arrays; their contents are not filled in.
    uint32_t spacArrays = 1;
    bool hasChnl = false;
    TRELLAN::chnlProperty chnl;
};

class FakeReader : public TRELLAN::TrellanFileReaderInterface {
public:
    ~FakeReader() override = default;

    std::vector<std::string> brands = {"isom"};
    // Affects GetMajorBrand alone; the compatible brands are still answered.
    bool failBrands = false;
    bool failTrackList = false;
    std::vector<FakeTrack> tracks;
    // Sample-data calls answer "buffer too small" this many times before copying, whatever the
    // buffer (to show the second, and last, attempt).
    int forceTooSmall = 0;
    // Counts refused calls too, so a read that is first told "too small" and then succeeds adds
    // two.
    int sampleDataCalls = 0;
    int configurationCalls = 0;  // GetDecoderConfiguration
    // The track edit (none) and the movie timescale (1000) are answered, so that exact times on
    // the timeline can be had; otherwise those queries fail, as a reader that cannot tell.
    bool answersEdits = false;
    // GetTracksLeftOut's answers: tracks past the reader's bound, and the sound among them.
    uint32_t tracksLeftOut = 0;
    uint32_t soundTracksLeftOut = 0;

    // Gives the first track with this id, or null. The pointer goes into `tracks`, so adding a
    // track may leave it dangling; look the track up again after changing the list.
    FakeTrack* track(uint32_t id) {
        for (FakeTrack& t : tracks) {
            if (t.info.trackId == id) return &t;
        }
        return nullptr;
    }

    int Initialize(TRELLAN::StreamInterface*) override { return 0; }
    int Close() override { return 0; }
    int GetMajorBrand(TRELLAN::FourCC& brand, uint32_t) override {
        brand = TRELLAN::FourCC("isom");
        // The brand is written even when the call fails, so only the return value tells the two
        // apart.
        return failBrands ? 1 : 0;
    }
    int GetMinorVersion(uint32_t& v, uint32_t) override {
        v = 0;
        return 0;
    }
    int GetCompatibleBrands(TRELLAN::DynArray<TRELLAN::FourCC>& out, uint32_t) override {
        out.resize(brands.size());
        for (size_t i = 0; i < brands.size(); ++i) out[i] = TRELLAN::FourCC(brands[i].c_str());
        return 0;
    }
    int GetTrackInformations(TRELLAN::DynArray<TRELLAN::TrackInformation>& out) override {
        if (failTrackList) return 1;
        out.resize(tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) out[i] = tracks[i].info;
        return 0;
    }
    int GetTracksLeftOut(uint32_t& left, uint32_t& sound) override {
        left = tracksLeftOut;
        sound = soundTracksLeftOut;
        return 0;
    }
    int GetDisplayWidth(uint32_t id, uint32_t& w) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        w = t->width;
        return 0;
    }
    int GetDisplayHeight(uint32_t id, uint32_t& h) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        h = t->height;
        return 0;
    }
    int GetSampleEntrySize(uint32_t id, uint32_t, uint32_t& w, uint32_t& h) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        w = t->width;
        h = t->height;
        return 0;
    }
    int GetTrackDuration(uint32_t id, float& s) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        s = t->seconds;
        return 0;
    }
    // `size` goes in as the buffer's capacity and comes out as the sample's size. With a 32-byte
    // sample and a capacity of 16, the call copies nothing, sets `size` to 32 and answers
    // kErrorBufferTooSmall; a second call with 32 bytes gets the data.
    int GetTrackSampleData(uint32_t id, uint32_t sample, uint8_t* buffer, uint32_t& size,
                           bool) override {
        ++sampleDataCalls;
        FakeTrack* t = track(id);
        // Comes before the forced refusals, so a bad track or sample does not use one up.
        if (!t || sample >= t->data.size()) return TRELLAN::kErrorSampleNotFound;
        const std::vector<uint8_t>& d = t->data[sample];
        // With forceTooSmall at 2 and a buffer that is large enough, two calls are refused, each
        // reporting the true size, and the third copies. A call whose buffer really is too small
        // uses up a forced refusal as well.
        if (forceTooSmall > 0 || size < d.size()) {
            if (forceTooSmall > 0) --forceTooSmall;
            size = static_cast<uint32_t>(d.size());
            return TRELLAN::kErrorBufferTooSmall;
        }
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        // An empty sample therefore succeeds with size 0.
        if (!d.empty()) std::memcpy(buffer, d.data(), d.size());
        size = static_cast<uint32_t>(d.size());
        return 0;
    }
    int GetDecoderConfiguration(uint32_t id, uint32_t sample,
                                TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>& out) override {
        ++configurationCalls;
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        const std::vector<std::vector<uint8_t>>* configs = &t->configs;
        // A sample past the end is no error here: it falls back to `configs`, so a track without
        // any samples can still give its configuration.
        if (sample < t->info.samples.size()) {
            auto entry = t->configsOfEntry.find(t->info.samples[sample].sampleDescriptionIndex);
            if (entry != t->configsOfEntry.end()) configs = &entry->second;
        }
        out.resize(configs->size());
        for (size_t i = 0; i < configs->size(); ++i) {
            out[i].type = t->configType;
            out[i].data.assign((*configs)[i].data(), (*configs)[i].size());
        }
        return 0;
    }
    int GetTrackTimestamps(uint32_t id, TRELLAN::DynArray<TRELLAN::TimestampIDPair>& out) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        // The pairs stay in decoding order and are not sorted by time: presentation times 0, 120,
        // 40 give (0, id 0), (120, id 1), (40, id 2).
        out.resize(t->ptsMs.size());
        for (size_t i = 0; i < t->ptsMs.size(); ++i)
            out[i] = TRELLAN::TimestampIDPair{t->ptsMs[i], static_cast<uint32_t>(i)};
        return 0;
    }
    int GetSampleTimestamps(uint32_t id, uint32_t sample,
                            TRELLAN::DynArray<uint32_t>& out) override {
        FakeTrack* t = track(id);
        if (!t || sample >= t->ptsMs.size()) return TRELLAN::kErrorSampleNotFound;
        out.resize(1);
        out[0] = t->ptsMs[sample];
        return 0;
    }
    int GetSyncSampleId(uint32_t id, uint32_t sample, bool forward, uint32_t& sync) override {
        FakeTrack* t = track(id);
        if (!t || sample >= t->info.samples.size()) return TRELLAN::kErrorSampleNotFound;
        // Finding no sync sample still returns 0, so callers must check for this value. With 10
        // samples and a sync every 5, sample 7 gives 5 going backward, but this value going
        // forward. The starting sample itself counts in both directions.
        sync = 0xFFFFFFFFu;
        const auto& s = t->info.samples;
        if (forward) {
            for (uint64_t i = sample; i < s.size(); ++i) {
                if (s[i].sampleType == TRELLAN::kSampleTypeSync) {
                    sync = static_cast<uint32_t>(i);
                    break;
                }
            }
        } else {
            // The index is signed so that it can reach -1 and end the loop; an unsigned one would
            // wrap round at 0.
            for (int64_t i = sample; i >= 0; --i) {
                if (s[i].sampleType == TRELLAN::kSampleTypeSync) {
                    sync = static_cast<uint32_t>(i);
                    break;
                }
            }
        }
        return 0;
    }
    int GetDecoderCodeType(uint32_t id, uint32_t, TRELLAN::FourCC& code) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        code = TRELLAN::FourCC(t->codec.c_str());
        return 0;
    }
    int GetSampleDuration(uint32_t id, uint32_t sample, uint32_t& ms) override {
        FakeTrack* t = track(id);
        if (!t || sample >= t->durationMs.size()) return TRELLAN::kErrorSampleNotFound;
        ms = t->durationMs[sample];
        return 0;
    }
    int GetPropertyVrvC(uint32_t id, uint32_t, TRELLAN::vrvCProperty& p) override {
        FakeTrack* t = track(id);
        // An unknown track and a track without the property get the same answer.
        if (!t || !t->hasVrvC) return TRELLAN::kErrorPropertyNotFound;
        p = t->vrvc;
        return 0;
    }
    int GetPropertySpaC(uint32_t id, uint32_t, TRELLAN::spaCProperty& p) override {
        FakeTrack* t = track(id);
        if (!t || !t->hasSpaC) return TRELLAN::kErrorPropertyNotFound;
        p.microphonePositions.resize(t->spacArrays);
        return 0;
    }
    int GetPropertyChnl(uint32_t id, uint32_t, TRELLAN::chnlProperty& p) override {
        FakeTrack* t = track(id);
        if (!t || !t->hasChnl) return TRELLAN::kErrorPropertyNotFound;
        p = t->chnl;
        return 0;
    }
    int GetAudioChannelCount(uint32_t, uint32_t, uint32_t& c) override {
        // The sound queries ignore the track id, so they answer the same for every track, even one
        // that is not in the list.
        c = 2;
        return 0;
    }
    int GetAudioSampleRate(uint32_t, uint32_t, uint32_t& r) override {
        r = 48000;
        return 0;
    }
    int GetAudioSampleBits(uint32_t, uint32_t, uint32_t& b) override {
        b = 16;
        return 0;
    }
    int GetTrackTimescale(uint32_t, uint32_t& t) override {
        // One unit per millisecond, which lets the millisecond fields serve as media times
        // unconverted.
        t = 1000;
        return 0;
    }
    int GetHandlerType(uint32_t, TRELLAN::FourCC& h) override {
        // The same for every track, sound included; what tells the tracks apart is
        // `info.typeFlags`.
        h = TRELLAN::FourCC("vide");
        return 0;
    }
    // Media times in the track timescale (1000: milliseconds).
    int GetSampleMediaTimes(uint32_t id, uint32_t sample, uint64_t& decodeTime, int32_t& offset,
                            uint32_t& duration) override {
        FakeTrack* t = track(id);
        if (!t || sample >= t->durationMs.size()) return TRELLAN::kErrorSampleNotFound;
        const std::vector<uint32_t>& times = t->decodeMs.empty() ? t->ptsMs : t->decodeMs;
        // A sample shown at 120 and decoded at 80 gets offset 40. One shown at 40 and decoded at
        // 80 gets -40: the unsigned difference wraps, and the cast to 32 bits brings it back as a
        // negative number.
        decodeTime = sample < times.size() ? times[sample] : 0;
        // The composition offset takes the sample from its decoding time to its presentation.
        offset = sample < t->ptsMs.size() ? static_cast<int32_t>(t->ptsMs[sample] - decodeTime) : 0;
        duration = t->durationMs[sample];
        return 0;
    }
    int GetTrackEdit(uint32_t id, uint64_t& emptyDelay, int64_t& mediaTime) override {
        FakeTrack* t = track(id);
        // Without `answersEdits` the track's `emptyDelay` is never seen, whatever its value.
        if (!answersEdits || !t) return TRELLAN::kErrorUnsupported;
        emptyDelay = t->emptyDelay;
        mediaTime = 0;
        return TRELLAN::kOk;
    }
    int GetTrackTimingRepairs(uint32_t, uint32_t& repairs) override {
        repairs = 0;
        return TRELLAN::kOk;
    }
    int GetTrackDamage(uint32_t id, int& damage) override {
        FakeTrack* t = track(id);
        if (!t) return TRELLAN::kErrorTrackNotFound;
        damage = t->damage;
        return TRELLAN::kOk;
    }
    int GetMovieTimescale(uint32_t& timescale) override {
        // Shares its switch with GetTrackEdit, because the empty delay is counted in this
        // timescale and means nothing without it.
        if (!answersEdits) return TRELLAN::kErrorUnsupported;
        timescale = 1000;
        return TRELLAN::kOk;
    }
    // A query the parser never makes.
    int GetSampleOffset(uint32_t, uint32_t, uint64_t&) override {
        return TRELLAN::kErrorUnsupported;
    }
    int GetTrackSamplesPastEnd(uint32_t, uint32_t& count) override {
        count = 0;
        return TRELLAN::kOk;
    }
};

// Track builders. Samples are `count` long, `durationMs` apart, sync every `gop` samples
// (gop 0: all sync), each sample `bytes` bytes filled with its index.
inline FakeTrack videoTrack(uint32_t id, uint32_t count, uint32_t width, uint32_t height,
                            uint32_t gop = 0, uint32_t durationMs = 40, uint32_t bytes = 32) {
    FakeTrack t;
    t.info.trackId = id;
    t.info.typeFlags = TRELLAN::kTrackTypeVideo;
    t.info.samples.resize(count);
    // Streams size their packets from this, so a test that puts longer bytes into `data` must
    // raise it too.
    t.info.maxSampleSize = bytes;
    for (uint32_t i = 0; i < count; ++i) {
        t.info.samples[i].sampleId = i;
        t.info.samples[i].sampleDescriptionIndex = 1;
        // The test for 0 comes first to keep the remainder from dividing by zero. With gop 5 and
        // 10 samples, samples 0 and 5 are sync.
        t.info.samples[i].sampleType =
            (gop == 0 || i % gop == 0) ? TRELLAN::kSampleTypeSync : TRELLAN::kSampleTypeNonSync;
        t.info.samples[i].sampleSize = bytes;
        // Decoding and presentation order are the same here; for reordered pictures a test
        // overwrites `ptsMs` and, if needed, `decodeMs`.
        t.ptsMs.push_back(i * durationMs);
        t.durationMs.push_back(durationMs);
        // The fill is one byte wide, so sample 256 holds the same bytes as sample 0.
        t.data.push_back(std::vector<uint8_t>(bytes, static_cast<uint8_t>(i)));
    }
    t.seconds = count * durationMs / 1000.0f;
    t.width = width;
    t.height = height;
    t.configs = {{1, 2, 3, 4}};
    return t;
}

inline FakeTrack audioTrack(uint32_t id, uint32_t count, uint32_t durationMs = 20,
                            uint32_t bytes = 16) {
    // The zero gop makes every sample sync; the video-only fields are then replaced below.
    FakeTrack t = videoTrack(id, count, 0, 0, 0, durationMs, bytes);
    t.info.typeFlags = TRELLAN::kTrackTypeAudio;
    t.codec = "mp4a";
    t.configType = TRELLAN::kConfigDecoderSpecific;
    t.configs = {{0x11, 0x90}};
    return t;
}

inline FakeTrack metadataTrack(uint32_t id, uint32_t count, uint32_t referencedId,
                               uint32_t durationMs = 40, uint32_t bytes = 64) {
    FakeTrack t = videoTrack(id, count, 0, 0, 0, durationMs, bytes);
    t.info.typeFlags = TRELLAN::kTrackTypeTimedMetadata;
    t.codec = "vkpm";
    // The configuration query still succeeds for this track, with an empty list.
    t.configs.clear();
    t.info.trackReferences.resize(1);
    // In MP4 a "cdsc" reference leads from a metadata track to the track it describes. The id is
    // not checked against the reader's list.
    t.info.trackReferences[0].type = TRELLAN::FourCC("cdsc");
    t.info.trackReferences[0].trackIds.resize(1);
    t.info.trackReferences[0].trackIds[0] = referencedId;
    return t;
}

inline void setAlternateGroup(FakeTrack& t, uint32_t group) {
    // A reader's list holds copies, so call this before adding the track, or on the pointer that
    // track() returns.
    t.info.alternateGroup = group;
}

// Decoders for tests: null decoders instead of the H.264 layer.
inline ZEL::VideoDecoder* makeNullDecoder(const ZEL::MediaFormat*) {
    // The format is not read; the parameter is there to give the function the signature of a
    // decoder pool factory.
    return ZEL::createObject<ZEL::VideoDecoderNull>(ZEL::currentAllocator());
}

}  // namespace vektest
