/*
 * Cuts bit fields out of a byte buffer. Reads and the odd bits of a skip go through take, which
 * moves the shared cursor (position_, bitsLeft_), while the public calls count bitsRead_. The
 * buffer must outlive the reads, since only its pointer is kept.
 */
#include "audiodecoder/vraudio/spac_bit_reader.h"

namespace vraudio {

void SpacBitReader::reset(const uint8_t* data, std::size_t length) {
    data_ = data;
    length_ = data ? length : 0;
    rewind();
}

void SpacBitReader::rewind() {
    bitsLeft_ = 8;
    position_ = 0;
    bytesConsumed_ = 0;
    bitsRead_ = 0;
}

void SpacBitReader::advanceByte() {
    if (length_) position_ = (position_ + 1) % length_;
    ++bytesConsumed_;
    bitsLeft_ = 8;
}

uint32_t SpacBitReader::take(int bits) {
    uint32_t value;
    if (bitsLeft_ >= bits) {
        value = (current() >> (bitsLeft_ - bits)) & ((1u << bits) - 1u);
        bitsLeft_ -= bits;
        // Moving on at once keeps bitsLeft_ in 1..8, so that 8 means a byte boundary, as byteAlign
        // assumes.
        if (bitsLeft_ == 0) advanceByte();
        return value;
    }
    // The rest of this byte, then the missing low bits from the top of the next.
    const int high = bitsLeft_;
    // With 3 bits left and 8 wanted, high is 3 and low is 5: the three bits move up five places
    // and the next byte adds its top five.
    const int low = bits - high;
    value = current() & ((1u << high) - 1u);
    advanceByte();
    value = value << low | (current() >> (8 - low));
    bitsLeft_ = 8 - low;
    return value;
}

uint32_t SpacBitReader::read(int bits) {
    if (bits < 1 || bits > 32) return 0;
    bitsRead_ += static_cast<uint64_t>(bits);
    uint32_t value = 0;
    while (bits > 0) {
        const int chunk = bits < 8 ? bits : 8;
        value = value << chunk | take(chunk);
        bits -= chunk;
    }
    return value;
}

void SpacBitReader::skip(uint64_t bits) {
    bitsRead_ += bits;
    const uint64_t bytes = bits / 8;
    // Reducing the byte count first keeps the sum from overflowing on huge skips.
    if (length_) position_ = static_cast<std::size_t>((position_ + bytes % length_) % length_);
    bytesConsumed_ += static_cast<std::size_t>(bytes);
    int rest = static_cast<int>(bits % 8);
    if (rest) take(rest);
}

int SpacBitReader::byteAlign() {
    if (bitsLeft_ == 8) return 0;
    const int skipped = bitsLeft_;
    bitsRead_ += static_cast<uint64_t>(skipped);
    advanceByte();
    return skipped;
}

}  // namespace vraudio
