// Every box the fixture writer makes reads back field for field through the reader, and
// ffprobe still accepts every written file.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

// Reads the compatible brands as plain strings, keeping their order and repeats so that callers
// can compare whole lists. The check is an EXPECT because a function that returns a value can't
// use ASSERT; a failed query is recorded and whatever the array then holds is still returned.
std::vector<std::string> brandsOf(TrellanFileReaderInterface* r) {
    DynArray<FourCC> brands;
    EXPECT_EQ(r->GetCompatibleBrands(brands, 0), kOk);
    std::vector<std::string> out;
    for (const FourCC& b : brands) out.push_back(b.c_str());
    return out;
}

// Fetches one sample by asking twice: the first call passes no buffer and a capacity of 0, so the
// reader refuses it and puts the needed size in size, and the second call fills a buffer of that
// size. If the first call already succeeds, the second is skipped. track is a track id, while
// sample counts from 0.
std::vector<uint8_t> sampleBytes(TrellanFileReaderInterface* r, uint32_t track, uint32_t sample,
                                 bool startCodes = false) {
    uint32_t size = 0;
    int rc = r->GetTrackSampleData(track, sample, nullptr, size, startCodes);
    std::vector<uint8_t> out(size);
    if (rc == kErrorBufferTooSmall)
        rc = r->GetTrackSampleData(track, sample, out.data(), size, startCodes);
    // Checks the result of whichever call came last, so a refusal on the first call is part of the
    // normal path and not a failure.
    EXPECT_EQ(rc, kOk);
    // The second call may rewrite size, so the vector is cut or grown to the final value before it
    // is compared.
    out.resize(size);
    return out;
}

// Walks the whole of one metadata-rich file. Two numberings run side by side here: the tracks
// array is indexed from 0, while the property calls take track ids, which in this file are the
// index plus one. The track at tracks[3], for example, is queried as track 4.
TEST(WriterRoundTrip, MetadataFileReadsBackFieldForField) {
    OpenFile f(fixture("zel1.mp4"));
    ASSERT_EQ(f.initResult, kOk);
    FourCC major;
    uint32_t minor = 0;
    ASSERT_EQ(f->GetMajorBrand(major, 0), kOk);
    ASSERT_EQ(f->GetMinorVersion(minor, 0), kOk);
    EXPECT_EQ(major, "mp42");
    // Major brand, minor version and the compatible list are read through separate calls, so each
    // is checked by itself.
    EXPECT_EQ(minor, 1u);
    // Order and repeats are kept: the player decides by the later of zel1 and vekp.
    EXPECT_EQ(brandsOf(f.reader.get()), (std::vector<std::string>{"zel1", "isom", "vekp", "zel1"}));

    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    // An ASSERT, because the lines below index up to tracks[4] and would read past the end of a
    // shorter array.
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(tracks[0].typeFlags, kTrackTypeVideo);
    EXPECT_EQ(tracks[2].typeFlags, kTrackTypeAudio);
    EXPECT_EQ(tracks[3].typeFlags, kTrackTypeTimedMetadata);
    EXPECT_EQ(tracks[0].alternateGroup, 1u);
    EXPECT_EQ(tracks[1].alternateGroup, 1u);
    EXPECT_EQ(tracks[2].alternateGroup, 0u);  // group 0 has no alternates
    EXPECT_EQ(tracks[2].featureFlags, kFeatureSpatialAudio);
    EXPECT_EQ(tracks[0].featureFlags, 0u);

    // Two descriptions: samples from 10 on use the second one.
    EXPECT_EQ(tracks[1].samples[9].sampleDescriptionIndex, 1u);
    // Sample ids start at 0 but description indexes start at 1, as in the sample-to-chunk table of
    // the file format. Samples 0 to 9 therefore carry index 1, and sample 10 is the first to carry
    // index 2.
    EXPECT_EQ(tracks[1].samples[10].sampleDescriptionIndex, 2u);
    FourCC code;
    // The code type is looked up per sample, not per track: sample 10 of track 2 belongs to the
    // second description, so the answer is that entry's code.
    ASSERT_EQ(f->GetDecoderCodeType(2, 10, code), kOk);
    EXPECT_EQ(code, "avc3");

    // References.
    ASSERT_EQ(tracks[3].trackReferences.size(), 1u);
    EXPECT_EQ(tracks[3].trackReferences[0].type, "cdsc");
    // References hold track ids, not array positions. The timed metadata track points at ids 1 and
    // 2, the two tracks that share alternate group 1, and the last track points at id 3, the audio
    // track.
    ASSERT_EQ(tracks[3].trackReferences[0].trackIds.size(), 2u);
    EXPECT_EQ(tracks[3].trackReferences[0].trackIds[0], 1u);
    EXPECT_EQ(tracks[3].trackReferences[0].trackIds[1], 2u);
    EXPECT_EQ(tracks[4].trackReferences[0].trackIds[0], 3u);

    // chnl of the audio description.
    chnlProperty chnl;
    ASSERT_EQ(f->GetPropertyChnl(3, 0, chnl), kOk);
    EXPECT_EQ(chnl.streamStructure, kStreamStructureChannels);
    // A defined layout of 0 means that the box lists a position for each channel, so the channels
    // array must have as many entries as channelCount says. The second channel uses the explicit
    // position, the case in which azimuth and elevation are stored; -110 also shows that the angle
    // keeps its sign.
    EXPECT_EQ(chnl.definedLayout, 0);
    EXPECT_EQ(chnl.channelCount, 2);
    ASSERT_EQ(chnl.channels.size(), 2u);
    EXPECT_EQ(chnl.channels[0].speakerPosition, 2);
    EXPECT_EQ(chnl.channels[1].speakerPosition, kSpeakerPositionExplicit);
    EXPECT_EQ(chnl.channels[1].azimuth, -110);
    EXPECT_EQ(chnl.channels[1].elevation, 15);
    // Track 1 has no such box, and the reader reports that as its own error code instead of
    // returning an empty property with success.
    EXPECT_EQ(f->GetPropertyChnl(1, 0, chnl), kErrorPropertyNotFound);

    // vrvC and the versioned lens record sample.
    vrvCProperty vrvc;
    ASSERT_EQ(f->GetPropertyVrvC(4, 0, vrvc), kOk);
    ASSERT_EQ(vrvc.lensEntries.size(), 2u);
    EXPECT_EQ(vrvc.lensEntries[0], 1u);
    EXPECT_EQ(vrvc.lensEntries[1], 258u);
    // Start codes are requested on purpose: this track holds metadata records, not length-prefixed
    // video units, so the bytes must come back exactly as stored.
    EXPECT_EQ(sampleBytes(f.reader.get(), 4, 0, true),
              (std::vector<uint8_t>{0,    4, 0, 2, 0,    0,    0, 0, 0, 0, 0, 0,
                                    0x3f, 0, 0, 0, 0x3f, 0x80, 0, 0, 0, 0, 0, 0}));
    // The sample compared above is 24 bytes long, which is also the largest size in the track.
    EXPECT_EQ(tracks[3].maxSampleSize, 24u);

    // SpaC and the type-36 configuration of the spatial-audio metadata track.
    spaCProperty spac;
    ASSERT_EQ(f->GetPropertySpaC(5, 0, spac), kOk);
    ASSERT_EQ(spac.frequencyBands.size(), 2u);
    EXPECT_EQ(spac.frequencyBands[0].lowHz, 0u);
    EXPECT_EQ(spac.frequencyBands[0].highHz, 1500u);
    EXPECT_EQ(spac.frequencyBands[1].highHz, 24000u);
    ASSERT_EQ(spac.microphonePositions.size(), 1u);
    ASSERT_EQ(spac.microphonePositions[0].size(), 2u);
    EXPECT_FLOAT_EQ(spac.microphonePositions[0][1].azimuthDeg, -30.f);
    EXPECT_FLOAT_EQ(spac.microphonePositions[0][1].elevationDeg, 10.f);
    EXPECT_FLOAT_EQ(spac.microphonePositions[0][1].distanceM, 0.02f);
    DynArray<DecoderSpecificInfo> configs;
    ASSERT_EQ(f->GetDecoderConfiguration(5, 0, configs), kOk);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].type, kConfigSpatialAudio);
    EXPECT_EQ(std::vector<uint8_t>(configs[0].data.begin(), configs[0].data.end()),
              (std::vector<uint8_t>{0xa1, 0xb2, 0xc3}));
    // Both durations are whole milliseconds rounded down. For the audio track 1024 * 1000 / 48000
    // is 21.33, which reads as 21.
    uint32_t audioMs = 0, metaMs = 0;
    ASSERT_EQ(f->GetSampleDuration(3, 1, audioMs), kOk);
    ASSERT_EQ(f->GetSampleDuration(5, 0, metaMs), kOk);
    EXPECT_EQ(audioMs, 21u);  // 1024 / 48000 s, truncated
    EXPECT_EQ(metaMs, 10u);
    EXPECT_EQ(f->GetPropertySpaC(4, 0, spac), kErrorPropertyNotFound);
}

// Compares a file with an unusual box layout against a plainly laid out source, sample by sample.
// The same content has track id 7 in one and 1 in the other, so the queries differ in id while the
// sample indexes match.
TEST(WriterRoundTrip, LayoutVariantsKeepSamplesAndTimes) {
    // 64-bit sizes, size-0 mdat, stz2, co64, chunks of four, an empty edit of 300/600 s.
    OpenFile layout(fixture("layout.mp4"));
    OpenFile source(fixture("h264_bframes.mp4"));
    ASSERT_EQ(layout.initResult, kOk);
    ASSERT_EQ(source.initResult, kOk);
    DynArray<TrackInformation> a, b;
    ASSERT_EQ(layout->GetTrackInformations(a), kOk);
    ASSERT_EQ(source->GetTrackInformations(b), kOk);
    ASSERT_EQ(a[0].trackId, 7u);
    // The loop below indexes both sample arrays with one counter, so their lengths must agree
    // before it starts.
    ASSERT_EQ(a[0].samples.size(), b[0].samples.size());
    DynArray<TimestampIDPair> ta, tb;
    ASSERT_EQ(layout->GetTrackTimestamps(7, ta), kOk);
    ASSERT_EQ(source->GetTrackTimestamps(1, tb), kOk);
    uint64_t delay = 0;
    int64_t mediaTime = 0;
    ASSERT_EQ(layout->GetTrackEdit(7, delay, mediaTime), kOk);
    // The delay is in movie time units, not milliseconds: 300 units at 600 per second are half a
    // second, which is the 500 ms added to the source timestamps in the loop.
    EXPECT_EQ(delay, 300u);
    EXPECT_EQ(mediaTime, 1024);
    for (uint32_t i = 0; i < a[0].samples.size(); ++i) {
        EXPECT_EQ(a[0].samples[i].sampleType, b[0].samples[i].sampleType) << i;
        // The difference must be exactly the empty edit, so a reader that ignored the delay, or
        // took 300 as milliseconds, would fail on the first sample.
        EXPECT_EQ(ta[i].timestampMs, tb[i].timestampMs + 500) << i;
        EXPECT_EQ(sampleBytes(layout.reader.get(), 7, i), sampleBytes(source.reader.get(), 1, i))
            << i;
    }
    EXPECT_EQ(brandsOf(layout.reader.get()), std::vector<std::string>{"iso6"});
}

// Covers two ways of having no compatible brands: a brand list that is empty, and no ftyp box at
// all. Neither may stop the file from opening.
TEST(WriterRoundTrip, EmptyBrandListAndMissingFtyp) {
    OpenFile moovLast(fixture("moovlast.mp4"));
    ASSERT_EQ(moovLast.initResult, kOk);
    EXPECT_TRUE(brandsOf(moovLast.reader.get()).empty());

    OpenFile noFtyp(fixture("noftyp.mp4"));
    ASSERT_EQ(noFtyp.initResult, kOk);
    // Starts with a non-empty code so that the comparison below proves the call cleared it. With a
    // default FourCC the test would pass even if the reader left the argument untouched.
    FourCC major("xxxx");
    ASSERT_EQ(noFtyp->GetMajorBrand(major, 0), kOk);
    EXPECT_EQ(major, FourCC());
    EXPECT_TRUE(brandsOf(noFtyp.reader.get()).empty());
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(noFtyp->GetTrackInformations(tracks), kOk);
    EXPECT_EQ(tracks[0].samples.size(), 5u);
    // Only index 0 exists.
    EXPECT_EQ(noFtyp->GetMajorBrand(major, 1), kErrorInvalidArgument);
}

// Three PCM tracks are read back and joined sample by sample, then compared with the raw audio.
// Two sample entry codes share the little-endian data, and the third uses the big-endian data.
TEST(WriterRoundTrip, PcmTracksAndCameraSample) {
    OpenFile f(fixture("pcm.mp4"));
    ASSERT_EQ(f.initResult, kOk);
    auto le = readBytes(fixture("pcm_s16le.raw"));
    auto be = readBytes(fixture("pcm_s16be.raw"));
    struct Case {
        uint32_t track;
        const char* format;
        uint32_t flags;
        const std::vector<uint8_t>* raw;
    };
    // The flags go from 4 to 6 for the big-endian track; that value is the last byte of the
    // expected configuration and the one part of it that changes between cases.
    const Case cases[] = {{2, "sowt", 4, &le}, {3, "twos", 6, &be}, {4, "lpcm", 4, &le}};
    for (const Case& c : cases) {
        FourCC code;
        ASSERT_EQ(f->GetDecoderCodeType(c.track, 0, code), kOk);
        EXPECT_EQ(code, c.format);
        DynArray<DecoderSpecificInfo> configs;
        ASSERT_EQ(f->GetDecoderConfiguration(c.track, 0, configs), kOk);
        ASSERT_EQ(configs.size(), 1u) << c.format;
        EXPECT_EQ(configs[0].type, kConfigPcm);
        const std::vector<uint8_t> expected = {0,    2,    0, 16, 0, 0,
                                               0xBB, 0x80, 0, 0,  0, static_cast<uint8_t>(c.flags)};
        EXPECT_EQ(std::vector<uint8_t>(configs[0].data.begin(), configs[0].data.end()), expected)
            << c.format;
        uint32_t bits = 0;
        ASSERT_EQ(f->GetAudioSampleBits(c.track, 0, bits), kOk);
        EXPECT_EQ(bits, 16u);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        std::vector<uint8_t> all;
        for (const TrackInformation& t : tracks) {
            // The list covers the whole file, so the wanted track is picked by id and not by
            // position.
            if (t.trackId != c.track) continue;
            for (const SampleInformation& s : t.samples) {
                auto b = sampleBytes(f.reader.get(), c.track, s.sampleId);
                all.insert(all.end(), b.begin(), b.end());
            }
        }
        // Joining the samples in table order must rebuild the raw file byte for byte, which
        // catches a wrong size or offset as well as swapped, missing or repeated samples.
        EXPECT_TRUE(all == *c.raw) << c.format;
    }
    chnlProperty chnl;
    ASSERT_EQ(f->GetPropertyChnl(2, 0, chnl), kOk);
    // The counterpart to the explicit channel list of the metadata file: a non-zero layout names a
    // predefined speaker arrangement, so no channels are listed, and a map of 0 leaves none of
    // them out.
    EXPECT_EQ(chnl.definedLayout, 2);
    EXPECT_EQ(chnl.omittedChannelsMap, 0u);
    EXPECT_TRUE(chnl.channels.empty());

    // The camera-metadata track: mp4v, read as stored even when start codes are asked for.
    FourCC code;
    ASSERT_EQ(f->GetDecoderCodeType(1, 0, code), kOk);
    EXPECT_EQ(code, "mp4v");
    auto camera = sampleBytes(f.reader.get(), 1, 0, true);
    // The sample is 16 bytes followed by 24, and the size is asserted first because the checks
    // below read at offsets 16 and 17, the start of the second part.
    ASSERT_EQ(camera.size(), 16u + 24u);
    EXPECT_EQ(camera[0], 3);
    EXPECT_EQ(camera[16], 2);
    EXPECT_EQ(camera[17], 7);
}

TEST(WriterRoundTrip, FfprobeAcceptsEveryWrittenFile) {
    for (const char* name : {"zel1", "layout", "moovlast", "pcm", "noftyp"}) {
        std::string err;
        // The exit status alone is not enough, since ffprobe can print demuxer errors and still
        // exit with 0. The text search below looks for the prefix its MP4 demuxer puts on its log
        // lines.
        int status =
            runCapturingStderr("ffprobe -v error -show_streams " + fixture(name) + ".mp4", err);
        EXPECT_EQ(status, 0) << name << ": " << err;
        // Decoders may complain about the payload of our metadata tracks (the camera track is
        // mp4v by definition); the container itself must raise nothing.
        EXPECT_EQ(err.find("[mov,mp4"), std::string::npos) << name << ": " << err;
    }
}

// In-process writes for what the fixture files do not show.
mp4write::TrackSpec syncTable() {
    // Builds the ten-sample track that several tests share. Sample i holds i + 1 bytes of value i,
    // so its size and content both identify it, and only samples 2 and 6 are sync. The tests rely
    // on these numbers (sample 6 is 7 bytes, the largest is 10), so a change here means changing
    // them too.
    mp4write::TrackSpec t;
    t.id = 3;
    t.handler = "vide";
    t.timescale = 90000;
    t.sampleEntries.push_back(mp4write::visualEntry("avc1", 16, 16, {}));
    for (int i = 0; i < 10; ++i) {
        mp4write::Sample s;
        s.data.assign(static_cast<size_t>(i + 1), static_cast<uint8_t>(i));
        s.duration = 3000;
        s.sync = i == 2 || i == 6;
        t.samples.push_back(s);
    }
    return t;
}

// Writes a spec to memory and opens the result. A write error is recorded but does not stop the
// caller, so callers must assert initResult before using the reader. The bytes are moved into the
// returned object.
OpenBytes writeAndOpen(const mp4write::FileSpec& spec) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(mp4write::writeFile(spec, bytes, error)) << error;
    return OpenBytes(std::move(bytes));
}

// The backward search gives the last sync sample at or before the given one, the forward search
// the first at or after it; a sync sample finds itself both ways. With syncs at 2 and 6, sample 5
// gives 2 backward and sample 3 gives 6 forward.
TEST(SyncSamples, BackwardForSeeksForwardForSwitches) {
    mp4write::FileSpec spec;
    spec.tracks.push_back(syncTable());
    OpenBytes f = writeAndOpen(spec);
    ASSERT_EQ(f.initResult, kOk);
    // Finding no sync sample is a successful answer with this marker as the id, unlike an unknown
    // sample or track, which returns an error.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Case {
        uint32_t sample;
        bool forward;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, false, kNone}, {1, false, kNone},  // nothing decodable before the first sync
        {2, false, 2},     {5, false, 2},     {6, false, 6}, {9, false, 6},
        {0, true, 2},      {2, true, 2},      {3, true, 6},  {7, true, kNone},
    };
    for (const Case& c : cases) {
        // A start value that no case expects, so a call that returned success without setting the
        // id would fail.
        uint32_t got = 12345;
        ASSERT_EQ(f->GetSyncSampleId(3, c.sample, c.forward, got), kOk);
        EXPECT_EQ(got, c.expected) << c.sample << (c.forward ? " forward" : " backward");
    }
    uint32_t got;
    // The ids run from 0 to 9, so 10 is the first one past the end.
    EXPECT_EQ(f->GetSyncSampleId(3, 10, false, got), kErrorSampleNotFound);
    EXPECT_EQ(f->GetSyncSampleId(4, 0, false, got), kErrorTrackNotFound);
}

TEST(SyncSamples, TrackWithoutStssIsAllSync) {
    mp4write::FileSpec spec;
    spec.tracks.push_back(syncTable());
    // With every sample marked sync, the backward search from sample 7 must return 7 itself, where
    // the shared table would have given 6.
    for (auto& s : spec.tracks[0].samples) s.sync = true;
    OpenBytes f = writeAndOpen(spec);
    ASSERT_EQ(f.initResult, kOk);
    uint32_t got = 0;
    ASSERT_EQ(f->GetSyncSampleId(3, 7, false, got), kOk);
    EXPECT_EQ(got, 7u);
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    for (const SampleInformation& s : tracks[0].samples) EXPECT_EQ(s.sampleType, kSampleTypeSync);
}

// Milliseconds of a sample's presentation time without an edit: truncated, 0 before the start.
uint32_t expectedPtsMs(uint64_t decodeTime, int32_t offset, uint32_t timescale) {
    // The sum can be negative, and adding a negative offset to an unsigned 64-bit time would wrap
    // to a huge number. With a decode time of 2999 and an offset of -6000 at 90000 units per
    // second the result is -33 ms, which the next line turns into 0; values above the 32-bit range
    // stop at its maximum.
    const __int128 ms = (__int128(decodeTime) + offset) * 1000 / timescale;
    return ms < 0 ? 0 : ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

// Every row of the sample table reads back as written, whether its columns hold one value
// for all samples or one per sample, through every query that shows them.
TEST(SampleTable, EveryRowReadsBackAsWritten) {
    struct Case {
        const char* what;
        uint32_t samples;
        uint32_t timescale;
        uint32_t (*duration)(uint32_t);
        int32_t (*offset)(uint32_t);
        uint32_t (*description)(uint32_t);
        uint32_t samplesPerChunk;
    };
    // In the second case the description changes every 6 samples and chunks hold 3, so each change
    // falls on a chunk boundary, as the format needs because it assigns descriptions per chunk. In
    // the third, decode times pass 2^43 from sample 2049 on, and from sample 2 on the expected
    // millisecond times are held at the 32-bit maximum.
    const Case cases[] = {
        {"two constant rates, one description", 40, 30000,
         [](uint32_t i) { return i < 25 ? 1001u : 2002u; }, [](uint32_t) { return 0; },
         [](uint32_t) { return 1u; }, 1},
        {"varying durations and offsets, two descriptions", 40, 90000,
         [](uint32_t i) { return 2999u + i % 3; },
         [](uint32_t i) { return i % 4 == 1 ? -6000 : int32_t(3001 * (i % 3)); },
         [](uint32_t i) { return 1 + (i / 6) % 2; }, 3},
        // Decoding times far past 2^43 units take the 128-bit path of the timestamp list.
        {"times past the 32-bit millisecond limit", 2200, 1000,
         [](uint32_t) { return 0xFFFFFFFFu; }, [](uint32_t i) { return int32_t(i) - 7; },
         [](uint32_t) { return 1u; }, 4},
    };
    for (const Case& c : cases) {
        mp4write::FileSpec spec;
        // The id is left at its default, and the queries below rely on that being 1.
        mp4write::TrackSpec t;
        t.timescale = c.timescale;
        t.samplesPerChunk = c.samplesPerChunk;
        t.sampleEntries.push_back(mp4write::visualEntry("avc1", 16, 16, {}));
        t.sampleEntries.push_back(mp4write::visualEntry("hvc1", 16, 16, {}));
        for (uint32_t i = 0; i < c.samples; ++i) {
            mp4write::Sample s;
            s.data.assign(1 + i % 5, uint8_t(i));
            s.duration = c.duration(i);
            s.compositionOffset = c.offset(i);
            s.descriptionIndex = c.description(i);
            s.sync = i % 7 == 0;
            t.samples.push_back(s);
        }
        spec.tracks.push_back(t);
        OpenBytes f = writeAndOpen(spec);
        ASSERT_EQ(f.initResult, kOk) << c.what;
        DynArray<TrackInformation> tracks;
        DynArray<TimestampIDPair> list;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk) << c.what;
        ASSERT_EQ(f->GetTrackTimestamps(1, list), kOk) << c.what;
        ASSERT_EQ(tracks[0].samples.size(), c.samples) << c.what;
        ASSERT_EQ(list.size(), c.samples) << c.what;
        // The running sum of durations is the expected decode time. It needs 64 bits, as the third
        // case passes the 32-bit range at sample 2.
        uint64_t decodeTime = 0;
        for (uint32_t i = 0; i < c.samples; ++i) {
            const SampleInformation& row = tracks[0].samples[i];
            EXPECT_EQ(row.sampleDescriptionIndex, c.description(i)) << c.what << " " << i;
            EXPECT_EQ(row.sampleType, i % 7 == 0 ? kSampleTypeSync : kSampleTypeNonSync)
                << c.what << " " << i;
            EXPECT_EQ(row.sampleSize, 1 + i % 5) << c.what << " " << i;
            uint64_t dts = 0;
            int32_t cto = 0;
            uint32_t units = 0, ms = 0;
            DynArray<uint32_t> one;
            ASSERT_EQ(f->GetSampleMediaTimes(1, i, dts, cto, units), kOk);
            ASSERT_EQ(f->GetSampleDuration(1, i, ms), kOk);
            ASSERT_EQ(f->GetSampleTimestamps(1, i, one), kOk);
            EXPECT_EQ(dts, decodeTime) << c.what << " " << i;
            EXPECT_EQ(cto, c.offset(i)) << c.what << " " << i;
            EXPECT_EQ(units, c.duration(i)) << c.what << " " << i;
            // Widened before multiplying, since the largest duration times 1000 does not fit in 32
            // bits. A duration of 1001 at 30000 units per second gives 33 ms.
            EXPECT_EQ(ms, uint64_t(c.duration(i)) * 1000 / c.timescale) << c.what << " " << i;
            const uint32_t pts = expectedPtsMs(decodeTime, c.offset(i), c.timescale);
            EXPECT_EQ(list[i].timestampMs, pts) << c.what << " " << i;
            EXPECT_EQ(list[i].sampleId, i) << c.what;
            EXPECT_EQ(one[0], pts) << c.what << " " << i;
            // Added after the checks, because a sample's decode time is the sum of the durations
            // before it and leaves out its own.
            decodeTime += c.duration(i);
        }
    }
}

TEST(WriterRoundTrip, CompactSizeFieldsOfEveryWidth) {
    // Seven samples of 1..7 bytes: an odd count leaves half a byte of 4-bit padding.
    for (uint8_t bits : {4, 8, 16}) {
        mp4write::FileSpec spec;
        mp4write::TrackSpec t = syncTable();
        // Dropping the last three samples leaves sizes 1 to 7, which fit the narrowest field, as 4
        // bits hold at most 15.
        t.samples.resize(7);
        t.compactSizeBits = bits;
        // Seven samples in chunks of three make chunks of 3, 3 and 1, so the offsets of a short
        // last chunk are tested as well.
        t.samplesPerChunk = 3;
        spec.tracks.push_back(t);
        OpenBytes f = writeAndOpen(spec);
        ASSERT_EQ(f.initResult, kOk) << int(bits);
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
        ASSERT_EQ(tracks[0].samples.size(), 7u) << int(bits);
        for (uint32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(tracks[0].samples[i].sampleSize, i + 1) << int(bits);
            EXPECT_EQ(sampleBytes(f.reader.get(), 3, i),
                      std::vector<uint8_t>(i + 1, static_cast<uint8_t>(i)))
                << int(bits);
        }
    }
}

TEST(SampleData, SmallBufferAnswers14WithTheSizeNeeded) {
    mp4write::FileSpec spec;
    spec.tracks.push_back(syncTable());
    OpenBytes f = writeAndOpen(spec);
    ASSERT_EQ(f.initResult, kOk);
    std::vector<uint8_t> buffer(4, 0xEE);
    // size works both ways: it goes in as the buffer's capacity and comes back as the sample's
    // length. Here 4 goes in and 7 comes back, and that value then sizes the buffer for the retry.
    uint32_t size = 4;
    ASSERT_EQ(f->GetTrackSampleData(3, 6, buffer.data(), size, false), kErrorBufferTooSmall);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0xEE));  // nothing written on refusal
    buffer.resize(size);
    ASSERT_EQ(f->GetTrackSampleData(3, 6, buffer.data(), size, false), kOk);
    EXPECT_EQ(buffer, std::vector<uint8_t>(7, 6));
    DynArray<TrackInformation> tracks;
    ASSERT_EQ(f->GetTrackInformations(tracks), kOk);
    EXPECT_EQ(tracks[0].maxSampleSize, 10u);
}

}  // namespace

// Rates of 65536 Hz and more do not fit the 16.16 field of a version 0 sound description
// (96000 read back as 30464): they are written as version 2, which ffprobe reads too.
TEST(WriterRoundTrip, SoundRatesAboveSixteenBitsReadBack) {
    // 65535 is the largest whole rate that fits the 16-bit integer part, so the list has rates on
    // both sides of the switch between the two description versions.
    const uint32_t rates[] = {48000, 65535, 96000, 192000};
    for (const char* format : {"sowt", "twos", "mp4a"}) {
        for (uint32_t rate : rates) {
            mp4write::FileSpec spec;
            mp4write::TrackSpec t;
            t.id = 1;
            t.handler = "soun";
            t.audioVolume = true;
            t.timescale = rate;
            t.sampleEntries.push_back(mp4write::audioEntry(format, 2, 16, rate, {}));
            mp4write::Sample s;
            // For the PCM formats this is 1024 frames of 2 channels at 2 bytes, matching the
            // duration of 1024 in a timescale equal to the rate.
            s.data.assign(4096, 0);
            s.duration = 1024;
            t.samples.push_back(s);
            spec.tracks.push_back(t);
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(mp4write::writeFile(spec, bytes, error)) << error;
            OpenBytes f(bytes);
            ASSERT_EQ(f.initResult, kOk) << format << " " << rate;
            uint32_t readRate = 0, channels = 0;
            ASSERT_EQ(f->GetAudioSampleRate(1, 0, readRate), kOk);
            ASSERT_EQ(f->GetAudioChannelCount(1, 0, channels), kOk);
            EXPECT_EQ(readRate, rate) << format;
            EXPECT_EQ(channels, 2u) << format << " " << rate;
            // ffprobe is run for a single combination; the others end here, before a temporary
            // file is written.
            if (rate != 96000 || std::strcmp(format, "sowt") != 0) continue;
            // The independent reader agrees.
            const std::string path = ::testing::TempDir() + "rate96k.mp4";
            ASSERT_TRUE(mp4write::writeFileToPath(spec, path, error)) << error;
            std::string out;
            FILE* p = popen(
                ("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " + path)
                    .c_str(),
                "r");
            ASSERT_TRUE(p);
            char line[128];
            while (fgets(line, sizeof(line), p)) out += line;
            pclose(p);
            // With the section name turned off, the CSV line holds just the rate and the channel
            // count.
            EXPECT_EQ(out, "96000,2\n");
            std::remove(path.c_str());
        }
    }
}

// The sample entry's size reads as stored, 0 included, while the display size falls back to the
// track header's where the entry gives 0: a decoder that crops to the entry's size must not get
// the header's (a 320 x 160 stream under a 305 x 145 header was cut to that).
TEST(WriterRoundTrip, SampleEntrySizeIsTheEntrysOwn) {
    struct SizeCase {
        uint16_t entryWidth, entryHeight;
        uint32_t displayWidth, displayHeight;
    };
    const SizeCase cases[] = {
        {320, 160, 320, 160},
        {0, 0, 305, 145},
    };
    for (const SizeCase& c : cases) {
        mp4write::FileSpec spec;
        mp4write::TrackSpec t;
        t.id = 1;
        // The track header is the same in both cases and only the sample entry changes, so any
        // difference in the results comes from the entry.
        t.width = 305;
        t.height = 145;
        const std::vector<uint8_t> avcC = {1,    0x42, 0, 0x1E, 0xFF, 0xE1, 0,   2,
                                           0x67, 0x42, 1, 0,    2,    0x68, 0xCE};
        t.sampleEntries.push_back(mp4write::visualEntry("avc1", c.entryWidth, c.entryHeight,
                                                        {mp4write::box("avcC", avcC)}));
        mp4write::Sample s;
        s.data = {0, 0, 0, 1, 0x65};
        s.duration = 100;
        t.samples.push_back(s);
        spec.tracks.push_back(t);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(mp4write::writeFile(spec, bytes, error)) << error;
        OpenBytes f(bytes);
        ASSERT_EQ(f.initResult, kOk);
        // Starting at 1 makes the zero-size case meaningful: the 0 expected there must have been
        // written by the call.
        uint32_t w = 1, h = 1;
        ASSERT_EQ(f->GetSampleEntrySize(1, 0, w, h), kOk);
        EXPECT_EQ(w, c.entryWidth);
        EXPECT_EQ(h, c.entryHeight);
        ASSERT_EQ(f->GetDisplayWidth(1, w), kOk);
        ASSERT_EQ(f->GetDisplayHeight(1, h), kOk);
        EXPECT_EQ(w, c.displayWidth);
        EXPECT_EQ(h, c.displayHeight);
        // The track has one sample, with id 0, so id 1 must be refused even though the description
        // itself exists.
        EXPECT_EQ(f->GetSampleEntrySize(1, 1, w, h), kErrorSampleNotFound);
    }
}
