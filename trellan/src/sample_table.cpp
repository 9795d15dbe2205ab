#include "trellan/src/sample_table.h"

#include <algorithm>
#include <cstring>

#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/byte_cursor.h"
#include "trellan/src/nal_conversion.h"
#include "trellan/src/sound_timing.h"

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
        __int128(decodeTime(i)) + compositionOffset(i) - editMediaTime + editDelayTrackUnits;
    return toMs(pts, timescale);
}

uint32_t Track::durationMs(uint32_t i) const {
    return toMs(duration(i), timescale);
}

bool Track::isSync(uint32_t sampleId) const {
    if (allSync) return true;
    return std::binary_search(syncSamples.begin(), syncSamples.end(), sampleId);
}

void Track::timestamps(TRELLAN::TimestampIDPair* out) const {
    const uint32_t n = sampleCount();
    if (n == 0) return;
    // Decoding times only grow and offsets are 32-bit, so when the extremes stay well inside
    // 2^53 every time in milliseconds is exact in 64-bit integers and doubles; a rounded
    // double quotient is then off by a unit or two and is corrected against the remainder.
    const __int128 shift = __int128(editDelayTrackUnits) - editMediaTime;
    const __int128 lowest = __int128(decodeTime(0)) + INT32_MIN + shift;
    const __int128 highest = __int128(decodeTime(n - 1)) + INT32_MAX + shift;
    constexpr int64_t kExact = int64_t(1) << 43;  // * 1000 stays below 2^53
    if (lowest < -kExact || highest > kExact) {
        for (uint32_t i = 0; i < n; ++i) out[i] = {ptsMs(i), i};
        return;
    }
    const int64_t base = static_cast<int64_t>(shift);
    const int64_t scale = timescale;
    const double inverse = 1.0 / double(timescale);
    size_t run = 0;
    uint64_t dts = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (timeRuns.empty()) {
            dts = decodeTimes[i];
        } else if (run + 1 < timeRuns.size() && timeRuns[run + 1].firstSample == i) {
            dts = timeRuns[++run].firstTime;
        } else if (i > 0) {
            dts += timeRuns[run].delta;
        }
        const int64_t pts = int64_t(dts) + compositionOffset(i) + base;
        out[i].sampleId = i;
        if (pts <= 0) {
            out[i].timestampMs = 0;
            continue;
        }
        const int64_t units = pts * 1000;
        int64_t ms = static_cast<int64_t>(double(units) * inverse);
        int64_t rest = units - ms * scale;
        for (; rest < 0; rest += scale) --ms;
        for (; rest >= scale; rest -= scale) ++ms;
        out[i].timestampMs = ms > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
    }
}

namespace {

using TRELLAN::kErrorInvalidContainer;
using TRELLAN::kErrorLimitExceeded;
using TRELLAN::kMaxTableEntries;
using TRELLAN::kOk;

uint32_t loadBe32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap32(v);
}

uint64_t loadBe64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

ByteCursor fullBox(const BoxView& b) {
    ByteCursor c(b.data, b.size);
    c.skip(4);
    return c;
}

// Reads an entry count and checks that the box holds that many entries of `entryBytes`;
// the entries may then be loaded straight from c.here() without further checks.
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

// Opens a full box holding a count and that many entries of `entryBytes`: answers kOk with
// the count and the first entry, which may then be loaded without further checks.
int openTable(const BoxView& box, uint64_t entryBytes, uint32_t& count, const uint8_t*& entries) {
    int rc = kOk;
    ByteCursor c = fullBox(box);
    if (!tableCount(c, entryBytes, count, rc)) return rc;
    entries = c.here();
    return kOk;
}

// The sample sizes of `stsz` or `stz2`, read in place from the box.
struct SizeTable {
    uint32_t count = 0;
    uint32_t constant = 0;   // stsz: the size every sample shares; 0: a table follows
    uint8_t fieldBits = 32;  // bits per entry: 32 in stsz, 4, 8 or 16 in stz2
    const uint8_t* entries = nullptr;
};

// Opens the size table and checks it before anything is allocated for it.
int openSizes(const RawTables& raw, uint64_t fileSize, SizeTable& table) {
    int rc = kOk;
    if (raw.hasStsz) {
        ByteCursor c = fullBox(raw.stsz);
        table.constant = c.u32();
        table.count = c.u32();
        if (!c.ok()) return kErrorInvalidContainer;
        if (table.count > kMaxTableEntries) return kErrorLimitExceeded;
        // A sample occupies at least one byte of a real file; a count beyond the file size
        // can only come from a hostile table and would make us allocate for nothing.
        if (table.count > fileSize) return kErrorInvalidContainer;
        if (table.constant == 0 && uint64_t(table.count) * 4 > c.left())
            return kErrorInvalidContainer;
        table.entries = c.here();
        return kOk;
    }
    if (raw.hasStz2) {
        ByteCursor c = fullBox(raw.stz2);
        c.skip(3);
        table.fieldBits = c.u8();
        if (table.fieldBits != 4 && table.fieldBits != 8 && table.fieldBits != 16)
            return kErrorInvalidContainer;
        if (!tableCount(c, 0, table.count, rc)) return rc;
        if (table.count > fileSize) return kErrorInvalidContainer;
        if ((uint64_t(table.count) * table.fieldBits + 7) / 8 > c.left())
            return kErrorInvalidContainer;
        table.entries = c.here();
        return kOk;
    }
    return kErrorInvalidContainer;
}

int readSizes(const RawTables& raw, uint64_t fileSize, Column<uint32_t>& sizes) {
    SizeTable table;
    const int rc = openSizes(raw, fileSize, table);
    if (rc != kOk) return rc;
    const uint32_t count = table.count;
    if (table.constant != 0) {
        sizes.assign(count, table.constant);
        return kOk;
    }
    sizes.resize(count);
    const uint8_t* p = table.entries;
    if (table.fieldBits == 32) {
        for (uint32_t i = 0; i < count; ++i) sizes[i] = loadBe32(p + 4 * uint64_t(i));
        return kOk;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (table.fieldBits == 16) {
            sizes[i] = uint32_t(p[2 * uint64_t(i)]) << 8 | p[2 * uint64_t(i) + 1];
        } else if (table.fieldBits == 8) {
            sizes[i] = p[i];
        } else {
            const uint8_t b = p[i / 2];
            sizes[i] = (i % 2 == 0) ? (b >> 4) : (b & 0xF);
        }
    }
    return kOk;
}

// The chunk offsets of `stco` or `co64`, read in place from the box.
struct ChunkOffsets {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
    bool wide = false;

    uint64_t operator[](uint64_t i) const {
        return wide ? loadBe64(entries + 8 * i) : loadBe32(entries + 4 * i);
    }
};

int readChunkOffsets(const RawTables& raw, ChunkOffsets& chunks) {
    if (!raw.hasStco && !raw.hasCo64) return kErrorInvalidContainer;
    chunks.wide = !raw.hasStco;
    return openTable(chunks.wide ? raw.co64 : raw.stco, chunks.wide ? 8 : 4, chunks.count,
                     chunks.entries);
}

struct StscEntry {
    uint32_t firstChunk;  // 1-based
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

// A chunk run that names an entry the table lists past those read (Track::descriptionsLeftOut)
// makes the table one the file's bounds leave out.
int readStsc(const RawTables& raw, const Track& t, std::vector<StscEntry>& out) {
    const uint64_t read = t.descriptions.size();
    const uint64_t listed = read + t.descriptionsLeftOut;
    if (!raw.hasStsc) return kErrorInvalidContainer;
    uint32_t count = 0;
    const uint8_t* p = nullptr;
    int rc = openTable(raw.stsc, 12, count, p);
    if (rc != kOk) return rc;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i, p += 12) {
        StscEntry& e = out[i];
        e.firstChunk = loadBe32(p);
        e.samplesPerChunk = loadBe32(p + 4);
        e.descriptionIndex = loadBe32(p + 8);
        if (e.firstChunk == 0 || (i > 0 && e.firstChunk <= out[i - 1].firstChunk))
            return kErrorInvalidContainer;
        if (e.descriptionIndex == 0 || e.descriptionIndex > listed) return kErrorInvalidContainer;
        if (e.descriptionIndex > read) return kErrorLimitExceeded;
    }
    return kOk;
}

// Places the samples in their chunks: file offsets and, when the chunks use more than one
// description, description indexes. Answers the number of samples placed (at most the
// number of sizes).
uint64_t placeSamples(Track& t, const std::vector<StscEntry>& stsc, const ChunkOffsets& chunks) {
    const uint64_t n = t.size.size();
    bool mixed = false;
    for (const StscEntry& e : stsc) mixed |= e.descriptionIndex != stsc[0].descriptionIndex;
    t.sharedDescriptionIndex = stsc.empty() ? 1 : stsc[0].descriptionIndex;
    t.offset.resize(n);
    if (mixed) t.descriptionIndexes.resize(n);
    uint64_t* offset = t.offset.data();
    const uint32_t* size = t.size.data();
    uint64_t sample = 0;
    for (size_t e = 0; e < stsc.size() && sample < n; ++e) {
        const uint64_t firstChunk = stsc[e].firstChunk - 1;
        uint64_t endChunk =
            e + 1 < stsc.size() ? uint64_t(stsc[e + 1].firstChunk) - 1 : chunks.count;
        endChunk = std::min<uint64_t>(endChunk, chunks.count);
        for (uint64_t chunk = firstChunk; chunk < endChunk && sample < n; ++chunk) {
            const uint64_t first = sample;
            const uint64_t end = std::min<uint64_t>(n, sample + stsc[e].samplesPerChunk);
            uint64_t pos = chunks[chunk];
            for (; sample < end; ++sample) {
                offset[sample] = pos;
                pos += size[sample];  // u64: cannot wrap from u32 sizes within a chunk run
            }
            if (mixed)
                std::fill(t.descriptionIndexes.begin() + first, t.descriptionIndexes.begin() + end,
                          stsc[e].descriptionIndex);
        }
    }
    return sample;
}

// Calls fn(samples, delta) for each `stts` entry over the first `covered` samples, in order,
// leaving out entries of no samples.
template <typename Fn>
void forEachEntry(const uint8_t* entries, uint32_t count, uint64_t covered, Fn fn) {
    uint64_t sample = 0;
    for (uint32_t e = 0; e < count && sample < covered; ++e) {
        const uint8_t* p = entries + 8 * uint64_t(e);
        const uint64_t end = std::min<uint64_t>(covered, sample + loadBe32(p));
        if (end > sample) fn(end - sample, loadBe32(p + 4));
        sample = end;
    }
}

// `count` samples of `delta` track units each. A track has at most kMaxTableEntries samples,
// so a count fits 32 bits, and a hostile table of that many entries costs no more here than
// in the file.
struct DeltaRun {
    uint32_t count;
    uint32_t delta;
};

// Appends a run, joining it to the last one when their deltas agree.
void appendRun(std::vector<DeltaRun>& runs, uint64_t count, uint32_t delta) {
    if (count == 0) return;
    if (!runs.empty() && runs.back().delta == delta) {
        runs.back().count += static_cast<uint32_t>(count);
    } else {
        runs.push_back({static_cast<uint32_t>(count), delta});
    }
}

// `samples` samples share `delta` evenly; the rest of the division goes to the last one, so
// that the sample after them keeps its decoding time.
void appendShared(std::vector<DeltaRun>& runs, uint64_t samples, uint32_t delta) {
    const uint32_t share = static_cast<uint32_t>(delta / samples);
    appendRun(runs, samples - 1, share);
    appendRun(runs, 1, share + static_cast<uint32_t>(delta % samples));
}

// Zero-delta samples (at the decoding time of the sample after them) share the delta of the
// sample before them: that delta was the time up to the next sample with time of its own, so
// it covers them all, and the samples after them keep their times. Zero-delta samples at the
// very start, with no sample before them, share the delta of the first sample after them.
// Neighbouring `runs` differ in their deltas (appendRun joins the others).
std::vector<DeltaRun> spreadZeroDeltas(const std::vector<DeltaRun>& runs) {
    std::vector<DeltaRun> out;
    out.reserve(runs.size() + 2);
    uint64_t leading = !runs.empty() && runs[0].delta == 0 ? runs[0].count : 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].delta == 0) continue;
        uint64_t count = runs[i].count;
        const uint32_t delta = runs[i].delta;
        const bool zerosAfter = i + 1 < runs.size() && runs[i + 1].delta == 0;
        const uint64_t after = zerosAfter ? runs[i + 1].count : 0;
        if (leading > 0) {
            // The first sample takes the leading ones, and the ones after it too when it is
            // the run's only sample.
            const uint64_t joined = count == 1 ? after : 0;
            appendShared(out, leading + 1 + joined, delta);
            leading = 0;
            if (--count == 0) continue;
        }
        if (after == 0) {
            appendRun(out, count, delta);
            continue;
        }
        appendRun(out, count - 1, delta);
        appendShared(out, after + 1, delta);
    }
    return out;
}

// The `stts` entries over the first `covered` samples with their deltas of 0 mended, or an
// empty list when there are none or nothing to mend them by. A damaged table (or a writer
// that never filled it) puts such samples at one decoding time, which cannot be shown in
// order. The time the header's media duration leaves over the other entries goes to them when
// it gives each at least half the shortest other delta (what a sample shares with one other
// at its decoding time); otherwise they share the delta of the sample before them. Either way
// the track keeps the length its header or its table gives it.
std::vector<DeltaRun> mendZeroDeltas(const Track& t, const uint8_t* entries, uint32_t count,
                                     uint64_t covered) {
    std::vector<DeltaRun> runs;
    unsigned __int128 timed = 0;
    uint64_t zeroSamples = 0;
    uint32_t shortest = 0;
    forEachEntry(entries, count, covered, [&](uint64_t samples, uint32_t delta) {
        appendRun(runs, samples, delta);
        if (delta == 0) {
            zeroSamples += samples;
        } else {
            timed += (unsigned __int128)samples * delta;
            if (shortest == 0 || delta < shortest) shortest = delta;
        }
    });
    if (zeroSamples == 0) return {};
    unsigned __int128 share = 0;
    if (t.durationKnown && t.mediaDuration > timed) share = (t.mediaDuration - timed) / zeroSamples;
    if (share > UINT32_MAX) share = UINT32_MAX;
    if (share > 0 && share * 2 >= shortest) {
        for (DeltaRun& r : runs) {
            if (r.delta == 0) r.delta = static_cast<uint32_t>(share);
        }
        return runs;
    }
    if (shortest == 0) return {};  // no time anywhere to go by
    return spreadZeroDeltas(runs);
}

// Reads `stts` for at most n samples, as runs when they take well under one time per
// sample and expanded otherwise; answers the number of samples covered and the time they
// span in track units.
int readDecodeTimes(const RawTables& raw, Track& t, uint64_t n, uint64_t& covered, uint64_t& span) {
    if (!raw.hasStts) return kErrorInvalidContainer;
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    int rc = openTable(raw.stts, 8, count, entries);
    if (rc != kOk) return rc;
    uint64_t runs = 0;
    bool anyZero = false;
    covered = 0;
    forEachEntry(entries, count, n, [&](uint64_t samples, uint32_t delta) {
        ++runs;
        covered += samples;
        anyZero |= delta == 0;
    });
    std::vector<DeltaRun> mended;
    if (anyZero) mended = mendZeroDeltas(t, entries, count, covered);
    if (!mended.empty()) {
        t.timingRepairs |= TRELLAN::kTimingRepairZeroDeltasFilled;
        runs = mended.size();
    }
    const bool asRuns = runs > 0 && runs <= covered / 4;
    if (asRuns) {
        t.timeRuns.reserve(runs);
    } else {
        t.decodeTimes.resize(covered);
    }
    uint64_t* dts = t.decodeTimes.data();
    uint64_t time = 0;
    uint64_t sample = 0;
    auto place = [&](uint64_t samples, uint32_t delta) {
        t.lastDuration = delta;
        if (asRuns) {
            t.timeRuns.push_back({static_cast<uint32_t>(sample), delta, time});
            time += samples * delta;
            sample += samples;
        } else {
            for (const uint64_t end = sample + samples; sample < end; ++sample, time += delta)
                dts[sample] = time;
        }
    };
    if (mended.empty()) {
        forEachEntry(entries, count, covered, place);
    } else {
        for (const DeltaRun& r : mended) place(r.count, r.delta);
    }
    span = time;
    return kOk;
}

// True when the offsets bring every one of the first n samples to one presentation time
// although their decoding times differ.
bool offsetsCollapseTrack(const Track& t, uint64_t n) {
    if (n < 2 || t.decodeTime(static_cast<uint32_t>(n - 1)) == t.decodeTime(0)) return false;
    const __int128 first = __int128(t.decodeTime(0)) + t.compositionOffsets[0];
    for (uint64_t i = 1; i < n; ++i) {
        const uint32_t id = static_cast<uint32_t>(i);
        if (__int128(t.decodeTime(id)) + t.compositionOffsets[i] != first) return false;
    }
    return true;
}

// Expands `ctts` for n samples spanning `span` track units; missing entries count as 0, and a
// table of zeros is not kept. Damaged offsets are ignored as a whole (kTimingRepairOffsetsIgnored):
// one that reaches further than the track is long (an encoder reorders a few pictures, so a
// picture hours from the others is a broken table, as FFmpeg also judges), or offsets that
// put every sample at one presentation time. One second more than the span keeps the real
// offsets of the shortest tracks: a one-picture track from a reordering encoder carries an
// offset of two pictures.
int readCompositionOffsets(const RawTables& raw, Track& t, uint64_t n, uint64_t span) {
    if (!raw.hasCtts) return kOk;
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    int rc = openTable(raw.ctts, 8, count, entries);
    if (rc != kOk) return rc;
    const __int128 reach = __int128(span) + t.timescale;
    bool anyOffset = false;
    bool tooFar = false;
    forEachEntry(entries, count, n, [&](uint64_t, uint32_t stored) {
        const int32_t offset = static_cast<int32_t>(stored);
        anyOffset |= offset != 0;
        tooFar |= (offset < 0 ? -__int128(offset) : __int128(offset)) > reach;
    });
    if (!anyOffset) return kOk;
    if (tooFar) {
        t.timingRepairs |= TRELLAN::kTimingRepairOffsetsIgnored;
        return kOk;
    }
    t.compositionOffsets.resize(n);
    int32_t* cto = t.compositionOffsets.data();
    uint64_t sample = 0;
    forEachEntry(entries, count, n, [&](uint64_t samples, uint32_t stored) {
        std::fill(cto + sample, cto + sample + samples, static_cast<int32_t>(stored));
        sample += samples;
    });
    std::fill(cto + sample, cto + n, 0);
    if (offsetsCollapseTrack(t, n)) {
        Column<int32_t>().swap(t.compositionOffsets);
        t.timingRepairs |= TRELLAN::kTimingRepairOffsetsIgnored;
    }
    return kOk;
}

struct EditShift {
    uint64_t delayMovieUnits = 0;  // empty edits before the first shown media
    int64_t mediaTime = 0;         // track units subtracted from every composition time
    // The media time where the edit stops presenting, track units; -1: it presents to the end.
    int64_t mediaEnd = -1;
    // The same also where it lies past the samples listed (a copy cut short); -1: no end.
    int64_t mediaStop = -1;
};

// The first media time past everything the track's samples show: the end of the last
// decoding time plus the largest composition offset. 0 for a track without samples.
int64_t mediaEnd(const Track& t) {
    const uint32_t n = t.sampleCount();
    if (n == 0) return 0;
    int32_t largestOffset = 0;
    for (int32_t offset : t.compositionOffsets) largestOffset = std::max(largestOffset, offset);
    const unsigned __int128 end =
        (unsigned __int128)t.decodeTime(n - 1) + t.duration(n - 1) + uint32_t(largestOffset);
    return end > INT64_MAX ? INT64_MAX : static_cast<int64_t>(end);
}

// Empty edits at the start delay the track; the first edit with media they show sets the
// media time that lands at the timeline start. When it is the list's only edit with media, its
// duration ends what the track presents (a trim without re-encoding writes one such edit per
// track); a duration of 0 means the whole media, as some writers put it. Further edits with
// media are not followed: the files this viewer plays carry at most a priming or reordering
// offset and a trim, and with several the track plays from the first one's start to its end.
// An edit whose media time lies outside the track's media would show nothing at all (every
// time before the timeline start): it is damaged and is passed over, as readers that do not
// apply edit lists play the track.
EditShift readEdits(const RawTables& raw, Track& t, uint32_t movieTimescale) {
    EditShift s;
    if (!raw.hasElst) return s;
    const int64_t end = mediaEnd(t);
    ByteCursor c(raw.elst.data, raw.elst.size);
    uint8_t version = c.u8();
    c.skip(3);
    uint32_t count = c.u32();
    uint64_t delayUnits = 0;
    bool followed = false;
    uint64_t followedDuration = 0;
    for (uint32_t i = 0; i < count && c.ok(); ++i) {
        uint64_t duration = version == 1 ? c.u64() : c.u32();
        int64_t mediaTime = version == 1 ? c.i64() : c.i32();
        c.skip(4);  // rate
        if (!c.ok()) break;
        if (mediaTime == -1) {
            if (!followed) delayUnits += duration;
            continue;
        }
        if (mediaTime < 0 || (t.sampleCount() > 0 && mediaTime >= end)) {
            t.timingRepairs |= TRELLAN::kTimingRepairEditIgnored;
            continue;
        }
        if (followed) {
            followedDuration = 0;  // a second edit with media: no end is applied
            break;
        }
        s.mediaTime = mediaTime;
        followed = true;
        followedDuration = duration;
    }
    s.delayMovieUnits = delayUnits;
    if (followed && followedDuration > 0 && movieTimescale != 0) {
        const __int128 length =
            (__int128(followedDuration) * t.timescale + movieTimescale / 2) / movieTimescale;
        const __int128 stop = __int128(s.mediaTime) + length;
        if (length > 0 && stop < end) s.mediaEnd = static_cast<int64_t>(stop);
        if (length > 0 && stop <= INT64_MAX) s.mediaStop = static_cast<int64_t>(stop);
    }
    return s;
}

// Keeps the first n samples of the table.
void cutTable(Track& t, uint64_t n) {
    if (t.timeRuns.empty() && n < t.decodeTimes.size())
        t.lastDuration =
            n == 0 ? 0 : static_cast<uint32_t>(t.decodeTimes[n] - t.decodeTimes[n - 1]);
    if (!t.timeRuns.empty()) {
        // Runs that start past the cut hold no sample; the first stays, for a table cut to none.
        const auto past = std::partition_point(t.timeRuns.begin() + 1, t.timeRuns.end(),
                                               [n](const TimeRun& r) { return r.firstSample < n; });
        t.timeRuns.erase(past, t.timeRuns.end());
    }
    t.offset.resize(n);
    t.size.resize(n);
    if (t.timeRuns.empty()) t.decodeTimes.resize(n);
    if (!t.compositionOffsets.empty()) t.compositionOffsets.resize(n);
    if (!t.descriptionIndexes.empty()) t.descriptionIndexes.resize(n);
}

// Ends the track where its edit stops presenting (`stop`, media time): samples shown from there
// on are not presented. Those decoded after the last presented one are left out of the table;
// those decoded before it (a later reference of a B-frame) stay, to be decoded, and are listed
// as not presented. The track's length becomes what the edit presents. A stop before every
// sample's time presents nothing: the edit is damaged, and the track plays whole (false).
bool applyEditEnd(Track& t, int64_t stop) {
    const uint32_t n = t.sampleCount();
    int64_t lastPresented = -1;
    for (uint32_t i = 0; i < n; ++i) {
        if (__int128(t.decodeTime(i)) + t.compositionOffset(i) < stop) lastPresented = i;
    }
    if (lastPresented < 0) {
        t.timingRepairs |= TRELLAN::kTimingRepairEditIgnored;
        return false;
    }
    const uint32_t kept = static_cast<uint32_t>(lastPresented) + 1;
    __int128 first = stop;
    for (uint32_t i = 0; i < kept; ++i) {
        const __int128 shown = __int128(t.decodeTime(i)) + t.compositionOffset(i);
        if (shown >= stop) t.unpresentedSamples.push_back(i);
        first = std::min(first, shown);
    }
    cutTable(t, kept);
    // Counted, as a header's duration is, from the first sample shown (or the edit's start,
    // when samples lie before it): a track whose first picture comes after the edit's start
    // has that delay added on the timeline, and ends where the edit does.
    const __int128 from = std::max<__int128>(first, t.editMediaTime);
    const uint64_t presented = static_cast<uint64_t>(stop - from);
    if (t.durationKnown) t.mediaDuration = std::min(t.mediaDuration, presented);
    return true;
}

// Starts the pictures where the edit starts (`t.editMediaTime`): pictures shown before it (a trim
// that starts between key frames keeps the key frame before its start and the pictures after it)
// are decoded, for the presented ones that refer to them, but not presented, as those past the
// edit's end are not; their times clamp to the timeline's start, where the edit's own first
// picture lies. The track's length counts from its first presented picture to the edit's end
// (`stop`, media time; -1: the media's end). An edit that would present none of the pictures
// changes nothing: its start lies within the last picture's time, which stays presented.
void applyEditStart(Track& t, int64_t stop) {
    const uint32_t n = t.sampleCount();
    const int64_t start = t.editMediaTime;
    std::vector<uint32_t> before;
    __int128 firstPresented = -1;
    for (uint32_t i = 0; i < n; ++i) {
        const __int128 shown = __int128(t.decodeTime(i)) + t.compositionOffset(i);
        if (shown < start) {
            before.push_back(i);
        } else if (!std::binary_search(t.unpresentedSamples.begin(), t.unpresentedSamples.end(),
                                       i) &&
                   (firstPresented < 0 || shown < firstPresented)) {
            firstPresented = shown;
        }
    }
    if (before.empty() || firstPresented < 0) return;
    t.unpresentedSamples.insert(t.unpresentedSamples.end(), before.begin(), before.end());
    std::sort(t.unpresentedSamples.begin(), t.unpresentedSamples.end());
    const __int128 end = stop >= 0 ? __int128(stop) : __int128(mediaEnd(t));
    if (t.durationKnown && end > firstPresented) {
        const unsigned __int128 presented = end - firstPresented;
        if (presented < t.mediaDuration) t.mediaDuration = static_cast<uint64_t>(presented);
    }
}

// Gives back the memory of the rows the cuts left out, which the file's bound no longer counts
// (kMaxFileTableEntries): a table that claimed a week's rows and presents a few seconds holds a
// few seconds'. The columns give back their pages where they lie, so that the table never holds
// a copy beside itself; a table that kept every row it claimed has nothing to give back.
void releaseCutRows(Track& t) {
    releaseUnusedRows(t.offset);
    releaseUnusedRows(t.size);
    releaseUnusedRows(t.decodeTimes);
    releaseUnusedRows(t.compositionOffsets);
    releaseUnusedRows(t.descriptionIndexes);
    // Lists of at most a few bytes a row.
    t.timeRuns.shrink_to_fit();
    t.unreadableSamples.shrink_to_fit();
    t.syncSamples.shrink_to_fit();  // a list that repeats its ids keeps each once
}

}  // namespace

void readEditDelay(Track& t, const RawTables& raw, uint32_t movieTimescale) {
    const uint32_t repairs = t.timingRepairs;  // nothing of a track left out is mended
    t.editDelayMovieUnits = readEdits(raw, t, movieTimescale).delayMovieUnits;
    t.timingRepairs = repairs;
}

uint64_t tableRows(const RawTables& raw, uint64_t fileSize) {
    SizeTable table;
    return openSizes(raw, fileSize, table) == kOk ? table.count : 0;
}

int buildSampleTable(Track& t, const RawTables& raw, uint32_t movieTimescale, uint64_t fileSize) {
    if (t.descriptions.empty())
        return t.descriptionsLeftOut > 0 ? kErrorLimitExceeded : kErrorInvalidContainer;
    int rc = readSizes(raw, fileSize, t.size);
    if (rc != kOk) return rc;
    ChunkOffsets chunks;
    rc = readChunkOffsets(raw, chunks);
    if (rc != kOk) return rc;
    std::vector<StscEntry> stsc;
    rc = readStsc(raw, t, stsc);
    if (rc != kOk) return rc;

    uint64_t timed = 0;
    uint64_t span = 0;
    rc = readDecodeTimes(raw, t, placeSamples(t, stsc, chunks), timed, span);
    if (rc != kOk) return rc;
    uint64_t n = timed;
    rc = readCompositionOffsets(raw, t, n, span);
    if (rc != kOk) return rc;

    // Cut the table after the last sample whose bytes are wholly inside the file. Pictures are
    // cut at the first one outside: those after it depend on it. Sound is not: a sample outside
    // the file ahead of readable ones (a chunk offset that lies) stays listed as unreadable, its
    // time passing in silence, so that the sound after it still plays. Media times past the cut
    // are kept while an edit may yet end the track before them: what it does not present is no
    // loss.
    const uint64_t* offset = t.offset.data();
    const uint32_t* size = t.size.data();
    auto outside = [&](uint64_t i) {
        return offset[i] > fileSize || size[i] > fileSize - offset[i];
    };
    uint64_t kept = n;
    if (t.typeFlags & TRELLAN::kTrackTypeAudio) {
        while (kept > 0 && outside(kept - 1)) --kept;
        for (uint64_t i = 0; i < kept; ++i) {
            if (outside(i)) t.unreadableSamples.push_back(static_cast<uint32_t>(i));
        }
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            if (outside(i)) {
                kept = i;
                break;
            }
        }
    }
    std::vector<int64_t> pastEndShown;
    if (kept < n) {
        t.samplesPastEnd = static_cast<uint32_t>(timed - kept);
        if (raw.hasElst) {
            pastEndShown.reserve(timed - kept);
            for (uint64_t k = kept; k < timed; ++k) {
                const uint32_t id = static_cast<uint32_t>(k);
                pastEndShown.push_back(static_cast<int64_t>(t.decodeTime(id)) +
                                       t.compositionOffset(id));
            }
        }
        n = kept;
    }
    cutTable(t, n);
    mendSoundTable(t);

    // The delay moves to track units rounded to nearest, as FFmpeg's demuxer does, so that
    // times agree with ffprobe's to the millisecond.
    EditShift edit = readEdits(raw, t, movieTimescale);
    t.editDelayMovieUnits = edit.delayMovieUnits;
    t.editMediaTime = edit.mediaTime;
    // Pictures and sound end with the edit; a metadata track keeps its samples for the
    // track it describes, which pairs them by count.
    const uint32_t presentable = TRELLAN::kTrackTypeVideo | TRELLAN::kTrackTypeAudio;
    // `cut`: the edit's end cut the table; `editKept`: no end was ignored as damage.
    bool cut = false;
    bool editKept = true;
    if (t.typeFlags & presentable) {
        if (edit.mediaEnd >= 0) {
            cut = applyEditEnd(t, edit.mediaEnd);
            editKept = cut;
        }
        if (editKept && edit.mediaStop >= 0 && !pastEndShown.empty()) {
            // Lost are the samples up to the last one the edit presents (those decoded before
            // it with it, as a B-picture's reference); past it, the file lacks nothing shown.
            size_t lost = 0;
            for (size_t k = 0; k < pastEndShown.size(); ++k) {
                if (pastEndShown[k] < edit.mediaStop) lost = k + 1;
            }
            t.samplesPastEnd = static_cast<uint32_t>(lost);
        }
    }
    // The sound's start is cut where it is decoded (the encoder's priming, a trim's lead-in).
    // Damaged composition offsets that are ignored take the reordering delay the edit's start
    // skips with them: every picture is shown then, as FFmpeg shows them.
    const bool offsetsKept = !(t.timingRepairs & TRELLAN::kTimingRepairOffsetsIgnored);
    if (edit.mediaTime > 0 && offsetsKept && (t.typeFlags & TRELLAN::kTrackTypeVideo))
        applyEditStart(t, cut ? edit.mediaEnd : -1);
    if (movieTimescale != 0) {
        __int128 delay =
            (__int128(edit.delayMovieUnits) * t.timescale + movieTimescale / 2) / movieTimescale;
        t.editDelayTrackUnits = delay > INT64_MAX ? INT64_MAX : static_cast<int64_t>(delay);
    }

    // The edit's end may have cut unreadable samples with the rest.
    while (!t.unreadableSamples.empty() && t.unreadableSamples.back() >= t.sampleCount())
        t.unreadableSamples.pop_back();

    // Sync samples, 0-based and sorted; ids outside the table are dropped.
    t.allSync = !raw.hasStss;
    if (raw.hasStss) {
        uint32_t count = 0;
        const uint8_t* p = nullptr;
        rc = openTable(raw.stss, 4, count, p);
        if (rc != kOk) return rc;
        // The ids kept lie inside the table, which may be far shorter than the list.
        t.syncSamples.reserve(std::min<uint64_t>(count, t.sampleCount()));
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t number = loadBe32(p + 4 * uint64_t(i));
            if (number >= 1 && number <= t.sampleCount()) t.syncSamples.push_back(number - 1);
        }
        if (!std::is_sorted(t.syncSamples.begin(), t.syncSamples.end()))
            std::sort(t.syncSamples.begin(), t.syncSamples.end());
        t.syncSamples.erase(std::unique(t.syncSamples.begin(), t.syncSamples.end()),
                            t.syncSamples.end());
    }

    releaseCutRows(t);

    // Output bounds: the stored size, plus for start-code output the parameter sets a sync
    // sample may get and the growth of short NAL length fields.
    // A sample the reader refuses for its size writes nothing and leaves the bounds alone: a
    // caller that sizes its buffers by them never asks for gigabytes.
    // Nor does an unreadable sample, whose size is as untrustworthy as its offset.
    uint64_t maxStored = 0;
    for (uint32_t i = 0; i < t.sampleCount(); ++i) {
        const uint32_t s = t.size[i];
        if (s <= TRELLAN::kMaxSampleBytes && !t.isUnreadable(i))
            maxStored = std::max<uint64_t>(maxStored, s);
    }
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
