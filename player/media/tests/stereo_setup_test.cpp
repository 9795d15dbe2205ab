// Stereo layout and projection from file-name tags and frame shape, and the lens records of
// camera raw files handed to their streams.

#include <cstring>

#include "player/media/result_codes.h"
#include "player/media/tests/parser_harness.h"
#include "player/media/video_stream_alt_group.h"

namespace {

using namespace ZEL;
using vektest::FakeTrack;
using vektest::ParserTest;

// Expected lens record: id, eye, projection byte, region in pixels.
struct Lens {
    // The id is the key under which the test looks the record up. Eye and projection are compared
    // as the raw numbers the record holds.
    uint8_t id, eye, projection;
    float x, y, w, h;
};

// One file name opened with a frame size and one or two video streams. The lenses must be the
// complete set of records, and v0Ids is the exact, ordered id list of the first stream.
struct TagCase {
    const char* name;
    uint32_t width, height;
    int videoStreams;
    std::vector<Lens> lenses;
    std::vector<uint8_t> v0Ids;
};

// The region is the part of a stream's own picture that one eye uses. For venice_TB at 3840 x 3840
// the height is halved, so the second eye starts at y 1920. A reversed tag swaps the regions
// between the ids: in v_BT, id 1 takes the lower half with eye code 1. With two streams nothing is
// cut: both regions start at 0,0, and the second measures 300 x 150 like its own track. x_M keeps
// a square picture whole, although an untagged square one is split.
const TagCase kTagCases[] = {
    {"file:///v/venice_TB.mp4",
     3840,
     3840,
     1,
     {{0, 1, 2, 0, 0, 3840, 1920}, {1, 2, 2, 0, 1920, 3840, 1920}},
     {0, 1}},
    {"file://v_BT.mp4", 200, 100, 1, {{1, 1, 2, 0, 50, 200, 50}, {0, 2, 2, 0, 0, 200, 50}}, {0, 1}},
    {"file://v_LR.mp4",
     200,
     100,
     1,
     {{0, 1, 2, 0, 0, 100, 100}, {1, 2, 2, 100, 0, 100, 100}},
     {0, 1}},
    {"file://v_RL.mp4",
     200,
     100,
     1,
     {{1, 1, 2, 100, 0, 100, 100}, {0, 2, 2, 0, 0, 100, 100}},
     {0, 1}},
    {"file://venice.mp4",
     4096,
     4096,
     1,  // square, untagged: top-bottom
     {{0, 1, 2, 0, 0, 4096, 2048}, {1, 2, 2, 0, 2048, 4096, 2048}},
     {0, 1}},
    {"file://venice.mp4", 4096, 2048, 1, {{0, 1, 2, 0, 0, 4096, 2048}}, {0}},  // 2:1 stays mono
    {"file://a_LR._TB.mp4",
     200,
     200,
     1,  // the first tag in search order wins
     {{0, 1, 2, 0, 0, 200, 100}, {1, 2, 2, 0, 100, 200, 100}},
     {0, 1}},
    {"file://x_2LR.mp4", 400, 200, 1, {{0, 1, 2, 0, 0, 400, 200}}, {0}},  // one stream: mono
    {"file://x_2LR.mp4",
     400,
     400,
     1,
     {{0, 1, 2, 0, 0, 400, 200}, {1, 2, 2, 0, 200, 400, 200}},
     {0, 1}},
    {"file://x_2LR.mp4", 400, 200, 2, {{0, 1, 2, 0, 0, 400, 200}, {1, 2, 2, 0, 0, 300, 150}}, {0}},
    {"file://x_2RL.mp4", 400, 200, 2, {{1, 2, 2, 0, 0, 400, 200}, {0, 1, 2, 0, 0, 300, 150}}, {1}},
    {"file://x_M.mp4", 500, 500, 1, {{0, 1, 2, 0, 0, 500, 500}}, {0}},
    {"file://x_UDL.mp4",
     200,
     100,
     1,
     {{0, 1, 3, 0, 0, 100, 100}, {1, 2, 3, 100, 0, 100, 100}},
     {0, 1}},
    {"file://x_ML.mp4", 200, 100, 1, {{0, 1, 4, 0, 0, 200, 100}}, {0}},
    {"file://x_tb.mp4", 200, 100, 1, {{0, 1, 2, 0, 0, 200, 100}}, {0}},  // tags are case-sensitive
};

class FileNameTags : public ParserTest {};

TEST_F(FileNameTags, TagsAndFrameShapeGiveLensRecords) {
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " streams " + std::to_string(c.videoStreams));
        // Ids 0 and 1 come back from row to row, so a fresh reader and parser keep an earlier
        // row's records from satisfying this one.
        reader = vektest::FakeReader();
        reader.tracks = {vektest::videoTrack(1, 4, c.width, c.height)};
        // The size differs from the first track's on purpose: a 300 x 150 region can then be
        // traced to the second stream.
        if (c.videoStreams == 2) reader.tracks.push_back(vektest::videoTrack(2, 4, 300, 150));
        parser_.reset();
        ASSERT_EQ(open(c.name), rc::kOk);
        // The loop below looks up expected ids, so a surplus record would show up in this count
        // alone.
        EXPECT_EQ(parser().videoMetadataMap()->size(), c.lenses.size());
        for (const Lens& l : c.lenses) {
            VideoMetadataContainer* container = lens(l.id);
            // Stops before the null container is dereferenced. The cast makes the id print as a
            // number, since a uint8_t would be streamed as a character.
            ASSERT_NE(container, nullptr) << int(l.id);
            const LensRecord& r = container->lensRecord();
            EXPECT_EQ(r.eye, l.eye) << int(l.id);
            EXPECT_EQ(r.projection, l.projection) << int(l.id);
            EXPECT_FLOAT_EQ(r.regionLeft, l.x) << int(l.id);
            EXPECT_FLOAT_EQ(r.regionTop, l.y) << int(l.id);
            EXPECT_FLOAT_EQ(r.regionWidth, l.w) << int(l.id);
            EXPECT_FLOAT_EQ(r.regionHeight, l.h) << int(l.id);
        }
        // Order counts here: v_BT lists lens 1 first in its row, yet the stream must report 0, 1.
        EXPECT_EQ(lensIdsOf(video[0]), c.v0Ids);
        if (c.videoStreams == 2) {
            EXPECT_EQ(lensIdsOf(video[1]).size(), 1u);
        }
        closeStreams();
    }
}

TEST_F(FileNameTags, NameTooShortAnswers1) {
    reader.tracks = {vektest::videoTrack(1, 4, 100, 100)};
    EXPECT_EQ(open("x"), rc::kNoEffect);
    // With a usable name, an untagged square picture gives two records, as venice.mp4 at 4096 x
    // 4096 does. Zero means that no default layout was filled in either.
    EXPECT_EQ(parser().videoMetadataMap()->size(), 0u);
}

TEST_F(FileNameTags, CubeMapTags) {
    reader.tracks = {vektest::videoTrack(1, 4, 300, 400)};
    ASSERT_EQ(open("file://x_UDC.mp4"), rc::kOk);
    ASSERT_EQ(parser().videoMetadataMap()->size(), 2u);
    // These references point into the parser's records, so they must not be used once parser_ is
    // reset further down.
    const ProjectionRecord& upper = lens(0)->projectionRecord();
    const ProjectionRecord& lower = lens(1)->projectionRecord();
    EXPECT_EQ(lens(0)->kind(), VideoMetadataContainer::kProjection);
    EXPECT_EQ(upper.eye, kEyeLeft);
    EXPECT_EQ(lower.eye, kEyeRight);
    for (int k = 0; k < 6; ++k) {
        // Texture y runs from 0 to 1 over the whole picture: of 400 rows, row 200 is 0.5. That
        // boundary belongs to the lower eye, hence less-than here and greater-or-equal below.
        EXPECT_LT(upper.faces[k].tiles[0].texture.y, 0.5f);
        EXPECT_GE(lower.faces[k].tiles[0].texture.y, 0.5f);
    }
    EXPECT_EQ(lensIdsOf(video[0]), (std::vector<uint8_t>{0, 1}));

    closeStreams();
    parser_.reset();
    ASSERT_EQ(open("file://x_MC.mp4"), rc::kOk);
    EXPECT_EQ(lens(0)->projectionRecord().code, kProjectionCodeCubeMap);
    EXPECT_EQ(lens(0)->projectionRecord().eye, kEyeLeft);
}

TEST_F(FileNameTags, MultiResolutionCubeGivesMembersTheirSectors) {
    reader.tracks = {vektest::videoTrack(1, 4, 300, 200), vektest::videoTrack(2, 4, 300, 200),
                     vektest::videoTrack(3, 4, 300, 200), vektest::videoTrack(4, 4, 300, 200)};
    // Sharing alternate group 1 is what turns four tracks into a single stream with four members.
    for (vektest::FakeTrack& t : reader.tracks) vektest::setAlternateGroup(t, 1);
    ASSERT_EQ(open("file://x_MRC.mp4"), rc::kOk);
    ASSERT_EQ(video.size(), 1u);
    auto* group = static_cast<VideoStreamAltGroup*>(video[0]);
    ASSERT_EQ(group->memberCount(), 4);
    // Start and end yaw in degrees, in member order, 90 degrees wide. The first sector runs
    // through 0, so its start of 315 is larger than its end of 45.
    const float sectors[4][2] = {{315, 45}, {225, 315}, {135, 225}, {45, 135}};
    for (int i = 0; i < 4; ++i) {
        float lo = 0, hi = 0;
        group->memberAt(i)->format()->yawRange(&lo, &hi);
        EXPECT_FLOAT_EQ(lo, sectors[i][0]) << i;
        EXPECT_FLOAT_EQ(hi, sectors[i][1]) << i;
    }
    EXPECT_EQ(lens(0)->projectionRecord().faces[0].faceId, 1);
    // The cube's yaw follows the group's centre (no timed metadata in this file).
    ASSERT_NE(group->memberForYaw(180), nullptr);
    // Comes after the lookup for yaw 180, which is also the middle of the third member's sector,
    // 135 to 225.
    parser().updateCubeYaw(group);
    EXPECT_FLOAT_EQ(lens(0)->projectionRecord().cubeYawDeg, 180);
}

// Two-stream stereo on a parser that cannot show two streams: the second goes, mono remains.
class MonoOnlyParser : public TrellanParser {
public:
    using TrellanParser::TrellanParser;
    bool supportsStereoStreams() override { return false; }
};

TEST_F(FileNameTags, TwoStreamFallbackWithoutStereoStreams) {
    reader.tracks = {vektest::videoTrack(1, 4, 400, 200), vektest::videoTrack(2, 4, 400, 200)};
    // Installed before open() so that the file is parsed with this subclass.
    parser_.reset(new MonoOnlyParser(&reader, false));
    // The result differs from kOk, yet the file stays usable with one stream and the left eye's
    // lens.
    ASSERT_EQ(open("file://x_2LR.mp4"), rc::kStereoFallback);
    EXPECT_EQ(video.size(), 1u);
    EXPECT_EQ(lensIdsOf(video[0]), (std::vector<uint8_t>{0}));
    EXPECT_EQ(lens(0)->lensRecord().eye, kEyeLeft);
}

// Camera raw files: lens records go to the stream their byte 88 names.
class CameraRaw : public ParserTest {
protected:
    // Builds a 92-byte record. Byte 0 stays 0, the lens record type, and the field of view
    // occupies bytes 84 to 87 as a float in host byte order.
    static std::vector<uint8_t> lensRecord(uint8_t id, uint8_t streamIndex, float fov) {
        std::vector<uint8_t> r(92, 0);
        r[1] = id;
        r[3] = 1;  // right eye
        std::memcpy(&r[84], &fov, 4);
        r[88] = streamIndex;
        return r;
    }
    // The records travel as the first sample of track 5, which is built as a video track and then
    // relabelled as timed metadata.
    void makeFile(const std::vector<uint8_t>& sample) {
        reader.brands = {"mp42", "vekp"};
        FakeTrack camera = vektest::videoTrack(5, 1, 0, 0);
        camera.codec = "mp4v";
        camera.info.typeFlags = TRELLAN::kTrackTypeTimedMetadata;
        camera.data[0] = sample;
        FakeTrack pcm = vektest::audioTrack(4, 4);
        pcm.codec = "sowt";
        reader.tracks = {vektest::videoTrack(1, 4, 2000, 1000),
                         vektest::videoTrack(2, 4, 2000, 1000), camera, pcm};
    }
};

TEST_F(CameraRaw, LensRecordsAndAudioCodesAssignStreamIndexes) {
    std::vector<uint8_t> sample;
    for (auto r : {lensRecord(10, 0, 0), lensRecord(11, 0, 120), lensRecord(12, 1, 150)})
        sample.insert(sample.end(), r.begin(), r.end());
    // Type 1 marks a capture record of 20 bytes. Byte 2 holds the device code 6, and the bytes
    // after the first four are zero.
    const uint8_t capture[20] = {1, 0, 6, 3};
    sample.insert(sample.end(), capture, capture + 20);
    makeFile(sample);

    ASSERT_EQ(parser().checkBrands(&audio, &video, 0), rc::kOk);
    EXPECT_EQ(parser().cameraMetadataTrackId(), 5);
    ASSERT_EQ(video.size(), 2u);  // the camera-metadata track is no stream
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_STREQ(audio[0]->format()->mimeType(), "audio/vorbis");
    // checkBrands creates the streams, but their indexes stay unset until setUpMetadata has read
    // the sample.
    EXPECT_EQ(video[0]->streamIndex(), kNoStreamIndex);
    EXPECT_EQ(audio[0]->streamIndex(), kNoStreamIndex);

    ASSERT_EQ(parser().setUpMetadata("file://cam.vekprw", &audio, &video), rc::kOk);
    EXPECT_EQ(video[0]->streamIndex(), 0);
    EXPECT_EQ(lensIdsOf(video[0]), (std::vector<uint8_t>{10, 11}));
    EXPECT_EQ(video[1]->streamIndex(), 1);
    EXPECT_EQ(lensIdsOf(video[1]), (std::vector<uint8_t>{12}));
    EXPECT_EQ(audio[0]->streamIndex(), 6);  // the capture record's device code
    // Lens 10 was written with a field of view of 0, which is replaced by 190.
    EXPECT_FLOAT_EQ(lens(10)->lensRecord().fovDeg, 190);
    EXPECT_EQ(lens(10)->lensRecord().eye, kEyeRight);
    EXPECT_EQ((*parser().audioMetadataMap()->findValue(0))->channelFlags(), 1);
}

TEST_F(CameraRaw, SampleLargerThanItsBufferIs301) {
    makeFile(std::vector<uint8_t>(2001, 3));
    // Still succeeds, because the oversized sample matters first in setUpMetadata.
    ASSERT_EQ(parser().checkBrands(&audio, &video, 0), rc::kOk);
    EXPECT_EQ(parser().setUpMetadata("file://cam.vekprw", &audio, &video), rc::kFailed);
}

TEST_F(CameraRaw, MalformedSampleKeepsWhatWasRead) {
    std::vector<uint8_t> sample = lensRecord(3, 0, 90);
    sample.push_back(9);  // an unknown record type
    // The 40 filler bytes after the unknown type must add no records, and the result is still kOk.
    sample.resize(sample.size() + 40, 0xFF);
    makeFile(sample);
    ASSERT_EQ(parser().checkBrands(&audio, &video, 0), rc::kOk);
    EXPECT_EQ(parser().setUpMetadata("file://cam.vekprw", &audio, &video), rc::kOk);
    EXPECT_EQ(parser().videoMetadataMap()->size(), 1u);
    EXPECT_EQ(lensIdsOf(video[0]), (std::vector<uint8_t>{3}));
}

}  // namespace
