// Small valid movies written by the fixture writer, for tests that break them by hand or grow
// them by the thousand: ten H.264-looking samples of one video track, and tracks of one sample of
// each kind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"

namespace trellan_test {

// The configuration of the H.264-looking samples: one SPS and one PPS of a few bytes.
inline mp4write::Bytes smallAvcC() {
    return {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 2, 0x67, 0x42, 1, 0, 2, 0x68, 0xCE};
}

// A sample entry the reader takes for a track of `handler` ("vide", "soun", anything else:
// metadata).
inline mp4write::Bytes entryFor(const std::string& handler) {
    if (handler == "vide")
        return mp4write::visualEntry("avc1", 16, 16, {mp4write::box("avcC", smallAvcC())});
    if (handler == "soun") return mp4write::audioEntry("sowt", 2, 16, 48000, {});
    return mp4write::metadataEntry("mett", {});
}

// A track of `handler` with one sample of one byte, lasting one unit.
inline mp4write::TrackSpec oneSampleTrack(uint32_t id, const std::string& handler) {
    mp4write::TrackSpec t;
    t.id = id;
    t.handler = handler;
    t.sampleEntries.push_back(entryFor(handler));
    mp4write::Sample s;
    s.data = {0x65};
    s.duration = 1;
    t.samples.push_back(s);
    return t;
}

// `spec` written out.
inline std::vector<uint8_t> written(const mp4write::FileSpec& spec) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(mp4write::writeFile(spec, out, error)) << error;
    return out;
}

// `spec` with `track` added, written out.
inline std::vector<uint8_t> movieOf(mp4write::TrackSpec track,
                                    mp4write::FileSpec spec = mp4write::FileSpec()) {
    spec.tracks.push_back(std::move(track));
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(mp4write::writeFile(spec, out, error)) << error;
    return out;
}

// Adds ten samples of three bytes, the last one the sample's number; sample i lasts
// `firstDuration` + i x `step` units.
inline void addTenSamples(mp4write::TrackSpec& t, uint32_t firstDuration, uint32_t step = 0) {
    for (uint32_t i = 0; i < 10; ++i) {
        mp4write::Sample s;
        s.data = {1, 2, uint8_t(i)};
        s.duration = firstDuration + i * step;
        t.samples.push_back(s);
    }
}

// Every sample holds `sample`; the moov comes before the mdat unless `moovFirst` is false.
inline std::vector<uint8_t> smallMovie(std::vector<uint8_t> sample = {0, 0, 0, 1, 0x65},
                                       bool moovFirst = true) {
    mp4write::FileSpec spec;
    spec.moovFirst = moovFirst;
    mp4write::TrackSpec t;
    t.id = 1;
    t.sampleEntries.push_back(entryFor("vide"));
    for (int i = 0; i < 10; ++i) {
        mp4write::Sample s;
        s.data = sample;
        s.duration = 100;
        t.samples.push_back(s);
    }
    return movieOf(t, spec);
}

// One track (`handler`: "vide", "soun" or "meta") of one sample, `data`, lasting one unit,
// described by `entry`.
inline std::vector<uint8_t> oneSampleMovie(const char* handler, mp4write::Bytes entry,
                                           std::vector<uint8_t> data) {
    mp4write::TrackSpec t;
    t.handler = handler;
    t.sampleEntries.push_back(std::move(entry));
    mp4write::Sample s;
    s.data = std::move(data);
    s.duration = 1;
    t.samples.push_back(s);
    return movieOf(t);
}

}  // namespace trellan_test
