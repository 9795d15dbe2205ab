#pragma once

// What the metadata of a file says about one lens, frame region or cube-map layout, handed from
// the media reader to the rendering manager and the renderers. Made by the metadata store with
// the default allocator and owned by the store's lens-id map until the parser goes away.
// Not thread-safe: filled on the reader thread before the track map is published, read after.

#include <cstdint>

#include "player/api/vek_player.h"
#include "player/media/vr_records.h"

namespace ZEL {

class VideoMetadataContainer {
public:
    enum Kind { kEmpty = -1, kLens = 0, kProjection = 1 };

    VideoMetadataContainer() = default;
    virtual ~VideoMetadataContainer() = default;

    int kind() const { return kind_; }
    // Back to empty: kind -1, both ids 255. Records, direction and orientation stay.
    bool reset();
    // Copies the record whole; the track id becomes `id`, the auxiliary id is left alone.
    bool setProjectionRecord(const ProjectionRecord& record, uint8_t id);
    // Copies every field from the lens id on (the record type stays 0); the track id becomes the
    // lens id and the auxiliary id the record's.
    bool setLensRecord(const LensRecord& record);
    const LensRecord& lensRecord() const { return lens_; }
    const ProjectionRecord& projectionRecord() const { return projection_; }
    ProjectionRecord& projectionRecord() { return projection_; }
    uint8_t trackId() const { return trackId_; }
    uint8_t auxiliaryId() const { return auxiliaryId_; }

    // Orientation = yaw (about y) x pitch (about x) x roll (about z) from the lens record's angles;
    // direction = the orientation applied to (0, 0, -1).
    void computeOrientation();
    // Offset of the optical centre from the middle of the region, in region units:
    // (centre / image size - 0.5) x region size. 0 unless this holds a lens record with a
    // positive image size and a fractional region (size at most 1).
    float principalOffsetX() const;
    float principalOffsetY() const;
    // Unit vector the lens looks along (x, y, z).
    const float* direction() const { return direction_; }
    const VEK::Quaternion& orientation() const { return orientation_; }

private:
    int kind_ = kEmpty;
    uint8_t trackId_ = 255;
    uint8_t auxiliaryId_ = 255;
    LensRecord lens_{};
    ProjectionRecord projection_{};
    float direction_[3] = {0, 0, 0};
    VEK::Quaternion orientation_{0, 0, 0, 1};
};

}  // namespace ZEL
