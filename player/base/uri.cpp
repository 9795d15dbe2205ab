/*
 * Splits URI texts by searching for a separator and cutting out the piece beside it by character
 * position. Most operations first copy the input into a fixed string, which also turns null or
 * unsuitable input into an empty result. The file operations build on each other: fileUri uses
 * fileName, which in turn requires extension to find something.
 */
#include "player/base/uri.h"

#include "player/base/file_system.h"

namespace ZEL {
namespace {

constexpr const char* kDot = ".";
constexpr const char* kSlash = "/";
constexpr const char* kSchemeSeparatorText = "://";
constexpr uint64_t kSchemeSeparatorCharacters = 3;

FixedString1024 empty() {
    return FixedString1024::emptyText();
}

}  // namespace

const FixedString16& Uri::dot() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const FixedString16 s(kDot);
    return s;
}

const FixedString16& Uri::slash() {
    static const FixedString16 s(kSlash);
    return s;
}

const FixedString16& Uri::schemeSeparator() {
    static const FixedString16 s(kSchemeSeparatorText);
    return s;
}

FixedString1024 Uri::scheme(const char* text) {
    FixedString1024 s(text);
    int64_t at = s.findText(kSchemeSeparatorText, 0);
    if (at < 0) return empty();
    return s.substring(0, static_cast<uint64_t>(at) + kSchemeSeparatorCharacters);
}

bool Uri::hasScheme(const char* text) {
    // Searches the caller's text directly, without the fixed-string copy, so the 1024-byte limit
    // does not apply here.
    return findText(text, kSchemeSeparatorText, 0) >= 0;
}

FixedString1024 Uri::path(const char* text) {
    FixedString1024 s(text);
    if (!s.hasText()) return empty();
    int64_t at = s.findText(kSchemeSeparatorText, 0);
    if (at < 0) return s;
    return s.substring(static_cast<uint64_t>(at) + kSchemeSeparatorCharacters, kFromEnd);
}

FixedString1024 Uri::extension(const char* text) {
    FixedString1024 s(text);
    int64_t at = s.findTextReverse(kDot, kFromEnd);
    // Covers both no dot (-1) and a leading dot (0), so ".profile" has no extension; "a.tar.gz"
    // finds 5 and gives "gz".
    if (at <= 0) return empty();
    return s.substring(static_cast<uint64_t>(at) + 1, kFromEnd);
}

FixedString1024 Uri::stripExtension(const char* text) {
    FixedString1024 s(text);
    if (!s.hasText()) return empty();
    int64_t at = s.findTextReverse(kDot, kFromEnd);
    if (at <= 0) return s;
    return s.substring(0, static_cast<uint64_t>(at));
}

FixedString1024 Uri::fileName(const char* text) {
    FixedString1024 s(text);
    // "dir/readme" ends here as empty, while "dir/a.mp4" goes on, finds the slash at 3 and gives
    // "a.mp4".
    if (extension(text).isEmpty()) return empty();
    int64_t at = s.findTextReverse(kSlash, kFromEnd);
    if (at < 0) return empty();
    return s.substring(static_cast<uint64_t>(at) + 1, kFromEnd);
}

FixedString1024 Uri::fileUri(const char* text) {
    FixedString1024 out(kSchemeFile);
    if (!out.append(fileName(text))) return empty();
    return out;
}

FixedString1024 Uri::substring(const char* text, uint64_t first, uint64_t count) {
    FixedString1024 s(text);
    return s.substring(first, count);
}

}  // namespace ZEL
