#pragma once
// Whether a file's spatial-audio track keeps its spatial sound, judged from the container before
// any sound is decoded: the metadata track's sample description holds a `SpaC` property with one
// microphone array and exactly one decoder configuration, the spatial one, long enough to give
// its first field, the block length; the metadata samples pair with the sound
// (spac_track_pairing.h), every one that the sound needs lasting one block; and none of those is
// empty. What the configuration's values hold is the decoder's to judge when it is set up
// (spac_config_check.h). The check also gives the most bytes a metadata sample can usefully
// hold, one block for the configuration (spac_block_size.h): a reader refuses a larger sample by
// its stated size, unread.
//
// Header-only, like the pairing: the player's container reader and vek-spacdec ask the same
// questions of the same reader, so that the tool refuses exactly the tracks the player plays as
// plain sound, and says why.
#include <cstdint>

#include "audiodecoder/vraudio/spac_block_size.h"
#include "audiodecoder/vraudio/spac_track_pairing.h"
#include "trellan/include/trellan/trellan_file_reader.h"

namespace vraudio {

// Metadata samples handed to the spatial decoder with one access unit at most: the player's
// spatial input keeps room for four with each unit (blocks of 256 frames in a unit of 1024).
constexpr uint32_t kSpacMaxBlocksPerUnit = 4;

enum class SpacTrackFault {
    kNone = 0,
    kNoSpatialProperty,    // the sample description has no readable `SpaC` property
    kNotOneArray,          // `SpaC` lists other than one microphone array
    kNoConfiguration,      // no configuration could be read from the sample description
    kNotOneConfiguration,  // other than exactly one configuration, the spatial one
    kNoBlockLength,        // the configuration is too short to give its block length
    kEmptySamples,         // every metadata sample is empty: no block has its directions
    kNoTiming,             // a sample's duration, a timescale or the sound's rate is unreadable
    kNotPaired,            // the samples do not pair with the sound: see `pairing` (and
                           // `sample` for a sample that lasts other than one block)
    kEmptySample,          // a sample the sound needs is empty: see `sample`
};

// The sample of a track whose description and duration are judged, the track's length and the
// size of its largest sample (`TrackInformation::maxSampleSize`). For the metadata track,
// `table` holds its `samples` entries in decoding order (`TrackInformation::samples`), whose
// sizes are judged.
struct SpacTrackSample {
    uint32_t trackId = 0;
    uint32_t sampleId = 0;
    uint64_t samples = 0;
    uint32_t largestBytes = 0;
    const TRELLAN::SampleInformation* table = nullptr;
};

struct SpacTrackCheck {
    SpacTrackFault fault = SpacTrackFault::kNone;
    SpacPairing pairing = SpacPairing::kPaired;  // why, when fault is kNotPaired
    uint32_t blockLength = 0;                    // frames, from the configuration
    uint32_t sampleRate = 0;                     // Hz, of the sound
    uint32_t blocksPerUnit = 0;                  // metadata samples per access unit when usable
    // Bytes of one block's metadata for the configuration, the most a metadata sample holds
    // (spac_config_block_bytes); 0 when the configuration gives no counts: the decoder then
    // refuses it, and no sample is read.
    uint64_t blockBytes = 0;
    // The sample at fault, when fault is kEmptySample, or kNotPaired for a sample that lasts
    // other than one block (kSampleNotOneBlock): its id and, for the latter, its duration in
    // the metadata track's timescale (`metadataScale`).
    uint32_t sample = 0;
    uint32_t sampleTicks = 0;
    uint32_t metadataScale = 0;
    bool usable() const { return fault == SpacTrackFault::kNone; }
};

// Judges `metadata` (a timed-metadata track) as the spatial description of `audio`. *configs
// receives the metadata sample description's configurations (the spatial one at [0] when
// usable).
inline SpacTrackCheck spac_check_track(TRELLAN::TrellanFileReaderInterface& reader,
                                       const SpacTrackSample& audio,
                                       const SpacTrackSample& metadata,
                                       TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>* configs) {
    SpacTrackCheck c;
    TRELLAN::spaCProperty spac;
    if (reader.GetPropertySpaC(metadata.trackId, metadata.sampleId, spac) != TRELLAN::kOk) {
        c.fault = SpacTrackFault::kNoSpatialProperty;
        return c;
    }
    if (spac.microphonePositions.size() != 1) {
        c.fault = SpacTrackFault::kNotOneArray;
        return c;
    }
    if (reader.GetDecoderConfiguration(metadata.trackId, metadata.sampleId, *configs) !=
        TRELLAN::kOk) {
        c.fault = SpacTrackFault::kNoConfiguration;
        return c;
    }
    if (configs->size() != 1 || (*configs)[0].type != TRELLAN::kConfigSpatialAudio) {
        c.fault = SpacTrackFault::kNotOneConfiguration;
        return c;
    }
    const auto& bytes = (*configs)[0].data;
    if (bytes.size() < 2) {
        c.fault = SpacTrackFault::kNoBlockLength;
        return c;
    }
    c.blockLength = uint32_t(bytes[0]) << 8 | bytes[1];
    c.blockBytes = spac_config_block_bytes(bytes.elements, bytes.size());
    // The decoder refuses a unit whose metadata sample is empty, and the spatial path plays such
    // a unit as silence: with every sample empty that is the whole clip, while the transport
    // would play.
    if (metadata.largestBytes == 0) {
        c.fault = SpacTrackFault::kEmptySamples;
        return c;
    }
    uint64_t decodeTime = 0;
    int32_t offset = 0;
    uint32_t audioTicks = 0, metadataTicks = 0, audioScale = 0;
    if (reader.GetSampleMediaTimes(audio.trackId, audio.sampleId, decodeTime, offset, audioTicks) !=
            TRELLAN::kOk ||
        reader.GetSampleMediaTimes(metadata.trackId, metadata.sampleId, decodeTime, offset,
                                   metadataTicks) != TRELLAN::kOk ||
        reader.GetTrackTimescale(audio.trackId, audioScale) != TRELLAN::kOk ||
        reader.GetTrackTimescale(metadata.trackId, c.metadataScale) != TRELLAN::kOk ||
        reader.GetAudioSampleRate(audio.trackId, audio.sampleId, c.sampleRate) != TRELLAN::kOk) {
        c.fault = SpacTrackFault::kNoTiming;
        return c;
    }
    const SpacPairingResult pairing =
        spac_pair_tracks(c.blockLength, c.sampleRate, {audioTicks, audioScale, audio.samples},
                         {metadataTicks, c.metadataScale, metadata.samples}, kSpacMaxBlocksPerUnit);
    c.pairing = pairing.verdict;
    if (pairing.verdict != SpacPairing::kPaired) {
        c.fault = SpacTrackFault::kNotPaired;
        c.sample = metadata.sampleId;
        c.sampleTicks = metadataTicks;
        return c;
    }
    // The samples the access units take, in order, a fixed number per unit (samples past the
    // sound's end are never handed over). Each must last one block, as the first does: the
    // decoder plays a sample against the next block of the sound whatever it lasts, so one of
    // another length (513 ticks of 48000 where the blocks last 512) says the directions drift
    // against the sound, and after a seek, which finds the metadata by time, they would stand
    // against other blocks than in play from the start. Only the track's last sample may be cut
    // short with the track. The durations are in the reader's sample table, so judging every
    // one costs a look-up each (some 94 a second of sound), not a read.
    // Any empty sample silences its unit the way an empty track does: with most of them empty
    // (all but one, every other one) the spatial sound is silence with a few blips, while the
    // transport would play whole. No capture device writes either, so such a track is damaged,
    // and its transport is played instead.
    const uint64_t needed = metadata.samples < audio.samples * pairing.blocksPerUnit
                                ? metadata.samples
                                : audio.samples * pairing.blocksPerUnit;
    for (uint64_t i = 0; metadata.table && i < needed; ++i) {
        const TRELLAN::SampleInformation& s = metadata.table[i];
        if (s.sampleSize == 0) {
            c.fault = SpacTrackFault::kEmptySample;
            c.sample = s.sampleId;
            return c;
        }
        if (i + 1 >= metadata.samples) break;
        uint32_t ticks = 0;
        if (reader.GetSampleMediaTimes(metadata.trackId, s.sampleId, decodeTime, offset, ticks) !=
            TRELLAN::kOk) {
            c.fault = SpacTrackFault::kNoTiming;
            return c;
        }
        if (!spac_sample_lasts_one_block(ticks, c.metadataScale, c.blockLength, c.sampleRate)) {
            c.fault = SpacTrackFault::kNotPaired;
            c.pairing = SpacPairing::kSampleNotOneBlock;
            c.sample = s.sampleId;
            c.sampleTicks = ticks;
            return c;
        }
    }
    c.blocksPerUnit = pairing.blocksPerUnit;
    return c;
}

inline const char* spac_track_fault_text(const SpacTrackCheck& c) {
    switch (c.fault) {
        case SpacTrackFault::kNone:
            return "the metadata track describes the sound";
        case SpacTrackFault::kNoSpatialProperty:
            return "the metadata track's sample description has no SpaC property";
        case SpacTrackFault::kNotOneArray:
            return "the metadata track's SpaC property lists other than one microphone array";
        case SpacTrackFault::kNoConfiguration:
            return "the metadata track's sample description has no readable configuration";
        case SpacTrackFault::kNotOneConfiguration:
            return "the metadata track's sample description holds other than exactly one "
                   "configuration, the spatial one";
        case SpacTrackFault::kNoBlockLength:
            return "the metadata configuration is too short to give its block length";
        case SpacTrackFault::kEmptySamples:
            return "the metadata track's samples are all empty";
        case SpacTrackFault::kNoTiming:
            return "a track's timing or the sound's sample rate cannot be read";
        case SpacTrackFault::kNotPaired:
            return spac_pairing_text(c.pairing);
        case SpacTrackFault::kEmptySample:
            return "a metadata sample that the sound needs is empty, so its block has no "
                   "directions";
    }
    return "unknown";
}

}  // namespace vraudio
