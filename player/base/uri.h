#pragma once
// URI text operations. Results are 1024-byte fixed strings; positions and counts are characters.
// A text that does not fit into 1024 bytes gives empty results. No state; any thread.

#include <cstdint>

#include "player/base/fixed_string.h"

namespace ZEL {

struct Uri {
    // Up to and including the first "://"; empty when there is none.
    static FixedString1024 scheme(const char* text);
    static bool hasScheme(const char* text);
    // After the first "://"; the whole text when there is none.
    static FixedString1024 path(const char* text);
    // After the last "."; empty when there is no "." or the only one found is the first
    // character.
    static FixedString1024 extension(const char* text);
    // Before the last "."; the whole text when there is none or it is the first character.
    static FixedString1024 stripExtension(const char* text);
    // After the last "/", only when extension() is not empty and a "/" exists; else empty.
    static FixedString1024 fileName(const char* text);
    // "file://" + fileName(text).
    static FixedString1024 fileUri(const char* text);
    // Characters first .. first + count - 1 (see FixedString::substring).
    static FixedString1024 substring(const char* text, uint64_t first, uint64_t count);

    // The separators ".", "/" and "://".
    static const FixedString16& dot();
    static const FixedString16& slash();
    static const FixedString16& schemeSeparator();
};

}  // namespace ZEL
