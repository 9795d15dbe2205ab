// Metadata containers, the metadata store's record formats and its layout builders.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/media/audio_metadata_container.h"
#include "player/media/metadata_store.h"
#include "player/media/video_metadata_container.h"

namespace {

using namespace ZEL;

// Orientation is compared to single-precision trigonometry.
constexpr float kTolerance = 1e-6f;

// Each row turns one angle by 90 degrees and leaves the others at 0, so only one axis of the
// quaternion is filled: sin 45 = cos 45 = 0.7071068. With no turn the view runs along -z. Yaw
// turns about y and swings the view to -x, pitch turns about x and lifts it to +y.
TEST(VideoMetadataContainer, OrientationAndDirectionFollowYawPitchRoll) {
    struct Case {
        float yaw, pitch, roll;
        float q[4];
        float dir[3];
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0, 1}, {0, 0, -1}},
        {90, 0, 0, {0, 0.7071068f, 0, 0.7071068f}, {-1, 0, 0}},
        {0, 90, 0, {0.7071068f, 0, 0, 0.7071068f}, {0, 1, 0}},
        {0, 0, 90, {0, 0, 0.7071068f, 0.7071068f}, {0, 0, -1}},  // roll turns about the view
    };
    for (const Case& c : cases) {
        LensRecord record;
        record.yawDeg = c.yaw;
        record.pitchDeg = c.pitch;
        record.rollDeg = c.roll;
        VideoMetadataContainer container;
        container.setLensRecord(record);
        // The angles reach the quaternion and the direction through this call, so it has to follow
        // setLensRecord, which supplies them.
        container.computeOrientation();
        const VEK::Quaternion& q = container.orientation();
        EXPECT_NEAR(q.x, c.q[0], kTolerance) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(q.y, c.q[1], kTolerance);
        EXPECT_NEAR(q.z, c.q[2], kTolerance);
        EXPECT_NEAR(q.w, c.q[3], kTolerance);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(container.direction()[i], c.dir[i], kTolerance);
    }
}

// The offset measures how far the lens centre lies from the middle of the image. In the second row
// 1536 / 2048 = 0.75, a quarter beyond the middle, and half of that quarter, 0.125, is expected. A
// width of 0 must give 0 instead of a division by zero.
TEST(VideoMetadataContainer, PrincipalOffsetOnlyForFractionalLensRegions) {
    struct Case {
        float centreX;
        int32_t imageWidth;
        float regionWidth;
        float offset;
    };
    const Case cases[] = {
        {1024, 2048, 0.5f, 0},
        {1536, 2048, 0.5f, 0.125f},
        {1536, 0, 0.5f, 0},     // no image size
        {1536, 2048, 1920, 0},  // region in pixels
    };
    for (const Case& c : cases) {
        LensRecord record;
        record.centreX = c.centreX;
        record.imageWidth = c.imageWidth;
        record.regionWidth = c.regionWidth;
        VideoMetadataContainer container;
        container.setLensRecord(record);
        EXPECT_FLOAT_EQ(container.principalOffsetX(), c.offset) << c.centreX;
    }
    VideoMetadataContainer projection;
    // A container holds either a lens record or a projection record. For a projection the offset
    // is 0, the track id is the one passed in, and the auxiliary id stays at 255.
    projection.setProjectionRecord(ProjectionRecord{}, 3);
    EXPECT_EQ(projection.principalOffsetX(), 0);
    EXPECT_EQ(projection.trackId(), 3);
    EXPECT_EQ(projection.auxiliaryId(), 255);
    EXPECT_EQ(projection.kind(), VideoMetadataContainer::kProjection);

    VideoMetadataContainer empty;
    EXPECT_EQ(empty.kind(), VideoMetadataContainer::kEmpty);
    EXPECT_EQ(empty.trackId(), 255);
    // After reset a used container must look just like a freshly built one: kind empty and track
    // id 255, with the earlier 3 gone.
    projection.reset();
    EXPECT_EQ(projection.kind(), VideoMetadataContainer::kEmpty);
    EXPECT_EQ(projection.trackId(), 255);
}

// Byte 3 of the record selects the kind and the flags: mode 3 gives kind 2 with flags 1, mode 4
// gives kind 2 with flags 2, and modes 0 and 1 give kind 0 without flags.
TEST(AudioMetadataContainer, CameraRecordModeGivesChannelFlags) {
    struct Case {
        uint8_t mode;
        int kind;
        int flags;
    };
    const Case cases[] = {{1, 0, 0}, {3, 2, 1}, {4, 2, 2}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Byte 1 comes back as the layout index and byte 2 as the device code. The 20 bytes not
        // listed are zero by aggregate initialisation.
        const uint8_t record[24] = {1, 5, 9, c.mode};
        AudioMetadataContainer container;
        container.setCaptureRecord(record);
        EXPECT_EQ(container.kind(), c.kind) << int(c.mode);
        EXPECT_EQ(container.channelFlags(), c.flags);
        EXPECT_EQ(container.deviceCode(), 9);
        EXPECT_EQ(container.channelLayout().index, 5);
        // The kind has to survive copy construction, for each mode in the table.
        AudioMetadataContainer copy(container);
        EXPECT_EQ(copy.kind(), c.kind);
    }
}

// Little-endian writer for camera-metadata samples.
struct CameraSample {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    // The float's bits are copied into an integer and shifted out lowest byte first, so the sample
    // is the same whatever the byte order of the host.
    void f32(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(b >> (8 * i)));
    }
    void i32(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    // Writes 92 bytes: a 4-byte head with type 0, six floats of which the first is the yaw, twelve
    // floats for region, centre and coefficients, two integers, the field of view and four closing
    // bytes. Tests that cut a sample short depend on this size.
    void lens(uint8_t id, uint8_t eyeMinusOne, float fov, uint8_t streamIndex, float yaw = 0) {
        u8(0), u8(id), u8(0), u8(eyeMinusOne);
        f32(yaw), f32(0), f32(0), f32(0), f32(0), f32(0);
        f32(0.25f), f32(0), f32(0.5f), f32(1);       // region
        f32(1000), f32(900), f32(700), f32(0);       // centre, focal, extra
        f32(0.1f), f32(0.2f), f32(0.3f), f32(0.4f);  // k1..k4
        i32(2000), i32(1800);
        f32(fov);
        u8(streamIndex), u8(0), u8(0), u8(0);
    }
    // The size counts the 4 head bytes, so it must be at least 4; a smaller value would wrap
    // around in size - 4. The rest of the record is zero.
    void record(uint8_t type, size_t size, uint8_t key = 0, uint8_t device = 0, uint8_t mode = 0) {
        u8(type), u8(key), u8(device), u8(mode);
        bytes.insert(bytes.end(), size - 4, 0);
    }
    // A copy owned by the library allocator, as the store takes it.
    uint8_t* take() const {
        auto* p = static_cast<uint8_t*>(currentAllocator()->allocate(bytes.size(), 1));
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
};

TEST(MetadataStore, CameraLensRecordReadsLittleEndianWithEyeAndFieldOfViewFixed) {
    CameraSample s;
    // The eye byte 0 must read back as the left eye, since the sample stores the eye less one, and
    // the field of view 0 must be replaced by 190 degrees. The yaw of 90 is there to show up in
    // the direction.
    s.lens(4, 0, 0.0f, 1, 90);
    MetadataStore store;
    // take() copies the bytes and leaves the vector alone, so the size argument is right whichever
    // of the two arguments is evaluated first.
    EXPECT_TRUE(store.parseCameraSample(s.take(), s.bytes.size()));
    // findValue gives a pointer to the stored container pointer, hence the null check before the
    // double dereference below.
    VideoMetadataContainer** c = store.videoMap().findValue(4);
    ASSERT_NE(c, nullptr);
    const LensRecord& r = (*c)->lensRecord();
    EXPECT_EQ(r.eye, kEyeLeft);
    EXPECT_FLOAT_EQ(r.fovDeg, 190.0f);
    EXPECT_FLOAT_EQ(r.regionLeft, 0.25f);
    EXPECT_FLOAT_EQ(r.centreY, 900);
    EXPECT_FLOAT_EQ(r.k[3], 0.4f);
    EXPECT_EQ(r.imageWidth, 2000);
    EXPECT_EQ(r.imageHeight, 1800);
    EXPECT_EQ(r.auxiliaryId, 1);
    EXPECT_NEAR((*c)->direction()[0], -1, kTolerance);  // orientation computed on reading
}

TEST(MetadataStore, CameraSampleRecordsTable) {
    struct Case {
        const char* name;
        // The builders capture nothing, which lets the lambdas in the table convert to plain
        // function pointers.
        void (*build)(CameraSample&);
        bool result;
        uint64_t videos, audios;
    };
    // Type 3 is stepped over and adds nothing, while types 1 and 2 each add an audio entry. A
    // false result does not undo earlier work: the lens before the unknown type 7 stays. The cut
    // samples leave 50 of a lens record's 92 bytes and 23 of a microphone record's 24, and neither
    // partial record may add an entry.
    const Case cases[] = {
        {"skip then microphone", [](CameraSample& s) { s.record(3, 16), s.record(2, 24, 7, 2, 3); },
         true, 0, 1},
        {"capture and microphone",
         [](CameraSample& s) { s.record(1, 20, 0, 5), s.record(2, 24, 1, 6); }, true, 0, 2},
        {"unknown second type stops, first stays",
         [](CameraSample& s) { s.lens(0, 1, 120, 0), s.record(7, 16); }, false, 1, 0},
        {"lens record cut short",
         [](CameraSample& s) { s.record(3, 16), s.lens(0, 0, 0, 0), s.bytes.resize(16 + 50); },
         false, 0, 0},
        {"microphone cut short", [](CameraSample& s) { s.record(2, 24), s.bytes.resize(23); },
         false, 0, 0},
        {"same lens id twice keeps the first",
         [](CameraSample& s) { s.lens(2, 0, 100, 0), s.lens(2, 1, 120, 0); }, true, 1, 0},
    };
    for (const Case& c : cases) {
        CameraSample s;
        c.build(s);
        MetadataStore store;
        EXPECT_EQ(store.parseCameraSample(s.take(), s.bytes.size()), c.result) << c.name;
        EXPECT_EQ(store.videoMap().size(), c.videos) << c.name;
        EXPECT_EQ(store.audioMap().size(), c.audios) << c.name;
    }
    // The map size alone cannot tell which of two records with the same id was kept, so the pair
    // is parsed again and told apart by field of view, 100 against 120.
    MetadataStore store;
    CameraSample s;
    s.lens(2, 0, 100, 0), s.lens(2, 1, 120, 0);
    store.parseCameraSample(s.take(), s.bytes.size());
    EXPECT_FLOAT_EQ((*store.videoMap().findValue(2))->lensRecord().fovDeg, 100);
}

// Big-endian writer for versioned lens records.
struct Versioned {
    std::vector<uint8_t> bytes;
    void u16(uint16_t v) { bytes.push_back(uint8_t(v >> 8)), bytes.push_back(uint8_t(v)); }
    void f32(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        // Counting down from 3 sends the highest byte first, the reverse of CameraSample.
        for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(b >> (8 * i)));
    }
    // Takes 82 bytes: 2 for the type, 14 floats, 4 region floats and 2 closing floats. The first
    // 14 hold their own position, 1 to 14, so a value read back shows which slot it came from.
    void lensRecord(uint16_t type, float fov) {
        u16(type);
        for (int i = 0; i < 14; ++i) f32(static_cast<float>(i + 1));
        f32(0.1f), f32(0.2f), f32(0.3f), f32(0.4f);
        f32(fov), f32(33);
    }
    // Takes 24 bytes: type 4 and the eye in 2 bytes each, then five floats.
    void flat(uint16_t eye, float x, float y, float w, float h) {
        u16(4), u16(eye), f32(x), f32(y), f32(w), f32(h), f32(180);
    }
};

TEST(MetadataStore, VersionedFlatRecordIsAnEyeRegion) {
    Versioned v;
    v.flat(2, 0.5f, 0, 0.5f, 1);
    MetadataStore store;
    uint64_t consumed = 0;
    // Parsing is asserted, not just expected, because the lookup below is dereferenced without a
    // null check.
    ASSERT_TRUE(store.parseVersionedLensRecord(9, v.bytes.data(), v.bytes.size(), &consumed));
    EXPECT_EQ(consumed, 24u);
    const LensRecord& r = (*store.videoMap().findValue(9))->lensRecord();
    EXPECT_EQ(r.projection, kProjectionEquirectangular);
    EXPECT_EQ(r.eye, kEyeRight);
    // The record stores 180 in its last float, yet the container is expected to report 360.
    EXPECT_FLOAT_EQ(r.fovDeg, 360);
    EXPECT_FLOAT_EQ(r.regionLeft, 0.5f);
    EXPECT_FLOAT_EQ(r.regionWidth, 0.5f);
    EXPECT_EQ(r.imageWidth, 1);
    EXPECT_EQ(r.auxiliaryId, 255);
}

TEST(MetadataStore, VersionedLensRecordsByType) {
    struct Case {
        uint16_t type;
        float storedFov;
        uint8_t projection;
        int32_t imageSize;
        float fov;
    };
    // Types 2 and 3 share the polynomial projection and differ in image size, 2048 against 1. Type
    // 1 selects the equisolid projection, also with size 1.
    const Case cases[] = {
        {1, 200, kProjectionLensEquisolid, 1, 200},
        {2, 0, kProjectionLensPolynomial, 2048, 190},  // 0 reads as 190
        {3, 185, kProjectionLensPolynomial, 1, 185},
    };
    for (const Case& c : cases) {
        Versioned v;
        v.lensRecord(c.type, c.storedFov);
        MetadataStore store;
        // Starting from 10 instead of 0 tells a parser that adds to the counter from one that
        // overwrites it.
        uint64_t consumed = 10;
        ASSERT_TRUE(store.parseVersionedLensRecord(1, v.bytes.data(), v.bytes.size(), &consumed));
        EXPECT_EQ(consumed, 92u);  // adds 82
        const LensRecord& r = (*store.videoMap().findValue(1))->lensRecord();
        EXPECT_EQ(r.projection, c.projection) << c.type;
        EXPECT_EQ(r.imageWidth, c.imageSize);
        EXPECT_EQ(r.imageHeight, c.imageSize);
        EXPECT_FLOAT_EQ(r.fovDeg, c.fov);
        EXPECT_EQ(r.eye, kEyeBoth);
        // Values equal slot numbers here: the centre is read from the 1st float, the first
        // coefficient from the 5th, yaw from the 9th and roll from the 11th. The region height is
        // the last of the four fractions that follow the 14 floats.
        EXPECT_FLOAT_EQ(r.centreX, 1);
        EXPECT_FLOAT_EQ(r.k[0], 5);
        EXPECT_FLOAT_EQ(r.yawDeg, 9);
        EXPECT_FLOAT_EQ(r.rollDeg, 11);
        EXPECT_FLOAT_EQ(r.regionHeight, 0.4f);
    }
    // An unknown type is 22 bytes and selects no renderer.
    Versioned v;
    v.u16(9);
    // Five floats after the 2-byte type make up the 22 bytes. The call still succeeds and stores a
    // container under the id.
    for (int i = 0; i < 5; ++i) v.f32(0.5f);
    MetadataStore store;
    uint64_t consumed = 0;
    ASSERT_TRUE(store.parseVersionedLensRecord(1, v.bytes.data(), v.bytes.size(), &consumed));
    EXPECT_EQ(consumed, 22u);
    EXPECT_EQ((*store.videoMap().findValue(1))->lensRecord().projection, kProjectionNone);
}

TEST(MetadataStore, VersionedRecordThatDoesNotFitIsRefused) {
    Versioned v;
    v.lensRecord(3, 180);
    MetadataStore store;
    // The buffer always holds the full 82 bytes and only the stated length changes. Lengths 0 and
    // 1 cannot hold the type, 24 would do for a flat record but not for type 3, and 81 is one byte
    // short. A refusal must leave both the counter and the map untouched.
    for (size_t available : {size_t(0), size_t(1), size_t(24), size_t(81)}) {
        uint64_t consumed = 0;
        EXPECT_FALSE(store.parseVersionedLensRecord(1, v.bytes.data(), available, &consumed))
            << available;
        EXPECT_EQ(consumed, 0u);
    }
    EXPECT_EQ(store.videoMap().size(), 0u);
}

TEST(MetadataStore, ChannelLayoutBox) {
    TRELLAN::chnlProperty chnl;
    chnl.streamStructure = TRELLAN::kStreamStructureChannels;
    chnl.channelCount = 3;
    chnl.channels.resize(3);
    chnl.channels[0].speakerPosition = 0;
    chnl.channels[0].azimuth = 45;  // ignored: not an explicit position
    chnl.channels[1].speakerPosition = 1;
    // Speaker position 126 marks an explicit position, so here the azimuth of -110 and the
    // elevation of 15 are kept, unlike the 45 set on channel 0.
    chnl.channels[2] = TRELLAN::ChannelLayout{126, -110, 15};
    MetadataStore store;
    // Each channel becomes one entry, keyed by its index in the list.
    ASSERT_TRUE(store.addChannelLayouts(chnl));
    ASSERT_EQ(store.audioMap().size(), 3u);
    const AudioChannelLayout& third = (*store.audioMap().findValue(2))->channelLayout();
    EXPECT_EQ(third.index, 2);
    EXPECT_EQ(third.azimuthDeg, -110);
    EXPECT_EQ(third.elevationDeg, 15);
    EXPECT_EQ((*store.audioMap().findValue(0))->channelLayout().azimuthDeg, 0);
    EXPECT_EQ((*store.audioMap().findValue(1))->kind(), AudioMetadataContainer::kChannelLayout);

    // A count beyond the entries listed describes only those listed.
    TRELLAN::chnlProperty short_ = chnl;
    // Nine channels are claimed but three are listed, so a loop bounded by the count alone would
    // read past the end of the list.
    short_.channelCount = 9;
    MetadataStore store2;
    store2.addChannelLayouts(short_);
    EXPECT_EQ(store2.audioMap().size(), 3u);

    TRELLAN::chnlProperty defined;
    defined.streamStructure = TRELLAN::kStreamStructureChannels;
    // A predefined layout gives a single entry under key 0, which carries the layout number and
    // the map of omitted channels, instead of one entry per channel.
    defined.definedLayout = 6;
    defined.omittedChannelsMap = 0x30;
    MetadataStore store3;
    store3.addChannelLayouts(defined);
    ASSERT_EQ(store3.audioMap().size(), 1u);
    EXPECT_EQ((*store3.audioMap().findValue(0))->channelLayout().definedLayout, 6);
    EXPECT_EQ((*store3.audioMap().findValue(0))->channelLayout().omittedChannels, 0x30u);

    TRELLAN::chnlProperty objects;
    // A structure with objects only is refused and leaves the audio map empty.
    objects.streamStructure = TRELLAN::kStreamStructureObjects;
    MetadataStore store4;
    EXPECT_FALSE(store4.addChannelLayouts(objects));
    EXPECT_EQ(store4.audioMap().size(), 0u);
}

TEST(MetadataStore, DefaultAudioLayoutAndCubeYaw) {
    MetadataStore store;
    // The default entry passes for a camera record with device code 255 and no channel flags.
    store.addDefaultAudioLayout(0);
    const AudioMetadataContainer* a = *store.audioMap().findValue(0);
    EXPECT_EQ(a->kind(), AudioMetadataContainer::kCameraRecord);
    EXPECT_EQ(a->deviceCode(), 255);
    EXPECT_EQ(a->channelFlags(), 0);

    // Without a cube map in the store there is nothing to turn, and the call reports that by
    // returning false.
    EXPECT_FALSE(store.setCubeYaw(30));
    store.addMonoLens(0, 100, 50, true, kProjectionEquirectangular);
    store.addCubeMap(2, 300, 200, true);
    store.addCubeMap(5, 300, 200, false);
    // The lens under 0 is not a cube map. Of the two cube maps, the one under 2 takes the yaw and
    // the one under 5 keeps 0.
    EXPECT_TRUE(store.setCubeYaw(30));
    EXPECT_FLOAT_EQ((*store.videoMap().findValue(2))->projectionRecord().cubeYawDeg, 30);
    EXPECT_FLOAT_EQ((*store.videoMap().findValue(5))->projectionRecord().cubeYawDeg, 0);
}

TEST(MetadataStore, StereoLensPairRegionsByLayout) {
    struct Case {
        int layout;
        float first[4], second[4];
    };
    // Regions are in pixels of the 100 by 40 frame. Layouts 0 and 1 split it into halves 50 wide,
    // layouts 2 and 3 into halves 20 high, and the odd number of each pair swaps the eyes. An
    // unknown layout such as 9 still creates both containers, with empty regions.
    const Case cases[] = {
        {0, {0, 0, 50, 40}, {50, 0, 50, 40}},   {1, {50, 0, 50, 40}, {0, 0, 50, 40}},
        {2, {0, 0, 100, 20}, {0, 20, 100, 20}}, {3, {0, 20, 100, 20}, {0, 0, 100, 20}},
        {9, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MetadataStore store;
        store.addStereoLensPair(3, 4, c.layout, 100, 40, kProjectionLambert);
        const LensRecord& a = (*store.videoMap().findValue(3))->lensRecord();
        const LensRecord& b = (*store.videoMap().findValue(4))->lensRecord();
        const float ra[4] = {a.regionLeft, a.regionTop, a.regionWidth, a.regionHeight};
        const float rb[4] = {b.regionLeft, b.regionTop, b.regionWidth, b.regionHeight};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(ra[i], c.first[i]) << c.layout;
            EXPECT_FLOAT_EQ(rb[i], c.second[i]) << c.layout;
        }
        EXPECT_EQ(a.eye, kEyeLeft);
        EXPECT_EQ(b.eye, kEyeRight);
        EXPECT_EQ(a.projection, kProjectionLambert);
        // Built records keep an identity orientation.
        EXPECT_EQ((*store.videoMap().findValue(3))->orientation().w, 1);
    }
}

TEST(MetadataStore, CubeMapFacesCoverTheFrameOnce) {
    MetadataStore store;
    store.addCubeMap(0, 300, 200, false);
    const ProjectionRecord& r = (*store.videoMap().findValue(0))->projectionRecord();
    EXPECT_EQ(r.code, kProjectionCodeCubeMap);
    EXPECT_EQ(r.eye, kEyeRight);
    ASSERT_EQ(r.faceCount, 6);
    // The slots do not follow the face ids: slots 2 and 3 are swapped, so code that looks for a
    // face must read faceId and not rely on the index.
    const uint8_t ids[6] = {0, 1, 3, 2, 4, 5};
    float area = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.faces[i].faceId, ids[i]);
        EXPECT_EQ(r.faces[i].tileCount, 1);
        // Six tiles, each a third of the width by half of the height, add up to the whole frame: 6
        // * 1/3 * 1/2 = 1.
        area += r.faces[i].tiles[0].texture.width * r.faces[i].tiles[0].texture.height;
        EXPECT_FLOAT_EQ(r.faces[i].tiles[0].face.width, 1);
    }
    EXPECT_NEAR(area, 1.0f, 1e-6f);
    // Slot 3 holds face 2 and takes the third column of the second row.
    EXPECT_FLOAT_EQ(r.faces[3].tiles[0].texture.x, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(r.faces[3].tiles[0].texture.y, 0.5f);
}

TEST(MetadataStore, StereoCubeMapTopBottomPutsEachEyeInItsHalf) {
    MetadataStore store;
    // The stereo frame gives each eye a 3 by 2 grid in its own half, so a tile is 0.5 / 2 = 0.25
    // high. Here the layout is 2, with the left eye in the half that starts at y = 0.
    store.addStereoCubeMap(0, 1, 2, 300, 400);
    const ProjectionRecord& left = (*store.videoMap().findValue(0))->projectionRecord();
    const ProjectionRecord& right = (*store.videoMap().findValue(1))->projectionRecord();
    EXPECT_EQ(left.eye, kEyeLeft);
    EXPECT_EQ(right.eye, kEyeRight);
    for (int k = 0; k < 6; ++k) {
        const Rect4f& l = left.faces[k].tiles[0].texture;
        const Rect4f& r = right.faces[k].tiles[0].texture;
        // Unlike the single cube map, the faces stand in the order of their ids.
        EXPECT_EQ(left.faces[k].faceId, k);
        EXPECT_LE(l.y + l.height, 0.5f + 1e-6f) << k;
        EXPECT_GE(r.y, 0.5f - 1e-6f) << k;
        EXPECT_FLOAT_EQ(l.height, 0.25f);
        EXPECT_FLOAT_EQ(l.x, r.x);
    }
    // Face 5 is the last in its grid: column 2 of 3 gives x = 2/3, and row 1 of 2 gives y = 0.25
    // within the left eye's half.
    EXPECT_FLOAT_EQ(left.faces[5].tiles[0].texture.x, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(left.faces[5].tiles[0].texture.y, 0.25f);
}

TEST(MetadataStore, MultiResolutionCubeTiles) {
    MetadataStore store;
    store.addMultiResolutionCube(0, true);
    const ProjectionRecord& r = (*store.videoMap().findValue(0))->projectionRecord();
    const uint8_t ids[6] = {1, 0, 3, 2, 4, 5};
    const uint8_t tiles[6] = {1, 2, 1, 2, 2, 2};
    float area = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.faces[i].faceId, ids[i]);
        // The count is asserted because the loop below uses it to index the tiles. Slots 0 and 2
        // have one tile and the other four have two, ten in all.
        ASSERT_EQ(r.faces[i].tileCount, tiles[i]);
        for (int t = 0; t < tiles[i]; ++t)
            area += r.faces[i].tiles[t].texture.width * r.faces[i].tiles[t].texture.height;
    }
    // The tiles pack the frame without overlap.
    EXPECT_NEAR(area, 1.0f, 1e-5f);
    // The second tile of the last slot starts at five sixths of the frame height.
    EXPECT_FLOAT_EQ(r.faces[5].tiles[1].texture.y, 5.0f / 6.0f);
}

}  // namespace
