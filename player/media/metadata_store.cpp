/*
 * Decodes camera samples, versioned lens records and channel-layout boxes into containers and
 * keeps them in two maps, one for video and one for audio. Each parser first checks that a record
 * fits in the bytes left, then fills a record structure, wraps it in a container and passes that
 * to insertVideo or insertAudio, which take ownership whatever the outcome. A container that
 * cannot be made or stored costs only that entry: the parsers go on and still report success,
 * because their result speaks of the input's form. Camera samples are little-endian, versioned
 * records big-endian.
 */
#include "player/media/metadata_store.h"

#include <cstring>

namespace ZEL {

namespace {

// Camera-metadata record types.
constexpr uint8_t kCameraLens = 0;
constexpr uint8_t kCameraCapture = 1;
constexpr uint8_t kCameraMicrophone = 2;
// Records of this type are stepped over by their size and store nothing.
constexpr uint8_t kCameraSkip = 3;

// Versioned lens record types and sizes (bytes).
constexpr uint16_t kVersionedEquisolid = 1;
constexpr uint16_t kVersionedPolynomial2048 = 2;
constexpr uint16_t kVersionedPolynomial = 3;
constexpr uint16_t kVersionedFlat = 4;
// Sizes include the 2-byte type. A lens record is 2 + 8 x 4 values + 6 x 4 angles + 16 crop + 4
// field of view + 4 second angle = 82; the flat one is 2 + 2 eye + 16 + 4 = 24; others lack the
// eye, giving 22. They must stay in step with the reads in parseVersionedLensRecord.
constexpr uint64_t kVersionedLensSize = 82;
constexpr uint64_t kVersionedFlatSize = 24;
constexpr uint64_t kVersionedOtherSize = 22;
// Image size that the centre and focal length of a type-2 record refer to.
constexpr int32_t kPolynomial2048ImageSize = 2048;

// The microphone record a track without a channel layout box is described by.
constexpr uint8_t kDefaultDeviceCode = 255;

// Copies the bits with memcpy, since reading an integer through a float pointer is undefined
// behaviour.
float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Builds the value byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float leFloat(const uint8_t* p) {
    return floatFromBits(le32(p));
}

uint16_t be16(const uint8_t* p) {
    return uint16_t(uint16_t(p[0]) << 8 | p[1]);
}
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
float beFloat(const uint8_t* p) {
    return floatFromBits(be32(p));
}

// A type-0 camera record in its little-endian file layout.
LensRecord readCameraLens(const uint8_t* p) {
    LensRecord r;
    r.recordType = p[0];
    r.lensId = p[1];
    r.projection = p[2];
    // The cast wraps, so a stored 255 (minus 1) becomes eye 0.
    r.eye = static_cast<uint8_t>(p[3] + 1);  // stored as eye minus 1
    r.yawDeg = leFloat(p + 4);
    r.pitchDeg = leFloat(p + 8);
    r.rollDeg = leFloat(p + 12);
    for (int i = 0; i < 3; ++i) r.extraAngles[i] = leFloat(p + 16 + 4 * i);
    r.regionLeft = leFloat(p + 28);
    r.regionTop = leFloat(p + 32);
    r.regionWidth = leFloat(p + 36);
    r.regionHeight = leFloat(p + 40);
    r.centreX = leFloat(p + 44);
    r.centreY = leFloat(p + 48);
    r.focalLength = leFloat(p + 52);
    r.extraLens = leFloat(p + 56);
    for (int i = 0; i < 4; ++i) r.k[i] = leFloat(p + 60 + 4 * i);
    r.imageWidth = static_cast<int32_t>(le32(p + 76));
    r.imageHeight = static_cast<int32_t>(le32(p + 80));
    r.fovDeg = leFloat(p + 84);
    if (r.fovDeg == 0.0f) r.fovDeg = MetadataStore::kDefaultLensFovDeg;
    r.auxiliaryId = p[88];
    return r;
}

// Unknown types, 0 included, get the short size instead of being refused, so a reader can step
// over them.
uint64_t versionedRecordSize(uint16_t type) {
    if (type >= kVersionedEquisolid && type <= kVersionedPolynomial) return kVersionedLensSize;
    if (type == kVersionedFlat) return kVersionedFlatSize;
    return kVersionedOtherSize;
}

}  // namespace

// The allocator is taken once and used for every later free, so sample buffers handed over must
// come from this same allocator.
MetadataStore::MetadataStore() : allocator_(currentAllocator()) {}

// The maps hold bare pointers, so the containers are destroyed while they can still be reached,
// before clear() drops the entries.
MetadataStore::~MetadataStore() {
    freeNonNull(allocator_, cameraSample_);
    for (auto it = videoMap_.begin(); it != videoMap_.end(); ++it)
        destroyObject(allocator_, it.value());
    for (auto it = audioMap_.begin(); it != audioMap_.end(); ++it)
        destroyObject(allocator_, it.value());
    videoMap_.clear();
    audioMap_.clear();
}

// Takes the container over in either case: after a false result it has been destroyed, and the
// caller must not touch it again.
bool MetadataStore::insertVideo(uint8_t key, VideoMetadataContainer* container) {
    if (!container) return false;
    if (videoMap_.insert(key, container).isValid()) return true;
    destroyObject(allocator_, container);
    return false;
}

bool MetadataStore::insertAudio(uint8_t key, AudioMetadataContainer* container) {
    if (!container) return false;
    if (audioMap_.insert(key, container).isValid()) return true;
    destroyObject(allocator_, container);
    return false;
}

// The map key is the record's own lensId, which must be set before the call. The orientation is
// computed after the record is in the container.
bool MetadataStore::storeLens(const LensRecord& record, bool withOrientation) {
    auto* container = createObject<VideoMetadataContainer>(allocator_);
    if (!container) return false;
    container->setLensRecord(record);
    if (withOrientation) container->computeOrientation();
    return insertVideo(record.lensId, container);
}

bool MetadataStore::storeProjection(uint8_t id, const ProjectionRecord& record) {
    auto* container = createObject<VideoMetadataContainer>(allocator_);
    if (!container) return false;
    container->setProjectionRecord(record, id);
    return insertVideo(id, container);
}

bool MetadataStore::parseCameraSample(uint8_t* buffer, uint64_t size) {
    // Passing the buffer already held reads it again without freeing it first; any other pointer,
    // null included, releases the old one.
    if (buffer != cameraSample_) freeNonNull(allocator_, cameraSample_);
    cameraSample_ = buffer;
    // No buffer counts as a success only when no bytes were announced.
    if (!buffer) return size == 0;
    uint64_t offset = 0;
    while (offset < size) {
        const uint8_t* p = buffer + offset;
        const uint64_t left = size - offset;
        uint64_t recordSize = 0;
        // The first byte of each record selects its type and thereby its fixed size; the loop
        // condition ensures that this byte exists.
        switch (p[0]) {
            case kCameraLens:
                recordSize = kCameraLensRecordSize;
                break;
            case kCameraCapture:
                recordSize = kCameraCaptureRecordSize;
                break;
            case kCameraMicrophone:
                recordSize = kCameraMicrophoneRecordSize;
                break;
            case kCameraSkip:
                recordSize = kCameraSkipRecordSize;
                break;
            default:
                return false;
        }
        // Checked before any field is read. In a 100-byte sample a lens record uses 92 bytes; a
        // capture record of 20 then does not fit in the remaining 8, so the result is false while
        // the lens stays stored.
        if (recordSize > left) return false;
        if (p[0] == kCameraLens) {
            // The result is ignored on purpose of the walk: a repeated lens id drops that lens,
            // and the records after it are still read.
            storeLens(readCameraLens(p), true);
        } else if (p[0] == kCameraCapture || p[0] == kCameraMicrophone) {
            auto* container = createObject<AudioMetadataContainer>(allocator_);
            if (container) {
                if (p[0] == kCameraCapture) {
                    container->setCaptureRecord(p);
                } else {
                    container->setMicrophoneRecord(p);
                }
                // Byte 1 is the key for capture and microphone records alike. They share one map,
                // so whichever comes first under a key stays.
                insertAudio(p[1], container);
            }
        }
        offset += recordSize;
    }
    return true;
}

// Reads the fields in file order into a ProjectionRecord, which serves only as a staging area,
// then copies them to the LensRecord that is stored.
bool MetadataStore::parseVersionedLensRecord(uint8_t lensId, const uint8_t* bytes,
                                             uint64_t available, uint64_t* consumed) {
    if (!bytes || available < 2) return false;
    const uint16_t type = be16(bytes);
    const uint64_t recordSize = versionedRecordSize(type);
    // This one check covers every read below, because the type alone decides which fields are
    // read.
    if (recordSize > available) return false;

    ProjectionRecord projection;
    projection.code = type;
    const uint8_t* p = bytes + 2;
    const bool isLens = type >= kVersionedEquisolid && type <= kVersionedPolynomial;
    // Only the flat type carries an eye field, which moves its crop from offset 2 to offset 4.
    if (type == kVersionedFlat) {
        projection.eye = be16(p);
        p += 2;
    }
    if (isLens) {
        for (int i = 0; i < 8; ++i, p += 4) projection.lensValues[i] = beFloat(p);
        for (int i = 0; i < 6; ++i, p += 4) projection.angles[i] = beFloat(p);
    }
    // For a lens type the crop starts at 2 + 32 + 24 = 58, the field of view at 74 and the second
    // angle at 78, ending at 82.
    projection.crop.x = beFloat(p);
    projection.crop.y = beFloat(p + 4);
    projection.crop.width = beFloat(p + 8);
    projection.crop.height = beFloat(p + 12);
    p += 16;
    if (isLens) {
        projection.fovDeg = beFloat(p);
        if (projection.fovDeg == 0.0f) projection.fovDeg = kDefaultLensFovDeg;
        p += 4;
    }
    projection.secondAngleDeg = beFloat(p);
    // Added to, not set, so a caller can keep one running offset over several records.
    if (consumed) *consumed += recordSize;

    LensRecord lens;
    lens.lensId = lensId;
    // Stays at 1 except for type 2, whose centre and focal length refer to a larger image.
    lens.imageWidth = lens.imageHeight = 1;
    switch (type) {
        case kVersionedEquisolid:
            lens.projection = kProjectionLensEquisolid;
            break;
        case kVersionedPolynomial2048:
            lens.projection = kProjectionLensPolynomial;
            lens.imageWidth = lens.imageHeight = kPolynomial2048ImageSize;
            break;
        case kVersionedPolynomial:
            lens.projection = kProjectionLensPolynomial;
            break;
        case kVersionedFlat:
            lens.projection = kProjectionEquirectangular;
            break;
        default:
            // An unknown type is still stored, with no projection, and so occupies its lens id.
            lens.projection = kProjectionNone;
            break;
    }
    // Any eye value other than left or right falls back to both.
    lens.eye = kEyeBoth;
    if (projection.eye == kEyeLeft || projection.eye == kEyeRight)
        lens.eye = static_cast<uint8_t>(projection.eye);
    lens.yawDeg = projection.angles[0];
    lens.pitchDeg = projection.angles[1];
    lens.rollDeg = projection.angles[2];
    for (int i = 0; i < 3; ++i) lens.extraAngles[i] = projection.angles[3 + i];
    lens.regionLeft = projection.crop.x;
    lens.regionTop = projection.crop.y;
    lens.regionWidth = projection.crop.width;
    lens.regionHeight = projection.crop.height;
    // The eight values are, in order, centre x and y, focal length, one extra value and the four k
    // coefficients.
    lens.centreX = projection.lensValues[0];
    lens.centreY = projection.lensValues[1];
    lens.focalLength = projection.lensValues[2];
    lens.extraLens = projection.lensValues[3];
    for (int i = 0; i < 4; ++i) lens.k[i] = projection.lensValues[4 + i];
    lens.fovDeg = projection.fovDeg;
    lens.auxiliaryId = 255;
    // The result is not passed on: the record was read and counted in *consumed even if its id was
    // already taken.
    storeLens(lens, true);
    return true;
}

bool MetadataStore::addChannelLayouts(const TRELLAN::chnlProperty& chnl) {
    if (!(chnl.streamStructure & TRELLAN::kStreamStructureChannels)) return false;
    // A predefined layout describes all channels at once, so a single container under key 0 is
    // enough and the channel list is not read.
    if (chnl.definedLayout != 0) {
        AudioChannelLayout layout;
        layout.definedLayout = chnl.definedLayout;
        layout.omittedChannels = chnl.omittedChannelsMap;
        auto* container = createObject<AudioMetadataContainer>(allocator_);
        if (container) {
            container->setChannelLayout(layout);
            insertAudio(0, container);
        }
        return true;
    }
    // A box that lists fewer channels than it counts only describes those it lists.
    const uint64_t count =
        chnl.channelCount < chnl.channels.size() ? chnl.channelCount : chnl.channels.size();
    // The smaller count keeps the index inside the list: 6 counted but 2 listed gives containers
    // under keys 0 and 1.
    for (uint64_t i = 0; i < count; ++i) {
        const TRELLAN::ChannelLayout& entry = chnl.channels[i];
        AudioChannelLayout layout;
        layout.index = static_cast<uint8_t>(i);
        layout.speakerPosition = entry.speakerPosition;
        // Angles are copied only for an explicit position; otherwise the layout keeps its
        // defaults.
        if (entry.speakerPosition == kSpeakerPositionExplicit) {
            layout.azimuthDeg = entry.azimuth;
            layout.elevationDeg = entry.elevation;
        }
        auto* container = createObject<AudioMetadataContainer>(allocator_);
        if (!container) continue;
        container->setChannelLayout(layout);
        insertAudio(static_cast<uint8_t>(i), container);
    }
    return true;
}

bool MetadataStore::addDefaultAudioLayout(uint8_t key) {
    // The initialiser names four bytes and the language zeroes the rest, so setMicrophoneRecord
    // gets a record of full length.
    const uint8_t record[AudioMetadataContainer::kMicrophoneRecordSize] = {kCameraMicrophone, key,
                                                                           kDefaultDeviceCode, 0};
    auto* container = createObject<AudioMetadataContainer>(allocator_);
    if (!container) return false;
    container->setMicrophoneRecord(record);
    insertAudio(key, container);
    // True once the container was made, even if the key was taken and insertAudio dropped it;
    // existing audio data therefore stays.
    return true;
}

bool MetadataStore::setCubeYaw(float yawDeg) {
    for (auto it = videoMap_.begin(); it != videoMap_.end(); ++it) {
        VideoMetadataContainer* c = it.value();
        // The kind is tested first, so that projectionRecord() is not consulted on a lens
        // container. The yaw is changed in place, and the search stops at the first match.
        if (c->kind() == VideoMetadataContainer::kProjection &&
            c->projectionRecord().code == kProjectionCodeCubeMap) {
            c->projectionRecord().cubeYawDeg = yawDeg;
            return true;
        }
    }
    return false;
}

}  // namespace ZEL
