#include "trellan/src/moov_parser.h"

#include <algorithm>

#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/box_iterator.h"
#include "trellan/src/nal_conversion.h"
#include "trellan/src/properties.h"
#include "trellan/src/sample_table.h"
#include "trellan/src/sound_timing.h"

namespace trellan {
namespace {

using TRELLAN::FourCC;

// Containers nest a few levels deep in real files (moov/trak/mdia/minf/stbl/stsd/entry/wave);
// a hostile file must not recurse without end.
constexpr int kMaxWrapDepth = 4;

// A track refers to others by a few types (cdsc, hint, chap, ...). Each reference box read costs
// a record of its own, whatever its bytes: a box of empty references by the hundred thousand is
// read no further than this many.
constexpr size_t kMaxReferenceTypes = 16;

// Fixed part of a VisualSampleEntry after the 8-byte SampleEntry header.
constexpr uint64_t kVisualEntryFields = 70;
// Extra fields of QuickTime sound description version 1.
constexpr uint64_t kAudioV1Extra = 16;

bool isVisualFormat(uint32_t f) {
    return f == fourcc("avc1") || f == fourcc("avc3") || f == fourcc("hvc1") ||
           f == fourcc("hev1") || f == fourcc("mp4v") || f == fourcc("encv");
}
bool isAudioFormat(uint32_t f) {
    return f == fourcc("mp4a") || f == fourcc("sowt") || f == fourcc("twos") ||
           f == fourcc("lpcm") || f == fourcc("enca") || f == fourcc("ipcm");
}

void keep(Bytes& dst, bool& flag, const ByteCursor& payload) {
    if (flag) return;  // the first box of a kind counts
    dst.assign(payload.here(), payload.here() + payload.left());
    flag = true;
}

// Collects the child boxes the queries need; `wave` (QuickTime audio) and unknown
// containers are not descended except `wave`, which carries `esds` in QuickTime files.
void collectChildren(ByteCursor c, SampleDescription& d, int depth) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor payload;
    while (it.next(type, payload)) {
        switch (type) {
            case fourcc("avcC"):
                keep(d.avcC, d.hasAvcC, payload);
                break;
            case fourcc("hvcC"):
                keep(d.hvcC, d.hasHvcC, payload);
                break;
            case fourcc("esds"):
                keep(d.esds, d.hasEsds, payload);
                break;
            case fourcc("chnl"):
                keep(d.chnl, d.hasChnl, payload);
                break;
            case fourcc("vrvC"):
                keep(d.vrvC, d.hasVrvC, payload);
                break;
            case fourcc("SpaC"):
                keep(d.spaC, d.hasSpaC, payload);
                break;
            case fourcc("spcC"):
                keep(d.spcC, d.hasSpcC, payload);
                break;
            case fourcc("wave"):
                if (depth < kMaxWrapDepth) collectChildren(payload, d, depth + 1);
                break;
            default:
                break;
        }
    }
}

}  // namespace

bool parseSampleEntry(uint32_t format, ByteCursor c, uint32_t handler, SampleDescription& d) {
    d.format = FourCC::fromUint32(format);
    if (!c.skip(8)) return false;  // reserved + data_reference_index
    bool visual = isVisualFormat(format) || (!isAudioFormat(format) && handler == fourcc("vide"));
    bool audio = !visual && (isAudioFormat(format) || handler == fourcc("soun"));
    if (visual) {
        d.visual = true;
        c.skip(16);
        d.width = c.u16();
        d.height = c.u16();
        c.skip(kVisualEntryFields - 20);
        if (!c.ok()) return false;
    } else if (audio) {
        d.audio = true;
        uint16_t version = c.u16();
        c.skip(6);  // revision, vendor
        d.channels = c.u16();
        d.sampleBits = c.u16();
        c.skip(4);  // compression id, packet size
        d.sampleRate = c.u32() >> 16;
        if (!c.ok()) return false;
        if (version == 1) {
            if (!c.skip(kAudioV1Extra)) return false;
        } else if (version == 2) {
            c.skip(4);  // sizeOfStructOnly
            double rate = c.f64();
            d.channels = c.u32();
            c.skip(4);
            d.sampleBits = c.u32();
            uint32_t lpcmFlags = c.u32();
            c.skip(8);
            if (!c.ok()) return false;
            d.sampleRate = (rate > 0 && rate < 4.0e9) ? static_cast<uint32_t>(rate) : 0;
            // kAudioFormatFlagIsFloat 1, IsBigEndian 2, IsSignedInteger 4.
            d.pcmFlags = lpcmFlags & (kPcmFlagFloat | kPcmFlagBigEndian | kPcmFlagSigned);
        }
        if (format == fourcc("sowt")) {
            d.pcm = true;
            d.pcmFlags = kPcmFlagSigned;
        } else if (format == fourcc("twos")) {
            d.pcm = true;
            d.pcmFlags = kPcmFlagSigned | kPcmFlagBigEndian;
        } else if (format == fourcc("lpcm")) {
            d.pcm = true;
        }
    }
    d.entrySampleRate = d.sampleRate;
    collectChildren(c, d, 0);
    prepareNalFraming(d);
    // The AAC configuration is authoritative: writers put 2 channels in the entry of any
    // AAC track, mono and 5.1 alike.
    Bytes asc;
    uint32_t channels = 0, rate = 0;
    if (format == fourcc("mp4a") && d.hasEsds && parseEsdsDecoderSpecificInfo(d.esds, asc) &&
        parseAudioSpecificConfig(asc, channels, rate)) {
        d.channels = channels;
        d.sampleRate = rate;
    }
    return true;
}

namespace {

struct TrackBoxes {
    Track track;
    RawTables raw;
    bool hasTkhd = false, hasMdhd = false, hasStsd = false;
    size_t position = 0;  // the track's place among the file's `trak` boxes
    // Sample descriptions the file may still have read (TRELLAN::kMaxFileSampleDescriptions).
    uint32_t* descriptionsLeft = nullptr;
};

void keepTable(BoxView& dst, bool& flag, const ByteCursor& c) {
    if (flag) return;
    dst.data = c.here();
    dst.size = c.left();
    flag = true;
}

bool parseTkhd(ByteCursor c, Track& t) {
    uint8_t version = c.u8();
    c.skip(3);
    c.skip(version == 1 ? 16 : 8);  // creation, modification
    t.id = c.u32();
    c.skip(4);
    c.skip(version == 1 ? 8 : 4);  // duration
    c.skip(8);
    c.skip(2);  // layer
    t.alternateGroup = c.u16();
    c.skip(4 + 36);  // volume, reserved, matrix
    t.tkhdWidth = c.u32() >> 16;
    t.tkhdHeight = c.u32() >> 16;
    return c.ok();
}

bool parseMdhd(ByteCursor c, Track& t) {
    uint8_t version = c.u8();
    c.skip(3);
    c.skip(version == 1 ? 16 : 8);
    t.timescale = c.u32();
    if (version == 1) {
        t.mediaDuration = c.u64();
        t.durationKnown = t.mediaDuration != UINT64_MAX;
    } else {
        uint32_t d = c.u32();
        t.mediaDuration = d;
        t.durationKnown = d != UINT32_MAX;
    }
    return c.ok() && t.timescale != 0;
}

bool parseTref(ByteCursor c, Track& t) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    while (t.references.size() < kMaxReferenceTypes && it.next(type, p)) {
        Reference r;
        r.type = FourCC::fromUint32(type);
        uint64_t n = p.left() / 4;
        r.ids.reserve(n);
        for (uint64_t i = 0; i < n; ++i) r.ids.push_back(p.u32());
        t.references.push_back(std::move(r));
    }
    return !it.malformed();
}

void parseUdta(ByteCursor c, Track& t) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    while (it.next(type, p)) {
        if (type != fourcc("vkft")) continue;
        p.skip(4);
        uint32_t flags = p.u32();
        if (p.ok()) t.featureFlags = flags;
    }
}

// Reads the entries the file's bound leaves room for; those past it are not looked at (a table
// may list millions of entries of a few bytes, each of which would cost a description).
bool parseStsd(ByteCursor c, TrackBoxes& tb) {
    c.skip(4);
    uint32_t count = c.u32();
    if (!c.ok()) return false;
    const uint32_t read = std::min(count, *tb.descriptionsLeft);
    *tb.descriptionsLeft -= read;
    tb.track.descriptionsLeftOut = count - read;
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    for (uint32_t i = 0; i < read; ++i) {
        if (!it.next(type, p)) return false;  // fewer entries than announced
        SampleDescription d;
        if (!parseSampleEntry(type, p, tb.track.handler.toUint32(), d)) return false;
        tb.track.descriptions.push_back(std::move(d));
    }
    tb.hasStsd = true;
    return true;
}

bool parseStbl(ByteCursor c, TrackBoxes& tb) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    RawTables& r = tb.raw;
    while (it.next(type, p)) {
        switch (type) {
            case fourcc("stsd"):
                if (!tb.hasStsd && !parseStsd(p, tb)) return false;
                break;
            case fourcc("stsz"):
                keepTable(r.stsz, r.hasStsz, p);
                break;
            case fourcc("stz2"):
                keepTable(r.stz2, r.hasStz2, p);
                break;
            case fourcc("stco"):
                keepTable(r.stco, r.hasStco, p);
                break;
            case fourcc("co64"):
                keepTable(r.co64, r.hasCo64, p);
                break;
            case fourcc("stsc"):
                keepTable(r.stsc, r.hasStsc, p);
                break;
            case fourcc("stts"):
                keepTable(r.stts, r.hasStts, p);
                break;
            case fourcc("ctts"):
                keepTable(r.ctts, r.hasCtts, p);
                break;
            case fourcc("stss"):
                keepTable(r.stss, r.hasStss, p);
                break;
            default:
                break;
        }
    }
    return !it.malformed();
}

bool parseMinf(ByteCursor c, TrackBoxes& tb) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    while (it.next(type, p)) {
        if (type == fourcc("stbl") && !parseStbl(p, tb)) return false;
    }
    return !it.malformed();
}

bool parseMdia(ByteCursor c, TrackBoxes& tb) {
    // hdlr must be known before stsd; it precedes minf in every writer, but look first.
    {
        BoxIterator it(c);
        uint32_t type;
        ByteCursor p;
        while (it.next(type, p)) {
            if (type == fourcc("hdlr")) {
                p.skip(8);  // version/flags, pre_defined
                uint32_t h = p.u32();
                if (p.ok()) tb.track.handler = FourCC::fromUint32(h);
                break;
            }
        }
    }
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    while (it.next(type, p)) {
        if (type == fourcc("mdhd")) {
            if (!parseMdhd(p, tb.track)) return false;
            tb.hasMdhd = true;
        } else if (type == fourcc("minf")) {
            if (!parseMinf(p, tb)) return false;
        }
    }
    return !it.malformed();
}

bool parseEdts(ByteCursor c, RawTables& r) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    while (it.next(type, p)) {
        if (type == fourcc("elst")) keepTable(r.elst, r.hasElst, p);
    }
    return !it.malformed();
}

// Reads every child box even after one fails, so that a damaged track still has its id,
// handler and references when it is kept without its samples.
bool parseTrak(ByteCursor c, TrackBoxes& tb) {
    BoxIterator it(c);
    uint32_t type;
    ByteCursor p;
    bool ok = true;
    while (it.next(type, p)) {
        switch (type) {
            case fourcc("tkhd"):
                tb.hasTkhd = parseTkhd(p, tb.track);
                ok &= tb.hasTkhd;
                break;
            case fourcc("mdia"):
                ok &= parseMdia(p, tb);
                break;
            case fourcc("tref"):
                ok &= parseTref(p, tb.track);
                break;
            case fourcc("edts"):
                ok &= parseEdts(p, tb.raw);
                break;
            case fourcc("udta"):
                parseUdta(p, tb.track);
                break;
            default:
                break;
        }
    }
    return ok && !it.malformed();
}

// A damaged track the file can be played without (sound, metadata: any known handler but
// video) is kept with what names it and no samples, so that one broken side track does not
// cost the picture. A video track, or a track that cannot be told (no id, no handler), fails
// the file. Answers whether the track was kept.
bool keepWithoutSamples(TrackBoxes& tb, int damage) {
    const Track& t = tb.track;
    if (!tb.hasTkhd || t.handler == FourCC() || t.handler == "vide") return false;
    Track kept;
    kept.id = t.id;
    kept.handler = t.handler;
    kept.typeFlags = t.typeFlags;
    kept.featureFlags = t.featureFlags;
    kept.alternateGroup = t.alternateGroup;
    kept.references = t.references;
    kept.damage = damage;
    tb.track = std::move(kept);
    return true;
}

uint32_t typeFlagsFor(const FourCC& handler) {
    if (handler == "vide") return TRELLAN::kTrackTypeVideo;
    if (handler == "soun") return TRELLAN::kTrackTypeAudio;
    if (handler == "meta") return TRELLAN::kTrackTypeTimedMetadata;
    return 0;
}

// Which tracks come first when the file lists more than TRELLAN::kMaxTracks: without its picture
// a file has nothing to play, and without its sound it plays silent.
enum class TrackKind { Video, Sound, Other };

TrackKind kindOf(const FourCC& handler) {
    if (handler == "vide") return TrackKind::Video;
    if (handler == "soun") return TrackKind::Sound;
    return TrackKind::Other;
}

// The handler of a `trak` box (mdia/hdlr), found without reading the rest of it.
FourCC handlerOf(ByteCursor trak) {
    BoxIterator it(trak);
    uint32_t type;
    ByteCursor mdia;
    while (it.next(type, mdia)) {
        if (type != fourcc("mdia")) continue;
        BoxIterator inner(mdia);
        ByteCursor p;
        while (inner.next(type, p)) {
            if (type != fourcc("hdlr")) continue;
            p.skip(8);  // version/flags, pre_defined
            const uint32_t h = p.u32();
            return p.ok() ? FourCC::fromUint32(h) : FourCC();
        }
        break;
    }
    return FourCC();
}

// Reads one `trak` box; answers kOk, or the code that fails the file (a damaged track that
// cannot be left out).
int readTrack(ByteCursor trak, TrackBoxes& tb) {
    const bool whole = parseTrak(trak, tb) && tb.hasTkhd && tb.hasMdhd && tb.hasStsd;
    tb.track.typeFlags = typeFlagsFor(tb.track.handler);
    if (!whole && !keepWithoutSamples(tb, TRELLAN::kErrorInvalidContainer))
        return TRELLAN::kErrorInvalidContainer;
    return TRELLAN::kOk;
}

// Reads at most TRELLAN::kMaxTracks `trak` boxes: the video tracks, then the sound tracks, then
// the others, each kind in file order; those past them are counted in the model, unread.
// `traks` comes out in file order.
int readTracks(ByteCursor moov, FileModel& model, std::vector<TrackBoxes>& traks) {
    uint32_t descriptionsLeft = TRELLAN::kMaxFileSampleDescriptions;
    for (const TrackKind kind : {TrackKind::Video, TrackKind::Sound, TrackKind::Other}) {
        BoxIterator it(moov);
        uint32_t type;
        ByteCursor p;
        size_t position = 0;
        while (it.next(type, p)) {
            if (type != fourcc("trak")) continue;
            const size_t at = position++;
            if (kindOf(handlerOf(p)) != kind) continue;
            if (traks.size() == TRELLAN::kMaxTracks) {
                ++model.tracksLeftOut;
                if (kind == TrackKind::Sound) ++model.soundTracksLeftOut;
                continue;
            }
            TrackBoxes tb;
            tb.position = at;
            tb.descriptionsLeft = &descriptionsLeft;
            const int rc = readTrack(p, tb);
            if (rc != TRELLAN::kOk) return rc;
            tb.descriptionsLeft = nullptr;  // read: the count is this function's own
            traks.push_back(std::move(tb));
        }
    }
    std::sort(traks.begin(), traks.end(),
              [](const TrackBoxes& a, const TrackBoxes& b) { return a.position < b.position; });
    return TRELLAN::kOk;
}

bool idsRepeat(const std::vector<TrackBoxes>& traks) {
    std::vector<uint32_t> ids;
    ids.reserve(traks.size());
    for (const TrackBoxes& tb : traks) ids.push_back(tb.track.id);
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

// Builds the sample tables within the file's bounds. The pictures come first: without them
// there is nothing to play. The other tracks take what is left in file order; one whose table
// does not fit is listed without samples, and a smaller one after it may still fit. A table is
// built only when the rows it claims fit what the file may still keep
// (TRELLAN::kMaxFileTableEntries) and build (TRELLAN::kMaxFileTableEntriesBuilt); it then keeps
// what is left after its cuts to the file and to its edit, and gives the rest back.
int buildTables(std::vector<TrackBoxes>& traks, uint64_t fileSize, uint32_t movieTimescale) {
    uint64_t rowsLeft = TRELLAN::kMaxFileTableEntries;
    uint64_t buildLeft = TRELLAN::kMaxFileTableEntriesBuilt;
    for (const bool video : {true, false}) {
        for (TrackBoxes& tb : traks) {
            if (tb.track.damage != TRELLAN::kOk || (tb.track.handler == "vide") != video) continue;
            const uint64_t rows = tableRows(tb.raw, fileSize);
            int rc = TRELLAN::kErrorLimitExceeded;
            if (rows <= rowsLeft && rows <= buildLeft) {
                buildLeft -= rows;
                rc = buildSampleTable(tb.track, tb.raw, movieTimescale, fileSize);
            }
            // A table that failed is freed with the rest of its track, which keeps where its time
            // would have started (a sound left out is said lost from there).
            if (rc == TRELLAN::kOk) {
                rowsLeft -= tb.track.sampleCount();
            } else if (keepWithoutSamples(tb, rc)) {
                readEditDelay(tb.track, tb.raw, movieTimescale);
            } else {
                return rc;
            }
        }
    }
    return TRELLAN::kOk;
}

// A group of one track is no group: its number is dropped, so that a track's group tells that
// it has alternates.
void keepSharedGroups(std::vector<Track>& tracks) {
    std::vector<uint16_t> groups;
    for (const Track& t : tracks)
        if (t.alternateGroup != 0) groups.push_back(t.alternateGroup);
    std::sort(groups.begin(), groups.end());
    for (Track& t : tracks) {
        if (t.alternateGroup == 0) continue;
        const auto members = std::equal_range(groups.begin(), groups.end(), t.alternateGroup);
        if (members.second - members.first < 2) t.alternateGroup = 0;
    }
}

}  // namespace

int parseMovie(ByteCursor moov, uint64_t fileSize, FileModel& model) {
    BoxIterator it(moov);
    uint32_t type;
    ByteCursor p;
    while (it.next(type, p)) {
        if (type == fourcc("mvhd")) {
            uint8_t version = p.u8();
            p.skip(3);
            p.skip(version == 1 ? 16 : 8);
            model.movieTimescale = p.u32();
            if (!p.ok()) return TRELLAN::kErrorInvalidContainer;
        } else if (type == fourcc("mvex")) {
            model.announcesFragments = true;
        }
    }
    if (it.malformed()) return TRELLAN::kErrorInvalidContainer;

    std::vector<TrackBoxes> traks;
    int rc = readTracks(moov, model, traks);
    if (rc != TRELLAN::kOk) return rc;
    if (idsRepeat(traks)) return TRELLAN::kErrorInvalidContainer;
    rc = buildTables(traks, fileSize, model.movieTimescale);
    if (rc != TRELLAN::kOk) return rc;
    for (TrackBoxes& tb : traks) model.tracks.push_back(std::move(tb.track));
    keepSharedGroups(model.tracks);
    mendVideoDelays(model.tracks, model.movieTimescale);
    mendSoundDelays(model.tracks, model.movieTimescale);
    return TRELLAN::kOk;
}

}  // namespace trellan
