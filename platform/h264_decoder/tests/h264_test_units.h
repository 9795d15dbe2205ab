// NAL units made bit by bit for the decoder layer's tests: sequence and picture parameter sets,
// slice headers, and packets of them in the length form the decoder hands libavcodec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vektest {

using Bytes = std::vector<uint8_t>;

// Bits to a NAL unit's bytes: the header byte, the bits with their stop bit, emulation
// prevention.
class NalWriter {
public:
    void u(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
    }
    void ue(uint32_t v) {
        const uint64_t code = uint64_t(v) + 1;
        int length = 0;
        while ((code >> length) > 1) ++length;
        u(0, length);
        for (int i = length; i >= 0; --i) bits_.push_back((code >> i) & 1);
    }
    Bytes unit(uint8_t header) {
        std::vector<bool> bits = bits_;
        bits.push_back(true);  // the stop bit
        while (bits.size() % 8 != 0) bits.push_back(false);
        Bytes out = {header};
        int zeros = 0;
        for (size_t i = 0; i < bits.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t j = 0; j < 8; ++j) byte = uint8_t(byte << 1 | bits[i + j]);
            if (zeros >= 2 && byte <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

// A sequence parameter set of the given id declaring widthMbs x heightMbs macroblocks (more
// than 65,536 rows are coded as field pairs), with `bitDepth` bits a sample and chroma format
// `chroma` (1 4:2:0, 3 4:4:4): Baseline for 8-bit 4:2:0, High 10 or High 4:4:4 otherwise.
inline Bytes spsOf(uint32_t id, uint32_t widthMbs, uint32_t heightMbs, uint32_t bitDepth = 8,
                   uint32_t chroma = 1) {
    NalWriter w;
    const bool baseline = bitDepth == 8 && chroma == 1;
    const bool frames = heightMbs <= 65536;
    w.u(baseline ? 66 : chroma == 3 ? 244 : 110, 8), w.u(0, 8), w.u(62, 8), w.ue(id);
    if (!baseline) {
        w.ue(chroma);
        if (chroma == 3) w.u(0, 1);  // no separate colour planes
        w.ue(bitDepth - 8), w.ue(bitDepth - 8);
        w.u(0, 2);  // no bypass, no scaling matrices
    }
    w.ue(0), w.ue(2), w.ue(1), w.u(0, 1);  // frame numbers, picture order type 2, a reference
    w.ue(widthMbs - 1), w.ue(frames ? heightMbs - 1 : heightMbs / 2 - 1), w.u(frames, 1);
    if (!frames) w.u(0, 1);  // no macroblock-adaptive frames and fields
    w.u(1, 1), w.u(0, 2);    // direct 8x8 inference, no cropping, no VUI
    return w.unit(0x67);
}

// A picture parameter set of id ppsId that names sequence parameter set spsId, CAVLC unless
// `cabac`.
inline Bytes ppsOf(uint32_t ppsId, uint32_t spsId, bool cabac = false) {
    NalWriter w;
    w.ue(ppsId), w.ue(spsId), w.u(cabac, 1), w.u(0, 1), w.ue(0);  // no field order, one group
    return w.unit(0x68);
}

// The header of a slice (IDR or not) that names picture parameter set ppsId.
inline Bytes sliceOf(uint32_t ppsId, bool idr = false) {
    NalWriter w;
    w.ue(0), w.ue(7), w.ue(ppsId);  // first macroblock 0, an I slice
    return w.unit(idr ? 0x65 : 0x41);
}

// Units behind 4-byte lengths.
inline Bytes lengths(std::initializer_list<Bytes> units) {
    size_t total = 0;
    for (const Bytes& u : units) total += 4 + u.size();
    Bytes out;
    out.reserve(total);
    for (const Bytes& u : units) {
        const uint32_t n = uint32_t(u.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(n >> shift));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

}  // namespace vektest
