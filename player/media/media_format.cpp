/*
 * Builds the decoder configuration of a sample description and answers a track's questions from
 * it. makeSampleEntryConfig turns parsed entries into one shared object, and setDecoderConfig puts
 * such an object in use by swapping a pointer. mimeType, decoderConfigList, decoderConfig and
 * entryRecord then all read from that object, so their answers follow the description last set.
 */
#include "player/media/media_format.h"

#include <cstring>
#include <new>
#include <utility>

#include "player/base/memory.h"

namespace ZEL {

namespace {

// The entries' DynArray data are moved when `takeOver`, else copied.
template <typename Entries>
std::shared_ptr<SampleEntryConfig> buildConfig(Entries& entries, bool video, bool takeOver) {
    // make_shared and the vector throw when memory runs out; the catch below turns that into null,
    // so callers need only test the pointer.
    try {
        auto config = std::make_shared<SampleEntryConfig>();
        if (video) {
            // The record is copied from the first avcC entry before the loop below may move that
            // entry's data away. A video track without such an entry gets an empty record, not a
            // null one.
            std::vector<uint8_t> record;
            for (uint64_t i = 0; i < entries.size(); ++i) {
                if (entries[i].type != TRELLAN::kConfigAvcC) continue;
                record.assign(entries[i].data.begin(), entries[i].data.end());
                break;
            }
            config->record = std::make_shared<const std::vector<uint8_t>>(std::move(record));
        }
        // Caps what is stored at the size of the fixed array; the search for the record above
        // still looks past this limit.
        const uint64_t n = entries.size() < SampleEntryConfig::kMaxEntries
                               ? entries.size()
                               : SampleEntryConfig::kMaxEntries;
        for (uint64_t i = 0; i < n; ++i) {
            config->entries[i].type = entries[i].type;
            if (takeOver) {
                config->entries[i].data = std::move(entries[i].data);
                continue;
            }
            config->entries[i].data = entries[i].data;
            // A copy that cannot be had comes out empty.
            if (config->entries[i].data.size() != entries[i].data.size()) return nullptr;
        }
        config->count = static_cast<uint32_t>(n);
        return config;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<SampleEntryConfig> makeSampleEntryConfig(
    TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>&& entries, bool video) {
    // The entries' data are moved out, so the caller must not rely on them afterwards.
    return buildConfig(entries, video, true);
}

std::shared_ptr<SampleEntryConfig> makeSampleEntryConfig(
    const TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>& entries, bool video) {
    return buildConfig(entries, video, false);
}

MediaFormat::MediaFormat(uint32_t typeFlags, const TRELLAN::FourCC& codec, const char* presetMime)
    : allocator_(currentAllocator()), codec_(codec), typeFlags_(typeFlags) {
    // Only one preset exists in this system; keeping it as a flag avoids owning text.
    presetVorbis_ = presetMime && std::strcmp(presetMime, kMimeAudioVorbis) == 0;
}

MediaFormat::~MediaFormat() {
    freeNonNull(allocator_, joined_);
}

const char* MediaFormat::mimeType() const {
    // The preset wins over the type flags and the codec.
    if (presetVorbis_) return kMimeAudioVorbis;
    if (typeFlags_ & TRELLAN::kTrackTypeAudio) {
        if (codec_ == "mp4a") {
            // Only the first entry counts: with entries of 0 and 5 bytes the answer is still
            // audio/mpeg.
            return config_ && config_->count > 0 && config_->entries[0].data.size() > 0
                       ? kMimeAudioLatm
                       : kMimeAudioMpeg;
        }
        return kMimeAudioUnknown;
    }
    if (typeFlags_ & TRELLAN::kTrackTypeVideo) {
        if (codec_ == "avc1") return kMimeVideoAvc;
        if (codec_ == "hev1" || codec_ == "hvc1") return kMimeVideoHevc;
        return kMimeVideoUnknown;
    }
    return "";
}

// The buffer is rebuilt on every call, so a pointer from an earlier call is dead after this one.
// Entries of 30 and 6 bytes give 36 bytes, the second starting at offset 30.
const uint8_t* MediaFormat::decoderConfig(uint64_t* size) {
    freeNonNull(allocator_, joined_);
    joined_ = nullptr;
    joinedSize_ = 0;
    uint32_t count = 0;
    const TRELLAN::DecoderSpecificInfo* entries = decoderConfigList(&count);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += entries[i].data.size();
    if (total > 0) {
        joined_ = static_cast<uint8_t*>(allocator_->allocate(total, 1));
        if (joined_) {
            uint64_t at = 0;
            for (uint32_t i = 0; i < count; ++i) {
                Memory::copy(joined_ + at, entries[i].data.elements, entries[i].data.size());
                at += entries[i].data.size();
            }
            // Set only once the buffer exists, so a failed allocation reports null with size 0.
            joinedSize_ = total;
        }
    }
    if (size) *size = joinedSize_;
    return joined_;
}

const TRELLAN::DecoderSpecificInfo* MediaFormat::decoderConfigList(uint32_t* count) const {
    if (count) *count = config_ ? config_->count : 0;
    // Points into the shared configuration, so it is valid only while someone still holds that
    // object.
    return config_ ? config_->entries : nullptr;
}

void MediaFormat::setDecoderConfig(const TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>& entries,
                                   uint32_t index) {
    // Only a video track's configuration gets a record. If the copy fails, null is stored and the
    // track has no entries.
    setDecoderConfig(makeSampleEntryConfig(entries, (typeFlags_ & TRELLAN::kTrackTypeVideo) != 0),
                     index);
}

void MediaFormat::setDecoderConfig(SharedSampleEntryConfig config, uint32_t index) {
    // Drops this format's share of the previous configuration; other holders keep theirs. The
    // joined buffer keeps the old bytes until decoderConfig runs again.
    config_ = std::move(config);
    configIndex_ = index;
}

const SampleEntryRecord& MediaFormat::entryRecord() const {
    // A reference is returned, so the null answer needs an object that outlives the call.
    static const SampleEntryRecord kNone;
    return config_ ? config_->record : kNone;
}

void MediaFormat::setYawRange(float minimumDeg, float maximumDeg) {
    // Stored as given, without sorting: 350 to 10 means the sector through 0, and swapping the two
    // would describe the rest of the circle.
    yawMinDeg_ = minimumDeg;
    yawMaxDeg_ = maximumDeg;
}

void MediaFormat::yawRange(float* minimumDeg, float* maximumDeg) const {
    if (minimumDeg) *minimumDeg = yawMinDeg_;
    if (maximumDeg) *maximumDeg = yawMaxDeg_;
}

}  // namespace ZEL
