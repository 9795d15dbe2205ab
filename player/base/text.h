#pragma once
// Text functions on zero-terminated UTF-8. Positions and counts are CHARACTERS: a character is a
// byte that is not a UTF-8 continuation byte ((b & 0xC0) != 0x80). Null is allowed wherever a
// text is taken. The functions never read past a text's terminating zero, whatever its bytes
// (stray continuation bytes or a sequence cut short count as described above, never as a reason
// to skip ahead). No state; any thread.

#include <cstdarg>
#include <cstdint>

namespace ZEL {

// Bytes before the terminating zero; 0 for null.
uint64_t textLength(const char* text);
// Characters; 0 for null.
uint64_t characterCount(const char* text);
// Byte offset of the character with that index; 0 when the index is not below the count.
uint64_t byteOffsetOfCharacter(const char* text, uint64_t index);
// Bytes taken by characters 0 .. lastIndex (all of them when the text is shorter); 0 for null.
// For the first k characters pass k - 1.
uint64_t characterPrefixLength(const char* text, uint64_t lastIndex);
// Bytes of the character that ends at `end` (exclusive), scanning back no further than `begin`;
// 1 when no lead byte is found.
uint64_t previousCharacterLength(const char* end, const char* begin);

// Length-first comparison: -1 when either is null; 0 when a has fewer characters than b, 2 when
// more; with equal counts the bytes are compared as SIGNED 8-bit values (so bytes of 0x80 and
// above sort below ASCII): 0 when a is smaller, 2 when greater, 1 when equal.
int compareText(const char* a, const char* b);

// Distance in characters from `start` of the first match of `pattern` at or after `start`; -1
// when either is null, start is not below the text's character count, or there is no match. An
// empty pattern matches at start (0). Every byte of each pattern character takes part.
int64_t findText(const char* text, const char* pattern, uint64_t start);
// Character index of the last match that starts at or before `start`; start kFromEnd means the
// last position where the pattern fits. -1 when either is null, text is empty, the pattern does
// not fit from start, or there is no match.
constexpr uint64_t kFromEnd = ~uint64_t{0};
int64_t findTextReverse(const char* text, const char* pattern, uint64_t start);

// Characters (bytes) the C library's formatting would produce; 0 for a null format.
uint64_t formattedLength(const char* format, va_list arguments);
// Formats into out (at most size bytes, always terminated); returns what vsnprintf returns, or 0
// when out, size or format is missing.
int64_t formatText(char* out, uint64_t size, const char* format, va_list arguments);
int64_t formatText(char* out, uint64_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// True when the `length` bytes at text are well-formed UTF-8 (no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF). Null is valid only when
// length is 0.
bool isValidUtf8(const char* text, uint64_t length);
// The same for a zero-terminated text; false for null.
bool isValidUtf8(const char* text);

}  // namespace ZEL
