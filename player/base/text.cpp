/*
 * Measures, searches, compares, formats and validates zero-terminated UTF-8, addressing text by
 * character index rather than by byte. Indexed lookups first take the byte length, then turn the
 * index into a byte offset through offsetOf, where a result equal to the length means the index is
 * past the end. Both searches compare bytes through matchesAt. Nothing is cached, so an indexed
 * lookup scans from the start of the text again. Only isValidUtf8 checks sequence structure; the
 * counting functions just tell lead bytes from continuation bytes.
 */
#include "player/base/text.h"

#include <cstdio>
#include <cstring>

namespace ZEL {
namespace {

inline bool isLeadByte(unsigned char b) {
    // Continuation bytes have the form 10xxxxxx. In C3 A9, C3 masks to C0 and counts as a
    // character, while A9 masks to 80 and does not.
    return (b & 0xC0) != 0x80;
}

// Byte offset of character `index` of a text with a known byte length, or `length` when the
// text has fewer characters.
uint64_t offsetOf(const char* text, uint64_t length, uint64_t index) {
    uint64_t seen = 0;
    for (uint64_t i = 0; i < length; ++i) {
        if (!isLeadByte(static_cast<unsigned char>(text[i]))) continue;
        // For the bytes 61 C3 A9 62, index 2 gives offset 3, because A9 is skipped without raising
        // seen.
        if (seen == index) return i;
        ++seen;
    }
    return length;
}

// The bytes of pattern match the text at byte offset `at` (bounded by the text's length).
bool matchesAt(const char* text, uint64_t textBytes, uint64_t at, const char* pattern,
               uint64_t patternBytes) {
    // Needs at <= textBytes, or the unsigned subtraction wraps and memcmp reads past the text. An
    // empty pattern matches even at the very end.
    if (patternBytes > textBytes - at) return false;
    return std::memcmp(text + at, pattern, patternBytes) == 0;
}

}  // namespace

uint64_t textLength(const char* text) {
    return text ? std::strlen(text) : 0;
}

uint64_t characterCount(const char* text) {
    if (!text) return 0;
    uint64_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (isLeadByte(*p)) ++count;
    }
    return count;
}

uint64_t byteOffsetOfCharacter(const char* text, uint64_t index) {
    if (!text) return 0;
    uint64_t length = textLength(text);
    uint64_t offset = offsetOf(text, length, index);
    // The past-the-end marker becomes 0 here, so callers cannot tell an index out of range from
    // the first character.
    return offset == length ? 0 : offset;
}

uint64_t characterPrefixLength(const char* text, uint64_t lastIndex) {
    if (!text) return 0;
    uint64_t length = textLength(text);
    // Adding 1 to the largest value would wrap to 0 and ask for the start of the text instead of
    // its end.
    if (lastIndex == ~uint64_t{0}) return length;
    // The prefix ends where character lastIndex + 1 begins.
    return offsetOf(text, length, lastIndex + 1);
}

uint64_t previousCharacterLength(const char* end, const char* begin) {
    if (!end || !begin || end <= begin) return 1;
    // The byte at begin is tested before the loop gives up, so p never moves below it. With C3 A9
    // before end, A9 is passed over and C3 gives 2.
    for (const char* p = end - 1;; --p) {
        if (isLeadByte(static_cast<unsigned char>(*p))) return static_cast<uint64_t>(end - p);
        if (p == begin) break;
    }
    return 1;
}

int compareText(const char* a, const char* b) {
    if (!a || !b) return -1;
    uint64_t ca = characterCount(a);
    uint64_t cb = characterCount(b);
    // Counts decide before any content is looked at, so "z" is smaller than "aa".
    if (ca < cb) return 0;
    if (ca > cb) return 2;
    for (; *a && *b; ++a, ++b) {
        // The explicit cast fixes the order whatever the platform's plain char is: C3 becomes -61
        // and sorts below 'a' (97).
        auto sa = static_cast<signed char>(*a);
        auto sb = static_cast<signed char>(*b);
        if (sa < sb) return 0;
        if (sa > sb) return 2;
    }
    // Equal character counts can still differ in byte length (stray continuation bytes); the
    // shorter text is then the smaller one so that 1 always means byte-equal.
    if (*a) return 2;
    if (*b) return 0;
    return 1;
}

int64_t findText(const char* text, const char* pattern, uint64_t start) {
    if (!text || !pattern) return -1;
    uint64_t textBytes = textLength(text);
    uint64_t patternBytes = textLength(pattern);
    uint64_t startByte = offsetOf(text, textBytes, start);
    if (startByte == textBytes) return -1;  // start is not below the character count
    int64_t distance = 0;
    for (uint64_t at = startByte; at < textBytes; ++at) {
        // A match may begin only at a character, and only characters raise distance. Looking for
        // "c" in "abcabc" from start 3 returns 2, not the absolute index 5.
        if (!isLeadByte(static_cast<unsigned char>(text[at]))) continue;
        if (matchesAt(text, textBytes, at, pattern, patternBytes)) return distance;
        ++distance;
    }
    return -1;
}

int64_t findTextReverse(const char* text, const char* pattern, uint64_t start) {
    if (!text || !pattern) return -1;
    uint64_t textChars = characterCount(text);
    if (textChars == 0) return -1;
    uint64_t patternChars = characterCount(pattern);
    if (patternChars > textChars) return -1;
    if (start == kFromEnd) {
        // Cannot wrap, since longer patterns were refused above. "ab" in "abcab" starts at 5 - 2 =
        // 3; an empty pattern starts at, and matches, the end of the text.
        start = textChars - patternChars;
    } else if (start > textChars - patternChars) {
        return -1;
    }
    uint64_t textBytes = textLength(text);
    uint64_t patternBytes = textLength(pattern);
    // The decrement sits in the test, so the body sees start down to 0 and the unsigned counter
    // still ends the loop. Each candidate is converted to a byte offset by a new scan from the
    // front.
    for (uint64_t candidate = start + 1; candidate-- > 0;) {
        uint64_t at = offsetOf(text, textBytes, candidate);
        if (matchesAt(text, textBytes, at, pattern, patternBytes)) {
            return static_cast<int64_t>(candidate);
        }
    }
    return -1;
}

uint64_t formattedLength(const char* format, va_list arguments) {
    if (!format) return 0;
    va_list copy;
    // vsnprintf uses up the list it is given; working on a copy lets the caller pass the same
    // arguments on to formatText afterwards.
    va_copy(copy, arguments);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

int64_t formatText(char* out, uint64_t size, const char* format, va_list arguments) {
    if (!out || size == 0 || !format) return 0;
    va_list copy;
    va_copy(copy, arguments);
    int n = std::vsnprintf(out, static_cast<size_t>(size), format, copy);
    va_end(copy);
    // The length the full text needs, without the zero: a value of size or more means the output
    // was cut, a negative one that formatting failed.
    return n;
}

int64_t formatText(char* out, uint64_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int64_t n = formatText(out, size, format, arguments);
    va_end(arguments);
    return n;
}

bool isValidUtf8(const char* text, uint64_t length) {
    if (!text) return length == 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint64_t i = 0;
    while (i < length) {
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        uint64_t extra;
        uint32_t cp;
        // The lead byte fixes how many continuation bytes must follow, and its remaining low bits
        // start the code point.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;  // continuation byte without a lead, overlong 0xC0/0xC1, or above F4
        }
        // i is below length, so this cannot wrap, and a sequence cut short is refused before its
        // missing bytes are read.
        if (extra > length - i - 1) return false;
        for (uint64_t k = 1; k <= extra; ++k) {
            unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;  // overlong
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;                                // surrogate
        // Lead byte F4 can still exceed the limit: F4 90 80 80 yields 0x110000.
        if (cp > 0x10FFFF) return false;
        i += extra + 1;
    }
    return true;
}

bool isValidUtf8(const char* text) {
    return text && isValidUtf8(text, textLength(text));
}

}  // namespace ZEL
