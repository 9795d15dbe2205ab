#pragma once
// The library's 64-bit text hash: FNV-1a with the 32-bit offset basis and prime held in 64 bits,
// each byte sign-extended before the XOR. The values are part of what the library stores and
// compares, so the variant is kept exactly ("a" gives 0x811D68E40C292C). Null hashes as the
// empty text. No state; any thread.

#include <cstdint>

namespace ZEL {

uint64_t hashString(const char* text);

}  // namespace ZEL
