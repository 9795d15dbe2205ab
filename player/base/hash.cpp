#include "player/base/hash.h"

namespace ZEL {
namespace {

// The 32-bit FNV-1a constants, deliberately held in 64 bits (see hash.h).
constexpr uint64_t kOffsetBasis = 0x811C9DC5u;
constexpr uint64_t kPrime = 0x01000193u;

}  // namespace

uint64_t hashString(const char* text) {
    uint64_t h = kOffsetBasis;
    if (!text) return h;
    for (const char* p = text; *p; ++p) {
        // Bytes of 0x80 and above are XORed sign-extended (0xC3 as 0xFFFFFFFFFFFFFFC3).
        h ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
        h *= kPrime;
    }
    return h;
}

}  // namespace ZEL
