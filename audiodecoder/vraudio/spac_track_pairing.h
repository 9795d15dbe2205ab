#pragma once
// Whether a file's metadata track pairs with its transport track as the spatial decoder reads
// them: every access unit of the transport takes a fixed number of metadata samples, one per
// processing block of `blockLength` frames (the configuration's first field). Header-only, so
// that the player's container reader and the tools judge a file alike and can say why a track
// does not pair.
#include <cstdint>

namespace vraudio {

enum class SpacPairing {
    kPaired = 0,
    kNoBlockLength,         // block length, sample rate or a timescale or duration is 0
    kSampleNotOneBlock,     // a metadata sample lasts other than one block
    kUnitNotWholeBlocks,    // an access unit is not a whole number of blocks
    kTooManyBlocksPerUnit,  // more blocks per access unit than the caller takes
    kTooFewSamples,         // fewer metadata samples than the access units need
};

struct SpacTrackTiming {
    uint64_t duration = 0;  // of one sample, in the track's timescale
    uint32_t timescale = 0;
    uint64_t samples = 0;  // in the track
};

struct SpacPairingResult {
    SpacPairing verdict = SpacPairing::kNoBlockLength;
    uint32_t blocksPerUnit = 0;  // metadata samples per access unit when paired
};

// Whether a metadata sample of `duration` ticks of `timescale` lasts one block of `blockLength`
// frames at `sampleRate`. Exactly, or to within one tick where a tick is under half a block: a
// coarse timescale (milliseconds, say) cannot hold a block of 512 frames exactly, and muxers round
// each duration to a tick. Twice or half a block, or a tick of a second, is far outside that.
inline bool spac_sample_lasts_one_block(uint64_t duration, uint32_t timescale, uint32_t blockLength,
                                        uint32_t sampleRate) {
    using Wide = unsigned __int128;
    const Wide lasts = Wide(duration) * sampleRate;
    const Wide block = Wide(blockLength) * timescale;
    if (lasts == block) return true;
    const bool coarseTicks = block > Wide(2) * sampleRate;
    return coarseTicks && (lasts > block ? lasts - block : block - lasts) < sampleRate;
}

// `transport` times its access units, `metadata` its samples; `sampleRate` is the transport's.
// At most `maxBlocksPerUnit` per unit; every unit but a last one needs all of its samples.
inline SpacPairingResult spac_pair_tracks(uint32_t blockLength, uint32_t sampleRate,
                                          const SpacTrackTiming& transport,
                                          const SpacTrackTiming& metadata,
                                          uint32_t maxBlocksPerUnit) {
    using Wide = unsigned __int128;
    SpacPairingResult r;
    if (blockLength == 0 || sampleRate == 0 || transport.duration == 0 ||
        transport.timescale == 0 || metadata.duration == 0 || metadata.timescale == 0)
        return r;
    if (!spac_sample_lasts_one_block(metadata.duration, metadata.timescale, blockLength,
                                     sampleRate)) {
        r.verdict = SpacPairing::kSampleNotOneBlock;
        return r;
    }
    const Wide unitFrames = Wide(transport.duration) * sampleRate;
    const Wide blockTicks = Wide(transport.timescale) * blockLength;
    if (unitFrames % blockTicks != 0) {
        r.verdict = SpacPairing::kUnitNotWholeBlocks;
        return r;
    }
    const Wide perUnit = unitFrames / blockTicks;
    if (perUnit > maxBlocksPerUnit) {
        r.verdict = SpacPairing::kTooManyBlocksPerUnit;
        return r;
    }
    const Wide needed = transport.samples > 0 ? Wide(transport.samples - 1) * perUnit : 0;
    if (Wide(metadata.samples) < needed) {
        r.verdict = SpacPairing::kTooFewSamples;
        return r;
    }
    r.verdict = SpacPairing::kPaired;
    r.blocksPerUnit = static_cast<uint32_t>(perUnit);
    return r;
}

inline const char* spac_pairing_text(SpacPairing p) {
    switch (p) {
        case SpacPairing::kPaired:
            return "the metadata track pairs with the sound";
        case SpacPairing::kNoBlockLength:
            return "the metadata has no block length, or a track no timing";
        case SpacPairing::kSampleNotOneBlock:
            return "a metadata sample does not last one block of the sound";
        case SpacPairing::kUnitNotWholeBlocks:
            return "an audio access unit is not a whole number of metadata blocks";
        case SpacPairing::kTooManyBlocksPerUnit:
            return "more metadata samples per audio access unit than the decoder takes";
        case SpacPairing::kTooFewSamples:
            return "the metadata track has fewer samples than the sound needs";
    }
    return "unknown";
}

}  // namespace vraudio
