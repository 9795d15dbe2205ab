// The container parser over a fake reader: brands, stream creation, alternate groups,
// timed-metadata attachment, sample reading, seeking and the metadata readers.

#include <cstring>
#include <limits>

#include "player/media/result_codes.h"
#include "player/media/tests/parser_harness.h"
#include "player/media/video_stream_alt_group.h"

namespace {

using namespace ZEL;
using vektest::FakeTrack;
using vektest::ParserTest;

struct BrandCase {
    std::vector<std::string> brands;
    int result;
    int mode;
};
const BrandCase kBrandCases[] = {
    {{"zel1"}, rc::kUnsupportedFile, -1},  // no ISO brand
    {{"vekp"}, rc::kUnsupportedFile, -1},
    {{}, rc::kUnsupportedFile, -1},  // empty list
    {{"qt  ", "M4V "}, rc::kUnsupportedFile, -1},
    {{"isom"}, rc::kOk, TrellanParser::kModePlain},
    {{"iso9", "abcd"}, rc::kOk, TrellanParser::kModePlain},
    {{"zel1", "vekp", "mp42"}, rc::kOk, TrellanParser::kModeCameraRaw},  // the later decides
    {{"vekp", "mp42", "zel1"}, rc::kOk, TrellanParser::kModeTimedMetadata},
    {{"dash", "zel1"}, rc::kOk, TrellanParser::kModeTimedMetadata},
};

class Brands : public ParserTest {};

TEST_F(Brands, AcceptedIsoBrandRequiredAndTheLaterOfZel1AndVekpDecides) {
    for (const BrandCase& c : kBrandCases) {
        reader.brands = c.brands;
        reader.tracks = {vektest::videoTrack(1, 4, 64, 32)};
        parser_.reset();
        EXPECT_EQ(parser().checkBrands(&audio, &video, 0), c.result)
            << ::testing::PrintToString(c.brands);
        if (c.result == rc::kOk) {
            EXPECT_EQ(parser().mode(), c.mode);
        }
        EXPECT_EQ(video.size(), c.result == rc::kOk ? 1u : 0u);
        closeStreams();
    }
}

TEST_F(Brands, FailingBrandQueryIs301) {
    reader.failBrands = true;
    EXPECT_EQ(parser().checkBrands(&audio, &video, 0), rc::kFailed);
}

class CreateStreams : public ParserTest {};

TEST_F(CreateStreams, PlainVideoAndAudioGetIndexesInTrackOrder) {
    reader.tracks = {vektest::videoTrack(1, 50, 320, 160), vektest::audioTrack(2, 80)};
    reader.tracks[0].seconds = 2.0f;
    ASSERT_EQ(open(), rc::kOk);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(video[0]->streamIndex(), 0);
    EXPECT_EQ(audio[0]->streamIndex(), 1);
    EXPECT_EQ(video[0]->format()->width(), 320u);
    EXPECT_EQ(video[0]->format()->height(), 160u);
    EXPECT_EQ(video[0]->format()->durationUs(), 2000000);
    EXPECT_FLOAT_EQ(video[0]->format()->frameRate(), 25);
    EXPECT_STREQ(video[0]->format()->mimeType(), "video/avc");
    EXPECT_STREQ(audio[0]->format()->mimeType(), "audio/mp4a-latm");
    EXPECT_NE(video[0]->decoder(), nullptr);
    EXPECT_TRUE(video[0]->isStarted());
    // No channel layout box: one default audio container.
    ASSERT_EQ(parser().audioMetadataMap()->size(), 1u);
    EXPECT_EQ((*parser().audioMetadataMap()->findValue(0))->deviceCode(), 255);
}

TEST_F(CreateStreams, FailuresBeforeAndDuringStreamCreation) {
    struct Case {
        const char* name;
        void (*spoil)(vektest::FakeReader&);
        int result;
        uint64_t audioStreams;
    };
    const Case cases[] = {
        // A sound track without samples (empty, or damaged and listed so by the reader) is
        // left out; the picture plays on. Without its picture the file cannot be played.
        {"empty sound track", [](vektest::FakeReader& r) { r.tracks[1].info.samples.resize(0); },
         rc::kOk, 0},
        {"damaged sound track",
         [](vektest::FakeReader& r) {
             r.tracks[1].info.samples.resize(0);
             r.tracks[1].damage = TRELLAN::kErrorInvalidContainer;
         },
         rc::kOk, 0},
        {"empty video track", [](vektest::FakeReader& r) { r.tracks[0].info.samples.resize(0); },
         rc::kFailed, 0},
        {"track list", [](vektest::FakeReader& r) { r.failTrackList = true; }, rc::kFailed, 0},
        {"hostile duration",
         [](vektest::FakeReader& r) {
             r.tracks[0].seconds = -std::numeric_limits<float>::infinity();
         },
         rc::kOk, 1},
    };
    for (const Case& c : cases) {
        reader = vektest::FakeReader();
        reader.tracks = {vektest::videoTrack(1, 4, 64, 32), vektest::audioTrack(2, 4)};
        c.spoil(reader);
        parser_.reset();
        EXPECT_EQ(open(), c.result) << c.name;
        if (c.result == rc::kOk) {
            EXPECT_EQ(video.size(), 1u) << c.name;
            EXPECT_EQ(audio.size(), c.audioStreams) << c.name;
        } else {
            EXPECT_TRUE(video.empty()) << c.name;
        }
        closeStreams();
    }
}

// Sound the file holds that the reader leaves out for its bounds on what a file may cost (its
// tables too large beside the picture's, or a track past the most the reader reads) is lost
// sound, said once the clock reaches where the track would have started; a damaged sound track
// is not. The picture plays either way.
TEST_F(CreateStreams, SoundLeftOutForTheReadersBoundsIsNotedLost) {
    const struct {
        const char* what;
        int damage;                      // of the sound track, listed without samples
        uint32_t leftOut, soundLeftOut;  // tracks the reader left out unread
        int64_t lostFromUs;
    } kCases[] = {
        {"tables too large", TRELLAN::kErrorLimitExceeded, 0, 0, 2000000},
        {"tables damaged", TRELLAN::kErrorInvalidContainer, 0, 0, -1},
        {"sound among the tracks left out", TRELLAN::kErrorInvalidContainer, 3, 1, 0},
        {"no sound among them", TRELLAN::kErrorInvalidContainer, 3, 0, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        reader = vektest::FakeReader();
        reader.answersEdits = true;
        reader.tracks = {vektest::videoTrack(1, 4, 64, 32), vektest::audioTrack(2, 4)};
        reader.tracks[1].info.samples.resize(0);
        reader.tracks[1].damage = c.damage;
        reader.tracks[1].emptyDelay = 2000;  // ms: the sound starts 2 s in
        reader.tracksLeftOut = c.leftOut;
        reader.soundTracksLeftOut = c.soundLeftOut;
        parser_.reset();
        ASSERT_EQ(open(), rc::kOk);
        EXPECT_EQ(video.size(), 1u);
        EXPECT_EQ(audio.size(), 0u);
        EXPECT_EQ(parser().lostSoundTrackStartUs(), c.lostFromUs);
        closeStreams();
    }
}

TEST_F(CreateStreams, VideoAllAtOneMomentIsRefusedAsDamaged) {
    struct Case {
        const char* name;
        std::vector<uint32_t> decodeMs;
        std::vector<uint32_t> shownMs;
        int result;
    };
    const Case cases[] = {
        {"decoded and shown in turn", {0, 40, 80, 120}, {80, 0, 40, 120}, rc::kOk},
        {"decoded at one moment", {0, 0, 0, 0}, {80, 0, 40, 120}, rc::kFailed},
        // Offsets that bring every picture to one moment leave one picture for the clip.
        {"shown at one moment", {0, 40, 80, 120}, {0, 0, 0, 0}, rc::kFailed},
    };
    for (const Case& c : cases) {
        reader = vektest::FakeReader();
        reader.tracks = {vektest::videoTrack(1, 4, 64, 32), vektest::audioTrack(2, 4)};
        reader.tracks[0].decodeMs = c.decodeMs;
        reader.tracks[0].ptsMs = c.shownMs;
        parser_.reset();
        EXPECT_EQ(open(), c.result) << c.name;
        EXPECT_EQ(video.size(), c.result == rc::kOk ? 1u : 0u) << c.name;
        if (c.result != rc::kOk) {
            EXPECT_EQ(parser().openFailureReason(), kReasonDamagedFile) << c.name;
        }
        closeStreams();
    }
}

TEST_F(CreateStreams, AlternateTracksFormOneGroupThatAloneDecodes) {
    reader.tracks = {vektest::videoTrack(1, 4, 64, 32), vektest::videoTrack(2, 4, 64, 32),
                     vektest::videoTrack(3, 4, 64, 32), vektest::videoTrack(7, 4, 64, 32)};
    for (int i = 0; i < 3; ++i) vektest::setAlternateGroup(reader.tracks[i], 1);
    ASSERT_EQ(open(), rc::kOk);
    ASSERT_EQ(video.size(), 2u);
    ASSERT_TRUE(video[0]->isAltGroup());
    auto* group = static_cast<VideoStreamAltGroup*>(video[0]);
    ASSERT_EQ(group->memberCount(), 3);
    EXPECT_EQ(group->memberAt(2)->trackId(), 3u);
    EXPECT_EQ(group->trackId(), 1u);
    // The group and the plain stream decode; members hold no decoder of their own, so the
    // two-decoder pool is enough.
    group->start();
    EXPECT_NE(group->decoder(), nullptr);
    EXPECT_EQ(group->memberAt(0)->decoder(), nullptr);
    EXPECT_NE(video[1]->decoder(), nullptr);
    EXPECT_EQ(DecoderPool::activeCount(), 2);
}

TEST_F(CreateStreams, TimedMetadataAttachesToTheReferencedTrack) {
    reader.brands = {"isom", "zel1"};
    reader.tracks = {vektest::videoTrack(1, 4, 64, 32), vektest::audioTrack(2, 4),
                     vektest::metadataTrack(3, 4, 1), vektest::metadataTrack(4, 4, 2),
                     vektest::metadataTrack(5, 4, 9)};
    ASSERT_EQ(parser().checkBrands(&audio, &video, 0), rc::kOk);
    EXPECT_TRUE(parser().hasTimedMetadata());
    ASSERT_NE(video[0]->metadataStream(), nullptr);
    EXPECT_EQ(video[0]->metadataStream()->trackId(), 3u);
    ASSERT_NE(audio[0]->metadataStream(), nullptr);
    EXPECT_EQ(audio[0]->metadataStream()->trackId(), 4u);
    // Indexes run over video, audio, then the metadata tracks (the dropped one included).
    EXPECT_EQ(video[0]->streamIndex(), 0);
    EXPECT_EQ(audio[0]->streamIndex(), 1);
    EXPECT_EQ(video[0]->metadataStream()->streamIndex(), 2);
}

class ReadSample : public ParserTest {};

TEST_F(ReadSample, TimesAreMillisecondsTimes1000AndSyncFromTheSampleTable) {
    reader.tracks = {vektest::videoTrack(1, 6, 64, 32, 3, 33)};
    ASSERT_EQ(open(), rc::kOk);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk);
        TrellanMediaPacket* p = video[0]->pop();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->presentationTimeUs(), i * 33000);
        EXPECT_EQ(p->durationUs(), 33000);
        EXPECT_EQ(p->isSyncSample(), i % 3 == 0) << i;
        EXPECT_EQ(p->sampleId(), i);
        EXPECT_EQ(p->size(), 32u);
        EXPECT_EQ(p->data()[0], i);
        EXPECT_EQ(p->configChanged(), false);
        video[0]->releasePacket(p);
    }
    EXPECT_EQ(parser().readSample(video[0], nullptr), rc::kNothingToRead);
    EXPECT_FALSE(video[0]->hasPackets());
}

TEST_F(ReadSample, PacketGrowsOnceForALargerSample) {
    reader.tracks = {vektest::videoTrack(1, 2, 64, 32)};
    reader.tracks[0].data[1].assign(5000, 0xEE);  // larger than the track claims
    ASSERT_EQ(open(), rc::kOk);
    ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk);
    video[0]->releasePacket(video[0]->pop());
    ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk);
    TrellanMediaPacket* p = video[0]->pop();
    EXPECT_EQ(p->size(), 5000u);
    EXPECT_EQ(p->capacity(), 5000u);
    EXPECT_EQ(p->data()[4999], 0xEE);
    video[0]->releasePacket(p);
}

TEST_F(ReadSample, SecondTooSmallAnswerFailsAndReturnsThePacket) {
    reader.tracks = {vektest::videoTrack(1, 2, 64, 32)};
    ASSERT_EQ(open(), rc::kOk);
    reader.forceTooSmall = 2;
    reader.sampleDataCalls = 0;
    EXPECT_EQ(parser().readSample(video[0], nullptr), rc::kFailed);
    EXPECT_EQ(reader.sampleDataCalls, 2);
    EXPECT_FALSE(video[0]->hasPackets());
    // The packet went back to the free ring and is reused next time.
    TrellanMediaPacket* p = video[0]->acquirePacket();
    ASSERT_NE(p, nullptr);
    video[0]->releasePacket(p);
}

TEST_F(ReadSample, NewSampleDescriptionRefreshesTheFormat) {
    reader.tracks = {vektest::videoTrack(1, 3, 64, 32)};
    reader.tracks[0].info.samples[2].sampleDescriptionIndex = 2;
    ASSERT_EQ(open(), rc::kOk);
    bool changed[3];
    SampleEntryRecord records[3];  // what each packet tells its decoder
    for (int i = 0; i < 3; ++i) {
        if (i == 2) reader.tracks[0].configs = {{9, 9, 9, 9, 9}};
        ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk);
        TrellanMediaPacket* p = video[0]->pop();
        changed[i] = p->configChanged();
        records[i] = p->entryRecord();
        video[0]->releasePacket(p);
    }
    EXPECT_FALSE(changed[0]);
    EXPECT_FALSE(changed[1]);
    EXPECT_TRUE(changed[2]);
    ASSERT_TRUE(records[0] && records[2]);
    EXPECT_EQ(records[1], records[0]);  // one record for the samples of one entry
    EXPECT_EQ(*records[2], std::vector<uint8_t>({9, 9, 9, 9, 9}));
    EXPECT_EQ(video[0]->format()->decoderConfigIndex(), 2u);
    uint64_t size = 0;
    video[0]->format()->decoderConfig(&size);
    EXPECT_EQ(size, 5u);
}

// Samples that take turns between sample entries: each entry's configuration is asked of the
// reader once, whatever the number of changes, and entries whose records are equal hand the
// decoder one record object, so that a pointer tells it "the same".
TEST_F(ReadSample, EachEntrysConfigurationIsMadeOnceAndEqualRecordsAreOneObject) {
    const uint32_t videoEntries[] = {1, 2, 1, 2, 3, 1};  // entry 3 repeats entry 1
    const uint32_t soundEntries[] = {1, 2, 1, 2};
    reader.tracks = {vektest::videoTrack(1, 6, 64, 32), vektest::audioTrack(2, 4)};
    vektest::FakeTrack& v = reader.tracks[0];
    vektest::FakeTrack& a = reader.tracks[1];
    for (uint32_t i = 0; i < 6; ++i) v.info.samples[i].sampleDescriptionIndex = videoEntries[i];
    for (uint32_t i = 0; i < 4; ++i) a.info.samples[i].sampleDescriptionIndex = soundEntries[i];
    v.configsOfEntry = {{1, {{1, 2, 3}}}, {2, {{4, 5}}}, {3, {{1, 2, 3}}}};
    a.configsOfEntry = {{1, {{0x11, 0x90}}}, {2, {{0x12, 0x10}}}};
    ASSERT_EQ(open(), rc::kOk);
    reader.configurationCalls = 0;

    SampleEntryRecord records[6];
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk);
        TrellanMediaPacket* p = video[0]->pop();
        EXPECT_EQ(p->configChanged(), i > 0) << i;
        records[i] = p->entryRecord();
        video[0]->releasePacket(p);
    }
    ASSERT_TRUE(records[0] && records[1]);
    EXPECT_EQ(*records[0], std::vector<uint8_t>({1, 2, 3}));
    EXPECT_EQ(*records[1], std::vector<uint8_t>({4, 5}));
    for (int i : {2, 4, 5}) EXPECT_EQ(records[i], records[0]) << i;
    EXPECT_EQ(records[3], records[1]);

    SharedSampleEntryConfig configs[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(parser().readSample(audio[0], nullptr), rc::kOk);
        audio[0]->releasePacket(audio[0]->pop());
        configs[i] = audio[0]->format()->sampleEntryConfig();
    }
    EXPECT_EQ(configs[2], configs[0]);
    EXPECT_EQ(configs[3], configs[1]);
    uint64_t size = 0;
    EXPECT_EQ(audio[0]->format()->decoderConfig(&size)[0], 0x12);
    EXPECT_EQ(size, 2u);
    // Entries 2 and 3 of the picture, entry 2 of the sound; entry 1 of each was made at open.
    EXPECT_EQ(reader.configurationCalls, 3);
}

// A video packet lasts until the next picture on screen starts, whatever the sample's
// decoding-time delta says; the last picture until the track's pictures end (the first one's
// start plus the sum of the deltas).
struct DisplayCase {
    const char* name;
    bool tablesTell;  // the reader answers the track's edit: exact times can be had
    std::vector<uint32_t> decodeMs, shownMs, deltaMs;  // per sample, decoding order
    std::vector<int64_t> wantUs;                       // packet durations, decoding order
};
const DisplayCase kDisplayCases[] = {
    // A phone's slow motion: decoded in groups of four, shown 40 ms apart, reordered.
    {"groups of four",
     true,
     {0, 1, 2, 3, 160, 161, 162, 163},
     {0, 120, 40, 80, 280, 160, 200, 240},
     {1, 1, 1, 157, 1, 1, 1, 157},
     {40000, 40000, 40000, 40000, 40000, 40000, 40000, 40000}},
    // Without the track's edit the last picture on screen (decoded fifth) keeps its delta.
    {"groups of four, no exact times",
     false,
     {0, 1, 2, 3, 160, 161, 162, 163},
     {0, 120, 40, 80, 280, 160, 200, 240},
     {1, 1, 1, 157, 1, 1, 1, 157},
     {40000, 40000, 40000, 40000, 1000, 40000, 40000, 40000}},
    // Variable rate with B-pictures: every delta 20 ms, the intervals on screen 15 to 25 ms.
    {"variable rate, reordered",
     true,
     {0, 20, 40, 60, 80},
     {0, 70, 20, 45, 85},
     {20, 20, 20, 20, 20},
     {20000, 15000, 25000, 25000, 15000}},
    // In decoding order the deltas are the intervals on screen, the last one's included.
    {"variable rate, in order",
     true,
     {0, 33, 83, 100},
     {0, 33, 83, 100},
     {33, 50, 17, 100},
     {33000, 50000, 17000, 100000}},
};

TEST_F(ReadSample, VideoPacketLastsUntilTheNextPictureOnScreenAlsoAfterASeek) {
    for (const DisplayCase& c : kDisplayCases) {
        reader = vektest::FakeReader();
        reader.answersEdits = c.tablesTell;
        const uint32_t count = static_cast<uint32_t>(c.shownMs.size());
        reader.tracks = {vektest::videoTrack(1, count, 64, 32, 4)};
        reader.tracks[0].decodeMs = c.decodeMs;
        reader.tracks[0].ptsMs = c.shownMs;
        reader.tracks[0].durationMs = c.deltaMs;
        parser_.reset();
        ASSERT_EQ(open(), rc::kOk) << c.name;
        auto readFrom = [&](uint32_t first) {
            for (uint32_t i = first; i < count; ++i) {
                ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk) << c.name;
                TrellanMediaPacket* p = video[0]->pop();
                ASSERT_EQ(p->sampleId(), static_cast<int>(i)) << c.name;
                EXPECT_EQ(p->durationUs(), c.wantUs[i]) << c.name << ", sample " << i;
                video[0]->releasePacket(p);
            }
        };
        readFrom(0);
        // A seek reads from a key picture in the middle: the same durations.
        int64_t landedUs = 0;
        uint32_t keyId = 0;
        ASSERT_TRUE(parser().seekToFrame(count - 1, &landedUs, &audio, &video)) << c.name;
        ASSERT_EQ(video[0]->currentSampleId(&keyId), kStreamOk) << c.name;
        readFrom(keyId);
        closeStreams();
    }
}

class Seek : public ParserTest {};

TEST_F(Seek, ByTimeLandsAtOrAfterTheTargetAndDecodesFromTheSyncBefore) {
    // 30 frames of 100 ms, a keyframe every 10; audio of 50 ms packets.
    reader.tracks = {vektest::videoTrack(1, 30, 64, 32, 10, 100), vektest::audioTrack(2, 60, 50)};
    ASSERT_EQ(open(), rc::kOk);
    struct Case {
        int64_t targetUs;
        bool found;
        int64_t landedUs;
        uint32_t videoSample, audioSample;
    };
    const Case cases[] = {
        {1500000, true, 1500000, 10, 30},  // on a frame: decoding starts at the 1.0 s keyframe
        {1450001, true, 1500000, 10, 30},  // between frames: the next frame
        {2100000, true, 2100000, 20, 42},
        {999, true, 0, 0, 0},  // 0 ms after truncation
        {-5000, true, 0, 0, 0},
        {2950000, true, 2900000, 20, 58},  // within the last frame's time on screen (2.9–3.0 s)
        {3000000, true, 2900000, 20, 58},  // the track's end, where a host's seek to its end goes
        {3001000, false, 0, 0, 0},         // past the end of the last frame
    };
    for (const Case& c : cases) {
        int64_t t = c.targetUs;
        ASSERT_EQ(parser().seekToTime(&t, &audio, &video, false), c.found) << c.targetUs;
        if (!c.found) continue;
        EXPECT_EQ(t, c.landedUs) << c.targetUs;
        uint32_t id = 0;
        video[0]->currentSampleId(&id);
        EXPECT_EQ(id, c.videoSample) << c.targetUs;
        audio[0]->currentSampleId(&id);
        EXPECT_EQ(id, c.audioSample) << c.targetUs;
        EXPECT_EQ(parser().currentTimeUs(video[0]), uint64_t(c.videoSample) * 100000);
    }
}

TEST_F(Seek, AudioShorterThanTheTargetEnds) {
    reader.tracks = {vektest::videoTrack(1, 30, 64, 32, 10, 100), vektest::audioTrack(2, 10, 50)};
    ASSERT_EQ(open(), rc::kOk);
    int64_t t = 2000000;
    ASSERT_TRUE(parser().seekToTime(&t, &audio, &video, false));
    EXPECT_TRUE(audio[0]->isAtEnd());
    EXPECT_EQ(parser().readSample(audio[0], nullptr), rc::kNothingToRead);
}

TEST_F(Seek, ByFrameLandsOnTheSyncSampleBefore) {
    reader.tracks = {vektest::videoTrack(1, 30, 64, 32, 10, 100)};
    ASSERT_EQ(open(), rc::kOk);
    int64_t t = -1;
    ASSERT_TRUE(parser().seekToFrame(25, &t, &audio, &video));
    EXPECT_EQ(t, 2000000);
    EXPECT_FALSE(parser().seekToFrame(30, &t, &audio, &video));
    // Alternate-group switching asks for the sync sample after.
    EXPECT_EQ(parser().syncSampleTime(11, video[0], true), 2000);
    EXPECT_EQ(parser().syncSampleTime(25, video[0], true), -1);  // none after
}

// One track per eye: the second eye's table lost its sync samples (none before the target, or
// none after it for the forward lookup an alternate switch asks for). The seek fails as a whole:
// the first eye, its timed metadata and the sound stay where reading left them, instead of the
// first eye moving to the target while the second stayed behind.
TEST_F(Seek, AFailedLookupInTheSecondEyeMovesNoStream) {
    const struct {
        const char* name;
        bool forward;
        uint32_t lastSync;  // the second eye's sync samples: 0 and this one (30: only 0)
    } cases[] = {{"no sync sample before", false, 30}, {"none after", true, 30}};
    for (const auto& c : cases) {
        vektest::FakeTrack right = vektest::videoTrack(2, 30, 64, 32, 0, 100);
        for (uint32_t i = 1; i < 30; ++i)
            right.info.samples[i].sampleType =
                i == c.lastSync ? TRELLAN::kSampleTypeSync : TRELLAN::kSampleTypeNonSync;
        if (!c.forward) right.info.samples[0].sampleType = TRELLAN::kSampleTypeNonSync;
        reader = vektest::FakeReader();
        parser_.reset();
        reader.tracks = {vektest::videoTrack(1, 30, 64, 32, 10, 100), right,
                         vektest::audioTrack(3, 60, 50)};
        ASSERT_EQ(open(), rc::kOk) << c.name;
        ASSERT_EQ(video.size(), 2u) << c.name;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(parser().readSample(video[0], nullptr), rc::kOk) << c.name;
            ASSERT_EQ(parser().readSample(audio[0], nullptr), rc::kOk) << c.name;
        }
        int64_t t = 1500000;
        EXPECT_FALSE(parser().seekToTime(&t, &audio, &video, c.forward)) << c.name;
        EXPECT_EQ(t, 1500000) << c.name;
        uint32_t id = 99;
        ASSERT_EQ(video[0]->currentSampleId(&id), kStreamOk) << c.name;
        EXPECT_EQ(id, 3u) << c.name << ": the first eye moved";
        ASSERT_EQ(audio[0]->currentSampleId(&id), kStreamOk) << c.name;
        EXPECT_EQ(id, 3u) << c.name << ": the sound moved";
        if (!c.forward) {
            EXPECT_FALSE(parser().seekToFrame(15, &t, &audio, &video)) << c.name;
            ASSERT_EQ(video[0]->currentSampleId(&id), kStreamOk) << c.name;
            EXPECT_EQ(id, 3u) << c.name << ": the first eye moved by frame";
        }
        closeStreams();
    }
}

class MetadataReaders : public ParserTest {
protected:
    // A zel1 file: video track 1 with projection metadata track 3, spatial audio track 2 with
    // metadata track 4.
    void makeFile() {
        reader.brands = {"zel1", "isom"};
        FakeTrack v = vektest::videoTrack(1, 4, 3840, 1920);
        FakeTrack a = vektest::audioTrack(2, 4, 20);
        a.info.featureFlags = TRELLAN::kFeatureSpatialAudio;
        FakeTrack pm = vektest::metadataTrack(3, 4, 1);
        // Metadata blocks of 240 frames (5 ms at 48 kHz), four to each 20 ms audio sample.
        FakeTrack sm = vektest::metadataTrack(4, 16, 2, 5, 16);
        sm.hasSpaC = true;
        sm.configType = TRELLAN::kConfigSpatialAudio;
        sm.configs = {{0, 240}};
        reader.tracks = {v, a, pm, sm};
    }
    // Projection sample: one flat region record per lens id, left then right eye.
    void setProjection(std::vector<uint16_t> lensIds, size_t cutTo = 0) {
        FakeTrack* pm = reader.track(3);
        pm->hasVrvC = true;
        pm->vrvc.lensEntries.assign(lensIds.data(), lensIds.size());
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < lensIds.size(); ++i) {
            const uint8_t rec[24] = {0, 4, 0, uint8_t(i + 1), 0x3F, 0, 0, 0,    0,    0, 0, 0, 0x3F,
                                     0, 0, 0, 0x3F,           0x80, 0, 0, 0x43, 0x34, 0, 0};
            bytes.insert(bytes.end(), rec, rec + 24);
        }
        if (cutTo) bytes.resize(cutTo);
        pm->info.maxSampleSize = static_cast<uint32_t>(bytes.size());
        pm->data[0] = bytes;
    }
};

TEST_F(MetadataReaders, ProjectionSampleGivesLensRecordsAndSpatialAudioItsRate) {
    makeFile();
    setProjection({0x0100, 0x0001});  // the high byte is not part of the id
    ASSERT_EQ(open("file://stream_TB.mp4"), rc::kOk);
    EXPECT_EQ(lensIdsOf(video[0]), (std::vector<uint8_t>{0, 1}));
    ASSERT_NE(lens(1), nullptr);
    EXPECT_EQ(lens(1)->lensRecord().eye, kEyeRight);
    EXPECT_FLOAT_EQ(lens(1)->lensRecord().regionWidth, 0.5f);
    // Metadata present: the name's tag is not used (region would be in pixels).
    EXPECT_FLOAT_EQ(lens(0)->lensRecord().regionHeight, 1.0f);
    EXPECT_EQ(audio[0]->metadataSamplesPerPacket(), 4u);  // 20 ms audio / 5 ms metadata
    uint64_t size = 0;
    audio[0]->metadataStream()->format()->decoderConfig(&size);
    EXPECT_EQ(size, 2u);
    // Reading an audio sample brings its metadata samples along.
    ASSERT_EQ(parser().readSample(audio[0], nullptr), rc::kOk);
    int metadataPackets = 0;
    while (TrellanMediaPacket* p = audio[0]->metadataStream()->pop()) {
        ++metadataPackets;
        audio[0]->metadataStream()->releasePacket(p);
    }
    EXPECT_EQ(metadataPackets, 4);
    audio[0]->releasePacket(audio[0]->pop());
}

TEST_F(MetadataReaders, ProjectionSampleShorterThanItsListIsNotReadPast) {
    makeFile();
    setProjection({0, 1, 2}, 24 + 10);  // the second record is cut, the third missing
    ASSERT_EQ(open("file://x.mp4"), rc::kOk);
    // The first record stands; the stream still counts as lacking metadata, so the frame
    // shape adds its own records (2:1, mono: id 0 is taken already and stays).
    EXPECT_EQ(lensIdsOf(video[0]), (std::vector<uint8_t>{0, 0}));
    EXPECT_FLOAT_EQ(lens(0)->lensRecord().regionWidth, 0.5f);
    EXPECT_EQ(lens(1), nullptr);
}

// Spatial metadata that cannot be used, or that does not come one sample per block of the
// sound, costs the spatial sound only: the file opens and the track plays as plain sound.
TEST_F(MetadataReaders, UnusableSpatialMetadataDropsOnlyTheSpatialSound) {
    struct Case {
        const char* name;
        void (*damage)(FakeTrack* metadata);
        uint32_t perPacket;  // 0: dropped
    };
    const Case cases[] = {
        {"readable", [](FakeTrack*) {}, 4},
        {"no SpaC", [](FakeTrack* m) { m->hasSpaC = false; }, 0},
        {"two microphone arrays", [](FakeTrack* m) { m->spacArrays = 2; }, 0},
        {"no microphone array", [](FakeTrack* m) { m->spacArrays = 0; }, 0},
        {"no configuration", [](FakeTrack* m) { m->configs.clear(); }, 0},
        {"configuration of one byte", [](FakeTrack* m) { m->configs = {{0}}; }, 0},
        {"metadata duration 0",
         [](FakeTrack* m) {
             for (uint32_t& d : m->durationMs) d = 0;
         },
         0},
        {"metadata duration 1 ms",
         [](FakeTrack* m) {
             for (uint32_t& d : m->durationMs) d = 1;
         },
         0},
        {"two blocks per metadata sample",
         [](FakeTrack* m) {
             for (uint32_t& d : m->durationMs) d = 10;
         },
         0},
        {"blocks of 480 frames: two per audio sample",
         [](FakeTrack* m) {
             m->configs = {{480 >> 8, 480 & 0xFF}};
             for (uint32_t& d : m->durationMs) d = 10;
         },
         2},
        {"blocks of 960 frames, samples of 5 ms",
         [](FakeTrack* m) {
             m->configs = {{960 >> 8, 960 & 0xFF}};
         },
         0},
        {"a single metadata sample",
         [](FakeTrack* m) {
             m->durationMs.resize(1);
             m->data.resize(1);
             m->ptsMs.resize(1);
             m->info.samples.resize(1);
         },
         0},
        // The reader lists a damaged metadata track without samples: the spatial sound is
        // lost, not the file.
        {"damaged metadata track",
         [](FakeTrack* m) {
             m->info.samples.resize(0);
             m->damage = TRELLAN::kErrorInvalidContainer;
         },
         0},
    };
    for (const Case& c : cases) {
        reader = vektest::FakeReader();
        makeFile();
        setProjection({0});
        c.damage(reader.track(4));
        parser_.reset();
        ASSERT_EQ(open(), rc::kOk) << c.name;
        EXPECT_EQ(audio[0]->isSpatial(), c.perPacket != 0) << c.name;
        EXPECT_EQ(audio[0]->metadataSamplesPerPacket(), c.perPacket) << c.name;
        EXPECT_EQ(parser().spatialSoundDropped(), c.perPacket == 0) << c.name;
        // A dropped spatial sound plays as plain sound, with the track's channel layout.
        EXPECT_EQ(parser().audioMetadataMap()->size() > 0, c.perPacket == 0) << c.name;
        closeStreams();
    }
}

TEST_F(MetadataReaders, UnknownProjectionRecordTypeIsSkippedBySize) {
    makeFile();
    setProjection({0, 1});
    // First record: an unknown type (22 bytes), then a flat record.
    std::vector<uint8_t>& bytes = reader.track(3)->data[0];
    bytes.erase(bytes.begin(), bytes.begin() + 24);
    std::vector<uint8_t> unknown(22, 0);
    unknown[1] = 0x63;
    bytes.insert(bytes.begin(), unknown.begin(), unknown.end());
    ASSERT_EQ(open("file://a.mp4"), rc::kOk);
    EXPECT_EQ(lens(0)->lensRecord().projection, kProjectionNone);
    EXPECT_EQ(lens(1)->lensRecord().projection, kProjectionEquirectangular);
    EXPECT_EQ(lens(1)->lensRecord().eye, kEyeRight);
}

TEST_F(MetadataReaders, ChannelLayoutOfAPlainAudioTrack) {
    reader.tracks = {vektest::videoTrack(1, 4, 64, 32), vektest::audioTrack(2, 4)};
    FakeTrack* a = reader.track(2);
    a->hasChnl = true;
    a->chnl.streamStructure = TRELLAN::kStreamStructureChannels;
    a->chnl.channelCount = 2;
    a->chnl.channels.resize(2);
    a->chnl.channels[1] = TRELLAN::ChannelLayout{126, 30, -10};
    ASSERT_EQ(open(), rc::kOk);
    ASSERT_EQ(parser().audioMetadataMap()->size(), 2u);
    EXPECT_EQ((*parser().audioMetadataMap()->findValue(1))->channelLayout().azimuthDeg, 30);

    // A box that is not channel-structured stores nothing, and the file still opens.
    closeStreams();
    reader.track(2)->chnl.streamStructure = 0;
    parser_.reset();
    ASSERT_EQ(open(), rc::kOk);
    EXPECT_EQ(parser().audioMetadataMap()->size(), 0u);
}

}  // namespace
