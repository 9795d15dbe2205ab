// Stereo layout and projection for files that carry no projection metadata: lens records of
// camera raw files handed to their streams, or a layout read from the file name's tag (or, with
// no tag, from the frame's shape).

#include <cstring>

#include "player/media/result_codes.h"
#include "player/media/trellan_parser.h"
#include "player/media/video_stream_alt_group.h"

namespace ZEL {

using namespace rc;

namespace {

// Layout tags, searched in this order anywhere in the name (case-sensitive); the first one
// found decides, whatever its place in the name.
enum class Tag { kTB, kBT, kLR, kRL, k2LR, k2RL, kM, kMC, kUDC, kUDL, kML, kMRC, kNone };
struct TagText {
    Tag tag;
    const char* text;
};
const TagText kTags[] = {
    {Tag::kTB, "_TB."},   {Tag::kBT, "_BT."},   {Tag::kLR, "_LR."}, {Tag::kRL, "_RL."},
    {Tag::k2LR, "_2LR."}, {Tag::k2RL, "_2RL."}, {Tag::kM, "_M."},   {Tag::kMC, "_MC."},
    {Tag::kUDC, "_UDC."}, {Tag::kUDL, "_UDL."}, {Tag::kML, "_ML."}, {Tag::kMRC, "_MRC"},
};

// Builder layouts (MetadataStore): 0 side by side, 1 swapped, 2 top-bottom, 3 bottom-top.
constexpr int kLayoutLR = 0;
constexpr int kLayoutRL = 1;
constexpr int kLayoutTB = 2;
constexpr int kLayoutBT = 3;

// Yaw sectors (degrees, minimum to maximum; a minimum above the maximum wraps through 0) of
// the members of a multi-resolution cube group, by track id: each member is sharp over a
// quarter turn.
struct Sector {
    float minimumDeg, maximumDeg;
};
Sector mrcSector(uint32_t trackId) {
    switch (trackId) {
        case 1:
            return {315, 45};
        case 2:
            return {225, 315};
        case 3:
            return {135, 225};
        default:
            return {45, 135};
    }
}

Tag findTag(const char* uri, uint64_t videoCount) {
    for (const TagText& t : kTags) {
        // The two-track tags need exactly two video streams; otherwise the search goes on.
        if ((t.tag == Tag::k2LR || t.tag == Tag::k2RL) && videoCount != 2) continue;
        if (std::strstr(uri, t.text)) return t.tag;
    }
    return Tag::kNone;
}

uint32_t widthOf(const VideoStream* s) {
    return s->format() ? s->format()->width() : 0;
}
uint32_t heightOf(const VideoStream* s) {
    return s->format() ? s->format()->height() : 0;
}

}  // namespace

void TrellanParser::assignCameraRecords(AudioStreamList* audio, VideoStreamList* video) {
    TrackMap& lenses = store_.videoMap();
    for (auto it = lenses.begin(); it != lenses.end(); ++it) {
        const VideoMetadataContainer* lens = it.value();
        const uint8_t streamIndex = lens->lensRecord().auxiliaryId;
        for (uint64_t i = 0; i < video->size(); ++i) {
            VideoStream* stream = (*video)[i];
            if (stream->streamIndex() == streamIndex) {
                stream->addLensId(lens->trackId());
                break;
            }
            if (stream->streamIndex() == kNoStreamIndex) {
                stream->setStreamIndex(streamIndex);
                stream->addLensId(lens->trackId());
                break;
            }
        }
    }
    AudioMetadataMap& records = store_.audioMap();
    for (auto it = records.begin(); it != records.end(); ++it) {
        for (uint64_t i = 0; i < audio->size(); ++i) {
            AudioStream* stream = (*audio)[i];
            if (stream->streamIndex() == kNoStreamIndex)
                stream->setStreamIndex(it.value()->deviceCode());
        }
    }
}

int TrellanParser::applyFileNameTags(const char* uri, VideoStreamList* video) {
    VideoStream* v0 = (*video)[0];
    const uint32_t w = widthOf(v0);
    const uint32_t h = heightOf(v0);
    Tag tag = findTag(uri, video->size());
    if (tag == Tag::kNone) tag = (w == h) ? Tag::kTB : Tag::kM;

    auto stereoPair = [&](uint8_t first, uint8_t second, int layout, uint8_t projection) {
        store_.addStereoLensPair(first, second, layout, w, h, projection);
        v0->addLensId(0);
        v0->addLensId(1);
    };
    auto mono = [&](uint8_t projection) {
        store_.addMonoLens(0, w, h, true, projection);
        v0->addLensId(0);
    };

    switch (tag) {
        case Tag::kTB:
            stereoPair(0, 1, kLayoutTB, kProjectionEquirectangular);
            break;
        case Tag::kBT:
            stereoPair(1, 0, kLayoutBT, kProjectionEquirectangular);
            break;
        case Tag::kLR:
            stereoPair(0, 1, kLayoutLR, kProjectionEquirectangular);
            break;
        case Tag::kRL:
            stereoPair(1, 0, kLayoutRL, kProjectionEquirectangular);
            break;
        case Tag::k2LR:
        case Tag::k2RL: {
            VideoStream* v1 = (*video)[1];
            if (!supportsStereoStreams()) {
                video->removeAt(1);
                destroyObject(allocator_, v1);
                mono(kProjectionEquirectangular);
                return kStereoFallback;
            }
            const bool leftFirst = tag == Tag::k2LR;
            store_.addMonoLens(leftFirst ? 0 : 1, w, h, leftFirst, kProjectionEquirectangular);
            v0->addLensId(leftFirst ? 0 : 1);
            store_.addMonoLens(leftFirst ? 1 : 0, widthOf(v1), heightOf(v1), !leftFirst,
                               kProjectionEquirectangular);
            v1->addLensId(leftFirst ? 1 : 0);
            break;
        }
        case Tag::kM:
            mono(kProjectionEquirectangular);
            break;
        case Tag::kMC:
            store_.addCubeMap(0, w, h, true);
            v0->addLensId(0);
            break;
        case Tag::kUDC:
            store_.addStereoCubeMap(0, 1, kLayoutTB, w, h);
            v0->addLensId(0);
            v0->addLensId(1);
            break;
        case Tag::kUDL:
            stereoPair(0, 1, kLayoutLR, kProjectionLambert);
            break;
        case Tag::kML:
            mono(kProjectionLambertAlt);
            break;
        case Tag::kMRC: {
            store_.addMultiResolutionCube(0, true);
            v0->addLensId(0);
            // Only groups have members; a single stream keeps its full circle.
            if (v0->isAltGroup()) {
                auto* group = static_cast<VideoStreamAltGroup*>(v0);
                for (int i = 0; i < group->memberCount(); ++i) {
                    VideoStream* member = group->memberAt(i);
                    if (!member->format()) continue;
                    const Sector s = mrcSector(member->trackId());
                    member->format()->setYawRange(s.minimumDeg, s.maximumDeg);
                }
            }
            break;
        }
        case Tag::kNone:
            break;
    }
    return kOk;
}

}  // namespace ZEL
