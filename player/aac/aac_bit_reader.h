#pragma once
// Reads an AAC bitstream most significant bit first, within a buffer of known size.
//
// Reads past the end return zero bits and mark the reader as overrun; the parsers check
// overrun() at element boundaries and fail the frame, so a truncated or hostile unit can never
// make the decoder touch memory behind the caller's buffer. Not thread-safe; one per parse.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dulaudiodecoder {

class AacBitReader {
public:
    AacBitReader() = default;
    AacBitReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    // The next 32 bits without consuming them (zeros past the end).
    uint32_t peek32() const {
        const size_t byte = pos_ >> 3;
        return static_cast<uint32_t>((load(byte) << (pos_ & 7)) >> 32);
    }
    // n = 0..32 bits.
    uint32_t peek(int n) const { return n == 0 ? 0 : peek32() >> (32 - n); }
    uint32_t read(int n) {
        const uint32_t v = peek(n);
        pos_ += static_cast<size_t>(n);
        return v;
    }
    uint32_t readBit() { return read(1); }
    void skip(size_t n) { pos_ += n; }
    // Skips to the next multiple of 8 bits counted from the start; returns the bits skipped.
    int byteAlign() {
        const int skipped = static_cast<int>((8 - (pos_ & 7)) & 7);
        pos_ += static_cast<size_t>(skipped);
        return skipped;
    }

    size_t bitsRead() const { return pos_; }
    size_t bitSize() const { return size_ * 8; }
    size_t bitsLeft() const { return pos_ >= size_ * 8 ? 0 : size_ * 8 - pos_; }
    bool overrun() const { return pos_ > size_ * 8; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint64_t load(size_t byte) const {
        if (byte + 8 <= size_) {
            uint64_t v;
            std::memcpy(&v, data_ + byte, 8);
            return __builtin_bswap64(v);
        }
        uint64_t v = 0;
        for (size_t i = 0; i < 8; ++i) {
            v = (v << 8) | (byte + i < size_ ? data_[byte + i] : 0u);
        }
        return v;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

}  // namespace dulaudiodecoder
