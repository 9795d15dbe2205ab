// A bounds-checked big-endian reader over a byte range. Every read checks the bytes left
// first; a failed read sets the cursor's failed flag, answers 0 and moves nothing, so a
// parser can read a whole record and check ok() once.
#pragma once

#include <cstdint>
#include <cstring>

namespace trellan {

class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    uint64_t left() const { return size_ - pos_; }
    uint64_t position() const { return pos_; }
    const uint8_t* here() const { return data_ + pos_; }
    bool ok() const { return !failed_; }
    void fail() { failed_ = true; }

    bool skip(uint64_t n) {
        if (!take(n)) return false;
        pos_ += n;
        return true;
    }
    uint8_t u8() { return static_cast<uint8_t>(readBe(1)); }
    uint16_t u16() { return static_cast<uint16_t>(readBe(2)); }
    uint32_t u24() { return static_cast<uint32_t>(readBe(3)); }
    uint32_t u32() { return static_cast<uint32_t>(readBe(4)); }
    uint64_t u64() { return readBe(8); }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double f64() {
        uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Copies n bytes out; false (and failed) when fewer are left.
    bool bytes(void* out, uint64_t n) {
        if (!take(n)) return false;
        if (n != 0) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // A sub-cursor over the next n bytes, and moves past them.
    ByteCursor sub(uint64_t n) {
        if (!take(n)) return ByteCursor();
        ByteCursor c(data_ + pos_, n);
        pos_ += n;
        return c;
    }

private:
    bool take(uint64_t n) {
        if (failed_ || n > size_ - pos_) {
            failed_ = true;
            return false;
        }
        return true;
    }
    uint64_t readBe(int n) {
        if (!take(static_cast<uint64_t>(n))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return v;
    }

    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace trellan
