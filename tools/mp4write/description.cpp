/*
 * Turns a parsed JSON description into the FileSpec of an MP4 file to be written. File-wide
 * settings are read first, then each track is built by the function for its kind: imported from
 * another file, cut from raw PCM, or assembled as timed metadata from listed samples or a block
 * file. Settings common to the kinds, such as references, chunking and edits, are applied after
 * that, so they override what the kind's function left. The first failure stops the work, with its
 * reason in the error string passed down through the calls.
 */
#include "tools/mp4write/description.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tools/mp4write/sample_entries.h"
#include "tools/mp4write/source_import.h"
#include "tools/mp4write/spatial_config.h"

namespace mp4write {
namespace {

// Frames of PCM per sample when the description gives none: the AAC frame length, so PCM
// fixtures pace like AAC ones.
constexpr uint32_t kDefaultPcmFramesPerSample = 1024;
// The largest fixture input read into memory; fixtures are small by design.
constexpr long kMaxInputFileBytes = 512L * 1024 * 1024;

// Measures the file by seeking to its end, then reads it in one go into out, replacing what was
// there. A failed ftell gives a negative size and is refused together with files over the limit.
// An empty file succeeds with empty output.
bool readFile(const std::string& path, Bytes& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (n < 0 || n > kMaxInputFileBytes) {
        std::fclose(f);
        error = "cannot size " + path;
        return false;
    }
    out.resize(static_cast<size_t>(n));
    bool ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

// Drops spaces, colons and newlines first, then converts two digits at a time, so "0a:1F" becomes
// the bytes 0a and 1f. The parity check ensures that the last pair is complete. Empty text gives
// no bytes and succeeds.
bool hex(const std::string& text, Bytes& out, std::string& error) {
    out.clear();
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':' && c != '\n') digits += c;
    if (digits.size() % 2 != 0) {
        error = "odd number of hex digits";
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(digits.c_str() + i, "%2x", &v) != 1) {
            error = "bad hex digits";
            return false;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Rounds to the nearest integer, so 2.6 gives 3. A value of another type, such as a string, takes
// the fallback without an error.
uint64_t num(const Json& j, uint64_t fallback) {
    return j.isNumber() ? static_cast<uint64_t>(std::llround(j.number)) : fallback;
}
// The signed counterpart of num, for values that may be below zero, such as angles and an edit's
// media time.
int64_t snum(const Json& j, int64_t fallback) {
    return j.isNumber() ? static_cast<int64_t>(std::llround(j.number)) : fallback;
}
bool flag(const Json& j, bool fallback) {
    return j.kind == Json::Kind::Bool ? j.boolean : fallback;
}
// Accepts a number where text is expected, dropping its fraction rather than rounding as num does:
// 5.9 becomes "5".
std::string str(const Json& j, const std::string& fallback) {
    if (j.isString()) return j.text;
    if (j.isNumber()) return std::to_string(static_cast<long long>(j.number));
    return fallback;
}

// Appends to t one sample per list item, repeated as asked. When an item has both "hex" and
// "file", the file's bytes replace the decoded ones; with neither, the sample is empty. The entry
// number counts from 1.
bool samplesFrom(const Json& list, TrackSpec& t, std::string& error) {
    if (!list.isArray()) {
        error = "track " + std::to_string(t.id) + " needs a samples list";
        return false;
    }
    for (const Json& s : list.items) {
        Sample smp;
        if (s.has("hex") && !hex(s["hex"].text, smp.data, error)) return false;
        if (s.has("file") && !readFile(s["file"].text, smp.data, error)) return false;
        smp.duration = static_cast<uint32_t>(num(s["duration"], 1000));
        smp.sync = flag(s["sync"], true);
        smp.descriptionIndex = static_cast<uint32_t>(num(s["entry"], 1));
        uint64_t repeat = num(s["repeat"], 1);
        // A repeat of 3 appends three equal samples, and 0 leaves the item out.
        for (uint64_t i = 0; i < repeat; ++i) t.samples.push_back(smp);
    }
    return true;
}

// Anything but an object leaves c untouched and gives false. Within an object, each missing number
// gets the default given here.
bool chnlFrom(const Json& j, ChnlSpec& c) {
    if (!j.isObject()) return false;
    c.streamStructure = static_cast<uint8_t>(num(j["structure"], 1));
    c.definedLayout = static_cast<uint8_t>(num(j["layout"], 0));
    c.omittedChannelsMap = num(j["omitted"], 0);
    c.objectCount = static_cast<uint8_t>(num(j["objects"], 0));
    for (const Json& ch : j["channels"].items) {
        ChnlChannel e;
        e.speakerPosition = static_cast<uint8_t>(num(ch["position"], 0));
        e.azimuth = static_cast<int16_t>(snum(ch["azimuth"], 0));
        e.elevation = static_cast<int8_t>(snum(ch["elevation"], 0));
        c.channels.push_back(e);
    }
    return true;
}

// Appends a child box to the end of a complete sample-entry box.
void appendChild(Bytes& entry, const Bytes& child) {
    entry.insert(entry.end(), child.begin(), child.end());
    // The entry's leading 32-bit size must cover the new child, or a reader would stop before it.
    // A 100-byte entry with a 20-byte child is rewritten to 120, as 00 00 00 78.
    uint32_t size = static_cast<uint32_t>(entry.size());
    for (int i = 0; i < 4; ++i) entry[i] = uint8_t(size >> (24 - 8 * i));
}

// Imports a track and then alters it in a fixed order: format, cut, repeat, channel layout, second
// entry. The order matters: "max_samples" 10 with "repeat" 3 gives up to 30 samples, and
// "second_entry_from" counts in that longer list.
bool sourceTrack(const Json& j, TrackSpec& t, std::string& error) {
    // Kept across the import so that the id chosen by buildFileSpec stands, whatever importTrack
    // puts in t.
    uint32_t id = t.id;
    if (!importTrack(str(j["source"], ""), str(j["source_track"], "video"), t, error)) return false;
    t.id = id;
    if (j.has("format")) {
        const std::string f = str(j["format"], "");
        // Bytes 4 to 7 of an entry box hold its type, after the 32-bit size. Only those are
        // overwritten, so the rest of the entry stays as imported.
        for (Bytes& e : t.sampleEntries)
            for (size_t i = 0; i < 4 && i < f.size(); ++i) e[4 + i] = uint8_t(f[i]);
    }
    if (j.has("max_samples")) {
        uint64_t n = num(j["max_samples"], t.samples.size());
        // The limit can only shorten the list; a larger one must not add empty samples.
        if (n < t.samples.size()) t.samples.resize(n);
    }
    uint64_t repeat = num(j["repeat"], 1);
    if (repeat > 1) {
        // Copies continue the timeline: each copy starts where the previous one ended.
        std::vector<Sample> one = t.samples;
        // The copies come from a separate vector because insert may not take its range from the
        // vector it is growing.
        t.samples.reserve(one.size() * repeat);
        for (uint64_t r = 1; r < repeat; ++r)
            t.samples.insert(t.samples.end(), one.begin(), one.end());
    }
    if (j.has("chnl")) {
        ChnlSpec c;
        chnlFrom(j["chnl"], c);
        for (Bytes& e : t.sampleEntries) appendChild(e, chnlBox(c));
    }
    if (j.has("second_entry_from")) {
        uint64_t from = num(j["second_entry_from"], 0);
        // Copied after the channel layout was appended, so both entries carry it. With a single
        // imported entry the copy is number 2, the index given to samples from "from" onward; a
        // start past the end changes no sample.
        t.sampleEntries.push_back(t.sampleEntries.front());
        for (size_t i = from; i < t.samples.size(); ++i) t.samples[i].descriptionIndex = 2;
    }
    return true;
}

bool pcmTrack(const Json& j, TrackSpec& t, std::string& error) {
    const std::string format = str(j["format"], "sowt");
    const uint32_t channels = static_cast<uint32_t>(num(j["channels"], 2));
    const uint64_t rateHz = num(j["rate"], 48000);
    // Checked at 64 bits, before narrowing, so that a huge rate can't wrap into the accepted
    // range.
    if (rateHz < 1 || rateHz > kMaxSoundRateHz) {
        error = "PCM track rate " + std::to_string(rateHz) +
                " Hz: a sound sample entry takes 1 to " + std::to_string(kMaxSoundRateHz) + " Hz";
        return false;
    }
    const uint32_t rate = static_cast<uint32_t>(rateHz);
    const uint32_t bits = static_cast<uint32_t>(num(j["bits"], 16));
    const uint32_t frames =
        static_cast<uint32_t>(num(j["frames_per_sample"], kDefaultPcmFramesPerSample));
    Bytes raw;
    if (!readFile(str(j["raw"], ""), raw, error)) return false;
    // Bytes of one frame across all channels: 2 channels of 16 bits give 4. Zero must be refused
    // here, because the loop below divides by this value and advances by a multiple of it.
    const size_t frameBytes = size_t(channels) * bits / 8;
    if (frameBytes == 0 || frames == 0) {
        error = "PCM track needs channels, bits and frames_per_sample";
        return false;
    }
    std::vector<Bytes> children;
    if (j.has("chnl")) {
        ChnlSpec c;
        chnlFrom(j["chnl"], c);
        children.push_back(chnlBox(c));
    }
    t.handler = "soun";
    t.audioVolume = true;
    // One tick per PCM frame, which lets a sample's duration be its frame count.
    t.timescale = rate;
    t.sampleEntries.push_back(
        format == "lpcm"
            ? lpcmEntry(channels, bits, rate, static_cast<uint32_t>(num(j["flags"], 4)), children)
            : audioEntry(format, static_cast<uint16_t>(channels), static_cast<uint16_t>(bits), rate,
                         children));
    const size_t step = frameBytes * frames;
    for (size_t at = 0; at + frameBytes <= raw.size(); at += step) {
        // The last sample may be short but holds whole frames only. With 4-byte frames and a step
        // of 4096, a file of 10002 bytes gives two full samples and one of 1808 bytes, lasting 452
        // ticks; the last 2 bytes are dropped.
        size_t n = std::min(step, (raw.size() - at) / frameBytes * frameBytes);
        Sample s;
        s.data.assign(raw.begin() + at, raw.begin() + at + n);
        s.duration = static_cast<uint32_t>(n / frameBytes);
        t.samples.push_back(std::move(s));
    }
    return true;
}

// Reads "bands" as pairs of numbers, with 0 for a missing member, and "arrays" as lists of
// microphones, each given as azimuth, elevation and distance.
SpacSpec spacFromDescription(const Json& spac) {
    SpacSpec s;
    for (const Json& b : spac["bands"].items)
        s.bands.emplace_back(
            static_cast<uint32_t>(num(b.items.size() > 0 ? b.items[0] : Json(), 0)),
            static_cast<uint32_t>(num(b.items.size() > 1 ? b.items[1] : Json(), 0)));
    for (const Json& a : spac["arrays"].items) {
        std::vector<MicPosition> mics;
        for (const Json& m : a.items) {
            MicPosition p;
            // An incomplete position keeps the defaults of MicPosition but is still appended, so
            // the microphones after it keep their places.
            if (m.items.size() >= 3) {
                p.azimuthDeg = static_cast<float>(m.items[0].number);
                p.elevationDeg = static_cast<float>(m.items[1].number);
                p.distanceM = static_cast<float>(m.items[2].number);
            }
            mics.push_back(p);
        }
        s.arrays.push_back(std::move(mics));
    }
    return s;
}

// The `SpaC` and `spcC` children of a spatial track's sample entry. The configuration comes from
// "config" (hex) or "config_file"; "SpaC": "from_config" describes that configuration.
bool spatialEntryChildren(const Json& j, std::vector<Bytes>& children, std::string& error) {
    Bytes config;
    const bool hasConfig = j.has("config") || j.has("config_file");
    if (j.has("config") && !hex(str(j["config"], ""), config, error)) return false;
    if (j.has("config_file") && !readFile(str(j["config_file"], ""), config, error)) return false;
    const Json& spac = j["SpaC"];
    if (spac.isString()) {
        if (spac.text != "from_config") {
            error = "\"SpaC\" is an object or \"from_config\"";
            return false;
        }
        if (!hasConfig) {
            error = "\"SpaC\": \"from_config\" needs \"config\" or \"config_file\"";
            return false;
        }
        SpacSpec s;
        // The box is derived from the configuration bytes read above, hence the demand for
        // hasConfig first.
        if (!spacFromConfig(config, s, error)) return false;
        children.push_back(spacBox(s));
    } else if (j.has("SpaC")) {
        children.push_back(spacBox(spacFromDescription(spac)));
    }
    if (hasConfig) children.push_back(spccBox(config));
    return true;
}

// One sample per "block_size" bytes of "block_file", each "sample_duration" track units long.
bool blockSamples(const Json& j, TrackSpec& t, std::string& error) {
    // A missing value becomes 0 and fails the check below, which also protects the modulo further
    // down and keeps the duration within the 32-bit field.
    const uint64_t blockSize = num(j["block_size"], 0);
    const uint64_t duration = num(j["sample_duration"], 0);
    if (blockSize == 0 || duration == 0 || duration > UINT32_MAX) {
        error = "\"block_file\" needs a positive \"block_size\" and \"sample_duration\"";
        return false;
    }
    if (j.has("samples")) {
        error = "a spatial track takes \"samples\" or \"block_file\", not both";
        return false;
    }
    Bytes blocks;
    if (!readFile(str(j["block_file"], ""), blocks, error)) return false;
    // Blocks of 1024 bytes turn a 4096-byte file into four samples, while 4000 bytes are refused
    // rather than cut short.
    if (blocks.empty() || blocks.size() % blockSize != 0) {
        error = "block file of " + std::to_string(blocks.size()) +
                " bytes is not a whole number of " + std::to_string(blockSize) + "-byte blocks";
        return false;
    }
    for (size_t at = 0; at < blocks.size(); at += blockSize) {
        Sample s;
        s.data.assign(blocks.begin() + at, blocks.begin() + at + blockSize);
        s.duration = static_cast<uint32_t>(duration);
        t.samples.push_back(std::move(s));
    }
    return true;
}

// Gathers the child boxes and default format of the kind, adds one sample entry, then reads the
// samples. A format in the description wins over the default.
bool metadataTrack(const Json& j, const std::string& kind, TrackSpec& t, std::string& error) {
    t.handler = str(j["handler"], "meta");
    t.timescale = static_cast<uint32_t>(num(j["timescale"], 1000));
    std::vector<Bytes> children;
    std::string format = str(j["format"], "");
    if (kind == "projection") {
        std::vector<uint16_t> entries;
        for (const Json& e : j["vrvC"].items) entries.push_back(static_cast<uint16_t>(num(e, 0)));
        children.push_back(vrvcBox(entries));
        if (format.empty()) format = "vkpm";
    } else if (kind == "spatial") {
        if (!spatialEntryChildren(j, children, error)) return false;
        if (format.empty()) format = "vksa";
        // Returns early because the samples come from the block file; samplesFrom would fail for
        // want of a list.
        if (j.has("block_file")) {
            if (!blockSamples(j, t, error)) return false;
            t.sampleEntries.push_back(metadataEntry(format, children));
            return true;
        }
    } else if (kind == "camera") {
        if (format.empty()) format = "mp4v";
    }
    if (format.empty()) format = "mett";
    // The entry type follows the format, not the kind: camera tracks get here by default, and
    // another kind that names "mp4v" does too.
    if (format == "mp4v") {
        t.sampleEntries.push_back(visualEntry(format, 0, 0, {}));
    } else {
        t.sampleEntries.push_back(metadataEntry(format, children));
    }
    return samplesFrom(j["samples"], t, error);
}

}  // namespace

// Fields absent from the description keep the values f came with. On failure f may already hold
// the settings and the tracks built so far, so it is usable only after true.
bool buildFileSpec(const Json& d, FileSpec& f, std::string& error) {
    if (!d.isObject()) {
        error = "the description must be a JSON object";
        return false;
    }
    const Json& ftyp = d["ftyp"];
    // Only a literal false suppresses the box; true or a missing key leaves the defaults.
    if (ftyp.kind == Json::Kind::Bool && !ftyp.boolean) {
        f.writeFtyp = false;
    } else if (ftyp.isObject()) {
        f.majorBrand = str(ftyp["major"], f.majorBrand);
        f.minorVersion = static_cast<uint32_t>(num(ftyp["minor"], f.minorVersion));
        if (ftyp.has("compatible")) {
            // The given list replaces the default brands instead of extending them, so an empty
            // list leaves none.
            f.compatibleBrands.clear();
            for (const Json& b : ftyp["compatible"].items) f.compatibleBrands.push_back(b.text);
        }
    }
    f.movieTimescale = static_cast<uint32_t>(num(d["movie_timescale"], f.movieTimescale));
    f.moovFirst = flag(d["moov_first"], f.moovFirst);
    f.largeSizes = flag(d["large_sizes"], f.largeSizes);
    f.mdatSizeZero = flag(d["mdat_size_zero"], f.mdatSizeZero);

    uint32_t nextId = 1;
    for (const Json& j : d["tracks"].items) {
        TrackSpec t;
        t.id = static_cast<uint32_t>(num(j["id"], nextId));
        // Numbering continues from the last id: tracks with no id, id 5 and no id become 1, 5 and
        // 6.
        nextId = t.id + 1;
        const std::string kind = str(j["kind"], j.has("source") ? "source" : "");
        // In the final branch the comma expression stores the message and yields false, so an
        // unknown kind leaves through the same return as a failed builder.
        bool ok =
            kind == "source" ? sourceTrack(j, t, error)
            : kind == "pcm"  ? pcmTrack(j, t, error)
            : (kind == "projection" || kind == "spatial" || kind == "camera" || kind == "metadata")
                ? metadataTrack(j, kind, t, error)
                : (error = "unknown track kind '" + kind + "'", false);
        if (!ok) return false;
        t.alternateGroup = static_cast<uint16_t>(num(j["alternate_group"], 0));
        // Each key is a reference type and its array lists the target track ids, which aren't
        // checked against the tracks here.
        for (const auto& r : j["references"].fields) {
            Reference ref;
            ref.type = r.first;
            for (const Json& id : r.second.items)
                ref.trackIds.push_back(static_cast<uint32_t>(num(id, 0)));
            t.references.push_back(std::move(ref));
        }
        // The key's presence decides, so "features": 0 still asks for the box, with no flags set.
        if (j.has("features")) {
            t.writeFeatureBox = true;
            t.featureFlags = static_cast<uint32_t>(num(j["features"], 0));
        }
        t.samplesPerChunk = static_cast<uint32_t>(num(j["samples_per_chunk"], 1));
        // "stz2": true means 16-bit fields; a number picks 4, 8 or 16.
        t.compactSizeBits = j["stz2"].isNumber() ? static_cast<uint8_t>(num(j["stz2"], 16))
                                                 : (flag(j["stz2"], false) ? 16 : 0);
        t.wideOffsets = flag(j["co64"], false);
        // False turns the edit off and an object turns it on with its own values. Anything else
        // keeps what t already holds.
        if (j["edit"].kind == Json::Kind::Bool && !j["edit"].boolean) {
            t.writeEdit = false;
        } else if (j["edit"].isObject()) {
            t.writeEdit = true;
            t.editEmptyDelay = num(j["edit"]["delay"], 0);
            t.editMediaTime = snum(j["edit"]["media_time"], 0);
        }
        f.tracks.push_back(std::move(t));
    }
    return true;
}

}  // namespace mp4write
