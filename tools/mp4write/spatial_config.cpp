/*
 * Turns the big-endian bytes of a spatial configuration into the band and microphone lists of a
 * SpacSpec. Each variable part is measured against the remaining bytes before it is read, because
 * the reader class does no checking of its own. Frequencies and microphones are first gathered in
 * local lists, and `spec` changes only after every check has passed, so a refused configuration
 * leaves it as it was.
 */
#include "tools/mp4write/spatial_config.h"

#include <cmath>
#include <cstring>

namespace mp4write {
namespace {

constexpr uint32_t kTopBandEdgeHz = 24000;
// Bounds the time slots; the bands have the tighter limit below.
constexpr uint32_t kMaxCount = 32767;
// The SpaC box holds the band count in one byte.
constexpr uint32_t kMaxSpacBands = 255;
constexpr double kDegreesPerRadian = 57.29577951308232;

// A forward cursor over bytes it does not own. The read methods do not check the end, so has()
// must cover them first.
class ByteReader {
public:
    explicit ByteReader(const Bytes& b) : bytes_(b) {}
    // Subtracts instead of adding n to the position, so a huge n cannot wrap around.
    bool has(size_t n) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= n; }
    uint32_t u8() { return bytes_[at_++]; }
    uint32_t u16() {
        uint32_t v = uint32_t(bytes_[at_]) << 8 | bytes_[at_ + 1];
        at_ += 2;
        return v;
    }
    float f32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | bytes_[at_ + i];
        at_ += 4;
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    void skip(size_t n) { at_ += n; }
    size_t offset() const { return at_; }

private:
    const Bytes& bytes_;
    size_t at_ = 0;
};

}  // namespace

bool spacFromConfig(const Bytes& config, SpacSpec& spec, std::string& error) {
    ByteReader r(config);
    if (!r.has(7)) {
        error = "spatial configuration shorter than its header";
        return false;
    }
    r.skip(3);  // block length and the unused byte
    const uint32_t slots = r.u16();
    const uint32_t bands = r.u16();
    if (slots < 1 || slots > kMaxCount || bands < 1 || bands > kMaxSpacBands) {
        error = "spatial configuration has " + std::to_string(bands) + " bands and " +
                std::to_string(slots) + " time slots";
        return false;
    }
    // The counts say how long the configuration must be: nothing is read before that is known.
    if (!r.has(size_t(bands) * 12 + 1)) {
        error = "spatial configuration cut short in its bands";
        return false;
    }
    std::vector<float> frequencies;
    for (uint32_t b = 0; b < bands; ++b) {
        frequencies.push_back(r.f32());
        r.skip(8);  // diffuse and direct gain
    }
    // The + 1 in the length check above pays for this byte.
    const uint32_t groups = r.u8();
    std::vector<MicPosition> mics;
    bool cut = false;
    for (uint32_t g = 0; g < groups && !cut; ++g) {
        cut = !r.has(1);
        if (cut) break;
        const uint32_t n = r.u8();
        cut = !r.has(size_t(n) * 12);
        if (cut) break;
        // The group borders are dropped: groups of 2 and 1 become microphones 0, 1 and 2 of one
        // list.
        for (uint32_t c = 0; c < n; ++c) {
            MicPosition p;
            p.azimuthDeg = static_cast<float>(r.f32() * kDegreesPerRadian);
            p.elevationDeg = static_cast<float>(r.f32() * kDegreesPerRadian);
            p.distanceM = r.f32();
            mics.push_back(p);
        }
    }
    // With 2 bands, 2 groups and 3 channels: 8 + 24 + 2 + 36 = 70 bytes. After a cut the list is
    // incomplete, hence the separate message first.
    const size_t expected = 8 + size_t(bands) * 12 + groups + mics.size() * 12;
    if (cut) {
        error = "spatial configuration cut short in its channels";
        return false;
    }
    if (config.size() != expected || r.offset() != expected) {
        error = "spatial configuration is " + std::to_string(config.size()) +
                " bytes; its counts ask for " + std::to_string(expected);
        return false;
    }
    if (mics.empty() || mics.size() > 255) {
        error = "spatial configuration has " + std::to_string(mics.size()) + " channels";
        return false;
    }
    spec.bands.clear();
    for (uint32_t b = 0; b < bands; ++b) {
        const float low = frequencies[b];
        const float high = b + 1 < bands ? frequencies[b + 1] : float(kTopBandEdgeHz);
        auto hz = [](float f) {
            // NaN, infinite and negative frequencies become 0; others are rounded, 2999.6 to 3000.
            return std::isfinite(f) && f > 0 ? static_cast<uint32_t>(std::lround(f)) : 0u;
        };
        spec.bands.emplace_back(hz(low), hz(high));
    }
    spec.arrays.assign(1, mics);
    return true;
}

}  // namespace mp4write
