#pragma once
// The text of the launch counting's store: one "name=value" per line. Lines without "=" are kept
// as they stand; the first line of a name is the one that counts.
//
// Names and values are checked before they are written: a name may not be empty or hold "=",
// a line break or a zero, a value no line break, so that no text (a program path, say) can end
// a line early and slip another value into the store.
//
// No state; any thread.

#include <cstdint>

#include "player/base/dynamic_string.h"

namespace ZEL {

struct KeyValueText {
    static bool isValidName(const char* name);
    static bool isValidValue(const char* value);

    // The value of the first line of that name in the `size` bytes at text: *value points into
    // text, *valueBytes is its length without the line end ("\n" or "\r\n"). False when absent.
    static bool find(const char* text, uint64_t size, const char* name, const char** value,
                     uint64_t* valueBytes);

    // out becomes text with that name's lines removed and, when value is not null, "name=value"
    // in place of the first of them (or as a new last line). False when out cannot grow.
    static bool rewrite(const char* text, uint64_t size, const char* name, const char* value,
                        String& out);
};

}  // namespace ZEL
