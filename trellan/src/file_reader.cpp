// The reader object behind TRELLAN::TrellanFileReaderInterface: Initialize walks the top-level
// boxes through the byte source, keeps `ftyp`, reads `moov` into memory and hands it to the
// moov parser; the queries answer from the resulting model and read sample bytes on demand.
#include <algorithm>
#include <new>
#include <utility>

#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/box_iterator.h"
#include "trellan/src/moov_parser.h"
#include "trellan/src/nal_conversion.h"
#include "trellan/src/properties.h"
#include "trellan/src/track_model.h"

namespace TRELLAN {
namespace {

using trellan::Bytes;
using trellan::fourcc;
using trellan::SampleDescription;
using trellan::Track;

// No real `ftyp` lists more than a handful of brands; this bounds a hostile one.
constexpr uint64_t kMaxFtypBytes = 4096;
// Length of the PCM description handed out as configuration type 9.
constexpr size_t kPcmConfigBytes = 12;

// Initialize fills model_, and the queries share two gates, findTrack and findSample, that turn a
// bad state or id into an error code before anything is indexed. Most queries touch only the
// model. GetTrackSampleData also moves the stream and reuses scratch_, so two calls on one reader
// must not overlap. Track pointers handed around inside the class point into model_ and die with
// the next Close or Initialize.
class TrellanFileReader final : public TrellanFileReaderInterface {
public:
    ~TrellanFileReader() override = default;

    // Any earlier movie is dropped first, even when the new stream is null. A bad_alloc thrown
    // while boxes are read or parsed ends here as an error code, so it does not cross the
    // interface.
    int Initialize(StreamInterface* stream) override {
        Close();
        if (stream == nullptr) return kErrorInvalidArgument;
        try {
            int rc = initialize(stream);
            // A failure can come after the model is partly filled, for instance when `ftyp` was
            // read and `moov` then turned out broken. Closing again removes those remains and the
            // borrowed stream pointer.
            if (rc != kOk) Close();
            return rc;
        } catch (const std::bad_alloc&) {
            Close();
            return kErrorOutOfMemory;
        }
    }

    // Can be called in any state, and a second call changes nothing. The mark in scratchSample_
    // has to go together with the model: it compares track addresses, and a track of the next
    // movie could land on the same address and be answered with old bytes.
    int Close() override {
        model_ = trellan::FileModel();
        stream_ = nullptr;
        fileSize_ = 0;
        initialized_ = false;
        // Swapping with an empty temporary gives the storage back, where a plain clear could keep
        // its capacity.
        Bytes().swap(scratch_);
        scratchSample_ = {nullptr, 0};
        return kOk;
    }

    // Like the other two brand queries, this accepts index 0 alone and leaves the caller's value
    // untouched on an error.
    int GetMajorBrand(FourCC& brand, uint32_t index) override {
        int rc = checkBrandQuery(index);
        if (rc == kOk) brand = model_.majorBrand;
        return rc;
    }
    int GetMinorVersion(uint32_t& version, uint32_t index) override {
        int rc = checkBrandQuery(index);
        if (rc == kOk) version = model_.minorVersion;
        return rc;
    }
    int GetCompatibleBrands(DynArray<FourCC>& brands, uint32_t index) override {
        int rc = checkBrandQuery(index);
        if (rc != kOk) return rc;
        if (!brands.assign(model_.compatibleBrands.data(), model_.compatibleBrands.size()))
            return kErrorOutOfMemory;
        return kOk;
    }

    // Once the list has been sized, a failure in one track, whether a false return or a bad_alloc,
    // empties the whole list. The caller therefore gets every track or none.
    int GetTrackInformations(DynArray<TrackInformation>& out) override {
        if (!initialized_) return kErrorNotInitialized;
        if (!out.resize(model_.tracks.size())) return kErrorOutOfMemory;
        try {
            for (size_t i = 0; i < model_.tracks.size(); ++i) {
                if (!fillTrackInformation(model_.tracks[i], out[i])) {
                    out.clear();
                    return kErrorOutOfMemory;
                }
            }
        } catch (const std::bad_alloc&) {
            out.clear();
            return kErrorOutOfMemory;
        }
        return kOk;
    }

    int GetTracksLeftOut(uint32_t& tracks, uint32_t& soundTracks) override {
        if (!initialized_) return kErrorNotInitialized;
        tracks = model_.tracksLeftOut;
        soundTracks = model_.soundTracksLeftOut;
        return kOk;
    }

    // Only the first description is looked at, so a change of size later in the track does not
    // show here. A zero width, or a description that is not visual, falls back to the track
    // header: a described width of 0 with a tkhdWidth of 1920 answers 1920.
    int GetDisplayWidth(uint32_t trackId, uint32_t& width) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc != kOk) return rc;
        // A damaged track kept without samples has no description either.
        const SampleDescription* d = t->descriptions.empty() ? nullptr : &t->descriptions[0];
        width = (d && d->visual && d->width != 0) ? d->width : t->tkhdWidth;
        return kOk;
    }
    int GetDisplayHeight(uint32_t trackId, uint32_t& height) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc != kOk) return rc;
        // A damaged track kept without samples has no description either.
        const SampleDescription* d = t->descriptions.empty() ? nullptr : &t->descriptions[0];
        height = (d && d->visual && d->height != 0) ? d->height : t->tkhdHeight;
        return kOk;
    }
    // Answers for the description this one sample uses. Unlike GetDisplayWidth and
    // GetDisplayHeight it does not fall back to the track header: a sample that is not visual
    // gives 0 by 0 with kOk.
    int GetSampleEntrySize(uint32_t trackId, uint32_t sampleId, uint32_t& width,
                           uint32_t& height) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        const SampleDescription& d = description(*t, sampleId);
        width = d.visual ? d.width : 0;
        height = d.visual ? d.height : 0;
        return kOk;
    }
    int GetTrackDuration(uint32_t trackId, float& seconds) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc != kOk) return rc;
        // This test must stay first, because both branches below divide by the timescale. With a
        // timescale of 90000 and a duration of 450000 the answer is 5.0 seconds; the division is
        // done in double and narrowed only at the end.
        if (t->timescale == 0) {
            seconds = 0;  // a damaged track kept without samples may have no timescale
        } else if (t->durationKnown) {
            seconds = static_cast<float>(double(t->mediaDuration) / t->timescale);
        } else {
            seconds = static_cast<float>(double(t->totalDuration()) / t->timescale);
        }
        return kOk;
    }

    // On entry size is the room in buffer; on success it becomes the bytes written, and with
    // kErrorBufferTooSmall the room to come back with. A caller can thus ask with size 0 and a
    // null buffer, allocate, and call again. Other errors leave size as it was.
    int GetTrackSampleData(uint32_t trackId, uint32_t sampleId, uint8_t* buffer, uint32_t& size,
                           bool startCodes) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        // A sound sample whose bytes lie past the end of the file is refused before its size,
        // which may claim anything, is looked at.
        if (t->isUnreadable(sampleId)) return kErrorUnreadable;
        const uint32_t stored = t->size[sampleId];
        // Every other sample lies inside the file: what is left to refuse is a size no codec
        // level allows.
        if (stored > kMaxSampleBytes) return kErrorLimitExceeded;
        const SampleDescription& d = description(*t, sampleId);
        const bool nalCodec =
            d.format == "avc1" || d.format == "avc3" || d.format == "hvc1" || d.format == "hev1";
        // Stored bytes go out unchanged in three cases: the caller did not ask for start codes,
        // the codec has no NAL units to convert, or the sample already carries start codes.
        if (!startCodes || !nalCodec || d.framing == trellan::NalFraming::AnnexB) {
            // Room is checked before the pointer, so a null buffer with size 0 learns the size
            // instead of getting kErrorInvalidArgument. An empty sample passes both checks and
            // needs no buffer.
            if (size < stored) {
                size = stored;
                return kErrorBufferTooSmall;
            }
            if (buffer == nullptr && stored != 0) return kErrorInvalidArgument;
            rc = readAt(t->offset[sampleId], buffer, stored);
            if (rc != kOk) return rc;
            size = stored;
            return kOk;
        }
        // Without a length field size the sample cannot be split into NAL units. The test comes
        // after the plain copy, so such a sample can still be fetched with startCodes off.
        if (d.nalLengthSize == 0) return kErrorUnsupported;
        // A sample larger than one read is converted where the caller's buffer holds it: a
        // key frame of hundreds of megabytes then exists once here, not also as a copy.
        if (stored > kMaxReadBytes && d.framing == trellan::NalFraming::H264)
            return convertInCallerBuffer(*t, sampleId, d, buffer, size);
        return convertFromScratch(*t, sampleId, d, buffer, size);
    }

    // The start-code form of a sample converted from a copy of its stored bytes.
    int convertFromScratch(const Track& t, uint32_t sampleId, const SampleDescription& d,
                           uint8_t* buffer, uint32_t& size) {
        const uint32_t stored = t.size[sampleId];
        int rc = kOk;
        if (!scratchHolds(t, sampleId)) {
            try {
                if (stored <= kMaxReadBytes && scratch_.capacity() > kMaxReadBytes) {
                    Bytes().swap(scratch_);
                }
                scratch_.resize(stored);
            } catch (const std::bad_alloc&) {
                return kErrorOutOfMemory;
            }
            scratchSample_ = {nullptr, 0};
            rc = readAt(t.offset[sampleId], scratch_.data(), stored);
            if (rc != kOk) return rc;
            // Kept while the caller makes room for the converted form, then let go.
            scratchSample_ = {&t, sampleId};
        }
        uint64_t needed = 0;
        // With a null output the converter only measures. The result is 64-bit because the
        // converted form can be longer than the stored one, and it must fit the caller's 32-bit
        // size before it is narrowed.
        rc = trellan::convertToAnnexB(d, scratch_.data(), stored, nullptr, needed);
        if (rc != kOk) return rc;
        if (needed > UINT32_MAX) return kErrorLimitExceeded;
        if (size < needed) {
            size = static_cast<uint32_t>(needed);
            return kErrorBufferTooSmall;
        }
        if (buffer == nullptr && needed != 0) return kErrorInvalidArgument;
        uint64_t written = 0;
        rc = trellan::convertToAnnexB(d, scratch_.data(), stored, buffer, written);
        // A key frame of tens of megabytes comes once a group of pictures: its copy is not
        // kept for the small samples between.
        scratchSample_ = {nullptr, 0};
        if (scratch_.capacity() > kMaxReadBytes) Bytes().swap(scratch_);
        if (rc != kOk) return rc;
        size = static_cast<uint32_t>(written);
        return kOk;
    }

    // Tracks are compared by address, which works because they stay where they are in model_ until
    // Close, and Close clears the mark.
    bool scratchHolds(const Track& t, uint32_t sampleId) const {
        return scratchSample_.first == &t && scratchSample_.second == sampleId;
    }

    // The sample read into the end of the caller's buffer and converted forward to its start,
    // so that a key frame of hundreds of megabytes is held once. The room that takes is the
    // converted size, or the stored size and how far the writing runs ahead of the reading
    // (parameter sets put in front, start codes longer than short length fields), whichever is
    // larger. A buffer too small for the stored sample is told that room from the sample's
    // length fields, walked in bounded reads; one that holds the sample has it read in and
    // measured there.
    int convertInCallerBuffer(const Track& t, uint32_t sampleId, const SampleDescription& d,
                              uint8_t* buffer, uint32_t& size) {
        const uint32_t stored = t.size[sampleId];
        const uint64_t at = t.offset[sampleId];
        uint64_t needed = 0, lead = 0;
        int rc = kOk;
        const bool holdsSample = buffer != nullptr && size >= stored;
        // From here the caller's buffer is used as working space. If it holds the stored sample
        // but falls short of room, the call returns kErrorBufferTooSmall with stored bytes already
        // written into its tail.
        if (holdsSample) {
            rc = readAt(at, buffer + (size - stored), stored);
            if (rc != kOk) return rc;
            rc = trellan::convertToAnnexB(d, buffer + (size - stored), stored, nullptr, needed,
                                          &lead);
        } else {
            // The measuring code counts positions from the start of the sample; adding the
            // sample's file offset makes them the absolute positions readAt expects.
            auto read = [this, at](uint64_t from, uint8_t* out, uint32_t n) {
                return readAt(at + from, out, n);
            };
            try {
                rc = trellan::sizeH264AnnexB(d, stored, read, needed, lead);
            } catch (const std::bad_alloc&) {
                return kErrorOutOfMemory;
            }
        }
        if (rc != kOk) return rc;
        const uint64_t room = std::max(needed, uint64_t(stored) + lead);
        if (room > UINT32_MAX) return kErrorLimitExceeded;
        if (size < room) {
            size = static_cast<uint32_t>(room);
            return kErrorBufferTooSmall;
        }
        // Room is at least the stored size, so a buffer too small for the sample has already
        // returned above. Only a null buffer with a large enough size gets this far.
        if (!holdsSample) return kErrorInvalidArgument;  // room enough, and no buffer
        uint64_t written = 0;
        // Source and destination overlap in one buffer. The source position is worked out from
        // size again, so size must still be the caller's capacity here and may take the written
        // length only afterwards.
        rc = trellan::convertToAnnexB(d, buffer + (size - stored), stored, buffer, written);
        if (rc != kOk) return rc;
        size = static_cast<uint32_t>(written);
        return kOk;
    }

    // The entries come in a fixed order: codec records, parameter sets, decoder specific info,
    // PCM, spatial audio. A sample with an avcC record and two parameter sets gives three entries.
    // A sample with none of these gives an empty list and kOk.
    int GetDecoderConfiguration(uint32_t trackId, uint32_t sampleId,
                                DynArray<DecoderSpecificInfo>& configs) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        const SampleDescription& d = description(*t, sampleId);
        try {
            Bytes dsi;
            // An esds that yields no decoder specific info is left out of the answer and does not
            // fail the call.
            const bool hasDsi = d.hasEsds && trellan::parseEsdsDecoderSpecificInfo(d.esds, dsi);
            // The flags are summed as 0 or 1. This sum and the add calls below must agree: one add
            // more than counted would write past the end of the list, one fewer would leave a
            // blank entry in it.
            const Bytes pcm = d.pcm ? pcmConfig(d) : Bytes();
            // Written straight into the answer: a record of parameter sets by the thousand is
            // copied once, not through a list of its own first.
            const uint64_t count = uint64_t(d.hasAvcC) + d.hasHvcC + d.parameterSets.size() +
                                   hasDsi + d.pcm + d.hasSpcC;
            if (!configs.resize(count)) return kErrorOutOfMemory;
            uint64_t at = 0;
            auto add = [&configs, &at](uint32_t type, const Bytes& data) {
                configs[at].type = type;
                return configs[at++].data.assign(data.data(), data.size());
            };
            // The `&=` form runs every add even after one has failed; the failure is remembered
            // and empties the list once at the end.
            bool ok = true;
            if (d.hasAvcC) ok &= add(kConfigAvcC, d.avcC);
            if (d.hasHvcC) ok &= add(kConfigHvcC, d.hvcC);
            for (const auto& ps : d.parameterSets) ok &= add(ps.first, ps.second);
            if (hasDsi) ok &= add(kConfigDecoderSpecific, dsi);
            if (d.pcm) ok &= add(kConfigPcm, pcm);
            if (d.hasSpcC) ok &= add(kConfigSpatialAudio, d.spcC);
            if (!ok) {
                configs.clear();
                return kErrorOutOfMemory;
            }
        } catch (const std::bad_alloc&) {
            configs.clear();
            return kErrorOutOfMemory;
        }
        return kOk;
    }

    // The list gets one pair per sample and must be sized first, because timestamps receives only
    // the start of the array and no length.
    int GetTrackTimestamps(uint32_t trackId, DynArray<TimestampIDPair>& pairs) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc != kOk) return rc;
        if (!pairs.resize(t->sampleCount())) return kErrorOutOfMemory;
        t->timestamps(pairs.begin());
        return kOk;
    }
    int GetSampleTimestamps(uint32_t trackId, uint32_t sampleId,
                            DynArray<uint32_t>& timestampsMs) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        if (!timestampsMs.resize(1)) return kErrorOutOfMemory;
        timestampsMs[0] = t->ptsMs(sampleId);
        return kOk;
    }
    // Finds the nearest sync sample at or after sampleId, or at or before it when forward is
    // false. With sync samples 0, 30 and 60, sample 45 gives 60 forward and 30 backward, and
    // sample 30 gives itself both ways. When there is none on that side the call still returns kOk
    // and the answer is 0xFFFFFFFF, so callers must test for that value.
    int GetSyncSampleId(uint32_t trackId, uint32_t sampleId, bool forward,
                        uint32_t& syncSampleId) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        constexpr uint32_t kNone = 0xFFFFFFFFu;
        if (t->allSync) {
            syncSampleId = sampleId;
            return kOk;
        }
        const std::vector<uint32_t>& s = t->syncSamples;
        if (forward) {
            auto it = std::lower_bound(s.begin(), s.end(), sampleId);
            syncSampleId = it == s.end() ? kNone : *it;
        } else {
            // upper_bound finds the first sync sample after sampleId, so the one before it is the
            // last at or below. Stepping back is allowed only when the result is not the first
            // element, and an empty list is covered by the same test.
            auto it = std::upper_bound(s.begin(), s.end(), sampleId);
            syncSampleId = it == s.begin() ? kNone : *(it - 1);
        }
        return kOk;
    }
    int GetDecoderCodeType(uint32_t trackId, uint32_t sampleId, FourCC& code) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc == kOk) code = description(*t, sampleId).format;
        return rc;
    }
    int GetSampleDuration(uint32_t trackId, uint32_t sampleId, uint32_t& durationMs) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc == kOk) durationMs = t->durationMs(sampleId);
        return rc;
    }

    int GetPropertyVrvC(uint32_t trackId, uint32_t sampleId, vrvCProperty& property) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        const SampleDescription& d = description(*t, sampleId);
        if (!d.hasVrvC) return kErrorPropertyNotFound;
        property = vrvCProperty();
        return trellan::parseVrvC(d.vrvC, property) ? kOk : kErrorInvalidContainer;
    }
    int GetPropertySpaC(uint32_t trackId, uint32_t sampleId, spaCProperty& property) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        const SampleDescription& d = description(*t, sampleId);
        if (!d.hasSpaC) return kErrorPropertyNotFound;
        // The property is reset before parsing so that nothing from the caller's earlier use shows
        // through, and again after a failed parse so that half-read fields are not handed out.
        property = spaCProperty();
        if (trellan::parseSpaC(d.spaC, property)) return kOk;
        property = spaCProperty();
        return kErrorInvalidContainer;
    }
    int GetPropertyChnl(uint32_t trackId, uint32_t sampleId, chnlProperty& property) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        const SampleDescription& d = description(*t, sampleId);
        if (!d.hasChnl) return kErrorPropertyNotFound;
        property = chnlProperty();
        // The parser is also given the channel count from the sample entry, so the box is read in
        // the light of the entry it belongs to.
        if (trellan::parseChnl(d.chnl, d.channels, property)) return kOk;
        property = chnlProperty();
        return kErrorInvalidContainer;
    }

    int GetAudioChannelCount(uint32_t trackId, uint32_t sampleId, uint32_t& channels) override {
        const SampleDescription* d;
        int rc = audioDescription(trackId, sampleId, d);
        if (rc == kOk) channels = d->channels;
        return rc;
    }
    int GetAudioSampleRate(uint32_t trackId, uint32_t sampleId, uint32_t& rateHz) override {
        const SampleDescription* d;
        int rc = audioDescription(trackId, sampleId, d);
        if (rc == kOk) rateHz = d->sampleRate;
        return rc;
    }
    int GetAudioSampleBits(uint32_t trackId, uint32_t sampleId, uint32_t& bits) override {
        const SampleDescription* d;
        int rc = audioDescription(trackId, sampleId, d);
        if (rc == kOk) bits = d->sampleBits;
        return rc;
    }
    int GetTrackTimescale(uint32_t trackId, uint32_t& timescale) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc == kOk) timescale = t->timescale;
        return rc;
    }
    int GetHandlerType(uint32_t trackId, FourCC& handler) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc == kOk) handler = t->handler;
        return rc;
    }
    int GetSampleMediaTimes(uint32_t trackId, uint32_t sampleId, uint64_t& decodeTime,
                            int32_t& compositionOffset, uint32_t& duration) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        decodeTime = t->decodeTime(sampleId);
        compositionOffset = t->compositionOffset(sampleId);
        duration = t->duration(sampleId);
        return kOk;
    }
    int GetTrackEdit(uint32_t trackId, uint64_t& emptyDelay, int64_t& mediaTime) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc != kOk) return rc;
        emptyDelay = t->editDelayMovieUnits;
        mediaTime = t->editMediaTime;
        return kOk;
    }
    int GetTrackTimingRepairs(uint32_t trackId, uint32_t& repairs) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc != kOk) return rc;
        repairs = t->timingRepairs;
        return kOk;
    }
    int GetTrackDamage(uint32_t trackId, int& damage) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc == kOk) damage = t->damage;
        return rc;
    }
    int GetMovieTimescale(uint32_t& timescale) override {
        if (!initialized_) return kErrorNotInitialized;
        timescale = model_.movieTimescale;
        return kOk;
    }
    // Gives the offset from the table without asking whether the bytes can be read. A sample that
    // GetTrackSampleData refuses as unreadable still gets an answer here.
    int GetSampleOffset(uint32_t trackId, uint32_t sampleId, uint64_t& offset) override {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc == kOk) offset = t->offset[sampleId];
        return rc;
    }
    int GetTrackSamplesPastEnd(uint32_t trackId, uint32_t& count) override {
        const Track* t;
        int rc = findTrack(trackId, t);
        if (rc == kOk) count = t->samplesPastEnd;
        return rc;
    }

private:
    int initialize(StreamInterface* stream) {
        int64_t size = stream->Size();
        if (size < 0) return kErrorUnreadable;
        // Both members are set before the loop because readAt seeks on stream_ and checks its
        // ranges against fileSize_.
        stream_ = stream;
        fileSize_ = static_cast<uint64_t>(size);
        bool haveMoov = false;
        bool haveFragment = false;
        uint64_t pos = 0;
        // pos never passes fileSize_, so the subtraction cannot wrap: a box that runs past the end
        // leaves the loop before pos moves. Each round advances by at least a header, so the loop
        // ends. Fewer than 8 bytes at the end are ignored.
        while (fileSize_ - pos >= 8) {
            uint8_t header[16];
            int rc = readAt(pos, header, 8);
            if (rc != kOk) return rc;
            uint64_t boxSize = load32(header);
            const uint32_t type = load32(header + 4);
            uint64_t headerSize = 8;
            if (boxSize == 1) {
                if (fileSize_ - pos < 16) break;
                rc = readAt(pos + 8, header + 8, 8);
                if (rc != kOk) return rc;
                // A box of 5,000,000,000 bytes, for example, has 1 in the high word and
                // 705,032,704 in the low word. This size counts the 16 header bytes too.
                boxSize = (uint64_t(load32(header + 8)) << 32) | load32(header + 12);
                headerSize = 16;
            } else if (boxSize == 0) {
                boxSize = fileSize_ - pos;
            }
            // Catches 32-bit sizes of 2 to 7 and 64-bit sizes below 16. Without it the payload
            // size below would wrap to a huge number, and pos could stop advancing.
            if (boxSize < headerSize) {
                if (haveMoov) break;  // trailing garbage after a complete movie
                return kErrorInvalidContainer;
            }
            // Compared with the bytes left instead of adding to pos, since pos plus a 64-bit size
            // could overflow.
            const bool cut = boxSize > fileSize_ - pos;
            const uint64_t payloadSize = boxSize - headerSize;
            // The first whole `ftyp` and the first `moov` count; later ones are stepped over. A
            // cut `moov` fails the file, while another box cut short after the movie, such as
            // media data of an unfinished download, only ends the walk.
            if (type == fourcc("ftyp") && !model_.hasFtyp && !cut) {
                rc = readFtyp(pos + headerSize, payloadSize);
                if (rc != kOk) return rc;
            } else if (type == fourcc("moov") && !haveMoov) {
                if (cut) return kErrorInvalidContainer;
                rc = readMoov(pos + headerSize, payloadSize);
                if (rc != kOk) return rc;
                haveMoov = true;
            } else if (type == fourcc("moof")) {
                haveFragment = true;
            }
            if (cut) break;
            pos += boxSize;
        }
        if (!haveMoov) return kErrorInvalidContainer;
        // Samples in fragments would be missed without a word: refuse the file plainly. A movie
        // that announces fragments but has none and lists its samples itself plays as it is.
        if (haveFragment || (model_.announcesFragments && !anySamples())) {
            return kErrorMovieFragments;
        }
        initialized_ = true;
        return kOk;
    }

    bool anySamples() const {
        for (const trellan::Track& t : model_.tracks)
            if (!t.size.empty()) return true;
        return false;
    }

    // The first 8 bytes are the major brand and minor version, and each further 4 are one
    // compatible brand. A payload of 22 bytes gives three brands, at 8, 12 and 16, and the last 2
    // bytes are ignored. The size is bounded before anything is allocated.
    int readFtyp(uint64_t at, uint64_t size) {
        if (size < 8) return kErrorInvalidContainer;
        if (size > kMaxFtypBytes) return kErrorLimitExceeded;
        Bytes b(size);
        int rc = readAt(at, b.data(), size);
        if (rc != kOk) return rc;
        model_.majorBrand = FourCC::fromUint32(load32(b.data()));
        model_.minorVersion = load32(b.data() + 4);
        for (uint64_t i = 8; i + 4 <= size; i += 4)
            model_.compatibleBrands.push_back(FourCC::fromUint32(load32(b.data() + i)));
        model_.hasFtyp = true;
        return kOk;
    }

    // The caller has already refused a cut box, so size is no larger than the file. The buffer is
    // freed on return, so whatever the parser keeps in the model must be copied out of it.
    int readMoov(uint64_t at, uint64_t size) {
        // Held as a table: every byte is read over right away, and the box of a long file
        // runs to megabytes.
        trellan::Column<uint8_t> b;
        b.resize(size);
        int rc = readAt(at, b.data(), size);
        if (rc != kOk) return rc;
        return trellan::parseMovie(trellan::ByteCursor(b.data(), size), fileSize_, model_);
    }

    // Reads exactly n bytes at an absolute position, in reads of at most kMaxReadBytes.
    int readAt(uint64_t at, void* out, uint64_t n) {
        // The order matters: once at is known to be within the file, the subtraction cannot wrap.
        // In a file of 100 bytes, 20 bytes at 90 are refused because only 10 are left. It also
        // keeps the cast for Seek in range, as fileSize_ came from a non-negative int64_t.
        if (at > fileSize_ || n > fileSize_ - at) return kErrorUnreadable;
        if (!stream_->Seek(static_cast<int64_t>(at))) return kErrorUnreadable;
        uint8_t* p = static_cast<uint8_t*>(out);
        while (n > 0) {
            int64_t want = static_cast<int64_t>(std::min<uint64_t>(n, kMaxReadBytes));
            int64_t got = stream_->Read(p, want);
            // A short read is fine and the loop asks for the rest, but no progress would loop
            // forever. A count above what was asked for would push p past the buffer and wrap n.
            if (got <= 0 || got > want) return kErrorUnreadable;
            p += got;
            n -= static_cast<uint64_t>(got);
        }
        return kOk;
    }

    // Each shifted byte is widened to uint32_t first; as a plain int, a first byte of 0x80 or more
    // would shift into the sign bit.
    static uint32_t load32(const uint8_t* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }

    int checkBrandQuery(uint32_t index) const {
        if (!initialized_) return kErrorNotInitialized;
        return index == 0 ? kOk : kErrorInvalidArgument;
    }

    int findTrack(uint32_t trackId, const Track*& out) const {
        if (!initialized_) return kErrorNotInitialized;
        out = model_.findTrack(trackId);
        return out != nullptr ? kOk : kErrorTrackNotFound;
    }
    // Sample ids count from 0, so a track without samples refuses every id. The functions that
    // index per-sample tables rely on this check having passed.
    int findSample(uint32_t trackId, uint32_t sampleId, const Track*& out) const {
        int rc = findTrack(trackId, out);
        if (rc != kOk) return rc;
        return sampleId < out->sampleCount() ? kOk : kErrorSampleNotFound;
    }
    // Description indexes count from 1, so index 1 is descriptions[0]. Nothing is checked here:
    // call it only for a sample that findSample has accepted.
    static const SampleDescription& description(const Track& t, uint32_t sampleId) {
        return t.descriptions[t.descriptionIndex(sampleId) - 1];
    }
    int audioDescription(uint32_t trackId, uint32_t sampleId, const SampleDescription*& d) const {
        const Track* t;
        int rc = findSample(trackId, sampleId, t);
        if (rc != kOk) return rc;
        d = &description(*t, sampleId);
        return d->audio ? kOk : kErrorInvalidArgument;
    }

    // The layout is big-endian: channels and sample bits in 2 bytes each, then rate and flags in 4
    // each. Stereo, 16 bits, 48000 Hz and no flags give 00 02 00 10 00 00 BB 80 00 00 00 00.
    static Bytes pcmConfig(const SampleDescription& d) {
        Bytes b(kPcmConfigBytes);
        b[0] = uint8_t(d.channels >> 8);
        b[1] = uint8_t(d.channels);
        b[2] = uint8_t(d.sampleBits >> 8);
        b[3] = uint8_t(d.sampleBits);
        for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(d.sampleRate >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) b[8 + i] = uint8_t(d.pcmFlags >> (24 - 8 * i));
        return b;
    }

    // Every row is first written with the common answer, then the short exception lists correct
    // single rows. The lists index rows directly, so their ids must be below the sample count.
    // Returns false when a list cannot be sized; the caller then discards everything.
    bool fillTrackInformation(const Track& t, TrackInformation& info) const {
        info.trackId = t.id;
        info.typeFlags = t.typeFlags;
        info.featureFlags = t.featureFlags;
        info.alternateGroup = t.alternateGroup;
        if (!info.trackReferences.resize(t.references.size())) return false;
        for (size_t i = 0; i < t.references.size(); ++i) {
            info.trackReferences[i].type = t.references[i].type;
            if (!info.trackReferences[i].trackIds.assign(t.references[i].ids.data(),
                                                         t.references[i].ids.size()))
                return false;
        }
        if (!info.samples.resize(t.sampleCount())) return false;
        SampleInformation* rows = info.samples.begin();
        for (uint32_t i = 0; i < t.sampleCount(); ++i) {
            rows[i].sampleId = i;
            rows[i].sampleDescriptionIndex = t.descriptionIndex(i);
            rows[i].sampleType = t.allSync ? kSampleTypeSync : kSampleTypeNonSync;
            rows[i].segmentId = 0;
            rows[i].sampleSize = t.size[i];
            rows[i].presented = true;
        }
        for (uint32_t id : t.unpresentedSamples) rows[id].presented = false;
        // Unreadable samples report size 0 here, so a caller adding up sizes or allocating from
        // them does not act on a stored size that has no bytes behind it.
        for (uint32_t id : t.unreadableSamples) rows[id].sampleSize = 0;
        // The sync list is sorted and inside the table: mark its rows instead of searching it
        // for every sample.
        if (!t.allSync)
            for (uint32_t id : t.syncSamples) rows[id].sampleType = kSampleTypeSync;
        info.maxSampleSize = t.maxOutputSize;
        return true;
    }

    trellan::FileModel model_;
    // Borrowed from the caller and never deleted here. It must stay valid until Close, because
    // sample bytes are read from it on demand.
    StreamInterface* stream_ = nullptr;
    // Taken once in initialize; a stream that grows later is still read only up to this size.
    uint64_t fileSize_ = 0;
    bool initialized_ = false;
    Bytes scratch_;  // stored bytes of the sample being converted to start codes
    // The sample scratch_ holds while its caller makes room for the converted form.
    std::pair<const Track*, uint32_t> scratchSample_{nullptr, 0};
};

}  // namespace

// Returns null when memory runs out, and the new reader still needs Initialize before its queries
// answer.
TrellanFileReaderInterface* TrellanFileReaderInterface::Create() {
    return new (std::nothrow) TrellanFileReader();
}

// Deleting through the interface pointer works because its destructor is virtual, as the override
// on the reader's own destructor requires. Null is accepted, and the caller's stream is left
// alone.
void TrellanFileReaderInterface::Destroy(TrellanFileReaderInterface* reader) {
    delete reader;
}

}  // namespace TRELLAN
