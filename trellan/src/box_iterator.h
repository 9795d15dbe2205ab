// Walks the child boxes of an in-memory box payload. Handles 32-bit sizes, 64-bit
// `largesize`, size 0 (the box runs to the end of its parent) and `uuid` extended types.
#pragma once

#include <cstdint>

#include "trellan/src/byte_cursor.h"

namespace trellan {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

class BoxIterator {
public:
    explicit BoxIterator(ByteCursor parent) : c_(parent) {}

    // Moves to the next child. False at the end of the parent, or when a header is broken
    // (then malformed() is true). Fewer than 8 bytes left at the end count as padding.
    bool next(uint32_t& type, ByteCursor& payload) {
        if (c_.left() < 8) return false;
        uint64_t size = c_.u32();
        type = c_.u32();
        uint64_t header = 8;
        if (size == 1) {
            if (c_.left() < 8) return bad();
            size = c_.u64();
            header = 16;
        } else if (size == 0) {
            size = c_.left() + header;
        }
        if (type == fourcc("uuid")) {
            if (c_.left() < 16) return bad();
            c_.skip(16);
            header += 16;
        }
        if (size < header || size - header > c_.left()) return bad();
        payload = c_.sub(size - header);
        return true;
    }
    bool malformed() const { return malformed_; }

private:
    bool bad() {
        malformed_ = true;
        return false;
    }
    ByteCursor c_;
    bool malformed_ = false;
};

}  // namespace trellan
