#pragma once

// Collects, per open file, every lens record, projection record and audio description the file
// yields, in two maps keyed by an 8-bit id. Filled from the camera-metadata sample of camera raw
// files, from the projection and channel-layout properties of timed-metadata and audio tracks,
// and from the file-name tags (the layout builders). The first container stored under an id
// stays; a later one under the same id is dropped.
//
// Owns every container in its maps and the camera sample buffer. Embedded in the container
// parser; used on the reader thread only. Angles are degrees.

#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/media/metadata_maps.h"
#include "trellan/include/trellan/trellan_types.h"

namespace ZEL {

class MetadataStore {
public:
    // Record sizes of the camera-metadata sample (bytes).
    static constexpr uint64_t kCameraLensRecordSize = 92;
    static constexpr uint64_t kCameraCaptureRecordSize = 20;
    static constexpr uint64_t kCameraMicrophoneRecordSize = 24;
    static constexpr uint64_t kCameraSkipRecordSize = 16;
    // A stored field of view of exactly 0 means the lens's nominal 190 degrees.
    static constexpr float kDefaultLensFovDeg = 190.0f;

    MetadataStore();
    ~MetadataStore();

    MetadataStore(const MetadataStore&) = delete;
    MetadataStore& operator=(const MetadataStore&) = delete;

    TrackMap& videoMap() { return videoMap_; }
    AudioMetadataMap& audioMap() { return audioMap_; }

    // Takes ownership of `buffer` (from currentAllocator(), `size` bytes) and reads its records
    // from offset 0. True when every record was read to the end of the buffer; false at a
    // record of unknown type or one that does not fit in the bytes left (what was read stays).
    bool parseCameraSample(uint8_t* buffer, uint64_t size);
    const uint8_t* cameraSample() const { return cameraSample_; }

    // Reads one big-endian versioned lens record from `bytes` (`available` bytes left) and
    // stores it as a lens container under `lensId`; *consumed grows by the record's size.
    // False, with nothing stored and *consumed unchanged, when the record does not fit.
    bool parseVersionedLensRecord(uint8_t lensId, const uint8_t* bytes, uint64_t available,
                                  uint64_t* consumed);
    // False (nothing stored) when the box is not channel-structured.
    bool addChannelLayouts(const TRELLAN::chnlProperty& chnl);
    // A container as made from a microphone record {2, key, 255, 0}.
    bool addDefaultAudioLayout(uint8_t key);
    // The first cube-map projection container in map order gets the yaw; false when none.
    bool setCubeYaw(float yawDeg);
    // Stores the container (owned from here on). False when the id is taken or the map cannot
    // grow; the container is then deleted.
    bool insertVideo(uint8_t key, VideoMetadataContainer* container);
    bool insertAudio(uint8_t key, AudioMetadataContainer* container);

    // Layout builders for files without metadata (regions in pixels of a W x H frame).
    // Layouts 0 side by side, 1 side by side swapped, 2 top-bottom, 3 bottom-top.
    bool addMonoLens(uint8_t id, uint32_t width, uint32_t height, bool left, uint8_t projection);
    bool addStereoLensPair(uint8_t firstId, uint8_t secondId, int layout, uint32_t width,
                           uint32_t height, uint8_t projection);
    bool addCubeMap(uint8_t id, uint32_t width, uint32_t height, bool left);
    bool addStereoCubeMap(uint8_t firstId, uint8_t secondId, int layout, uint32_t width,
                          uint32_t height);
    bool addMultiResolutionCube(uint8_t id, bool left);

private:
    bool storeLens(const LensRecord& record, bool withOrientation);
    bool storeProjection(uint8_t id, const ProjectionRecord& record);

    MemoryAllocator* allocator_;
    TrackMap videoMap_;
    AudioMetadataMap audioMap_;
    uint8_t* cameraSample_ = nullptr;
};

}  // namespace ZEL
