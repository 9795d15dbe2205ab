// Formats, packets, packet rings, stream cursors and alternate groups.

#include <gtest/gtest.h>

#include <cstring>

#include "player/media/media_format.h"
#include "player/media/media_packet.h"
#include "player/media/media_stream.h"
#include "player/media/reorder_depth.h"
#include "player/media/sound_sample_bound.h"
#include "player/media/tests/fake_reader.h"
#include "player/media/video_stream.h"
#include "player/media/video_stream_alt_group.h"

namespace {

using namespace ZEL;

// Streams own their formats and members and free them through the library allocator.
template <typename T, typename... Args>
T* make(Args&&... args) {
    return createObject<T>(currentAllocator(), std::forward<Args>(args)...);
}

TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo> configs(std::vector<size_t> sizes) {
    TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo> list;
    list.resize(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        list[i].type = static_cast<uint32_t>(i + 1);
        std::vector<uint8_t> bytes(sizes[i], static_cast<uint8_t>(0xA0 + i));
        list[i].data.assign(bytes.data(), bytes.size());
    }
    return list;
}

struct MimeCase {
    uint32_t type;
    const char* codec;
    const char* preset;
    std::vector<size_t> configSizes;
    const char* mime;
};
const MimeCase kMimeCases[] = {
    {TRELLAN::kTrackTypeAudio, "mp4a", "audio/vorbis", {2}, "audio/vorbis"},  // preset wins
    {TRELLAN::kTrackTypeAudio, "sowt", "audio/vorbis", {}, "audio/vorbis"},
    {TRELLAN::kTrackTypeAudio, "mp4a", "", {}, "audio/mpeg"},   // no configuration
    {TRELLAN::kTrackTypeAudio, "mp4a", "", {0}, "audio/mpeg"},  // an empty first entry
    {TRELLAN::kTrackTypeAudio, "mp4a", "", {2}, "audio/mp4a-latm"},
    {TRELLAN::kTrackTypeAudio, "sowt", "", {}, "audio/unknown"},
    {TRELLAN::kTrackTypeVideo, "avc1", "", {}, "video/avc"},
    {TRELLAN::kTrackTypeVideo, "hvc1", "", {}, "video/hevc"},
    {TRELLAN::kTrackTypeVideo, "hev1", "", {}, "video/hevc"},
    {TRELLAN::kTrackTypeVideo, "mp4v", "", {}, "video/unknown"},
    {TRELLAN::kTrackTypeTimedMetadata, "vkpm", "", {}, ""},
};

TEST(MediaFormat, MimeTypeFollowsPresetThenTrackTypeThenCodec) {
    for (const MimeCase& c : kMimeCases) {
        MediaFormat format(c.type, TRELLAN::FourCC(c.codec), c.preset);
        format.setDecoderConfig(configs(c.configSizes), 1);
        EXPECT_STREQ(format.mimeType(), c.mime) << c.codec << " preset '" << c.preset << "'";
    }
}

TEST(MediaFormat, DecoderConfigJoinsEntriesInOrderAndKeepsAtMostThree) {
    MediaFormat format(TRELLAN::kTrackTypeVideo, TRELLAN::FourCC("avc1"), "");
    format.setDecoderConfig(configs({25, 4}), 7);
    uint64_t size = 0;
    const uint8_t* joined = format.decoderConfig(&size);
    ASSERT_EQ(size, 29u);
    EXPECT_EQ(joined[0], 0xA0);
    EXPECT_EQ(joined[24], 0xA0);
    EXPECT_EQ(joined[25], 0xA1);
    EXPECT_EQ(format.decoderConfigIndex(), 7u);

    format.setDecoderConfig(configs({1, 1, 1, 1, 1}), 2);
    uint32_t count = 0;
    format.decoderConfigList(&count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(format.decoderConfig(&size)[2], 0xA2);
    EXPECT_EQ(size, 3u);

    format.setDecoderConfig(configs({}), 3);
    EXPECT_EQ(format.decoderConfig(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

// The most bytes a sound sample may claim, from the track's description: 768 bytes per AAC
// channel, the most AAC has when the configuration leaves the layout open or cannot be read,
// bytes per frame x 192,000 frames for PCM.
struct SoundBoundCase {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> config;
    uint64_t bytes;
};
const SoundBoundCase kSoundBoundCases[] = {
    {"AAC-LC stereo, 48 kHz", TRELLAN::kConfigDecoderSpecific, {0x11, 0x90}, 1536},
    {"AAC-LC mono, 44.1 kHz", TRELLAN::kConfigDecoderSpecific, {0x12, 0x08}, 768},
    {"AAC-LC 5.1", TRELLAN::kConfigDecoderSpecific, {0x11, 0xB0}, 6 * 768},
    {"AAC-LC 7.1", TRELLAN::kConfigDecoderSpecific, {0x11, 0xB8}, 8 * 768},
    {"AAC-LC 22.2", TRELLAN::kConfigDecoderSpecific, {0x11, 0x80 | (13 << 3)}, 24 * 768},
    // Explicit rate (index 15, 24 bits) before the channel configuration 2.
    {"explicit rate", TRELLAN::kConfigDecoderSpecific, {0x17, 0x80, 0x00, 0x00, 0x11}, 1536},
    {"program configuration", TRELLAN::kConfigDecoderSpecific, {0x11, 0x80}, 48 * 768},
    {"cut short", TRELLAN::kConfigDecoderSpecific, {0x11}, 48 * 768},
    {"no configuration", 0, {}, 48 * 768},
    {"PCM stereo 16-bit",
     TRELLAN::kConfigPcm,
     {0, 2, 0, 16, 0, 0, 0xBB, 0x80, 0, 0, 0, 4},
     4 * 192000},
    {"PCM 4 x 24-bit",
     TRELLAN::kConfigPcm,
     {0, 4, 0, 24, 0, 0, 0xBB, 0x80, 0, 0, 0, 4},
     12 * 192000},
    {"PCM 65535 channels",
     TRELLAN::kConfigPcm,
     {0xFF, 0xFF, 0, 16, 0, 0, 0xBB, 0x80, 0, 0, 0, 4},
     64 * 2 * 192000},
};

TEST(SoundSampleBound, FollowsTheCodecOfTheTracksDescription) {
    for (const SoundBoundCase& c : kSoundBoundCases) {
        MediaFormat format(TRELLAN::kTrackTypeAudio, TRELLAN::FourCC("mp4a"), "");
        TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo> list;
        if (c.type != 0) {
            list.resize(1);
            list[0].type = c.type;
            list[0].data.assign(c.config.data(), c.config.size());
        }
        format.setDecoderConfig(list, 1);
        EXPECT_EQ(maxSoundSampleBytes(&format), c.bytes) << c.what;
    }
}

// Presentation times in decoding order, and the pictures a decoder must hold back for them.
TEST(ReorderDepth, CountsThePicturesDecodedAheadOfTheirTurn) {
    struct DepthCase {
        std::vector<int64_t> times;
        int depth;
    };
    // 18 pictures decoded in reverse presentation order: the last has 17 before it that come
    // after it, of which libavcodec could hold only 16.
    std::vector<int64_t> deep;
    for (int64_t t = 17; t >= 0; --t) deep.push_back(t);
    const DepthCase cases[] = {
        {{}, 0},
        {{0, 1, 2, 3}, 0},                 // no B-frames
        {{0, 3, 1, 2, 6, 4, 5}, 1},        // I P B B: each B waits for one P
        {{0, 4, 2, 1, 3, 8, 6, 5, 7}, 2},  // a B-pyramid: the lowest B waits for P and B
        {{0, 1, 1, 2}, 0},                 // equal times do not count
        {{-2, 1, -1, 0}, 1},               // negative offsets (version 1 ctts)
        {deep, kMaxReorderDepth},
    };
    for (const DepthCase& c : cases) {
        ReorderDepth depth;
        for (int64_t t : c.times) depth.add(t);
        EXPECT_EQ(depth.depth(), c.depth) << ::testing::PrintToString(c.times);
    }
}

TEST(MediaPacket, ReallocateEmptiesAndCopyOutStaysInsideTheSize) {
    TrellanMediaPacket packet(8, nullptr);
    std::memset(packet.data(), 7, 8);
    packet.setSize(8);
    uint8_t out[16] = {};
    EXPECT_EQ(packet.copyOut(6, out, 16), 2u);
    EXPECT_EQ(packet.copyOut(8, out, 16), 0u);
    EXPECT_EQ(packet.copyOut(100, out, 16), 0u);
    EXPECT_EQ(packet.copyOut(0, out, 3), 3u);

    packet.setSize(100);  // never claims more than it holds
    EXPECT_EQ(packet.size(), 8u);

    EXPECT_EQ(packet.reallocate(64), 0);
    EXPECT_EQ(packet.size(), 0u);
    EXPECT_EQ(packet.capacity(), 64u);
    EXPECT_EQ(packet.copyOut(0, out, 16), 0u);

    TrellanMediaPacket empty(0, nullptr);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.capacity(), 0u);
}

// A stream over a fake track of `count` samples, 40 ms apart, sync every 5.
struct StreamFixture {
    explicit StreamFixture(uint32_t count = 10) : track(vektest::videoTrack(1, count, 64, 32, 5)) {
        reader.tracks.push_back(track);
        info = reader.tracks[0].info;
        stream = make<MediaStream>(
            make<MediaFormat>(TRELLAN::kTrackTypeVideo, TRELLAN::FourCC("avc1"), ""));
        stream->setTrackInformation(&info);
        stream->loadTimestamps(&reader);
    }
    ~StreamFixture() { destroyObject(currentAllocator(), stream); }
    vektest::FakeTrack track;
    vektest::FakeReader reader;
    TRELLAN::TrackInformation info;
    MediaStream* stream;
};

TEST(MediaStream, FlushReturnsEveryQueuedPacketEmptied) {
    StreamFixture f;
    TrellanMediaPacket* a = f.stream->acquirePacket();
    TrellanMediaPacket* b = f.stream->acquirePacket();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity(), 32u);  // the track's largest sample
    a->setSize(10);
    b->setSize(20);
    f.stream->push(a);
    f.stream->push(b);
    EXPECT_EQ(f.stream->peek(), a);
    f.stream->flush();
    EXPECT_FALSE(f.stream->hasPackets());
    EXPECT_EQ(f.stream->pop(), nullptr);
    EXPECT_FALSE(f.stream->dropFront());
    // Reused oldest first, emptied.
    TrellanMediaPacket* again = f.stream->acquirePacket();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->size(), 0u);
    f.stream->releasePacket(again);
}

TEST(MediaStream, RingsHoldAtMostOneHundredPackets) {
    StreamFixture f;
    std::vector<TrellanMediaPacket*> made;
    for (int i = 0; i < 105; ++i) made.push_back(f.stream->acquirePacket());
    for (TrellanMediaPacket* p : made) f.stream->push(p);  // the last five are deleted
    int queued = 0;
    while (f.stream->pop()) ++queued;
    EXPECT_EQ(queued, 100);
    // The popped packets are the caller's now; hand them back (only 100 fit the free ring).
    for (int i = 0; i < 100; ++i) f.stream->releasePacket(made[i]);
}

TEST(MediaStream, NoPacketWithoutTrack) {
    MediaStream stream(nullptr);
    EXPECT_EQ(stream.acquirePacket(), nullptr);
    uint32_t id = 0;
    EXPECT_EQ(stream.currentSampleId(&id), kStreamEnd);
    EXPECT_EQ(stream.nextSample(&id, nullptr, nullptr, nullptr), kStreamEnd);
    EXPECT_EQ(stream.currentDecoderConfigIndex(), 0u);
}

TEST(MediaStream, CursorFindsSeeksAndEnds) {
    StreamFixture f(10);
    EXPECT_EQ(f.stream->startTimeMs(), 0);
    uint32_t time = 0, id = 0;
    EXPECT_TRUE(f.stream->findTimestamp(81, &time, &id));
    EXPECT_EQ(time, 120u);
    EXPECT_EQ(id, 3u);
    EXPECT_TRUE(f.stream->findTimestamp(360, &time, &id));
    EXPECT_FALSE(f.stream->findTimestamp(361, &time, &id));  // beyond the last pair
    // After the last picture's start, within its 40 ms on screen: that picture.
    const struct {
        uint32_t ms;
        bool found;
    } lastShowing[] = {{359, false}, {360, true}, {361, true}, {399, true}, {400, false}};
    for (const auto& row : lastShowing) {
        time = id = 0;
        EXPECT_EQ(f.stream->findLastShowingAt(row.ms, &time, &id), row.found) << row.ms;
        if (row.found) {
            EXPECT_EQ(time, 360u) << row.ms;
        }
    }
    // The track's end shows its last picture (a seek to the length a host shows); starts cut to
    // whole milliseconds make the period a millisecond short of the real one (33 for 33.3 at
    // 30 fps): that millisecond counts up to the end, never past it.
    const struct {
        int64_t durationUs;
        uint32_t ms;
        bool found;
    } roundedPeriod[] = {{400000, 400, true},  {400000, 401, false}, {400500, 400, true},
                         {400500, 401, false}, {401000, 401, true},  {402000, 402, false}};
    for (const auto& row : roundedPeriod) {
        f.stream->format()->setDurationUs(row.durationUs);
        EXPECT_EQ(f.stream->findLastShowingAt(row.ms, &time, &id), row.found)
            << row.ms << " in " << row.durationUs << " us";
    }

    f.stream->seekToSample(2);
    bool changed = true, segment = true;
    uint32_t configIndex = 0;
    ASSERT_EQ(f.stream->nextSample(&id, &changed, &configIndex, &segment), kStreamOk);
    EXPECT_EQ(id, 2u);
    EXPECT_TRUE(changed);  // the format was never given description 1
    EXPECT_EQ(configIndex, 1u);
    EXPECT_FALSE(segment);

    f.stream->seekToSample(99);  // unknown id: stays
    EXPECT_EQ(f.stream->currentSampleId(&id), kStreamOk);
    EXPECT_EQ(id, 3u);
    EXPECT_TRUE(f.stream->sampleIdAt(9, &id));
    EXPECT_FALSE(f.stream->sampleIdAt(10, &id));

    f.stream->moveToEnd();
    EXPECT_TRUE(f.stream->isAtEnd());
    EXPECT_EQ(f.stream->nextSample(&id, nullptr, nullptr, nullptr), kStreamEnd);
}

TEST(VideoStream, CarriesAnyOfItsLensIds) {
    VideoStream stream(nullptr);
    stream.addLensId(0);
    stream.addLensId(1);
    TrackIdList one;
    one.count = 1;
    one.ids[0] = 1;
    TrackIdList two;
    two.count = 1;
    two.ids[0] = 2;
    EXPECT_TRUE(stream.carriesAny(one));
    EXPECT_FALSE(stream.carriesAny(two));
    EXPECT_FALSE(stream.carriesAny(TrackIdList{}));
    for (int i = 0; i < 20; ++i) stream.addLensId(static_cast<uint8_t>(i));
    uint32_t n = 0;
    stream.lensIds(&n);
    EXPECT_EQ(n, 16u);  // further ids are ignored
}

// A group of four members with the sectors of a multi-resolution cube.
struct GroupFixture {
    GroupFixture() {
        const float sectors[4][2] = {{315, 45}, {225, 315}, {135, 225}, {45, 135}};
        for (int i = 0; i < 4; ++i) {
            auto* format = make<MediaFormat>(TRELLAN::kTrackTypeVideo, TRELLAN::FourCC("avc1"), "");
            format->setYawRange(sectors[i][0], sectors[i][1]);
            group.addMember(make<VideoStream>(format));
        }
    }
    VideoStreamAltGroup group;
};

TEST(VideoStreamAltGroup, MemberForYawPicksTheFirstCoveringSector) {
    struct Case {
        float yaw;
        int member;
    };
    const Case cases[] = {{10, 0}, {350, 0}, {300, 1}, {225, 1}, {180, 2}, {90, 3}, {45, 3}};
    GroupFixture f;
    for (const Case& c : cases)
        EXPECT_EQ(f.group.memberForYaw(c.yaw), f.group.memberAt(c.member)) << c.yaw;
    VideoStream* fifth = make<VideoStream>(nullptr);
    EXPECT_EQ(f.group.addMember(fifth), -1);  // no fifth member; the caller keeps it
    destroyObject(currentAllocator(), fifth);
}

TEST(VideoStreamAltGroup, SwitchesOnlyWhenTheCurrentSectorIsLeft) {
    GroupFixture f;
    EXPECT_FALSE(f.group.needsSwitch(0.4f));  // same whole degree as the initial 0
    EXPECT_FALSE(f.group.needsSwitch(30));    // still inside 315-45
    EXPECT_TRUE(f.group.needsSwitch(100));

    EXPECT_TRUE(f.group.commitSwitch(5000));  // nothing pending: no change
    EXPECT_EQ(f.group.currentIndex(), 0);
    EXPECT_FALSE(f.group.switchDue(6000));

    ASSERT_EQ(f.group.memberForYaw(100), f.group.memberAt(3));
    EXPECT_FLOAT_EQ(f.group.centreYaw(), 90);  // the pending member's centre
    EXPECT_TRUE(f.group.commitSwitch(5000));
    EXPECT_EQ(f.group.currentIndex(), 3);
    EXPECT_FALSE(f.group.switchDue(4999));
    EXPECT_TRUE(f.group.switchDue(5000));
    EXPECT_FALSE(f.group.switchDue(5000));  // once

    ASSERT_TRUE(f.group.setCurrentIndex(1));
    EXPECT_FLOAT_EQ(f.group.centreYaw(), 270);
    ASSERT_TRUE(f.group.setCurrentIndex(0));
    EXPECT_FLOAT_EQ(f.group.centreYaw(), 0);  // a wrapping sector
    EXPECT_FALSE(f.group.setCurrentIndex(4));
}

TEST(VideoStreamAltGroup, StreamIndexReadsBackWhicheverMemberIsCurrent) {
    GroupFixture f;
    f.group.setStreamIndex(3);
    EXPECT_EQ(f.group.streamIndex(), 3);
    f.group.setCurrentIndex(2);
    EXPECT_EQ(f.group.streamIndex(), 3);
}

}  // namespace
