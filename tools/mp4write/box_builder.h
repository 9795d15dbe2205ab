// Appends big-endian fields and nested boxes to a byte vector; sizes are patched when a box
// is closed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mp4write {

// Grows one byte vector holding a tree of length-prefixed boxes in big-endian order. A box begins
// with open or openFull, which leave a placeholder size and return the box's offset; its fields
// and children are appended, then close writes the real size over the placeholder. Offsets serve
// as handles because they stay valid when the vector reallocates. Close a box right after its last
// content, since its size runs to the current end of the vector.
class BoxBuilder {
public:
    std::vector<uint8_t>& bytes() { return b_; }

    // Opens a box; `large` writes a 64-bit size. Answers the handle for close().
    size_t open(const char* type, bool large = false) {
        size_t at = b_.size();
        u32(large ? 1 : 0);
        fourcc(type);
        if (large) u64(0);
        return at;
    }
    size_t openFull(const char* type, uint8_t version, uint32_t flags) {
        size_t at = open(type);
        u8(version);
        u24(flags);
        return at;
    }
    void close(size_t at) {
        uint64_t size = b_.size() - at;
        // A placeholder of 1 marks a box opened as large, whose 64-bit size follows the type at
        // offset 8. A plain box of 20 bytes gets 00 00 00 14.
        if (readU32(at) == 1) {
            for (int i = 0; i < 8; ++i) b_[at + 8 + i] = uint8_t(size >> (56 - 8 * i));
        } else {
            for (int i = 0; i < 4; ++i) b_[at + i] = uint8_t(size >> (24 - 8 * i));
        }
    }

    void u8(uint32_t v) { b_.push_back(uint8_t(v)); }
    void u16(uint32_t v) { be(v, 2); }
    void u24(uint32_t v) { be(v, 3); }
    void u32(uint32_t v) { be(v, 4); }
    void u64(uint64_t v) { be(v, 8); }
    void f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u64(bits);
    }
    void fourcc(const std::string& s) {
        // A shorter name is padded with spaces, a longer one cut.
        for (size_t i = 0; i < 4; ++i) u8(i < s.size() ? uint8_t(s[i]) : ' ');
    }
    void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
    void bytes(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
    void bytes(const uint8_t* p, size_t n) { b_.insert(b_.end(), p, p + n); }

private:
    void be(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) b_.push_back(uint8_t(v >> (8 * i)));
    }
    uint32_t readU32(size_t at) const {
        return (uint32_t(b_[at]) << 24) | (uint32_t(b_[at + 1]) << 16) |
               (uint32_t(b_[at + 2]) << 8) | b_[at + 3];
    }
    std::vector<uint8_t> b_;
};

}  // namespace mp4write
