// The reading side on real files: clips made by ffmpeg (make_reading_fixtures.sh) and files the
// project's MP4 writer builds from them at test time, opened through the stream manager and
// our MP4 reader. Video decoders are null decoders; packets are compared with ffprobe's.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/media/decoder_pool.h"
#include "player/media/media_stream_manager.h"
#include "player/media/result_codes.h"
#include "player/media/tests/fake_audio_input.h"
#include "player/media/tests/fake_reader.h"
#include "player/media/trellan_provider.h"
#include "player/media/video_stream_alt_group.h"
#include "tools/mp4write/mp4_writer.h"
#include "tools/mp4write/sample_entries.h"
#include "tools/mp4write/source_import.h"

namespace {

using namespace ZEL;

std::string fixtureDir() {
    const char* dir = std::getenv("VEK_READING_FIXTURES");
    return dir ? dir : "reading_fixtures";
}
std::string source(const char* name) {
    return fixtureDir() + "/" + name;
}

// A folder of its own per test (each test runs in its own process, possibly in parallel).
std::string writtenDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = fixtureDir() + "/written";
    mkdir(dir.c_str(), 0755);
    dir += std::string("/") + info->test_suite_name() + "." + info->name();
    mkdir(dir.c_str(), 0755);
    return dir;
}

mp4write::TrackSpec imported(const char* file, const char* selector, uint32_t id) {
    mp4write::TrackSpec t;
    std::string error;
    EXPECT_TRUE(mp4write::importTrack(source(file), selector, t, error)) << error;
    t.id = id;
    return t;
}

std::string write(const mp4write::FileSpec& spec, const std::string& name) {
    const std::string path = writtenDir() + "/" + name;
    std::string error;
    EXPECT_TRUE(mp4write::writeFileToPath(spec, path, error)) << error;
    return path;
}

mp4write::FileSpec fileWith(std::vector<mp4write::TrackSpec> tracks,
                            std::vector<std::string> brands = {"isom", "iso2", "mp41"}) {
    mp4write::FileSpec f;
    f.compatibleBrands = std::move(brands);
    f.tracks = std::move(tracks);
    return f;
}

// A timed-metadata track of `count` samples of `durationMs`, describing `referenced`.
mp4write::TrackSpec metadataTrack(uint32_t id, const mp4write::Bytes& entry,
                                  std::vector<mp4write::Bytes> samples, uint32_t durationMs,
                                  uint32_t referenced, uint32_t timescale = 1000) {
    mp4write::TrackSpec t;
    t.id = id;
    t.timescale = timescale;
    t.handler = "meta";
    t.sampleEntries = {entry};
    for (auto& s : samples) t.samples.push_back(mp4write::Sample{s, durationMs, 0, true, 1});
    t.references = {mp4write::Reference{"cdsc", {referenced}}};
    return t;
}

// The tracks of a spatial-audio clip: the picture and sound of plain_g15.mp4, the sound marked
// spatial, and a metadata track of 600 blocks of 256 frames for a two-microphone array.
std::vector<mp4write::TrackSpec> spatialClipTracks() {
    mp4write::TrackSpec a = imported("plain_g15.mp4", "audio", 2);
    a.writeFeatureBox = true;
    a.featureFlags = TRELLAN::kFeatureSpatialAudio;
    mp4write::SpacSpec spac;
    spac.bands = {{0, 24000}};
    spac.arrays = {{mp4write::MicPosition{0, 0, 0.01f}, mp4write::MicPosition{90, 0, 0.01f}}};
    const mp4write::Bytes entry =
        mp4write::metadataEntry("vksa", {mp4write::spccBox({1, 0, 3}), mp4write::spacBox(spac)});
    std::vector<mp4write::Bytes> samples(600, mp4write::Bytes(6, 0x5A));
    return {imported("plain_g15.mp4", "video", 1), a,
            metadataTrack(3, entry, samples, 256, 2, 48000)};
}

class ReadingFixture : public ::testing::Test {
protected:
    void SetUp() override { DecoderPool::setFactory(&vektest::makeNullDecoder); }
    void TearDown() override {
        manager.close();
        DecoderPool::destroyAll();
        DecoderPool::setFactory(nullptr);
    }
    int open(const std::string& path) { return manager.open(("file://" + path).c_str()); }
    VideoStream* video(int i) { return (*manager.videoStreams())[i]; }
    AudioStream* audio(int i) { return (*manager.audioStreams())[i]; }
    VideoMetadataContainer* lens(uint8_t id) {
        VideoMetadataContainer** c = manager.videoMetadataMap()->findValue(id);
        return c ? *c : nullptr;
    }
    static std::vector<uint8_t> lensIds(VideoStream* s) {
        uint32_t n = 0;
        const uint8_t* ids = s->lensIds(&n);
        return std::vector<uint8_t>(ids, ids + n);
    }

    MediaStreamManager manager;
};

// ffprobe's packets of one stream, in file (decoding) order.
struct ProbePacket {
    int64_t ptsMs;  // truncated toward zero; times before the timeline start read as 0
    int64_t ptsUs;  // exact (truncated toward zero), negative before the timeline start
    uint64_t size;
    bool key;
};
std::map<int, std::vector<ProbePacket>> probePackets() {
    std::map<int, int64_t> timebase;
    std::ifstream tb(source("plain_g15.timebases"));
    std::string line;
    while (std::getline(tb, line)) {
        int index = 0, num = 0, den = 0;
        if (std::sscanf(line.c_str(), "%d,%d/%d", &index, &num, &den) == 3) timebase[index] = den;
    }
    std::map<int, std::vector<ProbePacket>> packets;
    std::ifstream in(source("plain_g15.packets"));
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string index, pts, size, flags;
        if (!std::getline(fields, index, ',') || !std::getline(fields, pts, ',') ||
            !std::getline(fields, size, ',') || !std::getline(fields, flags, ',')) {
            continue;
        }
        const int stream = std::stoi(index);
        const int64_t p = std::stoll(pts);
        const int64_t ms = p <= 0 ? 0 : p * 1000 / timebase[stream];
        packets[stream].push_back({ms, p * 1000000 / timebase[stream], std::stoull(size),
                                   flags.find('K') != std::string::npos});
    }
    return packets;
}

TEST_F(ReadingFixture, PlainFileGivesVideoAndAudioWithFfprobesTimesAndSyncFlags) {
    // Also the exact times, where the audio's first packet (the encoder's priming) lies before
    // the timeline's start.
    ASSERT_EQ(open(source("plain_g15.mp4")), rc::kOk);
    ASSERT_EQ(manager.videoStreams()->size(), 1u);
    ASSERT_EQ(manager.audioStreams()->size(), 1u);
    EXPECT_EQ(video(0)->streamIndex(), 0);
    EXPECT_EQ(audio(0)->streamIndex(), 1);
    EXPECT_EQ(video(0)->format()->width(), 320u);
    EXPECT_STREQ(audio(0)->format()->mimeType(), "audio/mp4a-latm");

    std::map<int, std::vector<ProbePacket>> expected = probePackets();
    ASSERT_EQ(expected[0].size(), 90u);
    MediaStream* streams[2] = {video(0), audio(0)};
    for (int s = 0; s < 2; ++s) {
        size_t n = 0;
        while (TrellanMediaPacket* p = manager.readPacket(streams[s])) {
            ASSERT_LT(n, expected[s].size());
            const ProbePacket& e = expected[s][n];
            EXPECT_EQ(p->presentationTimeUs(), e.ptsMs * 1000) << "stream " << s << " packet " << n;
            int64_t exactUs = 0;
            EXPECT_TRUE(
                manager.exactPresentationTimeUs(streams[s], uint32_t(p->sampleId()), &exactUs));
            EXPECT_EQ(exactUs, e.ptsUs) << "stream " << s << " packet " << n;
            EXPECT_EQ(p->isSyncSample(), e.key) << "stream " << s << " packet " << n;
            // Video comes in start-code form, so only audio sizes compare byte for byte.
            if (s == 1) {
                EXPECT_EQ(p->size(), e.size) << "packet " << n;
            }
            streams[s]->dropFront();
            streams[s]->releasePacket(p);
            ++n;
        }
        EXPECT_EQ(n, expected[s].size()) << "stream " << s;
    }
    EXPECT_LT(expected[1][0].ptsUs, 0);
}

TEST_F(ReadingFixture, FilesThatCannotBeReadAreRefusedBeforeAnyStream) {
    struct Case {
        std::string uri;
        int result;
    };
    const Case cases[] = {
        {"file://" + source("missing.mp4"), rc::kFileNotFound},
        {"FILE://" + source("plain_g15.mp4"), rc::kFileNotFound},     // schemes are exact
        {source("plain_g15.mp4"), rc::kFileNotFound},                 // no scheme
        {"file://" + source("plain_g15.packets"), rc::kFormatError},  // not a container
        {"", rc::kFileNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.open(c.uri.c_str()), c.result) << c.uri;
        EXPECT_EQ(manager.streamCount(), 0u);
    }
}

TEST_F(ReadingFixture, LateVideoKeepsItsStartOnTheTimelineTheSoundStarts) {
    // late_g15: the video's empty edit of 500 ms puts its first picture at 500 ms; the sound
    // starts at 0, and so does the timeline the clock runs on. The file lasts until the video
    // ends (3 s of media after 500 ms), not the video's own 3 s.
    struct Case {
        const char* file;
        int64_t firstPictureUs;
        int64_t durationUs;
    };
    const Case cases[] = {{"plain_g15.mp4", 0, 3000000}, {"late_g15.mp4", 500000, 3500000}};
    for (const Case& c : cases) {
        ASSERT_EQ(open(source(c.file)), rc::kOk) << c.file;
        EXPECT_EQ(manager.timelineStartUs(), 0) << c.file;
        EXPECT_EQ(video(0)->format()->durationUs(), c.durationUs) << c.file;
        TrellanMediaPacket* picture = manager.readPacket(video(0));
        TrellanMediaPacket* sound = manager.readPacket(audio(0));
        ASSERT_TRUE(picture && sound) << c.file;
        EXPECT_EQ(picture->presentationTimeUs(), c.firstPictureUs) << c.file;
        EXPECT_EQ(sound->presentationTimeUs(), 0) << c.file;
        // A seek to the timeline's start lands on the first picture, sound and all.
        int64_t landed = 0;
        ASSERT_TRUE(manager.seekToTime(&landed, false)) << c.file;
        EXPECT_EQ(landed, c.firstPictureUs) << c.file;
        manager.close();
    }
}

TEST_F(ReadingFixture, VideoWhoseSamplesShareOneTimeIsRefusedWithAReason) {
    // nolength_g15: every video sample at one decoding time, and no media length from which
    // the reader could give them their times back.
    EXPECT_EQ(open(source("nolength_g15.mp4")), rc::kFailed);
    EXPECT_EQ(manager.openFailureReason(), kReasonDamagedFile);
    EXPECT_TRUE(manager.videoStreams()->empty());
}

TEST_F(ReadingFixture, SeekLandsOnTheFirstPictureAtOrAfterTheTargetFromTheKeyframeBefore) {
    ASSERT_EQ(open(source("plain_g15.mp4")), rc::kOk);
    std::vector<ProbePacket> frames = probePackets()[0];
    for (int64_t targetMs : {1500, 1610, 2010, 200, 0}) {
        // ffprobe's answer: the earliest picture at or after the target, and the last keyframe
        // before it in decoding order.
        size_t landed = frames.size();
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].ptsMs >= targetMs &&
                (landed == frames.size() || frames[i].ptsMs < frames[landed].ptsMs)) {
                landed = i;
            }
        }
        ASSERT_LT(landed, frames.size());
        size_t key = landed;
        while (!frames[key].key) --key;

        int64_t t = targetMs * 1000;
        ASSERT_TRUE(manager.seekToTime(&t, false)) << targetMs;
        EXPECT_EQ(t, frames[landed].ptsMs * 1000) << targetMs;
        TrellanMediaPacket* first = manager.readPacket(video(0));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isSyncSample());
        EXPECT_EQ(first->presentationTimeUs(), frames[key].ptsMs * 1000) << targetMs;
        EXPECT_EQ(first->sampleId(), static_cast<int>(key));
        // Audio starts at its first packet at or after the landed time.
        TrellanMediaPacket* sound = manager.readPacket(audio(0));
        ASSERT_NE(sound, nullptr);
        EXPECT_GE(sound->presentationTimeUs(), t);
        EXPECT_LT(sound->presentationTimeUs(), t + 21334);  // within one 1024-sample packet
        video(0)->flush();
        audio(0)->flush();
    }
    // Past the end of the pictures: the last one, as at the end itself (a host's seek to the
    // length it shows).
    int64_t last = 0;
    for (const ProbePacket& f : frames) last = std::max(last, f.ptsMs * 1000);
    for (int64_t targetUs : {video(0)->format()->durationUs(), int64_t{3500000}}) {
        int64_t t = targetUs;
        ASSERT_TRUE(manager.seekToTime(&t, false)) << targetUs;
        EXPECT_EQ(t, last) << targetUs;
    }
}

size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += !line.empty();
    return n;
}

// trim_g15: one edit of 1950 ms on each track. What ffmpeg decodes of it (57 pictures, 92 sound
// frames) reaches the decoders to be shown; the picture at 1966 ms, decoded before the
// B-pictures at 1900 and 1933 that refer to it, goes to the decoder decode-only; nothing after
// it is read. Both tracks last 1.95 s, and a seek to the end or just before it lands on the last
// picture shown, not on the one past the trim.
TEST_F(ReadingFixture, TrimmedFilePresentsWhatItsEditsPresent) {
    ASSERT_EQ(open(source("trim_g15.mp4")), rc::kOk);
    // The pictures start 66.7 ms in (the edit starts at media time 0, before the reordering
    // delay), a start the timeline takes in whole milliseconds.
    EXPECT_NEAR(video(0)->format()->durationUs(), 1950000, 1000);
    EXPECT_EQ(audio(0)->format()->durationUs(), 1950000);
    size_t shown = 0, decodeOnly = 0;
    int64_t lastShownUs = -1;
    while (TrellanMediaPacket* p = manager.readPacket(video(0))) {
        if (p->isDecodeOnly()) {
            ++decodeOnly;
            EXPECT_GE(p->presentationTimeUs(), 1950000) << p->sampleId();
        } else {
            ++shown;
            EXPECT_LT(p->presentationTimeUs(), 1950000) << p->sampleId();
            lastShownUs = std::max(lastShownUs, p->presentationTimeUs());
        }
        video(0)->dropFront();
        video(0)->releasePacket(p);
    }
    EXPECT_EQ(shown, lineCount(source("trim_g15.v.framecrc")));
    EXPECT_EQ(decodeOnly, 1u);
    size_t frames = 0;
    while (TrellanMediaPacket* p = manager.readPacket(audio(0))) {
        EXPECT_FALSE(p->isDecodeOnly());
        ++frames;
        audio(0)->dropFront();
        audio(0)->releasePacket(p);
    }
    EXPECT_EQ(frames, lineCount(source("trim_g15.a.framecrc")));
    for (int64_t targetUs : {int64_t{1950000}, int64_t{1940000}}) {
        int64_t t = targetUs;
        ASSERT_TRUE(manager.seekToTime(&t, false)) << targetUs;
        EXPECT_EQ(t, lastShownUs) << targetUs;
        video(0)->flush();
        audio(0)->flush();
    }
}

TEST_F(ReadingFixture, PacketBufferGrowsForALargerSample) {
    ASSERT_EQ(open(source("plain_g15.mp4")), rc::kOk);
    TrellanMediaPacket* small = video(0)->acquirePacket();
    ASSERT_NE(small, nullptr);
    small->reallocate(16);
    video(0)->releasePacket(small);
    TrellanMediaPacket* p = manager.readPacket(video(0));
    ASSERT_EQ(p, small);  // the same packet, grown
    EXPECT_GT(p->size(), 16u);
    EXPECT_EQ(p->capacity(), p->size());
    // Start-code form of a keyframe.
    EXPECT_EQ(std::memcmp(p->data(), "\x00\x00\x00\x01", 4), 0);
}

struct BrandCase {
    std::vector<std::string> brands;
    int result;
    int mode;
};

TEST_F(ReadingFixture, BrandsDecideWhetherAndHowTheFileIsRead) {
    const BrandCase cases[] = {
        {{"zel1"}, rc::kUnsupportedFile, 0},
        {{"vekp"}, rc::kUnsupportedFile, 0},
        {{}, rc::kUnsupportedFile, 0},
        {{"zel1", "vekp", "isom"}, rc::kOk, TrellanParser::kModeCameraRaw},
        {{"vekp", "mp42", "zel1"}, rc::kOk, TrellanParser::kModeTimedMetadata},
        {{"avc1"}, rc::kOk, TrellanParser::kModePlain},
    };
    int n = 0;
    for (const BrandCase& c : cases) {
        mp4write::FileSpec spec = fileWith({imported("wide.mp4", "video", 1)}, c.brands);
        spec.majorBrand = "isom";  // never decides
        const std::string path = write(spec, "brands" + std::to_string(n++) + ".mp4");
        EXPECT_EQ(open(path), c.result) << ::testing::PrintToString(c.brands);
        if (c.result == rc::kOk) {
            EXPECT_EQ(manager.parser()->mode(), c.mode);
            EXPECT_EQ(manager.videoStreams()->size(), 1u);
        } else {
            EXPECT_EQ(manager.videoStreams()->size(), 0u);
        }
        manager.close();
    }
}

// Rewrites the first `stsz`, `stts`, `stsc` and `stco` after `from` so that their track has no
// samples (the writer refuses to write an empty track).
void emptyTrackTables(std::vector<uint8_t>& file, size_t from) {
    for (const char* box : {"stts", "stsc", "stsz", "stco"}) {
        auto at = std::search(file.begin() + from, file.end(), box, box + 4);
        ASSERT_NE(at, file.end()) << box;
        // FullBox header, then (stsz: sample_size, sample_count) or entry_count.
        size_t count = (at - file.begin()) + 4 + 4 + (std::strcmp(box, "stsz") == 0 ? 4 : 0);
        const uint32_t old = uint32_t(file[count]) << 24 | uint32_t(file[count + 1]) << 16 |
                             uint32_t(file[count + 2]) << 8 | file[count + 3];
        ASSERT_GT(old, 0u) << box;
        std::memset(&file[count], 0, 4);
    }
}

TEST_F(ReadingFixture, TrackWithoutSamplesFailsTheOpen) {
    mp4write::TrackSpec a = imported("wide.mp4", "video", 1);
    mp4write::TrackSpec b = imported("wide.mp4", "video", 2);
    mp4write::Bytes bytes;
    std::string error;
    ASSERT_TRUE(mp4write::writeFile(fileWith({a, b}), bytes, error)) << error;
    // The second track's tables come after its `tkhd` with track id 2: find the second `trak`.
    const char* trak = "trak";
    auto first = std::search(bytes.begin(), bytes.end(), trak, trak + 4);
    auto second = std::search(first + 4, bytes.end(), trak, trak + 4);
    ASSERT_NE(second, bytes.end());
    emptyTrackTables(bytes, second - bytes.begin());
    const std::string path = writtenDir() + "/empty_track.mp4";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(open(path), rc::kFailed);
}

TEST_F(ReadingFixture, DamagedSideTrackCostsOnlyItself) {
    // make_reading_fixtures.sh: plain_g15 with its sound track damaged, which the reader lists
    // without samples; the picture plays without the sound. Damaged video still refuses the
    // file, before any stream.
    struct Case {
        const char* file;
        int result;
        uint64_t audioStreams;
    };
    const Case cases[] = {
        {"plain_g15.mp4", rc::kOk, 1},
        {"sound_no_samples_g15.mp4", rc::kOk, 0},
        {"sound_timescale0_g15.mp4", rc::kOk, 0},
        {"sound_stts_past_box_g15.mp4", rc::kOk, 0},
        {"video_timescale0_g15.mp4", rc::kFormatError, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open(source(c.file)), c.result) << c.file;
        EXPECT_EQ(manager.audioStreams()->size(), c.audioStreams) << c.file;
        if (c.result == rc::kOk) {
            ASSERT_EQ(manager.videoStreams()->size(), 1u) << c.file;
            EXPECT_EQ(video(0)->sampleCount(), 90u) << c.file;  // 3 s at 30 fps
            EXPECT_EQ(video(0)->format()->durationUs(), 3000000) << c.file;
        } else {
            EXPECT_TRUE(manager.videoStreams()->empty()) << c.file;
        }
        manager.close();
    }
}

// The spatial sound of a track whose metadata track is damaged is lost, not the file: the
// track plays its transport as plain sound (and the provider reports the spatial sound
// unusable, as for metadata that reads but cannot be used).
TEST_F(ReadingFixture, DamagedSpatialMetadataTrackLeavesTheTransport) {
    mp4write::Bytes intact;
    std::string error;
    ASSERT_TRUE(mp4write::writeFile(fileWith(spatialClipTracks(), {"isom", "zel1"}), intact, error))
        << error;
    // The metadata track's tables follow the third `trak`.
    const char* trak = "trak";
    auto at = intact.begin();
    for (int i = 0; i < 3; ++i) at = std::search(at + 4, intact.end(), trak, trak + 4);
    ASSERT_NE(at, intact.end());
    const size_t third = at - intact.begin();
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>& file, size_t trak);
    };
    const Case cases[] = {
        {"no samples", emptyTrackTables},
        {"timescale 0",
         [](std::vector<uint8_t>& file, size_t from) {
             const char* mdhd = "mdhd";
             auto box = std::search(file.begin() + from, file.end(), mdhd, mdhd + 4);
             ASSERT_NE(box, file.end());
             // After the type: version and flags, creation and modification times.
             std::memset(&*box + 4 + 4 + 8, 0, 4);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = intact;
        c.damage(bytes, third);
        const std::string path = writtenDir() + "/spatial_" + std::to_string(&c - cases) + ".mp4";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ASSERT_EQ(open(path), rc::kOk) << c.name;
        ASSERT_EQ(manager.videoStreams()->size(), 1u) << c.name;
        ASSERT_EQ(manager.audioStreams()->size(), 1u) << c.name;
        EXPECT_FALSE(audio(0)->isSpatial()) << c.name;
        EXPECT_TRUE(audio(0)->playsTransport()) << c.name;
        EXPECT_EQ(audio(0)->metadataStream(), nullptr) << c.name;
        EXPECT_TRUE(manager.parser()->spatialSoundDropped()) << c.name;
        EXPECT_NE(manager.readPacket(audio(0)), nullptr) << c.name;
        manager.close();
    }
}

struct TagFileCase {
    const char* name;
    const char* clip;
    int tracks;
    std::vector<uint8_t> v0Ids;
    // id, eye, region y and height in pixels
    std::vector<std::array<float, 4>> lenses;
};

TEST_F(ReadingFixture, FileNameTagsAndFrameShape) {
    const TagFileCase cases[] = {
        {"venice_TB.mp4", "square.mp4", 1, {0, 1}, {{0, 1, 0, 80}, {1, 2, 80, 80}}},
        {"venice.mp4", "square.mp4", 1, {0, 1}, {{0, 1, 0, 80}, {1, 2, 80, 80}}},
        {"venice.mp4", "wide.mp4", 1, {0}, {{0, 1, 0, 160}}},
        {"a_LR._TB.mp4", "wide.mp4", 1, {0, 1}, {{0, 1, 0, 80}, {1, 2, 80, 80}}},
        {"x_2LR.mp4", "wide.mp4", 1, {0}, {{0, 1, 0, 160}}},
        {"x_2LR.mp4", "wide.mp4", 2, {0}, {{0, 1, 0, 160}, {1, 2, 0, 160}}},
    };
    int n = 0;
    for (const TagFileCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + c.clip);
        std::vector<mp4write::TrackSpec> tracks = {imported(c.clip, "video", 1)};
        if (c.tracks == 2) tracks.push_back(imported(c.clip, "video", 2));
        const std::string dir = writtenDir() + "/" + std::to_string(n++);
        mkdir(dir.c_str(), 0755);
        std::string error;
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(mp4write::writeFileToPath(fileWith(tracks), path, error)) << error;
        ASSERT_EQ(open(path), rc::kOk);
        EXPECT_EQ(lensIds(video(0)), c.v0Ids);
        for (const auto& l : c.lenses) {
            VideoMetadataContainer* container = lens(static_cast<uint8_t>(l[0]));
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(container->lensRecord().eye, l[1]);
            EXPECT_EQ(container->lensRecord().projection, kProjectionEquirectangular);
            EXPECT_FLOAT_EQ(container->lensRecord().regionTop, l[2]);
            EXPECT_FLOAT_EQ(container->lensRecord().regionHeight, l[3]);
        }
        manager.close();
    }
}

TEST_F(ReadingFixture, CameraRawFileAssignsLensesAndStreamIndexesFromItsMetadata) {
    mp4write::CameraLensRecord l;
    l.fieldOfViewDeg = 0;  // reads as 190
    mp4write::Bytes sample;
    for (auto [id, streamIndex] : {std::pair<int, int>{10, 0}, {11, 0}, {12, 1}}) {
        l.lensId = static_cast<uint8_t>(id);
        l.streamIndex = static_cast<uint8_t>(streamIndex);
        l.eyeMinusOne = static_cast<uint8_t>(id == 11);
        mp4write::Bytes r = mp4write::cameraLensRecord(l);
        sample.insert(sample.end(), r.begin(), r.end());
    }
    mp4write::Bytes skip = mp4write::cameraSkipRecord();
    mp4write::Bytes capture = mp4write::cameraAudioRecord(1, 0, 6, 4);
    sample.insert(sample.end(), skip.begin(), skip.end());
    sample.insert(sample.end(), capture.begin(), capture.end());

    mp4write::TrackSpec camera;
    camera.id = 3;
    camera.handler = "meta";
    camera.sampleEntries = {mp4write::visualEntry("mp4v", 0, 0, {})};
    camera.samples = {mp4write::Sample{sample, 1000, 0, true, 1}};
    const std::string path =
        write(fileWith({imported("wide.mp4", "video", 1), imported("wide.mp4", "video", 2), camera,
                        imported("pcm.mov", "audio", 4)},
                       {"mp42", "vekp"}),
              "camera.vekprw");
    ASSERT_EQ(open(path), rc::kOk);
    ASSERT_EQ(manager.videoStreams()->size(), 2u);
    ASSERT_EQ(manager.audioStreams()->size(), 1u);
    EXPECT_STREQ(audio(0)->format()->mimeType(), "audio/vorbis");
    EXPECT_EQ(video(0)->streamIndex(), 0);
    EXPECT_EQ(lensIds(video(0)), (std::vector<uint8_t>{10, 11}));
    EXPECT_EQ(video(1)->streamIndex(), 1);
    EXPECT_EQ(lensIds(video(1)), (std::vector<uint8_t>{12}));
    EXPECT_EQ(audio(0)->streamIndex(), 6);
    EXPECT_FLOAT_EQ(lens(10)->lensRecord().fovDeg, 190);
    EXPECT_EQ(lens(10)->lensRecord().eye, kEyeLeft);
    EXPECT_EQ(lens(11)->lensRecord().eye, kEyeRight);
    AudioMetadataContainer* a = *manager.audioMetadataMap()->findValue(0);
    EXPECT_EQ(a->kind(), AudioMetadataContainer::kCameraRecordFlagged);
    EXPECT_EQ(a->channelFlags(), 2);
}

TEST_F(ReadingFixture, MalformedCameraSampleKeepsWhatPrecedesTheBadRecord) {
    mp4write::CameraLensRecord l;
    l.lensId = 4;
    l.streamIndex = 0;
    mp4write::Bytes sample = mp4write::cameraLensRecord(l);
    sample.push_back(7);  // unknown record type, then junk
    sample.insert(sample.end(), 30, 0xFF);
    mp4write::Bytes cut = mp4write::cameraLensRecord(l);  // never reached
    mp4write::TrackSpec camera;
    camera.id = 3;
    camera.handler = "meta";
    camera.sampleEntries = {mp4write::visualEntry("mp4v", 0, 0, {})};
    camera.samples = {mp4write::Sample{sample, 1000, 0, true, 1}};
    const std::string path =
        write(fileWith({imported("wide.mp4", "video", 1), camera}, {"vekp", "isom"}), "bad.vekprw");
    ASSERT_EQ(open(path), rc::kOk);
    EXPECT_EQ(manager.videoMetadataMap()->size(), 1u);
    EXPECT_EQ(lensIds(video(0)), (std::vector<uint8_t>{4}));

    // A camera sample past its 2000-byte buffer cannot be read.
    manager.close();
    camera.samples[0].data.assign(2001, 3);
    const std::string big =
        write(fileWith({imported("wide.mp4", "video", 1), camera}, {"vekp", "isom"}), "big.vekprw");
    EXPECT_EQ(open(big), rc::kFailed);
}

TEST_F(ReadingFixture, AlternateGroupMembersGetSectorsAndAreChosenByYaw) {
    std::vector<mp4write::TrackSpec> tracks;
    for (uint32_t id = 1; id <= 4; ++id) {
        tracks.push_back(imported("wide.mp4", "video", id));
        tracks.back().alternateGroup = 1;
    }
    const std::string path = write(fileWith(tracks), "cube_MRC.mp4");
    ASSERT_EQ(open(path), rc::kOk);
    ASSERT_EQ(manager.videoStreams()->size(), 1u);
    ASSERT_TRUE(video(0)->isAltGroup());
    auto* group = static_cast<VideoStreamAltGroup*>(video(0));
    ASSERT_EQ(group->memberCount(), 4);
    EXPECT_NE(group->decoder(), nullptr);  // the group decodes (started by the manager)
    struct Case {
        float yaw;
        uint32_t track;
    };
    for (const Case& c : {Case{10, 1}, Case{350, 1}, Case{300, 2}, Case{180, 3}, Case{90, 4}}) {
        VideoStream* m = group->memberForYaw(c.yaw);
        ASSERT_NE(m, nullptr) << c.yaw;
        EXPECT_EQ(m->trackId(), c.track) << c.yaw;
    }
    // Switching to the 90-degree member positions it on a keyframe and reads from it.
    ASSERT_TRUE(group->needsSwitch(90));
    VideoStream* next = group->memberForYaw(90);
    const int64_t syncMs = manager.syncSampleTime(120, next, true);
    EXPECT_EQ(syncMs, 200);  // 25 fps, keyframe every 5 frames
    group->commitSwitch(syncMs * 1000);
    EXPECT_EQ(group->trackId(), 4u);
    TrellanMediaPacket* p = manager.readPacket(group);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->presentationTimeUs(), 200000);
    EXPECT_TRUE(p->isSyncSample());
    manager.updateCubeYaw(group);
    EXPECT_FLOAT_EQ(lens(0)->projectionRecord().cubeYawDeg, 90);
}

// Two groups of two: each group's tracks join the stream made for its own first track (had the
// second group's joined the first, its pictures were never shown), and the members of a group,
// stored alike, hand its decoder one record.
TEST_F(ReadingFixture, EachAlternateGroupGathersItsOwnTracks) {
    std::vector<mp4write::TrackSpec> tracks;
    for (uint32_t id = 1; id <= 4; ++id) {
        tracks.push_back(imported("wide.mp4", "video", id));
        tracks.back().alternateGroup = id <= 2 ? 1 : 2;
    }
    ASSERT_EQ(open(write(fileWith(tracks), "two_groups.mp4")), rc::kOk);
    ASSERT_EQ(manager.videoStreams()->size(), 2u);
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        ASSERT_TRUE(video(g)->isAltGroup());
        auto* group = static_cast<VideoStreamAltGroup*>(video(g));
        ASSERT_EQ(group->memberCount(), 2);
        EXPECT_EQ(group->memberAt(0)->trackId(), 2u * g + 1);
        EXPECT_EQ(group->memberAt(1)->trackId(), 2u * g + 2);
        EXPECT_EQ(group->memberAt(1)->format()->entryRecord(),
                  group->memberAt(0)->format()->entryRecord());
        TrellanMediaPacket* p = manager.readPacket(group);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->entryRecord(), group->memberAt(0)->format()->entryRecord());
    }
}

// One flat-region versioned record (24 bytes), big-endian.
mp4write::Bytes flatRecord(uint16_t eye, float x, float width) {
    mp4write::VersionedLensRecord r;
    r.type = 4;
    r.eye = eye;
    r.crop[0] = x;
    r.crop[2] = width;
    return mp4write::versionedLensRecord(r);
}

TEST_F(ReadingFixture, ProjectionMetadataTrackGivesLensRecords) {
    mp4write::Bytes sample = flatRecord(1, 0, 0.5f);
    mp4write::Bytes right = flatRecord(2, 0.5f, 0.5f);
    sample.insert(sample.end(), right.begin(), right.end());
    const mp4write::Bytes entry = mp4write::metadataEntry("vkpm", {mp4write::vrvcBox({0, 1})});
    mp4write::TrackSpec v = imported("wide.mp4", "video", 1);
    const std::string path =
        write(fileWith({v, metadataTrack(2, entry, {sample}, 400, 1)}, {"isom", "zel1"}),
              "stereo_TB.mp4");
    ASSERT_EQ(open(path), rc::kOk);
    EXPECT_EQ(lensIds(video(0)), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(lens(1)->lensRecord().eye, kEyeRight);
    EXPECT_FLOAT_EQ(lens(1)->lensRecord().regionLeft, 0.5f);
    EXPECT_FLOAT_EQ(lens(0)->lensRecord().regionHeight, 1);  // not the name's top-bottom
}

TEST_F(ReadingFixture, ProjectionSampleShorterThanItsRecordListIsNotReadPast) {
    // The property announces three records; the sample holds one and a few bytes.
    mp4write::Bytes sample = flatRecord(1, 0, 0.5f);
    sample.resize(sample.size() + 5, 0);
    const mp4write::Bytes entry = mp4write::metadataEntry("vkpm", {mp4write::vrvcBox({0, 1, 2})});
    const std::string path = write(
        fileWith({imported("wide.mp4", "video", 1), metadataTrack(2, entry, {sample}, 400, 1)},
                 {"isom", "zel1"}),
        "short.mp4");
    ASSERT_EQ(open(path), rc::kOk);
    EXPECT_NE(lens(0), nullptr);
    EXPECT_EQ(lens(1), nullptr);
    EXPECT_EQ(lens(2), nullptr);
}

// A metadata track pairs with the sound when each of its samples is one block of the frames its
// configuration names (256 here, at 48 kHz) and the sound's samples are whole blocks (1024:
// four). A timescale too coarse to hold a block exactly pairs when a sample lasts a block to
// within one of its ticks (5 ms for 5.33). Every audio sample but a last one needs all of its
// metadata samples: one sample fewer is too few. Without its spatial property, or out of step with
// the sound, the track plays as plain sound and the file still opens.
TEST_F(ReadingFixture, SpatialAudioNeedsItsSpatialPropertyAndBlocksThatPairWithTheSound) {
    // Sample counts from kNeeded on count from what the sound needs: kNeeded - 1 is one fewer.
    constexpr long kNeeded = -1000000;
    struct Case {
        const char* name;
        bool withSpac;
        uint32_t timescale;
        uint32_t duration;
        long samples;
        uint32_t perPacket;  // 0: the spatial sound is dropped
    };
    const Case cases[] = {
        {"paired", true, 48000, 256, 600, 4},
        {"exactly enough", true, 48000, 256, kNeeded, 4},
        {"exactly too few", true, 48000, 256, kNeeded - 1, 0},
        {"no SpaC", false, 48000, 256, 600, 0},
        {"delta 1024", true, 48000, 1024, 600, 0},
        {"delta 4096", true, 48000, 4096, 600, 0},
        {"timescale 1000, rounded", true, 1000, 5, 600, 4},
        {"timescale 1000, delta 256", true, 1000, 256, 600, 0},
        {"timescale 1000, delta 7", true, 1000, 7, 600, 0},
        {"timescale 1", true, 1, 1, 600, 0},
        {"delta 1", true, 48000, 1, 600, 0},
        {"a single sample", true, 48000, 256, 1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        mp4write::TrackSpec a = imported("plain_g15.mp4", "audio", 2);
        a.writeFeatureBox = true;
        a.featureFlags = TRELLAN::kFeatureSpatialAudio;
        // The configuration's first field: blocks of 256 frames.
        std::vector<mp4write::Bytes> children = {mp4write::spccBox({1, 0, 3})};
        if (c.withSpac) {
            mp4write::SpacSpec spac;
            spac.bands = {{0, 24000}};
            spac.arrays = {
                {mp4write::MicPosition{0, 0, 0.01f}, mp4write::MicPosition{90, 0, 0.01f}}};
            children.push_back(mp4write::spacBox(spac));
        }
        const mp4write::Bytes entry = mp4write::metadataEntry("vksa", children);
        // Four blocks with each audio sample but the last.
        const long needed = 4 * (static_cast<long>(a.samples.size()) - 1);
        ASSERT_GT(needed, 0);
        ASSERT_LE(needed, 600) << "the paired row must hold enough";
        const long count = c.samples < 0 ? needed + (c.samples - kNeeded) : c.samples;
        std::vector<mp4write::Bytes> samples(static_cast<std::size_t>(count),
                                             mp4write::Bytes(6, 0x5A));
        const std::string path =
            write(fileWith({imported("plain_g15.mp4", "video", 1), a,
                            metadataTrack(3, entry, samples, c.duration, 2, c.timescale)},
                           {"isom", "zel1"}),
                  "spatial" + std::to_string(n++) + ".mp4");
        ASSERT_EQ(open(path), rc::kOk) << c.name;
        EXPECT_EQ(audio(0)->isSpatial(), c.perPacket != 0) << c.name;
        EXPECT_EQ(audio(0)->metadataSamplesPerPacket(), c.perPacket) << c.name;
        EXPECT_EQ(manager.parser()->spatialSoundDropped(), c.perPacket == 0) << c.name;
        TrellanMediaPacket* p = manager.readPacket(audio(0));
        ASSERT_NE(p, nullptr) << c.name;
        int metadataPackets = 0;
        MediaStream* metadata = audio(0)->metadataStream();
        while (TrellanMediaPacket* m = metadata ? metadata->pop() : nullptr) {
            EXPECT_EQ(m->size(), 6u);
            metadata->releasePacket(m);
            ++metadataPackets;
        }
        EXPECT_EQ(metadataPackets, static_cast<int>(c.perPacket)) << c.name;
        manager.close();
    }
}

// An audio input that refuses every spatial set-up, as the player's does for a configuration it
// cannot use, and counts what the provider asks of it.
class RefusingSpatialInput : public FakeAudioInput {
public:
    int initAac(uint8_t, const uint8_t*, uint64_t) override {
        ++aacSetUps;
        return 0;
    }
    int initSpatial(uint8_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t) override {
        ++spatialSetUps;
        return 300;
    }
    bool addMetadataChange(uint8_t, const AudioMetadataMap* layouts) override {
        layoutsGiven = layouts ? static_cast<int>(layouts->size()) : 0;
        return true;
    }
    std::atomic<int> aacSetUps{0};
    std::atomic<int> spatialSetUps{0};
    std::atomic<int> layoutsGiven{-1};
};

// A spatial sound the audio input refuses leaves the transport: the provider sets the track up
// again as plain sound, with its channel layout, as it would without the metadata track.
TEST_F(ReadingFixture, RefusedSpatialSoundPlaysTheTransportAsPlainSound) {
    const std::string path =
        write(fileWith(spatialClipTracks(), {"isom", "zel1"}), "spatial_refused.mp4");
    RefusingSpatialInput input;
    {
        TrellanProviderPrivate provider;
        provider.setAudioInputBuffer(&input);
        ASSERT_EQ(provider.open(("file://" + path).c_str()), rc::kOk);
        // Opened once it is ready, or paused after that.
        const auto opened = [&] {
            const int state = provider.state();
            return state == kProviderReady || state == kProviderPaused;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!opened() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(opened()) << provider.state();
        EXPECT_EQ(input.spatialSetUps.load(), 1);
        EXPECT_EQ(input.aacSetUps.load(), 1);
        EXPECT_GT(input.layoutsGiven.load(), 0);
        provider.setAudioInputBuffer(nullptr);
    }
}

TEST_F(ReadingFixture, SpatialMetadataNeverOverfillsItsRingAndKeepsStep) {
    mp4write::TrackSpec a = imported("plain_g15.mp4", "audio", 2);
    a.writeFeatureBox = true;
    a.featureFlags = TRELLAN::kFeatureSpatialAudio;
    mp4write::SpacSpec spac;
    spac.bands = {{0, 24000}};
    spac.arrays = {{mp4write::MicPosition{0, 0, 0.01f}}};
    // Blocks of 256 frames: four metadata samples to each 1024-frame audio sample, each holding
    // its own index.
    const mp4write::Bytes entry =
        mp4write::metadataEntry("vksa", {mp4write::spccBox({1, 0, 3}), mp4write::spacBox(spac)});
    std::vector<mp4write::Bytes> samples;
    for (int i = 0; i < 4000; ++i) samples.push_back({uint8_t(i >> 8), uint8_t(i)});
    const std::string path = write(fileWith({imported("plain_g15.mp4", "video", 1), a,
                                             metadataTrack(3, entry, samples, 256, 2, 48000)},
                                            {"isom", "zel1"}),
                                   "spatial_dense.mp4");
    ASSERT_EQ(open(path), rc::kOk);
    ASSERT_EQ(audio(0)->metadataSamplesPerPacket(), 4u);
    MediaStream* metadata = audio(0)->metadataStream();
    auto index = [](TrellanMediaPacket* m) { return m->data()[0] << 8 | m->data()[1]; };
    // The input takes the four of each packet.
    TrellanMediaPacket* p = manager.readPacket(audio(0));
    ASSERT_NE(p, nullptr);
    std::vector<int> first;
    while (TrellanMediaPacket* m = metadata->pop()) {
        first.push_back(index(m));
        metadata->releasePacket(m);
    }
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3}));
    // Packets read while nobody takes their metadata: the ring fills to its capacity and no
    // further; nothing is dropped unseen.
    for (int k = 1; k <= 40; ++k) {
        audio(0)->dropFront();
        audio(0)->releasePacket(p);
        p = manager.readPacket(audio(0));
        ASSERT_NE(p, nullptr) << k;
        EXPECT_LE(metadata->queuedPackets(), PacketRing::kCapacity) << k;
    }
    EXPECT_EQ(metadata->queuedPackets(), PacketRing::kCapacity);
    TrellanMediaPacket* oldest = metadata->peek();
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(index(oldest), 4);  // the second packet's first sample
    while (TrellanMediaPacket* m = metadata->pop()) metadata->releasePacket(m);
    // The next packet's metadata starts at its own time: packet 41 begins at sample 41 x 4.
    audio(0)->dropFront();
    audio(0)->releasePacket(p);
    ASSERT_NE(manager.readPacket(audio(0)), nullptr);
    ASSERT_NE(metadata->peek(), nullptr);
    EXPECT_EQ(index(metadata->peek()), 41 * 4);
    manager.close();
}

// A metadata sample larger than one block of its configuration's time slots and bands (here one
// slot of two bands: 6 bytes) holds no block the decoder can read. It is refused by its stated
// size, unread: the sound sample it belongs to is lost (its time passes in silence) and takes no
// metadata, the provider's look-up finds that loss ahead, and the sound samples around it keep
// theirs, in step. No metadata packet is made larger than a block.
TEST_F(ReadingFixture, OversizedSpatialMetadataLosesItsSoundSampleUnread) {
    mp4write::TrackSpec a = imported("plain_g15.mp4", "audio", 2);
    a.writeFeatureBox = true;
    a.featureFlags = TRELLAN::kFeatureSpatialAudio;
    mp4write::SpacSpec spac;
    spac.bands = {{0, 24000}};
    spac.arrays = {{mp4write::MicPosition{0, 0, 0.01f}}};
    // Blocks of 256 frames (four to each 1024-frame sound sample), one time slot, two bands.
    const mp4write::Bytes entry = mp4write::metadataEntry(
        "vksa", {mp4write::spccBox({1, 0, 0, 0, 1, 0, 2}), mp4write::spacBox(spac)});
    std::vector<mp4write::Bytes> samples;
    for (int i = 0; i < 600; ++i) samples.push_back({uint8_t(i >> 8), uint8_t(i), 0, 0, 0, 0});
    samples[9].push_back(0);       // one byte more than a block: sound sample 2's
    samples[22].resize(1u << 20);  // a mebibyte: sound sample 5's
    const std::string path = write(fileWith({imported("plain_g15.mp4", "video", 1), a,
                                             metadataTrack(3, entry, samples, 256, 2, 48000)},
                                            {"isom", "zel1"}),
                                   "spatial_oversized.mp4");
    ASSERT_EQ(open(path), rc::kOk);
    ASSERT_TRUE(audio(0)->isSpatial());
    ASSERT_EQ(audio(0)->metadataSamplesPerPacket(), 4u);
    MediaStream* metadata = audio(0)->metadataStream();
    EXPECT_EQ(metadata->sampleBytesBound(), 6u);

    // Where each sound sample starts on the timeline.
    auto startUs = [&](uint32_t index) {
        uint32_t id = 0;
        int64_t us = 0;
        EXPECT_TRUE(audio(0)->sampleIdAt(index, &id)) << index;
        EXPECT_TRUE(manager.exactPresentationTimeUs(audio(0), id, &us)) << index;
        return us;
    };
    // The loss the provider looks up from a time: the first from there on.
    EXPECT_EQ(manager.soundLossFromUs(audio(0), 0), startUs(2));
    EXPECT_EQ(manager.soundLossFromUs(audio(0), startUs(3)), startUs(5));
    EXPECT_EQ(manager.soundLossFromUs(audio(0), startUs(6)), -1);

    struct Expected {
        bool lost;
        std::vector<int> metadata;  // the indexes of the metadata samples queued with it
    };
    const Expected expected[] = {
        {false, {0, 1, 2, 3}},     {false, {4, 5, 6, 7}},     {true, {}},
        {false, {12, 13, 14, 15}}, {false, {16, 17, 18, 19}}, {true, {}},
        {false, {24, 25, 26, 27}},
    };
    for (const Expected& e : expected) {
        const int n = static_cast<int>(&e - expected);
        TrellanMediaPacket* p = manager.readPacket(audio(0));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p->isLost(), e.lost) << n;
        if (e.lost) {
            EXPECT_EQ(p->size(), 0u) << n;
            // Silence as long as the sample, to the microsecond.
            EXPECT_EQ(p->durationUs(), startUs(n + 1) - startUs(n)) << n;
        } else {
            EXPECT_GT(p->size(), 0u) << n;
        }
        std::vector<int> queued;
        while (TrellanMediaPacket* m = metadata->pop()) {
            EXPECT_LE(m->capacity(), 6u) << n;
            queued.push_back(m->size() == 6 ? m->data()[0] << 8 | m->data()[1] : -1);
            metadata->releasePacket(m);
        }
        EXPECT_EQ(queued, e.metadata) << n;
        audio(0)->dropFront();
        audio(0)->releasePacket(p);
    }
    manager.close();
}

}  // namespace
