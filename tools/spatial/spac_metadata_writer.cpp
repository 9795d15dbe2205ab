/*
 * Packs a metadata configuration, or the directions of one block, into bytes appended to the
 * caller's vector. Both writers check counts and vector sizes before they create a BitWriter, so a
 * refusal leaves the vector untouched and the loops can index without further tests. Configuration
 * floats go out as raw bit patterns, while block values first pass through the quantisers. No
 * state is kept between calls, and each call starts on a fresh byte.
 */
#include "tools/spatial/spac_metadata_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vekspatial {
namespace {

// pi as the decoder's dequantiser has it (single precision), so a code written from a
// dequantised angle comes back unchanged.
constexpr float kPi = 3.1415927f;
// Half of what the 16-bit field could hold, so its top bit stays 0.
constexpr int kMaxCount16 = 32767;
constexpr int kMaxBlockLength = 65535;
constexpr int kMaxGroupChannels = 255;

// Collects bits most significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
    // The low `bits` bits of value, highest first.
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            // A byte is added only when a bit needs it, so whole-byte fields leave no empty byte
            // at the end. As used_ starts at 0, bytes already in the vector are not altered.
            if (used_ == 0) out_->push_back(0);
            // The first bit of a byte lands in 0x80, the next in 0x40. As a first call, put(5, 3)
            // writes 101 and leaves the byte 0xA0.
            if ((value >> i) & 1u) out_->back() |= static_cast<uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void put_float(float v) {
        uint32_t bits = 0;
        // Copies the bit pattern without breaking the aliasing rules. put() then works on the
        // value, so the byte order of the machine does not matter: 1.0f becomes 3F 80 00 00.
        std::memcpy(&bits, &v, sizeof bits);
        put(bits, 32);
    }

private:
    std::vector<uint8_t>* out_;
    int used_ = 0;  // bits used in the last byte
};

int quantise(float value, float scale, int low, int high) {
    // NaN would pass through the clamp, and its conversion to int is undefined.
    if (!std::isfinite(value)) return 0;
    const double code = std::round(static_cast<double>(value) * scale);
    // Limited while still a double, because converting a value beyond the range of int is
    // undefined. Halves round away from zero: ratio 0.5 gives 127.5 and so code 128.
    return static_cast<int>(std::clamp(code, static_cast<double>(low), static_cast<double>(high)));
}

bool sized(const std::vector<float>& v, int count) {
    return static_cast<int>(v.size()) >= count;
}

}  // namespace

int spac_azimuth_code(float azimuthRad) {
    if (!std::isfinite(azimuthRad)) return 0;
    // pi/2 gives 128 and -pi gives -256, but pi would give 256 and is limited to 255, the largest
    // 9-bit two's complement value.
    return quantise(azimuthRad / kPi, 256.0f, -256, 255);
}

int spac_elevation_code(float elevationRad) {
    if (!std::isfinite(elevationRad)) return 0;
    // pi/2 gives 63 and -pi/2 gives -63; code -64 appears only for angles below -pi/2.
    return quantise(elevationRad / (kPi / 2.0f), 63.0f, -64, 63);
}

int spac_ratio_code(float ratio) {
    return quantise(ratio, 255.0f, 0, 255);
}

bool write_spac_config(const vrprocessor::SpacMetadataConfig& c, int blockLength,
                       std::vector<uint8_t>* out, std::string* error) {
    if (blockLength < 1 || blockLength > kMaxBlockLength) {
        *error = "block length " + std::to_string(blockLength) + " does not fit 16 bits";
        return false;
    }
    if (c.timeSlots < 1 || c.timeSlots > kMaxCount16 || c.bandCount < 1 ||
        c.bandCount > kMaxCount16) {
        *error = "time slots and bands must lie in 1..32767";
        return false;
    }
    if (c.transportChannels < 0 || c.transportChannels > kMaxGroupChannels) {
        *error = "one group holds at most 255 transport channels";
        return false;
    }
    // Longer vectors pass, and their surplus values are not written.
    if (!sized(c.bandFrequency, c.bandCount) || !sized(c.diffuseGain, c.bandCount) ||
        !sized(c.directGain, c.bandCount) || !sized(c.channelAzimuth, c.transportChannels) ||
        !sized(c.channelElevation, c.transportChannels) ||
        !sized(c.channelDistance, c.transportChannels)) {
        *error = "configuration vectors shorter than their counts";
        return false;
    }
    BitWriter w(out);
    w.put(static_cast<uint32_t>(blockLength), 16);
    w.put(0, 8);
    w.put(static_cast<uint32_t>(c.timeSlots), 16);
    w.put(static_cast<uint32_t>(c.bandCount), 16);
    for (int b = 0; b < c.bandCount; ++b) {
        w.put_float(c.bandFrequency[b]);
        w.put_float(c.diffuseGain[b]);
        w.put_float(c.directGain[b]);
    }
    w.put(1, 8);  // one group
    w.put(static_cast<uint32_t>(c.transportChannels), 8);
    for (int ch = 0; ch < c.transportChannels; ++ch) {
        w.put_float(c.channelAzimuth[ch]);
        w.put_float(c.channelElevation[ch]);
        w.put_float(c.channelDistance[ch]);
    }
    return true;
}

bool write_spac_block(const vrprocessor::SpacBlockMetadata& m, std::vector<uint8_t>* out,
                      std::string* error) {
    // Checks the number of rows before touching a row, then the length of each row that will be
    // read.
    const auto rows = [&](const std::vector<std::vector<float>>& v) {
        if (static_cast<int>(v.size()) < m.timeSlots) return false;
        for (int t = 0; t < m.timeSlots; ++t)
            if (!sized(v[t], m.bandCount)) return false;
        return true;
    };
    // Negative counts are caught first. Zero slots or bands are allowed: nothing is appended and
    // the result is true.
    if (m.timeSlots < 0 || m.bandCount < 0 || !rows(m.azimuth) || !rows(m.elevation) ||
        !rows(m.ratio)) {
        *error = "block metadata shorter than its counts";
        return false;
    }
    BitWriter w(out);
    for (int t = 0; t < m.timeSlots; ++t)
        for (int b = 0; b < m.bandCount; ++b) {
            // Two's complement in 9 and 7 bits: the low bits of the code.
            w.put(static_cast<uint32_t>(spac_azimuth_code(m.azimuth[t][b])) & 0x1FFu, 9);
            w.put(static_cast<uint32_t>(spac_elevation_code(m.elevation[t][b])) & 0x7Fu, 7);
            w.put(static_cast<uint32_t>(spac_ratio_code(m.ratio[t][b])), 8);
        }
    return true;
}

}  // namespace vekspatial
