// vek-spacdec file CLIP.mp4 OUT.wav [--yaw D --pitch D --roll D]: decodes a clip's spatial audio
// as the player does: the AAC track's access units through the player's AAC decoder into decoder
// "spac", with the metadata track's samples (blocksPerFrame per access unit, in order) and the
// configuration of its sample description. The audio track's edit (the encoder's priming) is
// cut from the output.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "audiodecoder/vraudio/spac_track_check.h"
#include "player/aac/aac_plugin.h"
#include "tools/common/regular_file.h"
#include "tools/common/stop_signals.h"
#include "tools/spacdec/spacdec_commands.h"
#include "tools/spacdec/spacdec_run.h"
#include "trellan/include/trellan/byte_sources.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace vekspacdec {
namespace {

using namespace vekaudiodecoder;
using namespace TRELLAN;

// AAC-LC access units carry 1024 frames.
constexpr int kAacFrameLength = 1024;

// Close has to come before Destroy, since the object is gone afterwards. unique_ptr does not call
// this for a null pointer, so a failed Create needs no test here.
struct ReaderCloser {
    void operator()(TrellanFileReaderInterface* r) const {
        r->Close();
        TrellanFileReaderInterface::Destroy(r);
    }
};

// The decoder is released through its own destroy(), not through delete.
struct CodedCloser {
    void operator()(AudioDecoder* d) const { d->destroy(); }
};

// What open_clip gathers and run_file decodes from. The reader keeps using source, so source is
// declared first: members are destroyed in reverse order, and the reader is closed while its
// source still exists. For the same reason a Clip is filled in place through a pointer rather than
// returned by value.
struct Clip {
    FileByteSource source;
    std::unique_ptr<TrellanFileReaderInterface, ReaderCloser> reader;
    uint64_t fileSize = 0;
    TrackInformation audio, spatial;
    std::vector<uint8_t> audioConfig, spatialConfig;
    uint64_t primingFrames = 0;
    uint32_t blocksPerUnit = 0;  // metadata samples per access unit
};

// Finds the first non-empty configuration of the given type in the track's first sample
// description. The result points into configs, so it is valid only while the caller keeps that
// array unchanged. It is null both when the reader fails and when nothing matches.
const DecoderSpecificInfo* config_of(TrellanFileReaderInterface* r, uint32_t track, uint32_t type,
                                     DynArray<DecoderSpecificInfo>& configs) {
    if (r->GetDecoderConfiguration(track, 0, configs) != kOk) return nullptr;
    for (const DecoderSpecificInfo& c : configs)
        if (c.type == type && !c.data.empty()) return &c;
    return nullptr;
}

// The track references of `track` of type "cdsc": the player attaches a metadata track to the
// audio track its first such reference names first.
bool describes(const TrackInformation& track, uint32_t audioTrackId) {
    // The return inside the loop makes the first non-empty "cdsc" reference decide. A later one
    // that names the audio track does not count, nor does a second id in the same reference.
    for (const TrackReference& ref : track.trackReferences)
        if (ref.type == "cdsc" && !ref.trackIds.empty()) return ref.trackIds[0] == audioTrackId;
    return false;
}

// Why the spatial sound of `clip` cannot be decoded, in the player's terms, or empty.
std::string pairing_detail(const Clip& clip, const vraudio::SpacTrackCheck& check) {
    const std::string block = std::to_string(check.blockLength) + " frames";
    switch (check.pairing) {
        case vraudio::SpacPairing::kSampleNotOneBlock:
            // Both durations are printed as fractions over their own timescales, so that no
            // rounding hides a small mismatch: 1000/48000 s against 1024/48000 s, for example.
            return ": metadata sample " + std::to_string(check.sample) + " lasts " +
                   std::to_string(check.sampleTicks) + "/" + std::to_string(check.metadataScale) +
                   " s, and a block of " + block + " at " + std::to_string(check.sampleRate) +
                   " Hz lasts " + std::to_string(check.blockLength) + "/" +
                   std::to_string(check.sampleRate) + " s";
        case vraudio::SpacPairing::kTooFewSamples:
            return " (" + std::to_string(clip.spatial.samples.size()) + " metadata samples for " +
                   std::to_string(clip.audio.samples.size()) +
                   " access units: each but the last needs one per block of " + block + ")";
        default:
            break;
    }
    if (check.fault == vraudio::SpacTrackFault::kEmptySample)
        return " (sample " + std::to_string(check.sample) + " of " +
               std::to_string(clip.spatial.samples.size()) + ")";
    return "";
}

// Fills clip in stages: the file, the sound track, its metadata track, then the check of the pair.
// Each stage uses what the one before it stored. On false, error is set and clip may be partly
// filled, so it must not be decoded from.
bool open_clip(const std::string& path, Clip* clip, std::string* error) {
    if (!vektools::check_regular_file(path, error)) return false;
    if (!clip->source.open(path.c_str())) {
        *error = "cannot read " + path;
        return false;
    }
    clip->fileSize = static_cast<uint64_t>(clip->source.Size());
    clip->reader.reset(TrellanFileReaderInterface::Create());
    TrellanFileReaderInterface* r = clip->reader.get();
    // A null reader gets -1 here and so ends in the same message as a file that does not parse.
    int rc = r ? r->Initialize(&clip->source) : -1;
    if (rc != kOk) {
        *error = path + " is not a readable MP4 file (" + std::to_string(rc) + ")";
        return false;
    }
    DynArray<TrackInformation> tracks;
    if ((rc = r->GetTrackInformations(tracks)) != kOk) {
        *error = "cannot list the tracks of " + path + " (" + std::to_string(rc) + ")";
        return false;
    }
    // The sound: the first AAC track that says it carries spatial audio, as the player takes it.
    bool haveAudio = false, plainAudio = false;
    for (const TrackInformation& track : tracks) {
        FourCC code;
        // Tracks without samples are passed over here and in the metadata search below, which is
        // what makes samples[0] valid in the call to spac_check_track.
        if (!(track.typeFlags & kTrackTypeAudio) || track.samples.empty() ||
            r->GetDecoderCodeType(track.trackId, 0, code) != kOk || code != "mp4a")
            continue;
        DynArray<DecoderSpecificInfo> configs;
        const DecoderSpecificInfo* asc =
            config_of(r, track.trackId, kConfigDecoderSpecific, configs);
        if (!asc) continue;
        // The search goes on after a plain AAC track, because a spatial one may follow. The flag
        // only chooses between the two error messages.
        if (!(track.featureFlags & kFeatureSpatialAudio)) {
            plainAudio = true;
            continue;
        }
        clip->audio = track;
        // asc points into configs, which ends with this pass of the loop, so the bytes are copied
        // out.
        clip->audioConfig.assign(asc->data.begin(), asc->data.end());
        uint64_t delay = 0;
        int64_t mediaTime = 0;
        uint32_t timescale = 0, rate = 0;
        // Converts the edit's start from track ticks to sample frames: 1920 ticks at a timescale
        // of 90000 and a rate of 48000 give 1920 * 48000 / 90000 = 1024 frames. The tests keep a
        // negative time out of the unsigned cast and a zero timescale out of the division. If one
        // of them fails, primingFrames stays 0 and nothing is cut.
        if (r->GetTrackEdit(track.trackId, delay, mediaTime) == kOk && mediaTime > 0 &&
            r->GetTrackTimescale(track.trackId, timescale) == kOk && timescale > 0 &&
            r->GetAudioSampleRate(track.trackId, 0, rate) == kOk)
            clip->primingFrames = static_cast<uint64_t>(mediaTime) * rate / timescale;
        haveAudio = true;
        break;
    }
    if (!haveAudio) {
        *error = path + (plainAudio ? ": its AAC track is not marked as spatial audio (the player "
                                      "plays it as plain sound)"
                                    : " has no AAC audio track");
        return false;
    }
    // Its metadata: the timed-metadata track that describes it (the last, as the player takes it).
    bool haveSpatial = false;
    for (const TrackInformation& track : tracks) {
        if ((track.typeFlags & kTrackTypeTimedMetadata) && !track.samples.empty() &&
            describes(track, clip->audio.trackId)) {
            clip->spatial = track;
            haveSpatial = true;
        }
    }
    if (!haveSpatial) {
        *error = path + " has no spatial-audio metadata track for its sound";
        return false;
    }
    // The player's own judgement of the pair: a track it plays as plain sound is refused here.
    DynArray<DecoderSpecificInfo> configs;
    const vraudio::SpacTrackCheck check = vraudio::spac_check_track(
        *r,
        {clip->audio.trackId, clip->audio.samples[0].sampleId, clip->audio.samples.size(),
         clip->audio.maxSampleSize},
        {clip->spatial.trackId, clip->spatial.samples[0].sampleId, clip->spatial.samples.size(),
         clip->spatial.maxSampleSize, clip->spatial.samples.elements},
        &configs);
    if (!check.usable()) {
        *error = path + ": its spatial sound is unusable (track " +
                 std::to_string(clip->spatial.trackId) + "): " +
                 (check.fault == vraudio::SpacTrackFault::kNotPaired
                      ? "the metadata does not pair with the sound: "
                      : "") +
                 vraudio::spac_track_fault_text(check) + pairing_detail(*clip, check);
        return false;
    }
    clip->spatialConfig.assign(configs[0].data.begin(), configs[0].data.end());
    // run_file divides the metadata sample count by this value and sizes its buffers with it, so
    // it is taken only from a check that found the pair usable.
    clip->blocksPerUnit = check.blocksPerUnit;
    return true;
}

// Reads one sample into bytes, whose storage is reused from call to call. index counts from 0
// within the track and must be below its sample count; the sampleId passed to the reader comes
// from the table entry.
bool read_sample(Clip& clip, const TrackInformation& track, uint64_t index,
                 std::vector<uint8_t>* bytes, std::string* error) {
    const SampleInformation& s = track.samples[index];
    // Checked before anything is read: a sample cannot be larger than the file.
    if (s.sampleSize == 0 || s.sampleSize > clip.fileSize) {
        *error = "sample " + std::to_string(s.sampleId) + " of track " +
                 std::to_string(track.trackId) + " has an impossible size";
        return false;
    }
    // size goes in as the room in the buffer and comes back as the length read. It is compared
    // with the buffer before the final resize, which may only shorten the data and never pad it.
    uint32_t size = s.sampleSize;
    bytes->resize(size);
    const int rc =
        clip.reader->GetTrackSampleData(track.trackId, s.sampleId, bytes->data(), size, false);
    if (rc != kOk || size > bytes->size()) {
        *error = "cannot read sample " + std::to_string(s.sampleId) + " of track " +
                 std::to_string(track.trackId);
        return false;
    }
    bytes->resize(size);
    return true;
}

}  // namespace

int run_file(int argc, char** argv) {
    DecodeOptions options;
    std::vector<std::string> paths;
    std::string error;
    if (!parse_arguments(argc, argv, {"--yaw", "--pitch", "--roll"}, 2,
                         "file takes CLIP.mp4 OUT.wav", &options, &paths, &error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitUsage;
    }
    // Tested before the clip is opened or any output exists, so that a clip named as its own OUT
    // is left untouched.
    if (refuse_input_as_out(paths[1], {paths[0]})) return kExitFailed;
    Clip clip;
    if (!open_clip(paths[0], &clip, &error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        return kExitFailed;
    }
    std::unique_ptr<AudioDecoder, CodedCloser> aac(dulaudiodecoder::createDecoder("aac"));
    // decoder is handed aac.get() below and is declared after aac, so it is destroyed first and
    // never outlives the decoder it was given.
    std::unique_ptr<VekAudioDecoder, DecoderCloser> decoder(VekAudioDecoder::create("spac"));
    if (!aac || !decoder) {
        std::fprintf(stderr, "vek-spacdec: out of memory\n");
        return kExitFailed;
    }
    // This and the configuration below only point into clip's vectors, which therefore must not be
    // changed while the decoder is being set up.
    const CodecConfigBlob metadataConfig{clip.spatialConfig.data(),
                                         static_cast<uint32_t>(clip.spatialConfig.size())};
    SpatialDecoderConfig dc{
        kSpatialPcmCoded,
        2,
        nullptr,
        kSpatialPcmInt16,
        "binaural",
        {clip.audioConfig.data(), static_cast<uint32_t>(clip.audioConfig.size())},
        1,
        &metadataConfig};
    SpatialDecodedAudio info{};
    // sampleRate and transportChannels are left at -1 here. While they are unknown, the
    // explanation of a failed start skips the tests that need them.
    InitFacts facts;
    facts.coded = true;
    facts.metadataConfig = clip.spatialConfig;
    facts.mode = "binaural";
    facts.outputs = 2;
    if (start_decoder(*decoder, &dc, &info, aac.get(), options, facts) != kExitOk)
        return kExitFailed;
    // Metadata samples per access unit, as the player hands them over.
    const uint64_t perUnit = clip.blocksPerUnit;

    // Made only after the decoder has started, so a clip that the decoder refuses never gets as
    // far as the output. The priming frames are handed over as the part to cut.
    OutputWriter out(paths[1], kSpatialPcmInt16, clip.primingFrames);
    std::vector<uint8_t> unit;
    std::vector<std::vector<uint8_t>> metadata(perUnit);
    // Each entry points into the metadata buffer of the same index and is set again after every
    // read, since a resize may move the bytes.
    std::vector<CodecConfigBlob> blobs(perUnit);
    int status = kExitOk;
    // The last unit may lack its metadata: the check lets it (the player plays it as it can).
    const uint64_t units =
        std::min<uint64_t>(clip.audio.samples.size(), clip.spatial.samples.size() / perUnit);
    vektools::installFileStopSignals();
    for (uint64_t u = 0; u < units && status == kExitOk && !vektools::stopRequested(); ++u) {
        if (!read_sample(clip, clip.audio, u, &unit, &error)) break;
        for (uint64_t j = 0; j < perUnit && error.empty(); ++j) {
            // Metadata samples run on across the units: with 4 per unit, unit 3 takes samples 12
            // to 15.
            if (!read_sample(clip, clip.spatial, u * perUnit + j, &metadata[j], &error)) break;
            blobs[j] = {metadata[j].data(), static_cast<uint32_t>(metadata[j].size())};
        }
        // The break above leaves only the inner loop; without this test a unit with incomplete
        // metadata would still be decoded.
        if (!error.empty()) break;
        SpatialDecodeInput input{unit.data(), static_cast<uint32_t>(unit.size()),
                                 static_cast<uint16_t>(perUnit), blobs.data()};
        SpatialDecodedAudio decoded{};
        const int result = decoder->decode(&input, &decoded);
        if (result != kSpatialOk) {
            // A decoder result is reported here and recorded in status, while read and write
            // failures travel in error and are printed after the loop. Keeping the two apart
            // prevents a second message.
            report_decode_failure(result, u, true);
            status = kExitFailed;
            break;
        }
        if (!out.append(decoded, &error)) break;
    }
    // Comes before the other outcomes, so that a run cut short by a signal is not closed as if it
    // were complete.
    if (vektools::stopRequested()) return stopped(&out, error);
    // Also covers a clip with too little metadata for even one unit, where the loop body never
    // runs. An earlier failure keeps its own message.
    if (error.empty() && status == kExitOk && out.frames() == 0)
        error = "no frames decoded from " + paths[0];
    if (!error.empty()) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        status = kExitFailed;
    }
    if (status != kExitOk) {
        out.discard();
        return status;
    }
    // Writing can still fail at this last step, so the output is discarded here too and the run
    // counts as failed.
    if (!out.close(&error)) {
        std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
        out.discard();
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace vekspacdec
