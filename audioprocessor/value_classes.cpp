// The exported value classes: LoudspeakerConfig, SpatialProcessorConfig, StreamConfig.
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "audioprocessor/named_layouts.h"
#include "vekaudioprocessor/value_classes.h"

namespace vekaudioprocessor {
namespace {

// Most channels any layout or stream may carry.
constexpr int kMaxLayoutChannels = 32;
// These two names carry no directions of their own: they keep the current channel count and start
// every position at (0, 0).
constexpr const char* kCustomLayout = "custom";
constexpr const char* kBypassLayout = "bypass";

}  // namespace

// The count and the list are separate because they can differ. After an unknown layout name the
// list is empty while the count stays; after a refused count the old list stays beside the new
// number. Code that reads positions must respect both.
struct LoudspeakerConfig::Impl {
    int channelCount = 0;
    std::vector<std::pair<double, double>> positions;  // (azimuth, elevation), degrees
    std::string name;
};

LoudspeakerConfig::LoudspeakerConfig() : impl_(new Impl) {}

// Each object owns its Impl alone, so a copy allocates a new one. Sharing the pointer would make
// both destructors delete it.
LoudspeakerConfig::LoudspeakerConfig(const LoudspeakerConfig& other)
    : impl_(new Impl(*other.impl_)) {}

LoudspeakerConfig& LoudspeakerConfig::operator=(const LoudspeakerConfig& other) {
    // Copies the contents into the existing Impl, so ownership of the pointer does not move.
    if (this != &other) *impl_ = *other.impl_;
    return *this;
}

LoudspeakerConfig::~LoudspeakerConfig() {
    delete impl_;
}

int LoudspeakerConfig::ChannelCount() const {
    return impl_->channelCount;
}

// The text belongs to this object and is valid only until the layout changes or the object is
// destroyed.
const char* LoudspeakerConfig::Layout() const {
    return impl_->name.c_str();
}

// On SP_ERROR_INDEX both outputs are left as the caller had them.
SP_ERROR LoudspeakerConfig::LoudspeakerPosition(int index, double& azimuth,
                                                double& elevation) const {
    // After a refused SetChannelCount the count and the list may differ: both bound the index.
    if (index < 0 || index >= impl_->channelCount ||
        index >= static_cast<int>(impl_->positions.size()))
        return SP_ERROR_INDEX;
    azimuth = impl_->positions[index].first;
    elevation = impl_->positions[index].second;
    return SP_ERROR_NONE;
}

// Stores the number before checking it, so a refused count such as 33 can still be read from
// ChannelCount, with name and positions untouched.
SP_ERROR LoudspeakerConfig::SetChannelCount(int count) {
    impl_->channelCount = count;
    if (count < 0 || count > kMaxLayoutChannels) return SP_ERROR_CHANNEL_MISMATCH;
    // Resets every position, even when the count is the same as before.
    return SetLayout(count == 0 ? "" : kCustomLayout);
}

// Clears the old layout before looking at the new name, so an unknown name leaves no layout but
// the old count.
SP_ERROR LoudspeakerConfig::SetLayout(const char* name) {
    impl_->name.clear();
    impl_->positions.clear();
    if (!name || name[0] == '\0') return SP_ERROR_NONE;

    const bool keepsCount =
        std::strcmp(name, kCustomLayout) == 0 || std::strcmp(name, kBypassLayout) == 0;
    const spatialprocessorint::NamedLayout* named = spatialprocessorint::find_named_layout(name);
    if (!named && !keepsCount) return SP_ERROR_UNKNOWN_LAYOUT;

    impl_->name = name;
    if (named) {
        // A named layout overrides any count set earlier, including a refused one.
        impl_->channelCount = named->count;
        for (int i = 0; i < named->count; ++i)
            impl_->positions.emplace_back(named->azimuths[i], named->elevations[i]);
    } else {
        // A count refused earlier may still be stored; the list never grows past the limit.
        const int n = impl_->channelCount < 0                    ? 0
                      : impl_->channelCount > kMaxLayoutChannels ? kMaxLayoutChannels
                                                                 : impl_->channelCount;
        // A stored count of 3 gives 3 entries, 33 gives 32 and -1 gives none; channelCount itself
        // is not corrected.
        impl_->positions.assign(static_cast<std::size_t>(n), {0.0, 0.0});
    }
    return SP_ERROR_NONE;
}

// Checks the layout, then the index, then the angles, and stores only when all pass, so a refused
// call leaves the position as it was.
SP_ERROR LoudspeakerConfig::SetLoudspeakerPosition(int index, double azimuth, double elevation) {
    if (impl_->name != kCustomLayout) return SP_ERROR_NOT_CUSTOM_LAYOUT;
    if (index < 0 || index >= impl_->channelCount ||
        index >= static_cast<int>(impl_->positions.size()))
        return SP_ERROR_INDEX;
    // Negated ranges so that NaN is refused as well.
    if (!(azimuth >= -180.0 && azimuth <= 180.0) || !(elevation >= -90.0 && elevation <= 90.0))
        return SP_ERROR_ANGLE;
    impl_->positions[index] = {azimuth, elevation};
    return SP_ERROR_NONE;
}

// Names are ignored: a custom layout with the directions of a named one is equal to it, provided
// the order matches.
bool operator==(const LoudspeakerConfig& a, const LoudspeakerConfig& b) {
    if (a.ChannelCount() != b.ChannelCount()) return false;
    // Count the positions each holds (they may be fewer than ChannelCount after a refusal).
    auto held = [](const LoudspeakerConfig& c) {
        int n = 0;
        double az, el;
        while (c.LoudspeakerPosition(n, az, el) == SP_ERROR_NONE) ++n;
        return n;
    };
    // Counting stops at the first refused index. A five-position layout whose count was set to 33
    // holds 5, so the loop below never reads past the list.
    const int n = held(a);
    if (n != held(b)) return false;
    for (int i = 0; i < n; ++i) {
        double az1 = 0, el1 = 0, az2 = 0, el2 = 0;
        a.LoudspeakerPosition(i, az1, el1);
        b.LoudspeakerPosition(i, az2, el2);
        if (az1 != az2 || el1 != el2) return false;
    }
    return true;
}

bool operator!=(const LoudspeakerConfig& a, const LoudspeakerConfig& b) {
    return !(a == b);
}

SpatialProcessorConfig::SpatialProcessorConfig()
    : maxInputChannels(0),
      outputChannels(0),
      reserved(0),
      outputMode(0),
      blockSize(0),
      sampleRate(0) {}

SpatialProcessorConfig::SpatialProcessorConfig(const SpatialProcessorConfig& other) = default;
SpatialProcessorConfig& SpatialProcessorConfig::operator=(const SpatialProcessorConfig& other) =
    default;
SpatialProcessorConfig::~SpatialProcessorConfig() = default;

namespace {

// Returns a new[] buffer that the caller must release with delete[]. Null gives a one-byte empty
// string, never a null pointer.
char* copy_name(const char* name) {
    const std::size_t n = name ? std::strlen(name) : 0;
    char* copy = new char[n + 1];
    // Skipped for length 0, since memcpy must not be given the null pointer that `name` may be.
    if (n) std::memcpy(copy, name, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

// Even a fresh object owns an empty string, so deviceName_ can be compared and freed without a
// null check.
StreamConfig::StreamConfig()
    : channelCount(0),
      sampleFormat(1),
      streamType(STREAM_CHANNEL_BED),
      deviceName_(copy_name(nullptr)) {}

// Duplicates the name because each object deletes its own buffer.
StreamConfig::StreamConfig(const StreamConfig& other)
    : channelCount(other.channelCount),
      sampleFormat(other.sampleFormat),
      streamType(other.streamType),
      inputLayout(other.inputLayout),
      deviceName_(copy_name(other.deviceName_)) {}

StreamConfig& StreamConfig::operator=(const StreamConfig& other) {
    if (this == &other) return *this;
    channelCount = other.channelCount;
    sampleFormat = other.sampleFormat;
    streamType = other.streamType;
    inputLayout = other.inputLayout;
    // Goes through the setter so that the old name is freed and the new one is a separate copy.
    SetDeviceName(other.deviceName_);
    return *this;
}

StreamConfig::~StreamConfig() {
    delete[] deviceName_;
}

// The old buffer is freed only once the copy exists, so a failed allocation also leaves the old
// name in place.
void StreamConfig::SetDeviceName(const char* name) {
    char* copy = copy_name(name);  // copy first: `name` may be our own buffer
    delete[] deviceName_;
    deviceName_ = copy;
}

// The pointer is borrowed and becomes invalid at the next SetDeviceName, assignment or
// destruction.
const char* StreamConfig::GetDeviceName() const {
    return deviceName_;
}

// Null is treated as the empty name. The comparison is exact, so "TZ1" does not match "tz1".
bool StreamConfig::DeviceNameMatches(const char* name) const {
    return std::strcmp(deviceName_, name ? name : "") == 0;
}

}  // namespace vekaudioprocessor
