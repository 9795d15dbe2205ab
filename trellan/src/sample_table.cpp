#include "trellan/src/sample_table.h"

#include <algorithm>

#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/byte_cursor.h"
#include "trellan/src/nal_conversion.h"

namespace trellan {

namespace {
// Integer milliseconds of `units` at `timescale`, truncated toward zero, clamped to u32.
uint32_t toMs(__int128 units, uint32_t timescale) {
    __int128 ms = units * 1000 / timescale;
    if (ms < 0) return 0;
    if (ms > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}
}  // namespace

uint32_t Track::ptsMs(uint32_t i) const {
    __int128 pts =
        __int128(decodeTime[i]) + compositionOffset[i] - editMediaTime + editDelayTrackUnits;
    return toMs(pts, timescale);
}

uint32_t Track::durationMs(uint32_t i) const {
    return toMs(duration[i], timescale);
}

bool Track::isSync(uint32_t sampleId) const {
    if (allSync) return true;
    return std::binary_search(syncSamples.begin(), syncSamples.end(), sampleId);
}

namespace {

using TRELLAN::kErrorInvalidContainer;
using TRELLAN::kErrorLimitExceeded;
using TRELLAN::kMaxTableEntries;
using TRELLAN::kOk;

ByteCursor fullBox(const Bytes& b) {
    ByteCursor c(b.data(), b.size());
    c.skip(4);
    return c;
}

// Reads an entry count and checks that the box holds that many entries of `entryBytes`.
bool tableCount(ByteCursor& c, uint64_t entryBytes, uint32_t& count, int& rc) {
    count = c.u32();
    if (!c.ok()) {
        rc = kErrorInvalidContainer;
        return false;
    }
    if (count > kMaxTableEntries) {
        rc = kErrorLimitExceeded;
        return false;
    }
    if (uint64_t(count) * entryBytes > c.left()) {
        rc = kErrorInvalidContainer;
        return false;
    }
    return true;
}

int readSizes(const RawTables& raw, uint64_t fileSize, std::vector<uint32_t>& sizes) {
    int rc = kOk;
    if (raw.hasStsz) {
        ByteCursor c = fullBox(raw.stsz);
        uint32_t constant = c.u32();
        uint32_t count = c.u32();
        if (!c.ok()) return kErrorInvalidContainer;
        if (count > kMaxTableEntries) return kErrorLimitExceeded;
        // A sample occupies at least one byte of a real file; a count beyond the file size
        // can only come from a hostile table and would make us allocate for nothing.
        if (count > fileSize) return kErrorInvalidContainer;
        if (constant != 0) {
            sizes.assign(count, constant);
            return kOk;
        }
        if (uint64_t(count) * 4 > c.left()) return kErrorInvalidContainer;
        sizes.resize(count);
        for (uint32_t i = 0; i < count; ++i) sizes[i] = c.u32();
        return kOk;
    }
    if (raw.hasStz2) {
        ByteCursor c = fullBox(raw.stz2);
        c.skip(3);
        uint8_t fieldSize = c.u8();
        uint32_t count = 0;
        if (fieldSize != 4 && fieldSize != 8 && fieldSize != 16) return kErrorInvalidContainer;
        if (!tableCount(c, 0, count, rc)) return rc;
        if (count > fileSize) return kErrorInvalidContainer;
        if ((uint64_t(count) * fieldSize + 7) / 8 > c.left()) return kErrorInvalidContainer;
        sizes.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (fieldSize == 16) {
                sizes[i] = c.u16();
            } else if (fieldSize == 8) {
                sizes[i] = c.u8();
            } else {
                const uint8_t b = c.here()[0];
                sizes[i] = (i % 2 == 0) ? (b >> 4) : (b & 0xF);
                if (i % 2 == 1 || i + 1 == count) c.skip(1);
            }
        }
        return kOk;
    }
    return kErrorInvalidContainer;
}

int readChunkOffsets(const RawTables& raw, std::vector<uint64_t>& offsets) {
    int rc = kOk;
    uint32_t count = 0;
    if (raw.hasStco || raw.hasCo64) {
        bool wide = !raw.hasStco;
        ByteCursor c = fullBox(wide ? raw.co64 : raw.stco);
        if (!tableCount(c, wide ? 8 : 4, count, rc)) return rc;
        offsets.resize(count);
        for (uint32_t i = 0; i < count; ++i) offsets[i] = wide ? c.u64() : c.u32();
        return kOk;
    }
    return kErrorInvalidContainer;
}

struct StscEntry {
    uint32_t firstChunk;  // 1-based
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

int readStsc(const RawTables& raw, uint32_t descriptionCount, std::vector<StscEntry>& out) {
    if (!raw.hasStsc) return kErrorInvalidContainer;
    int rc = kOk;
    uint32_t count = 0;
    ByteCursor c = fullBox(raw.stsc);
    if (!tableCount(c, 12, count, rc)) return rc;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        StscEntry& e = out[i];
        e.firstChunk = c.u32();
        e.samplesPerChunk = c.u32();
        e.descriptionIndex = c.u32();
        if (e.firstChunk == 0 || (i > 0 && e.firstChunk <= out[i - 1].firstChunk))
            return kErrorInvalidContainer;
        if (e.descriptionIndex == 0 || e.descriptionIndex > descriptionCount)
            return kErrorInvalidContainer;
    }
    return kOk;
}

struct EditShift {
    uint64_t delayMovieUnits = 0;  // empty edits before the first shown media
    int64_t mediaTime = 0;         // track units subtracted from every composition time
};

// Empty edits at the start delay the track; the first edit with media they show sets the
// media time that lands at the timeline start. Later edits are not followed: the files this
// viewer plays carry at most a priming or reordering offset.
EditShift readEdits(const RawTables& raw, uint32_t movieTimescale) {
    EditShift s;
    if (!raw.hasElst) return s;
    ByteCursor c(raw.elst.data(), raw.elst.size());
    uint8_t version = c.u8();
    c.skip(3);
    uint32_t count = c.u32();
    uint64_t delayUnits = 0;
    for (uint32_t i = 0; i < count && c.ok(); ++i) {
        uint64_t duration = version == 1 ? c.u64() : c.u32();
        int64_t mediaTime = version == 1 ? c.i64() : c.i32();
        c.skip(4);  // rate
        if (!c.ok()) break;
        if (mediaTime == -1) {
            delayUnits += duration;
            continue;
        }
        s.mediaTime = mediaTime;
        break;
    }
    s.delayMovieUnits = delayUnits;
    return s;
}

}  // namespace

int buildSampleTable(Track& t, const RawTables& raw, uint32_t movieTimescale, uint64_t fileSize) {
    if (t.descriptions.empty()) return kErrorInvalidContainer;
    std::vector<uint32_t> sizes;
    int rc = readSizes(raw, fileSize, sizes);
    if (rc != kOk) return rc;
    std::vector<uint64_t> chunkOffsets;
    rc = readChunkOffsets(raw, chunkOffsets);
    if (rc != kOk) return rc;
    std::vector<StscEntry> stsc;
    rc = readStsc(raw, static_cast<uint32_t>(t.descriptions.size()), stsc);
    if (rc != kOk) return rc;

    // Offsets and description indexes: walk the chunks; stop at the sample count.
    uint64_t n = sizes.size();
    t.offset.reserve(n);
    t.descriptionIndex.reserve(n);
    uint64_t sample = 0;
    for (size_t e = 0; e < stsc.size() && sample < n; ++e) {
        uint64_t firstChunk = stsc[e].firstChunk - 1;
        uint64_t endChunk =
            e + 1 < stsc.size() ? uint64_t(stsc[e + 1].firstChunk) - 1 : chunkOffsets.size();
        endChunk = std::min<uint64_t>(endChunk, chunkOffsets.size());
        for (uint64_t chunk = firstChunk; chunk < endChunk && sample < n; ++chunk) {
            uint64_t pos = chunkOffsets[chunk];
            for (uint32_t k = 0; k < stsc[e].samplesPerChunk && sample < n; ++k, ++sample) {
                t.offset.push_back(pos);
                t.descriptionIndex.push_back(stsc[e].descriptionIndex);
                pos += sizes[sample];  // u64: cannot wrap from u32 sizes within a chunk run
            }
        }
    }
    n = sample;

    // Decoding times.
    if (!raw.hasStts) return kErrorInvalidContainer;
    ByteCursor stts = fullBox(raw.stts);
    uint32_t sttsCount = 0;
    if (!tableCount(stts, 8, sttsCount, rc)) return rc;
    std::vector<uint64_t> dts;
    std::vector<uint32_t> delta;
    dts.reserve(n);
    delta.reserve(n);
    uint64_t time = 0;
    for (uint32_t e = 0; e < sttsCount && dts.size() < n; ++e) {
        uint32_t count = stts.u32();
        uint32_t d = stts.u32();
        for (uint32_t k = 0; k < count && dts.size() < n; ++k) {
            dts.push_back(time);
            delta.push_back(d);
            time += d;
        }
    }
    n = dts.size();

    // Composition offsets; missing entries count as 0.
    std::vector<int32_t> cto(n, 0);
    if (raw.hasCtts) {
        ByteCursor ctts = fullBox(raw.ctts);
        uint32_t cttsCount = 0;
        if (!tableCount(ctts, 8, cttsCount, rc)) return rc;
        uint64_t s = 0;
        for (uint32_t e = 0; e < cttsCount && s < n; ++e) {
            uint32_t count = ctts.u32();
            int32_t off = ctts.i32();
            for (uint32_t k = 0; k < count && s < n; ++k) cto[s++] = off;
        }
    }

    // Cut the table at the first sample whose bytes are not wholly inside the file.
    for (uint64_t i = 0; i < n; ++i) {
        if (t.offset[i] > fileSize || sizes[i] > fileSize - t.offset[i]) {
            n = i;
            break;
        }
    }
    t.offset.resize(n);
    t.descriptionIndex.resize(n);
    sizes.resize(n);

    // The delay moves to track units rounded to nearest, as FFmpeg's demuxer does, so that
    // times agree with ffprobe's to the millisecond.
    EditShift edit = readEdits(raw, movieTimescale);
    t.editDelayMovieUnits = edit.delayMovieUnits;
    t.editMediaTime = edit.mediaTime;
    if (movieTimescale != 0) {
        __int128 delay =
            (__int128(edit.delayMovieUnits) * t.timescale + movieTimescale / 2) / movieTimescale;
        t.editDelayTrackUnits = delay > INT64_MAX ? INT64_MAX : static_cast<int64_t>(delay);
    }
    dts.resize(n);
    delta.resize(n);
    cto.resize(n);
    t.decodeTime = std::move(dts);
    t.duration = std::move(delta);
    t.compositionOffset = std::move(cto);
    t.size = std::move(sizes);

    // Sync samples, 0-based and sorted; ids outside the table are dropped.
    t.allSync = !raw.hasStss;
    if (raw.hasStss) {
        ByteCursor c = fullBox(raw.stss);
        uint32_t count = 0;
        if (!tableCount(c, 4, count, rc)) return rc;
        t.syncSamples.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t number = c.u32();
            if (number >= 1 && number <= n) t.syncSamples.push_back(number - 1);
        }
        std::sort(t.syncSamples.begin(), t.syncSamples.end());
        t.syncSamples.erase(std::unique(t.syncSamples.begin(), t.syncSamples.end()),
                            t.syncSamples.end());
    }

    // Output bounds: the stored size, plus for start-code output the parameter sets a sync
    // sample may get and the growth of short NAL length fields.
    uint64_t maxStored = 0;
    for (uint32_t s : t.size) maxStored = std::max<uint64_t>(maxStored, s);
    uint64_t maxOut = maxStored;
    for (const SampleDescription& d : t.descriptions) {
        if (d.framing == NalFraming::None || d.nalLengthSize == 0) continue;
        uint64_t grown = d.nalLengthSize >= 3 ? maxStored * 4 / 3 + 4 : maxStored * 4 + 4;
        if (d.nalLengthSize == 4) grown = maxStored;
        maxOut = std::max<uint64_t>(maxOut, grown + d.annexBParameterSets.size());
    }
    t.maxStoredSize = static_cast<uint32_t>(maxStored);
    t.maxOutputSize = static_cast<uint32_t>(std::min<uint64_t>(maxOut, UINT32_MAX));
    return kOk;
}

}  // namespace trellan
