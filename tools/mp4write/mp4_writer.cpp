/*
 * Serialises a FileSpec into an MP4 held in memory, then optionally to disk. writeFile checks the
 * spec, groups samples into chunks with offsets relative to the media payload, and builds the moov
 * box twice: once to learn its size, once with the real file offsets. buildMoov calls writeTrak
 * for each track, which calls writeStbl for the sample tables; all three write through one
 * BoxBuilder, where open and close calls must nest like the boxes. The layout pass and the final
 * copy of sample data must visit tracks and samples in the same order, or the offsets point at the
 * wrong bytes.
 */
#include "tools/mp4write/mp4_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tools/mp4write/box_builder.h"

namespace mp4write {
namespace {

// Identity transform of tkhd/mvhd (16.16 and 2.30 fixed point).
const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
// ISO 639-2 "und" packed into three 5-bit letters.
constexpr uint16_t kLanguageUndetermined = 0x55C4;

// A run of consecutive samples of one track that lie side by side in the payload and share a
// sample description.
struct Chunk {
    size_t firstSample;
    uint32_t count;
    uint32_t descriptionIndex;
    uint64_t offset;  // relative to the mdat payload until placed
};

// What writeFile works out per track before any box is written. It stays unchanged between the two
// moov passes.
struct TrackLayout {
    std::vector<Chunk> chunks;
    uint64_t mediaDuration = 0;  // track units
    // Where the last sample shown ends: the latest decoding time plus composition offset plus
    // duration, track units (0 when no sample ends after the start).
    int64_t presentationEnd = 0;
};

// Multiplies before dividing to keep precision, and rounds down: 1001 units at scale 30000 become
// 33 at movie scale 1000.
uint64_t toMovieUnits(uint64_t trackUnits, uint32_t trackScale, uint32_t movieScale) {
    return trackScale == 0 ? 0 : (trackUnits * movieScale) / trackScale;
}

void writeMatrix(BoxBuilder& b) {
    for (uint32_t v : kMatrix) b.u32(v);
}

// Writes the sample tables. base is the file offset of the first payload byte; it affects only the
// values in the chunk offset table, not the size of any table.
void writeStbl(BoxBuilder& b, const TrackSpec& t, const TrackLayout& layout, uint64_t base) {
    size_t stbl = b.open("stbl");

    size_t stsd = b.openFull("stsd", 0, 0);
    b.u32(static_cast<uint32_t>(t.sampleEntries.size()));
    for (const Bytes& e : t.sampleEntries) b.bytes(e);
    b.close(stsd);

    // stts: runs of equal durations.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    // Durations 10, 10, 20 give the runs (2, 10) and (1, 20). Only neighbours merge, because the
    // table is read in decoding order.
    for (const Sample& s : t.samples) {
        if (!runs.empty() && runs.back().second == s.duration) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, s.duration);
        }
    }
    size_t stts = b.openFull("stts", 0, 0);
    b.u32(static_cast<uint32_t>(runs.size()));
    for (auto& r : runs) {
        b.u32(r.first);
        b.u32(r.second);
    }
    b.close(stts);

    // The ctts box is left out when all offsets are zero, which readers take as presentation order
    // equal to decoding order.
    bool anyOffset = false, negative = false;
    for (const Sample& s : t.samples) {
        anyOffset |= s.compositionOffset != 0;
        negative |= s.compositionOffset < 0;
    }
    if (anyOffset) {
        std::vector<std::pair<uint32_t, int32_t>> ct;
        for (const Sample& s : t.samples) {
            if (!ct.empty() && ct.back().second == s.compositionOffset) {
                ++ct.back().first;
            } else {
                ct.emplace_back(1, s.compositionOffset);
            }
        }
        // Version 1 declares the offsets signed. The stored bits are the same in both versions, so
        // a negative offset under version 0 would read as a huge positive one.
        size_t ctts = b.openFull("ctts", negative ? 1 : 0, 0);
        b.u32(static_cast<uint32_t>(ct.size()));
        for (auto& r : ct) {
            b.u32(r.first);
            b.u32(static_cast<uint32_t>(r.second));
        }
        b.close(ctts);
    }

    bool allSync =
        std::all_of(t.samples.begin(), t.samples.end(), [](const Sample& s) { return s.sync; });
    // Without an stss box, readers treat all samples as sync samples, so the table is needed only
    // when some are not. Turning writeStss off hides that difference from them.
    if (t.writeStss && !allSync) {
        size_t stss = b.openFull("stss", 0, 0);
        uint32_t n = 0;
        for (const Sample& s : t.samples) n += s.sync;
        b.u32(n);
        for (size_t i = 0; i < t.samples.size(); ++i)
            if (t.samples[i].sync) b.u32(static_cast<uint32_t>(i + 1));
        b.close(stss);
    }

    // stsc: a new entry whenever samples-per-chunk or the description changes.
    std::vector<std::array<uint32_t, 3>> stsc;
    // An entry holds until the first chunk of the next one. Five samples at two per chunk make
    // chunks of 2, 2 and 1, stored as (1, 2, 1) and (3, 1, 1) when all use description 1.
    for (size_t c = 0; c < layout.chunks.size(); ++c) {
        const Chunk& ch = layout.chunks[c];
        if (stsc.empty() || stsc.back()[1] != ch.count || stsc.back()[2] != ch.descriptionIndex)
            stsc.push_back({static_cast<uint32_t>(c + 1), ch.count, ch.descriptionIndex});
    }
    size_t stscBox = b.openFull("stsc", 0, 0);
    b.u32(static_cast<uint32_t>(stsc.size()));
    for (auto& e : stsc) {
        b.u32(e[0]);
        b.u32(e[1]);
        b.u32(e[2]);
    }
    b.close(stscBox);

    // validate() has already limited the width to 4, 8 or 16 and checked that the sizes fit, so no
    // value is cut here.
    if (t.compactSizeBits != 0) {
        size_t stz2 = b.openFull("stz2", 0, 0);
        b.u24(0);
        b.u8(t.compactSizeBits);
        b.u32(static_cast<uint32_t>(t.samples.size()));
        for (size_t i = 0; i < t.samples.size(); ++i) {
            const uint32_t size = static_cast<uint32_t>(t.samples[i].data.size());
            if (t.compactSizeBits == 16) {
                b.u16(size);
            } else if (t.compactSizeBits == 8) {
                b.u8(size);
            } else if (i % 2 == 0) {
                // Two 4-bit sizes per byte, the first in the high nibble; an odd count pads.
                const uint32_t next = i + 1 < t.samples.size()
                                          ? static_cast<uint32_t>(t.samples[i + 1].data.size())
                                          : 0;
                // Sizes 3, 5, 7 become the bytes 0x35 and 0x70. Odd indexes write nothing because
                // the preceding even one has stored them.
                b.u8((size << 4) | next);
            }
        }
        b.close(stz2);
    } else {
        size_t stsz = b.openFull("stsz", 0, 0);
        // A common sample size of 0 tells readers that a size for each sample follows, even if
        // they are all equal.
        b.u32(0);
        b.u32(static_cast<uint32_t>(t.samples.size()));
        for (const Sample& s : t.samples) b.u32(static_cast<uint32_t>(s.data.size()));
        b.close(stsz);
    }

    // The entry width depends on the track's flag, not on the offset values, so both moov passes
    // produce the same size. writeFile refuses offsets too big for the narrow form before the
    // final pass.
    size_t stco = b.openFull(t.wideOffsets ? "co64" : "stco", 0, 0);
    b.u32(static_cast<uint32_t>(layout.chunks.size()));
    for (const Chunk& ch : layout.chunks) {
        if (t.wideOffsets) {
            b.u64(base + ch.offset);
        } else {
            b.u32(static_cast<uint32_t>(base + ch.offset));
        }
    }
    b.close(stco);

    b.close(stbl);
}

// Writes one track. Header and edit durations are in movie units, while the media header and
// sample tables keep the track's own timescale.
void writeTrak(BoxBuilder& b, const FileSpec& f, const TrackSpec& t, const TrackLayout& layout,
               uint64_t base) {
    const uint64_t movieDuration =
        toMovieUnits(layout.mediaDuration, t.timescale, f.movieTimescale);
    size_t trak = b.open("trak");

    size_t tkhd = b.openFull("tkhd", 0, 3);  // enabled, in movie
    b.u32(0);
    b.u32(0);
    b.u32(t.id);
    b.u32(0);
    b.u32(static_cast<uint32_t>(movieDuration));
    b.zeros(8);
    b.u16(0);  // layer
    b.u16(t.alternateGroup);
    b.u16(t.audioVolume ? 0x0100 : 0);
    b.u16(0);
    writeMatrix(b);
    // Display sizes are 16.16 fixed point: 1920 pixels are stored as 0x07800000.
    b.u32(uint32_t(t.width) << 16);
    b.u32(uint32_t(t.height) << 16);
    b.close(tkhd);

    if (!t.references.empty()) {
        size_t tref = b.open("tref");
        for (const Reference& r : t.references) {
            size_t box = b.open(r.type.c_str());
            for (uint32_t id : r.trackIds) b.u32(id);
            b.close(box);
        }
        b.close(tref);
    }

    if (t.writeEdit) {
        size_t edts = b.open("edts");
        // One version covers the whole edit list, so a media time outside the signed 32-bit range
        // widens the fields of both entries.
        bool wide = t.editMediaTime > INT32_MAX || t.editMediaTime < INT32_MIN;
        size_t elst = b.openFull("elst", wide ? 1 : 0, 0);
        // The count must agree with the entries written below: the empty edit is present only for
        // a positive delay.
        b.u32(t.editEmptyDelay > 0 ? 2 : 1);
        auto entry = [&](uint64_t duration, int64_t mediaTime) {
            if (wide) {
                b.u64(duration);
                b.u64(static_cast<uint64_t>(mediaTime));
            } else {
                b.u32(static_cast<uint32_t>(duration));
                b.u32(static_cast<uint32_t>(mediaTime));
            }
            b.u32(0x00010000);  // rate 1.0
        };
        // A media time of -1 marks an empty edit, which delays the track. The delay is already in
        // movie units and needs no conversion.
        if (t.editEmptyDelay > 0) entry(t.editEmptyDelay, -1);
        // The edit shows the media from its media time to the end of the last sample shown,
        // which with reordered pictures lies past the sum of the deltas.
        const int64_t from = std::max<int64_t>(t.editMediaTime, 0);
        // With three samples of duration 10 and offsets 10, 20, 0, the last one shown ends at 40
        // though the deltas add up to 30. An edit starting at media time 10 therefore shows 30
        // units. A start at or past the end gives 0 instead of wrapping round.
        const uint64_t shown =
            layout.presentationEnd > from ? uint64_t(layout.presentationEnd - from) : 0;
        entry(toMovieUnits(shown, t.timescale, f.movieTimescale), t.editMediaTime);
        b.close(elst);
        b.close(edts);
    }

    if (t.writeFeatureBox) {
        size_t udta = b.open("udta");
        size_t vkft = b.openFull("vkft", 0, 0);
        b.u32(t.featureFlags);
        b.close(vkft);
        b.close(udta);
    }

    size_t mdia = b.open("mdia");
    size_t mdhd = b.openFull("mdhd", 0, 0);
    b.u32(0);
    b.u32(0);
    b.u32(t.timescale);
    b.u32(static_cast<uint32_t>(layout.mediaDuration));
    b.u16(kLanguageUndetermined);
    b.u16(0);
    b.close(mdhd);

    size_t hdlr = b.openFull("hdlr", 0, 0);
    b.u32(0);
    b.fourcc(t.handler);
    b.zeros(12);
    const char kName[] = "VekHandler";
    // sizeof counts the terminating zero, which the handler name in this box needs.
    b.bytes(reinterpret_cast<const uint8_t*>(kName), sizeof kName);
    b.close(hdlr);

    size_t minf = b.open("minf");
    // The media header box must match the handler; anything other than video or sound gets the
    // null media header.
    if (t.handler == "vide") {
        size_t vmhd = b.openFull("vmhd", 0, 1);
        b.zeros(8);
        b.close(vmhd);
    } else if (t.handler == "soun") {
        size_t smhd = b.openFull("smhd", 0, 0);
        b.zeros(4);
        b.close(smhd);
    } else {
        b.close(b.openFull("nmhd", 0, 0));
    }
    size_t dinf = b.open("dinf");
    size_t dref = b.openFull("dref", 0, 0);
    b.u32(1);
    // Flag 1 says the media is in the same file, so no location string follows.
    b.close(b.openFull("url ", 0, 1));  // media in this file
    b.close(dref);
    b.close(dinf);
    writeStbl(b, t, layout, base);
    b.close(minf);
    b.close(mdia);
    b.close(trak);
}

// Builds the complete moov for a given payload position. Its length must not depend on base, since
// writeFile measures it with base 0 and then relies on that size to place the real offsets.
Bytes buildMoov(const FileSpec& f, const std::vector<TrackLayout>& layouts, uint64_t base) {
    BoxBuilder b;
    size_t moov = b.open("moov", f.largeSizes);
    uint64_t movieDuration = 0;
    uint32_t nextId = 1;
    for (size_t i = 0; i < f.tracks.size(); ++i) {
        // The movie lasts as long as its longest track. Durations are compared in movie units
        // because tracks may have different timescales.
        movieDuration = std::max(
            movieDuration,
            toMovieUnits(layouts[i].mediaDuration, f.tracks[i].timescale, f.movieTimescale));
        // The next free track ID has to be above all those in use; with tracks 1 and 5 it is 6.
        nextId = std::max(nextId, f.tracks[i].id + 1);
    }
    size_t mvhd = b.openFull("mvhd", 0, 0);
    b.u32(0);
    b.u32(0);
    b.u32(f.movieTimescale);
    b.u32(static_cast<uint32_t>(movieDuration));
    b.u32(0x00010000);  // rate 1.0
    b.u16(0x0100);      // volume 1.0
    b.zeros(10);
    writeMatrix(b);
    b.zeros(24);
    b.u32(nextId);
    b.close(mvhd);
    for (size_t i = 0; i < f.tracks.size(); ++i) writeTrak(b, f, f.tracks[i], layouts[i], base);
    b.close(moov);
    return std::move(b.bytes());
}

// Rejects specs the later steps cannot express, before any layout is done. The code after it
// relies on non-empty tracks, valid description indexes and sizes that fit their fields.
bool validate(const FileSpec& f, std::string& error) {
    // A box of size 0 runs to the end of the file, so a moov written after it would be read as
    // media data.
    if (f.mdatSizeZero && !f.moovFirst) {
        error = "a size-0 mdat must be the last box: it needs moov first";
        return false;
    }
    for (const TrackSpec& t : f.tracks) {
        if (t.samples.empty()) {
            error = "track " + std::to_string(t.id) + " has no samples";
            return false;
        }
        if (t.sampleEntries.empty()) {
            error = "track " + std::to_string(t.id) + " has no sample entry";
            return false;
        }
        if (t.compactSizeBits != 0 && t.compactSizeBits != 4 && t.compactSizeBits != 8 &&
            t.compactSizeBits != 16) {
            error = "stz2 fields are 4, 8 or 16 bits";
            return false;
        }
        if (t.timescale == 0 || t.samplesPerChunk == 0) {
            error = "track " + std::to_string(t.id) + " has timescale or chunk size 0";
            return false;
        }
        for (const Sample& s : t.samples) {
            if (s.descriptionIndex == 0 || s.descriptionIndex > t.sampleEntries.size()) {
                error = "track " + std::to_string(t.id) + " names a missing sample entry";
                return false;
            }
            // The limit is exclusive: 4-bit fields take sizes up to 15, 8-bit ones up to 255.
            if (t.compactSizeBits != 0 && s.data.size() >= (1u << t.compactSizeBits)) {
                error = "track " + std::to_string(t.id) + " has a sample too large for stz2";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// All checks come before out is touched, so a failed call leaves the caller's buffer as it was.
bool writeFile(const FileSpec& f, Bytes& out, std::string& error) {
    if (!validate(f, error)) return false;

    // Chunks, laid out track after track in the mdat payload.
    std::vector<TrackLayout> layouts(f.tracks.size());
    // One running position serves all tracks, so a track's first chunk starts where the previous
    // track's data ended.
    uint64_t payload = 0;
    for (size_t i = 0; i < f.tracks.size(); ++i) {
        const TrackSpec& t = f.tracks[i];
        TrackLayout& l = layouts[i];
        for (size_t s = 0; s < t.samples.size(); ++s) {
            const Sample& smp = t.samples[s];
            // Uses the duration sum before this sample is added, which is its decoding time.
            // Swapping this with the addition below would shift each end by one sample duration.
            l.presentationEnd = std::max<int64_t>(
                l.presentationEnd,
                int64_t(l.mediaDuration) + smp.compositionOffset + int64_t(smp.duration));
            l.mediaDuration += smp.duration;
            // A chunk ends when it is full or when the description changes, because the chunk
            // table can name only one description per chunk.
            if (l.chunks.empty() || l.chunks.back().count == t.samplesPerChunk ||
                l.chunks.back().descriptionIndex != smp.descriptionIndex) {
                l.chunks.push_back({s, 0, smp.descriptionIndex, payload});
            }
            ++l.chunks.back().count;
            payload += smp.data.size();
        }
    }

    BoxBuilder ftyp;
    if (f.writeFtyp) {
        size_t box = ftyp.open("ftyp");
        ftyp.fourcc(f.majorBrand);
        ftyp.u32(f.minorVersion);
        for (const std::string& brand : f.compatibleBrands) ftyp.fourcc(brand);
        ftyp.close(box);
    }
    // A 64-bit size adds 8 bytes to the usual 8-byte header. A size-0 mdat keeps the short form
    // even with large sizes on. This number must match the header written below.
    const uint64_t mdatHeader = (f.largeSizes && !f.mdatSizeZero) ? 16 : 8;
    // Chunk offsets depend on the moov size when moov comes first, so a trial build with base 0
    // supplies it.
    const uint64_t moovSize = buildMoov(f, layouts, 0).size();
    const uint64_t base = f.moovFirst ? ftyp.bytes().size() + moovSize + mdatHeader
                                      : ftyp.bytes().size() + mdatHeader;
    for (size_t i = 0; i < f.tracks.size(); ++i) {
        // Offsets only grow within a track, so testing its last chunk covers the others. Just the
        // start of a chunk has to fit in 32 bits; its data may run beyond.
        if (!f.tracks[i].wideOffsets && !layouts[i].chunks.empty() &&
            base + layouts[i].chunks.back().offset > UINT32_MAX) {
            error = "chunk offsets past 4 GiB need co64";
            return false;
        }
    }
    Bytes moov = buildMoov(f, layouts, base);

    BoxBuilder mdat;
    if (f.mdatSizeZero) {
        mdat.u32(0);
        mdat.fourcc("mdat");
    } else {
        uint64_t total = mdatHeader + payload;
        if (!f.largeSizes && total > UINT32_MAX) {
            error = "mdat past 4 GiB needs large sizes";
            return false;
        }
        if (f.largeSizes) {
            // A 32-bit size of 1 announces that the real size follows the type as a 64-bit value.
            mdat.u32(1);
            mdat.fourcc("mdat");
            mdat.u64(total);
        } else {
            mdat.u32(static_cast<uint32_t>(total));
            mdat.fourcc("mdat");
        }
    }

    out.clear();
    out.reserve(ftyp.bytes().size() + moov.size() + mdatHeader + payload);
    out.insert(out.end(), ftyp.bytes().begin(), ftyp.bytes().end());
    if (f.moovFirst) out.insert(out.end(), moov.begin(), moov.end());
    out.insert(out.end(), mdat.bytes().begin(), mdat.bytes().end());
    // Repeats the track and sample order of the layout loop, which makes the recorded offsets
    // true.
    for (const TrackSpec& t : f.tracks)
        for (const Sample& s : t.samples) out.insert(out.end(), s.data.begin(), s.data.end());
    if (!f.moovFirst) out.insert(out.end(), moov.begin(), moov.end());
    return true;
}

// The file is built in memory before the path is opened, so a rejected spec does not truncate an
// existing file. A failed write can leave a partial one behind.
bool writeFileToPath(const FileSpec& spec, const std::string& path, std::string& error) {
    Bytes bytes;
    if (!writeFile(spec, bytes, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, as buffered data may fail to reach the disk only then.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace mp4write
