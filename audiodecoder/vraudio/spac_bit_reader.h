#pragma once
// Reads the spatial metadata bitstreams: fields of 1..32 bits, most significant bit first,
// back to back without padding. Reading past the end wraps to the start of the buffer (never
// outside it); callers detect a short buffer by comparing bitsRead() with the length they expect.
#include <cstddef>
#include <cstdint>

namespace vraudio {

class SpacBitReader {
public:
    // Points the reader at `length` bytes and rewinds. An empty buffer reads as zeros.
    void reset(const uint8_t* data, std::size_t length);
    // Back to the first bit; the bit count restarts at 0.
    void rewind();

    // The next `bits` bits (1..32; other counts read nothing and give 0), most significant first.
    uint32_t read(int bits);
    // Passes over `bits` bits.
    void skip(uint64_t bits);
    // Passes over what is left of a partly read byte; returns the number of bits skipped.
    int byteAlign();

    // Every bit read, skipped or aligned past since the last reset or rewind.
    uint64_t bitsRead() const { return bitsRead_; }
    std::size_t bytesConsumed() const { return bytesConsumed_; }

private:
    // Takes `bits` (1..8) bits of the current position; they may span two bytes.
    uint32_t take(int bits);
    void advanceByte();
    uint8_t current() const { return length_ ? data_[position_] : 0; }

    const uint8_t* data_ = nullptr;
    std::size_t length_ = 0;
    int bitsLeft_ = 8;  // unread bits of the current byte
    std::size_t position_ = 0;
    std::size_t bytesConsumed_ = 0;
    uint64_t bitsRead_ = 0;
};

}  // namespace vraudio
