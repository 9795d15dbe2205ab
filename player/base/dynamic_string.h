#pragma once
// Growable UTF-8 text whose bytes live in a Vector from a MemoryAllocator; used for short JSON and
// log texts.
//
// size() counts the terminating zero: 0 is no text at all (data() null), 1 the empty text.
// Growth is exact-fit (pushing one byte into a full string grows the capacity by one). When
// storage cannot be had the operation leaves the string as it was and returns false.
//
// Plain value; one thread at a time.

#include <cstdarg>
#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/base/text.h"
#include "player/base/vector.h"

namespace ZEL {

class String {
public:
    // No storage until the text (with its zero) is inserted; null text: no text at all.
    // A null allocator uses currentAllocator().
    explicit String(MemoryAllocator* allocator = nullptr, const char* text = nullptr);
    // Storage of capacity + 1 bytes at once (none when capacity is kFromEnd), then the zero: the
    // empty text.
    String(MemoryAllocator* allocator, uint64_t capacity);
    // Same allocator; a copy of a string without text is the empty text.
    String(const String& other);
    String& operator=(const String& other);
    // A null text leaves the string unchanged.
    String& operator=(const char* text);
    ~String();

    // Returns the storage: no text at all.
    void clear();

    MemoryAllocator* allocator() const { return allocator_; }
    const char* data() const { return bytes_.size() ? bytes_.data() : nullptr; }
    char* data() { return bytes_.size() ? bytes_.data() : nullptr; }
    uint64_t size() const { return bytes_.size(); }
    uint64_t capacity() const { return bytes_.capacity(); }
    uint64_t characterCount() const { return ZEL::characterCount(data()); }
    bool isEmpty() const { return bytes_.size() < 2; }

    // Raw byte forms (index in bytes; push and appendBytes write at the end, after the zero).
    bool insert(uint64_t index, const void* source, uint64_t count);
    bool push(char byte);
    bool appendBytes(const void* source, uint64_t count);

    // Text forms: inserted before the zero (a string without text first becomes the empty text).
    bool append(const char* text);
    bool appendCharacters(const char* text, uint64_t k);
    bool append(const String& other);
    // The first `count` bytes of text (not checked for a zero inside).
    bool appendText(const char* text, uint64_t count) { return appendTextBytes(text, count); }
    // Formats with the C library's formatting at the end of the text. Adds nothing when the
    // formatted text is empty or the format is null.
    bool appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool appendFormatV(const char* format, va_list arguments);

    bool reserve(uint64_t bytes);
    bool resize(uint64_t size);
    // Resize, and the byte at size - 1 becomes zero.
    bool resizeWithTerminator(uint64_t size);

    bool operator==(const String& other) const { return compareText(data(), other.data()) == 1; }
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator==(const char* text) const { return compareText(data(), text) == 1; }
    bool operator!=(const char* text) const { return !(*this == text); }
    int compare(const char* text) const { return compareText(data(), text); }

    int64_t findText(const char* pattern, uint64_t start = 0) const {
        return ZEL::findText(data(), pattern, start);
    }
    // start 0 means from the last position where the pattern fits.
    int64_t findTextReverse(const char* pattern, uint64_t start = 0) const;

    // Characters first .. first + count - 1, same allocator, clamped as for fixed strings.
    String substring(uint64_t first, uint64_t count) const;

private:
    bool appendTextBytes(const char* text, uint64_t count);

    MemoryAllocator* allocator_;
    Vector<char> bytes_;
};

}  // namespace ZEL
