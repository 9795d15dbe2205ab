/*
 * Copies one track of an existing MP4 file into a TrackSpec, rebuilding its sample entry from what
 * the reader reports. A file source feeds the reader, the selector picks a track from the track
 * list, and the track's id then drives the remaining queries. The decoder configurations are
 * wrapped again as child boxes by the builders of sample_entries, and the samples are copied last,
 * one by one. `out` is filled along the way, so after a failure it can hold part of the new track.
 */
#include "tools/mp4write/source_import.h"

#include <cstdlib>
#include <memory>

#include "tools/mp4write/sample_entries.h"
#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace mp4write {
namespace {

using namespace TRELLAN;

// MPEG-4 systems object and stream types of the esds we write back.
constexpr uint8_t kObjectTypeAac = 0x40;
constexpr uint8_t kObjectTypeMpeg4Visual = 0x20;
constexpr uint8_t kStreamTypeAudio = 5;
constexpr uint8_t kStreamTypeVisual = 4;

// Runs on each way out of importTrack once the reader exists, closing it before it is destroyed.
// unique_ptr does not call it for a null pointer, so a failed Create never reaches Close.
struct ReaderDeleter {
    void operator()(TrellanFileReaderInterface* r) const {
        r->Close();
        TrellanFileReaderInterface::Destroy(r);
    }
};

// The result is false in every case, so that callers can report and leave in one return statement.
bool failWith(std::string& error, const std::string& what, int rc) {
    error = what + " (reader code " + std::to_string(rc) + ")";
    return false;
}

// Copies the first configuration of the type into `holder` and returns its address, or null if
// there is none. A later match with the same holder overwrites the bytes, so a result must be used
// before the next call.
const Bytes* findConfig(const DynArray<DecoderSpecificInfo>& configs, uint32_t type,
                        Bytes& holder) {
    for (const DecoderSpecificInfo& c : configs) {
        if (c.type == type) {
            holder.assign(c.data.begin(), c.data.end());
            return &holder;
        }
    }
    return nullptr;
}

}  // namespace

bool importTrack(const std::string& path, const std::string& selector, TrackSpec& out,
                 std::string& error) {
    // Declared before the reader so that it is destroyed after it: the reader holds on to this
    // source until it is closed.
    FileByteSource source;
    if (!source.open(path.c_str())) {
        error = "cannot open " + path;
        return false;
    }
    std::unique_ptr<TrellanFileReaderInterface, ReaderDeleter> r(
        TrellanFileReaderInterface::Create());
    if (!r) return failWith(error, "out of memory", kErrorOutOfMemory);
    int rc = r->Initialize(&source);
    if (rc != kOk) return failWith(error, "cannot read " + path, rc);
    DynArray<TrackInformation> tracks;
    rc = r->GetTrackInformations(tracks);
    if (rc != kOk) return failWith(error, "no track list in " + path, rc);

    // Points into `tracks`, which must stay alive and unchanged until the sample loop is done.
    const TrackInformation* track = nullptr;
    for (const TrackInformation& t : tracks) {
        // Ids are compared as text, so "1" matches track 1 while "01" matches nothing.
        bool match = selector == "video"   ? (t.typeFlags & kTrackTypeVideo) != 0
                     : selector == "audio" ? (t.typeFlags & kTrackTypeAudio) != 0
                                           : std::to_string(t.trackId) == selector;
        if (match) {
            track = &t;
            break;
        }
    }
    if (track == nullptr || track->samples.empty()) {
        error = "no track '" + selector + "' with samples in " + path;
        return false;
    }
    // Sample entry 0 stands for the whole track below: its codec and configuration are the only
    // ones asked for.
    const uint32_t id = track->trackId;

    FourCC handler, codec;
    uint32_t timescale = 0;
    DynArray<DecoderSpecificInfo> configs;
    // The chain stops at the first call that fails, which leaves that call's code in rc for the
    // message.
    if ((rc = r->GetHandlerType(id, handler)) != kOk ||
        (rc = r->GetTrackTimescale(id, timescale)) != kOk ||
        (rc = r->GetDecoderCodeType(id, 0, codec)) != kOk ||
        (rc = r->GetDecoderConfiguration(id, 0, configs)) != kOk)
        return failWith(error, "cannot describe track " + selector, rc);
    out.handler = handler.c_str();
    out.timescale = timescale;
    out.audioVolume = out.handler == "soun";

    const std::string format = codec.c_str();
    Bytes holder;
    std::vector<Bytes> children;
    out.sampleEntries.clear();
    if (track->typeFlags & kTrackTypeVideo) {
        uint32_t w = 0, h = 0;
        r->GetDisplayWidth(id, w);
        r->GetDisplayHeight(id, h);
        // Narrowed because the visual sample entry stores each side in 16 bits.
        out.width = static_cast<uint16_t>(w);
        out.height = static_cast<uint16_t>(h);
        // The three lookups share `holder`; that works because each box copies its payload before
        // the next lookup.
        if (const Bytes* c = findConfig(configs, kConfigAvcC, holder))
            children.push_back(box("avcC", *c));
        if (const Bytes* c = findConfig(configs, kConfigHvcC, holder))
            children.push_back(box("hvcC", *c));
        if (const Bytes* c = findConfig(configs, kConfigDecoderSpecific, holder))
            children.push_back(esdsBox(kObjectTypeMpeg4Visual, kStreamTypeVisual, *c));
        out.sampleEntries.push_back(visualEntry(format, out.width, out.height, children));
    } else if (track->typeFlags & kTrackTypeAudio) {
        uint32_t channels = 0, rate = 0, bits = 0;
        r->GetAudioChannelCount(id, 0, channels);
        r->GetAudioSampleRate(id, 0, rate);
        r->GetAudioSampleBits(id, 0, bits);
        if (const Bytes* c = findConfig(configs, kConfigDecoderSpecific, holder))
            children.push_back(esdsBox(kObjectTypeAac, kStreamTypeAudio, *c));
        // The rate keeps its 32 bits, since audioEntry changes to sound description version 2
        // above 65535 Hz; channels and bits are 16-bit fields.
        out.sampleEntries.push_back(audioEntry(format, static_cast<uint16_t>(channels),
                                               static_cast<uint16_t>(bits), rate, children));
    } else {
        // Other tracks keep only their format code: no child box is carried over.
        out.sampleEntries.push_back(metadataEntry(format, {}));
    }

    uint64_t delay = 0;
    int64_t mediaTime = 0;
    r->GetTrackEdit(id, delay, mediaTime);
    // An edit that starts at media time 0 with no empty delay changes nothing, so it is not
    // written.
    out.writeEdit = delay != 0 || mediaTime != 0;
    out.editEmptyDelay = delay;
    out.editMediaTime = mediaTime;

    // Replaces samples left from an earlier use of `out` instead of adding to them.
    out.samples.clear();
    out.samples.reserve(track->samples.size());
    for (const SampleInformation& s : track->samples) {
        Sample smp;
        // Received only because the call delivers it. The Sample gets the composition offset and
        // the duration, not the decode time.
        uint64_t dts = 0;
        uint32_t size = s.sampleSize;
        smp.data.resize(size);
        rc = r->GetTrackSampleData(id, s.sampleId, smp.data.data(), size, false);
        if (rc != kOk) return failWith(error, "cannot read a sample of " + path, rc);
        smp.data.resize(size);
        rc = r->GetSampleMediaTimes(id, s.sampleId, dts, smp.compositionOffset, smp.duration);
        if (rc != kOk) return failWith(error, "cannot read sample times of " + path, rc);
        // Any other sample type counts as not sync.
        smp.sync = s.sampleType == kSampleTypeSync;
        out.samples.push_back(std::move(smp));
    }
    return true;
}

}  // namespace mp4write
