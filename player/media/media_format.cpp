#include "player/media/media_format.h"

#include <cstring>

#include "player/base/memory.h"

namespace ZEL {

MediaFormat::MediaFormat(uint32_t typeFlags, const TRELLAN::FourCC& codec, const char* presetMime)
    : allocator_(currentAllocator()), codec_(codec), typeFlags_(typeFlags) {
    // Only one preset exists in this system; keeping it as a flag avoids owning text.
    presetVorbis_ = presetMime && std::strcmp(presetMime, kMimeAudioVorbis) == 0;
}

MediaFormat::~MediaFormat() {
    freeNonNull(allocator_, joined_);
}

const char* MediaFormat::mimeType() const {
    if (presetVorbis_) return kMimeAudioVorbis;
    if (typeFlags_ & TRELLAN::kTrackTypeAudio) {
        if (codec_ == "mp4a") {
            return configCount_ > 0 && configs_[0].data.size() > 0 ? kMimeAudioLatm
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

const uint8_t* MediaFormat::decoderConfig(uint64_t* size) {
    freeNonNull(allocator_, joined_);
    joined_ = nullptr;
    joinedSize_ = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < configCount_; ++i) total += configs_[i].data.size();
    if (total > 0) {
        joined_ = static_cast<uint8_t*>(allocator_->allocate(total, 1));
        if (joined_) {
            uint64_t at = 0;
            for (uint32_t i = 0; i < configCount_; ++i) {
                Memory::copy(joined_ + at, configs_[i].data.elements, configs_[i].data.size());
                at += configs_[i].data.size();
            }
            joinedSize_ = total;
        }
    }
    if (size) *size = joinedSize_;
    return joined_;
}

const TRELLAN::DecoderSpecificInfo* MediaFormat::decoderConfigList(uint32_t* count) const {
    if (count) *count = configCount_;
    return configs_;
}

void MediaFormat::setDecoderConfig(const TRELLAN::DynArray<TRELLAN::DecoderSpecificInfo>& entries,
                                   uint32_t index) {
    for (uint32_t i = 0; i < configCount_; ++i) configs_[i] = TRELLAN::DecoderSpecificInfo{};
    configCount_ = 0;
    const uint64_t n = entries.size() < kMaxConfigEntries ? entries.size() : kMaxConfigEntries;
    for (uint64_t i = 0; i < n; ++i) {
        configs_[configCount_].type = entries[i].type;
        configs_[configCount_].data = entries[i].data;
        ++configCount_;
    }
    configIndex_ = index;
    if (!(typeFlags_ & TRELLAN::kTrackTypeVideo)) return;
    std::vector<uint8_t> record;
    for (uint64_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type != TRELLAN::kConfigAvcC) continue;
        record.assign(entries[i].data.begin(), entries[i].data.end());
        break;
    }
    entryRecord_ = std::make_shared<const std::vector<uint8_t>>(std::move(record));
}

void MediaFormat::setYawRange(float minimumDeg, float maximumDeg) {
    yawMinDeg_ = minimumDeg;
    yawMaxDeg_ = maximumDeg;
}

void MediaFormat::yawRange(float* minimumDeg, float* maximumDeg) const {
    if (minimumDeg) *minimumDeg = yawMinDeg_;
    if (maximumDeg) *maximumDeg = yawMaxDeg_;
}

}  // namespace ZEL
