// Value types of the MP4 reader's interface: four-character codes, owning arrays and the
// per-track, per-sample and property records the reader fills.
//
// Ownership: the caller constructs every out-argument empty, the reader fills it, and the
// caller destroys it; a DynArray owns its elements. All types are header-only and allocate
// with the global operator new[], so either side of the library boundary may free them.
// Nothing here is thread-safe; a value is used by one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace TRELLAN {

// A four-character code ("avc1", "mp4a", "isom") kept as four characters and a terminating
// zero. Codes from files may hold any byte, including zero.
struct FourCC {
    char value[5] = {0, 0, 0, 0, 0};

    FourCC() = default;
    // Takes the first four characters of `text`; shorter texts are padded with zero bytes.
    explicit FourCC(const char* text) {
        if (text == nullptr) return;
        for (int i = 0; i < 4 && text[i] != 0; ++i) value[i] = text[i];
    }
    // Big-endian packing as stored in box headers: 0x61766331 is "avc1".
    static FourCC fromUint32(uint32_t code) {
        FourCC f;
        f.value[0] = static_cast<char>((code >> 24) & 0xFF);
        f.value[1] = static_cast<char>((code >> 16) & 0xFF);
        f.value[2] = static_cast<char>((code >> 8) & 0xFF);
        f.value[3] = static_cast<char>(code & 0xFF);
        return f;
    }
    uint32_t toUint32() const {
        return (uint32_t(uint8_t(value[0])) << 24) | (uint32_t(uint8_t(value[1])) << 16) |
               (uint32_t(uint8_t(value[2])) << 8) | uint32_t(uint8_t(value[3]));
    }
    const char* c_str() const { return value; }
    bool operator==(const FourCC& o) const { return std::memcmp(value, o.value, 4) == 0; }
    bool operator!=(const FourCC& o) const { return !(*this == o); }
    bool operator==(const char* text) const { return *this == FourCC(text); }
    bool operator!=(const char* text) const { return !(*this == FourCC(text)); }
};

// A counted, owning array: a 64-bit element count followed by a pointer to the elements.
// Elements must be default-constructible and copy-assignable. Allocation never throws:
// resize() answers false on failure, and a copy whose allocation fails comes out empty.
template <typename T>
struct DynArray {
    uint64_t count = 0;
    T* elements = nullptr;

    DynArray() = default;
    ~DynArray() { clear(); }
    DynArray(const DynArray& other) { copyFrom(other); }
    DynArray(DynArray&& other) noexcept : count(other.count), elements(other.elements) {
        other.count = 0;
        other.elements = nullptr;
    }
    DynArray& operator=(const DynArray& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    DynArray& operator=(DynArray&& other) noexcept {
        if (this != &other) {
            clear();
            count = other.count;
            elements = other.elements;
            other.count = 0;
            other.elements = nullptr;
        }
        return *this;
    }

    // Replaces the contents with n default-constructed elements. False when the memory
    // cannot be had; the array is then empty.
    bool resize(uint64_t n) {
        clear();
        if (n == 0) return true;
        if (n > SIZE_MAX / sizeof(T)) return false;
        elements = new (std::nothrow) T[static_cast<size_t>(n)];
        if (elements == nullptr) return false;
        count = n;
        return true;
    }
    // Replaces the contents with a copy of n elements; false (and empty) when out of memory.
    bool assign(const T* source, uint64_t n) {
        if (!resize(n)) return false;
        // A byte copy where the elements allow it: configuration records run to megabytes.
        std::copy(source, source + n, elements);
        return true;
    }
    void clear() {
        delete[] elements;
        elements = nullptr;
        count = 0;
    }

    uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](uint64_t i) { return elements[i]; }
    const T& operator[](uint64_t i) const { return elements[i]; }
    T* begin() { return elements; }
    T* end() { return elements + count; }
    const T* begin() const { return elements; }
    const T* end() const { return elements + count; }

private:
    void copyFrom(const DynArray& other) {
        if (!assign(other.elements, other.count)) clear();
    }
};

// Track type flags of TrackInformation::typeFlags.
constexpr uint32_t kTrackTypeVideo = 0x1;
constexpr uint32_t kTrackTypeAudio = 0x2;
constexpr uint32_t kTrackTypeTimedMetadata = 0x4;

// Feature flags of TrackInformation::featureFlags, stored in the track's `udta`/`vkft` box
// (docs/file-format.md): the audio track carries spatial audio.
constexpr uint32_t kFeatureSpatialAudio = 0x10;

// Repairs the reader made to a track's damaged timing (GetTrackTimingRepairs), as bits.
// An edit whose media time lies outside the track's media (it would show nothing) is ignored,
// as if the edit list did not hold it.
constexpr uint32_t kTimingRepairEditIgnored = 0x1;
// `stts` entries with a sample delta of 0 (samples at one decoding time) got the time the
// track's header leaves for them or, when it leaves too little, a share of the delta of the
// sample before them (after them, for samples at the very start).
constexpr uint32_t kTimingRepairZeroDeltasFilled = 0x2;
// The composition offsets (`ctts`) are ignored, every sample shown at its decoding time: an
// offset reached further than the track is long (a picture hours before or after all others),
// or the offsets put every sample at one presentation time.
constexpr uint32_t kTimingRepairOffsetsIgnored = 0x4;
// An AAC sound track's media header timescale is ignored and its sample entry's rate used: read
// at the header's timescale its table claimed far more time than its access units play, read at
// the entry's rate it fits them.
constexpr uint32_t kTimingRepairTimescaleReplaced = 0x8;
// An AAC sound track's deltas longer than any access unit lasts got the track's usual delta:
// with them the table claimed far more time than its access units play.
constexpr uint32_t kTimingRepairLongDeltasCut = 0x10;
// A track's empty edit is ignored, the track starting with the file: a sound's would have started
// it only after every picture of the file had ended; a video's would have started its pictures
// only after every sound had ended, and lasted longer than the pictures themselves plus a second.
constexpr uint32_t kTimingRepairDelayIgnored = 0x20;
// An AAC sound track's rate below 7350 Hz, the lowest AAC has (its configuration's explicit rate
// or its sample entry's rate field), is ignored: the track's times are bounded by the entry's
// rate, the media header's timescale or, when neither is a rate AAC has, the lowest rate.
constexpr uint32_t kTimingRepairRateIgnored = 0x40;

// Sample types of SampleInformation::sampleType.
constexpr uint32_t kSampleTypeNonSync = 0;
constexpr uint32_t kSampleTypeSync = 1;

// One reference of a track's `tref` box: the reference type ("cdsc", "hint", ...) and the
// referenced track ids in file order.
struct TrackReference {
    FourCC type;
    DynArray<uint32_t> trackIds;
};

// One sample of a track's table, in decoding order.
struct SampleInformation {
    uint32_t sampleId = 0;                // 0-based index in decoding order
    uint32_t sampleDescriptionIndex = 0;  // 1-based index into the track's `stsd` entries
    uint32_t sampleType = kSampleTypeNonSync;
    uint32_t segmentId = 0;   // always 0: the reader serves unfragmented files
    uint32_t sampleSize = 0;  // bytes as stored in the file
    // False for a picture the track's edit does not present that is still listed because a
    // picture the edit presents is decoded from it: one past the edit's end, or one before the
    // edit's start (a trim that starts after a key frame keeps the pictures from that key frame
    // on; their times clamp to the timeline's start). It is decoded, never shown. Samples past
    // the edit's end that nothing presented needs are not listed.
    bool presented = true;
};

struct TrackInformation {
    uint32_t trackId = 0;
    uint32_t typeFlags = 0;     // kTrackType* bits
    uint32_t featureFlags = 0;  // kFeature* bits
    // The track's alternate group (tkhd alternate_group) when another track the reader read is in
    // it; 0 when the group is 0 or the track is alone in it. The group's other members are the
    // other tracks of the list with the same value: a group is told once, not in every member.
    uint32_t alternateGroup = 0;
    DynArray<TrackReference> trackReferences;
    DynArray<SampleInformation> samples;
    // An upper bound, in bytes, of what GetTrackSampleData writes for any sample of this track
    // in the form the caller asks for. For video tracks it includes the parameter sets that
    // the start-code form may put in front of a sync sample.
    uint32_t maxSampleSize = 0;
};

// Presentation time of a sample in milliseconds on the movie timeline (after the edit list;
// samples before the start of the timeline, such as encoder priming, report 0), and its id.
struct TimestampIDPair {
    uint32_t timestampMs = 0;
    uint32_t sampleId = 0;
};

// Decoder configuration entry types (DecoderSpecificInfo::type).
constexpr uint32_t kConfigAvcC = 1;     // AVCDecoderConfigurationRecord, as stored in `avcC`
constexpr uint32_t kConfigHvcC = 2;     // HEVCDecoderConfigurationRecord, as stored in `hvcC`
constexpr uint32_t kConfigH264Sps = 3;  // one H.264 sequence parameter set NAL unit, no prefix
constexpr uint32_t kConfigH264Pps = 4;  // one H.264 picture parameter set NAL unit, no prefix
constexpr uint32_t kConfigDecoderSpecific = 5;  // MPEG-4 DecoderSpecificInfo payload of `esds`
                                                // (AAC: the AudioSpecificConfig)
constexpr uint32_t kConfigHevcVps = 6;          // one HEVC VPS NAL unit, no prefix
constexpr uint32_t kConfigHevcSps = 7;          // one HEVC SPS NAL unit, no prefix
constexpr uint32_t kConfigHevcPps = 8;          // one HEVC PPS NAL unit, no prefix
constexpr uint32_t kConfigPcm = 9;              // PCM layout, 12 bytes; see docs/file-format.md
constexpr uint32_t kConfigSpatialAudio = 36;    // spatial-audio metadata configuration (`spcC` box)

struct DecoderSpecificInfo {
    uint32_t type = 0;  // kConfig* value
    DynArray<uint8_t> data;
};

// One channel of a `chnl` box listed one by one.
struct ChannelLayout {
    uint8_t speakerPosition = 0;  // ISO/IEC 23001-8 output channel position; 126: explicit
    int16_t azimuth = 0;          // degrees, only meaningful when speakerPosition == 126
    int8_t elevation = 0;         // degrees, only meaningful when speakerPosition == 126
};

// Stream structure bits of chnlProperty::streamStructure.
constexpr uint8_t kStreamStructureChannels = 0x1;
constexpr uint8_t kStreamStructureObjects = 0x2;
// chnl speaker position that announces an explicit azimuth and elevation.
constexpr uint8_t kSpeakerPositionExplicit = 126;

// The channel layout box (`chnl`, version 0) of an audio sample description.
struct chnlProperty {
    uint8_t streamStructure = 0;  // kStreamStructure* bits
    uint8_t definedLayout = 0;    // 0: channels listed one by one in `channels`
    uint64_t omittedChannelsMap = 0;
    uint16_t channelCount = 0;  // the sample description's channel count
    // With definedLayout 0: at least channelCount entries. Otherwise empty.
    DynArray<ChannelLayout> channels;
    uint8_t objectCount = 0;  // with kStreamStructureObjects
};

// One frequency band of the spatial-audio analysis, in hertz.
struct FreqBandType {
    uint32_t lowHz = 0;
    uint32_t highHz = 0;
};

// One microphone of a capture array: direction in degrees, distance from the array centre
// in metres.
struct MicPositionType {
    float azimuthDeg = 0.f;
    float elevationDeg = 0.f;
    float distanceM = 0.f;
};

// The spatial-audio property box (`SpaC`) of a spatial-audio metadata sample description.
struct spaCProperty {
    DynArray<FreqBandType> frequencyBands;
    DynArray<DynArray<MicPositionType>> microphonePositions;  // one list per array
};

// The projection property box (`vrvC`) of a projection-metadata sample description: one u16
// per lens record in each sample of that description; the low byte is the lens id.
struct vrvCProperty {
    DynArray<uint16_t> lensEntries;
};

}  // namespace TRELLAN
