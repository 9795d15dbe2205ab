/*
 * Finds and replaces entries in a text of "name=value" lines, given as a byte range that needs no
 * terminating zero. Lookup and rewriting walk the text with the same line splitter and name test,
 * so they agree on which lines belong to a name. A lookup points into the caller's text; a rewrite
 * builds a complete new text and leaves the input as it was.
 */
#include "player/launch/key_value_text.h"

#include <cstring>

namespace ZEL {
namespace {

constexpr char kAssign = '=';
constexpr char kLineEnd = '\n';
constexpr char kReturn = '\r';

// One line of the text: [begin, end) without its "\n".
struct Line {
    const char* begin;
    const char* end;
};

// The line starting at `at`; the next one starts at line.end + 1 when line.end < limit.
Line lineAt(const char* at, const char* limit) {
    const void* lineEnd = std::memchr(at, kLineEnd, static_cast<size_t>(limit - at));
    return {at, lineEnd ? static_cast<const char*>(lineEnd) : limit};
}

bool lineHasName(const Line& line, const char* name, uint64_t nameBytes) {
    const uint64_t bytes = static_cast<uint64_t>(line.end - line.begin);
    // The length test comes first so that the byte at nameBytes lies within the line. For "token",
    // the line "token=" passes with an empty value, while "tokens=1" fails because byte 5 is "s".
    return bytes > nameBytes && line.begin[nameBytes] == kAssign &&
           std::memcmp(line.begin, name, nameBytes) == 0;
}

bool appendLine(String& out, const char* begin, uint64_t bytes) {
    return out.appendText(begin, bytes) && out.append("\n");
}

bool appendEntry(String& out, const char* name, const char* value) {
    return out.append(name) && out.append("=") && out.append(value) && out.append("\n");
}

}  // namespace

bool KeyValueText::isValidName(const char* name) {
    if (!name || !*name) return false;
    return std::strpbrk(name, "=\r\n") == nullptr;
}

bool KeyValueText::isValidValue(const char* value) {
    return value && std::strpbrk(value, "\r\n") == nullptr;
}

bool KeyValueText::find(const char* text, uint64_t size, const char* name, const char** value,
                        uint64_t* valueBytes) {
    if (!text || !isValidName(name)) return false;
    const uint64_t nameBytes = textLength(name);
    const char* limit = text + size;
    for (const char* at = text; at < limit;) {
        const Line line = lineAt(at, limit);
        if (lineHasName(line, name, nameBytes)) {
            const char* begin = line.begin + nameBytes + 1;
            const char* end = line.end;
            // Drops a single "\r"; the check against begin keeps an empty value from reaching back
            // to the "=".
            if (end > begin && end[-1] == kReturn) --end;
            *value = begin;
            *valueBytes = static_cast<uint64_t>(end - begin);
            return true;
        }
        // After a last line without "\n" this is limit + 1, which also ends the loop.
        at = line.end + 1;
    }
    return false;
}

bool KeyValueText::rewrite(const char* text, uint64_t size, const char* name, const char* value,
                           String& out) {
    // Cleared before text is read, so text must not point into out's own storage.
    out.clear();
    if (!out.append("")) return false;
    if (!isValidName(name) || (value && !isValidValue(value))) return false;
    const uint64_t nameBytes = textLength(name);
    // Starting as true makes a removal skip every matching line and the final append.
    bool written = value == nullptr;
    const char* limit = text ? text + size : text;
    for (const char* at = text; at && at < limit;) {
        const Line line = lineAt(at, limit);
        at = line.end + 1;
        if (lineHasName(line, name, nameBytes)) {
            // Later duplicates are dropped: setting a to 9 in "a=1\nb=2\na=3" gives "a=9\nb=2\n",
            // and a null value gives "b=2\n".
            if (written) continue;
            written = true;
            if (!appendEntry(out, name, value)) return false;
            continue;
        }
        // An unterminated last line gains its "\n" here, so an entry appended afterwards starts on
        // its own line.
        if (!appendLine(out, line.begin, static_cast<uint64_t>(line.end - line.begin))) {
            return false;
        }
    }
    return written || appendEntry(out, name, value);
}

}  // namespace ZEL
