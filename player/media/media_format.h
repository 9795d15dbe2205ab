#pragma once

// Describes one track for its consumers: codec, type, duration, frame rate, picture size, the
// decoder configuration of the sample description in use, MIME type, and the yaw sector an
// alternate-group member covers. Built by the container parser; read by the decoders, the audio
// path and the alternate-group logic. Not thread-safe; the reader thread fills it and changes
// its configuration when a sample starts a new description (a configuration made once for that
// description and shared, never copied at the change).

#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/media/sample_entry_record.h"
#include "trellan/include/trellan/trellan_types.h"

namespace ZEL {

// MIME types reported by MediaFormat::mimeType.
constexpr const char* kMimeAudioLatm = "audio/mp4a-latm";
constexpr const char* kMimeAudioMpeg = "audio/mpeg";
constexpr const char* kMimeAudioUnknown = "audio/unknown";
constexpr const char* kMimeAudioVorbis = "audio/vorbis";  // raw PCM tracks of camera raw files
constexpr const char* kMimeVideoAvc = "video/avc";
constexpr const char* kMimeVideoHevc = "video/hevc";
constexpr const char* kMimeVideoUnknown = "video/unknown";

class MediaFormat {
public:
    // A sample description has at most this many configuration entries that we keep; further
    // entries are dropped.
    static constexpr int kMaxConfigEntries = SampleEntryConfig::kMaxEntries;

    // `typeFlags`: the track's TRELLAN::kTrackType* bits. `presetMime`: "audio/vorbis" for the
    // audio tracks of camera raw files, else "" (null is taken as "").
    MediaFormat(uint32_t typeFlags, const TRELLAN::FourCC& codec, const char* presetMime);
    virtual ~MediaFormat();

    MediaFormat(const MediaFormat&) = delete;
    MediaFormat& operator=(const MediaFormat&) = delete;

    virtual int64_t durationUs() const { return durationUs_; }
    virtual float frameRate() const { return frameRate_; }
    virtual uint32_t width() const { return width_; }
    virtual uint32_t height() const { return height_; }
    virtual const char* mimeType() const;
    // All stored entries' bytes back to back, first entry first; *size gets the total. The
    // buffer stays valid until the next call, the next setDecoderConfig or destruction; null
    // (size 0) when the entries hold no bytes.
    virtual const uint8_t* decoderConfig(uint64_t* size);
    virtual const TRELLAN::DecoderSpecificInfo* decoderConfigList(uint32_t* count) const;
    virtual void setDurationUs(int64_t us) { durationUs_ = us; }
    virtual void setFrameRate(float fps) { frameRate_ = fps; }
    virtual void setWidth(uint32_t w) { width_ = w; }
    virtual void setHeight(uint32_t h) { height_ = h; }
    // Replaces the stored entries by copies of the first kMaxConfigEntries of `entries` and
    // remembers the sample description index they belong to.
    virtual void setDecoderConfig(const TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>& entries,
                                  uint32_t index);
    // Takes `config` (made once for description `index`, shared) as the description in use;
    // nothing is copied. Null leaves no entries.
    void setDecoderConfig(SharedSampleEntryConfig config, uint32_t index);
    virtual uint32_t decoderConfigIndex() const { return configIndex_; }
    // The configuration of the description in use; null before any.
    const SharedSampleEntryConfig& sampleEntryConfig() const { return config_; }
    // A video track's: the configuration record of the sample description in use (its avcC,
    // empty when it has none), the one object made for that description's record; null for
    // other tracks.
    const SampleEntryRecord& entryRecord() const;
    // Degrees; a minimum above the maximum wraps through 0.
    virtual void setYawRange(float minimumDeg, float maximumDeg);
    virtual void yawRange(float* minimumDeg, float* maximumDeg) const;

    // The picture size the sample entry itself states; 0 x 0 when it gives none (width() and
    // height() then come from the track header, a display size the decoder must not crop to).
    uint32_t entryWidth() const { return entryWidth_; }
    uint32_t entryHeight() const { return entryHeight_; }
    void setEntrySize(uint32_t w, uint32_t h) {
        entryWidth_ = w;
        entryHeight_ = h;
    }
    // Pictures the decoder holds back to put them out in presentation order, as the track's
    // composition offsets show (player/media/reorder_depth.h); 0 for none.
    int reorderDepth() const { return reorderDepth_; }
    void setReorderDepth(int depth) { reorderDepth_ = depth; }

    const TRELLAN::FourCC& codec() const { return codec_; }
    uint32_t typeFlags() const { return typeFlags_; }

private:
    MemoryAllocator* allocator_;
    TRELLAN::FourCC codec_;
    uint32_t typeFlags_;
    SharedSampleEntryConfig config_;
    uint8_t* joined_ = nullptr;
    uint64_t joinedSize_ = 0;
    int64_t durationUs_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t entryWidth_ = 0;
    uint32_t entryHeight_ = 0;
    int reorderDepth_ = 0;
    float frameRate_ = 0;
    bool presetVorbis_ = false;
    uint32_t configIndex_ = 0;
    float yawMinDeg_ = 0;
    float yawMaxDeg_ = 360;
};

}  // namespace ZEL
