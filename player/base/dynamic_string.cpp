/*
 * Keeps text as a byte vector whose last element is normally the terminating zero. The text
 * appends go through appendTextBytes(), which inserts just before that zero, while formatted
 * appends grow the vector and print over the old zero. The raw forms (insert, push, appendBytes,
 * resize) don't maintain the zero, so a caller that mixes them with text forms must restore it.
 */
#include "player/base/dynamic_string.h"

#include <cstdio>

namespace ZEL {

String::String(MemoryAllocator* allocator, const char* text)
    : allocator_(allocator ? allocator : currentAllocator()), bytes_(allocator_) {
    if (text) bytes_.append(text, textLength(text) + 1);
}

String::String(MemoryAllocator* allocator, uint64_t capacity)
    : allocator_(allocator ? allocator : currentAllocator()), bytes_(allocator_) {
    if (capacity != kFromEnd) bytes_.reserve(capacity + 1);
    bytes_.push('\0');
}

String::String(const String& other) : allocator_(other.allocator_), bytes_(other.allocator_) {
    // A source without text has no zero to copy, so one is pushed to make the empty text.
    if (other.size()) {
        bytes_.append(other.bytes_.data(), other.bytes_.size());
    } else {
        bytes_.push('\0');
    }
}

String& String::operator=(const String& other) {
    if (this == &other) return *this;
    if (other.size() == 0) {
        // Keep the storage; the copy of a string without text is the empty text.
        if (bytes_.resize(1)) bytes_[0] = '\0';
        return *this;
    }
    // Only the bytes are assigned; allocator_ keeps its value from construction, unlike in the
    // copy constructor.
    bytes_ = other.bytes_;
    return *this;
}

String& String::operator=(const char* text) {
    if (!text) return *this;
    uint64_t n = textLength(text) + 1;
    // Room is secured before the old text is dropped, so a refused allocation leaves that text
    // intact.
    if (n > bytes_.capacity() && !bytes_.reserve(n)) return *this;
    bytes_.resize(0);
    bytes_.append(text, n);
    return *this;
}

String::~String() {
    clear();
}

void String::clear() {
    bytes_.clear();
}

bool String::insert(uint64_t index, const void* source, uint64_t count) {
    return bytes_.insert(index, static_cast<const char*>(source), count);
}

bool String::push(char byte) {
    return bytes_.push(byte);
}

bool String::appendBytes(const void* source, uint64_t count) {
    return bytes_.append(static_cast<const char*>(source), count);
}

bool String::appendTextBytes(const char* text, uint64_t count) {
    // Null is accepted with a count of 0, which append(const String&) passes for a string without
    // text; the call still creates the empty text if this string had none.
    if (count > 0 && !text) return false;
    if (bytes_.size() == 0) {
        // Text and zero in one request so that a refusal leaves no half-made text behind.
        if (!bytes_.reserve(count + 1)) return false;
        bytes_.push('\0');
    }
    // With "ab" the size is 3 and the insert lands at index 2, pushing the zero to the new end.
    return bytes_.insert(bytes_.size() - 1, text, count);
}

bool String::append(const char* text) {
    return appendTextBytes(text, textLength(text));
}

bool String::appendCharacters(const char* text, uint64_t k) {
    // Handled apart because k - 1 would wrap to the largest uint64_t.
    if (k == 0) return appendTextBytes(text, 0);
    return appendTextBytes(text, characterPrefixLength(text, k - 1));
}

bool String::append(const String& other) {
    return appendTextBytes(other.data(), other.size() ? other.size() - 1 : 0);
}

bool String::appendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    bool ok = appendFormatV(format, arguments);
    va_end(arguments);
    return ok;
}

bool String::appendFormatV(const char* format, va_list arguments) {
    uint64_t n = formattedLength(format, arguments);
    // False here also covers a format that yields no characters, so it doesn't always mean that
    // storage ran out.
    if (n == 0) return false;
    if (bytes_.size() == 0) {
        if (!bytes_.reserve(n + 1)) return false;
        bytes_.push('\0');
    }
    // Appending 2 characters to "ab" gives oldZero 2 and size 5; the formatter then fills bytes 2
    // to 4, its own zero included, hence the n + 1 limit.
    uint64_t oldZero = bytes_.size() - 1;
    if (!bytes_.resize(bytes_.size() + n)) return false;
    formatText(bytes_.data() + oldZero, n + 1, format, arguments);
    return true;
}

bool String::reserve(uint64_t bytes) {
    return bytes_.reserve(bytes);
}

bool String::resize(uint64_t size) {
    return bytes_.resize(size);
}

bool String::resizeWithTerminator(uint64_t size) {
    if (!bytes_.resize(size)) return false;
    // Size 0 has no last byte to set and leaves no text at all.
    if (size) bytes_[size - 1] = '\0';
    return true;
}

int64_t String::findTextReverse(const char* pattern, uint64_t start) const {
    return ZEL::findTextReverse(data(), pattern, start == 0 ? kFromEnd : start);
}

String String::substring(uint64_t first, uint64_t count) const {
    String out(allocator_, uint64_t{0});
    uint64_t total = characterCount();
    // The first >= total test must come before the subtraction below, which would otherwise wrap.
    // With 5 characters, first 3 and count 10, available is 2 and count becomes 2.
    if (count == 0 || first >= total) return out;
    uint64_t available = total - first;
    if (count > available) count = available;
    out.appendCharacters(data() + byteOffsetOfCharacter(data(), first), count);
    return out;
}

}  // namespace ZEL
