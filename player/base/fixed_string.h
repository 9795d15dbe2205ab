#pragma once
// Length-prefixed UTF-8 text with inline capacity, for URIs, paths, roots and constants: no
// allocation.
//
// `length` counts the bytes in use INCLUDING the terminating zero: 0 is no text at all (data()
// is null), 1 is the empty text, n + 1 holds n bytes of text. N is the capacity in bytes including
// the zero, so at most N - 1 bytes of text fit.
//
// Nothing ever writes past the capacity: an operation that would not fit is refused, returns
// false and leaves the string as it was. Constructing from a text that does not fit gives no text
// at all (data() null, hasText() false), which callers treat as an error.
//
// Plain value; one thread at a time.

#include <cstdint>

#include "player/base/memory.h"
#include "player/base/text.h"

namespace ZEL {

template <uint64_t N>
class FixedString {
    static_assert(N >= 2, "room for at least one byte and the zero");

public:
    static constexpr uint64_t kCapacity = N;

    // No text at all.
    FixedString() = default;
    // Null gives no text at all; otherwise the text and its zero (no text at all when too long).
    FixedString(const char* text) { assign(text); }  // NOLINT: implicit by design, like a literal
    // A copy of a string without text is the empty text.
    FixedString(const FixedString& other) { copyFrom(other.data()); }
    template <uint64_t M>
    explicit FixedString(const FixedString<M>& other) {
        copyFrom(other.data());
    }
    FixedString& operator=(const FixedString& other) {
        if (this != &other) copyFrom(other.data());
        return *this;
    }
    // Moving keeps the state exactly, "no text at all" included, so that a function can hand
    // back a refusal by value.
    FixedString(FixedString&& other) noexcept { moveFrom(other); }
    FixedString& operator=(FixedString&& other) noexcept {
        if (this != &other) moveFrom(other);
        return *this;
    }

    // The empty text (length 1).
    static FixedString emptyText() {
        FixedString s;
        s.setEmpty();
        return s;
    }

    // Replaces the content with `text` (null: no text at all). False, leaving the content
    // unchanged, when it does not fit.
    bool assign(const char* text) {
        if (!text) {
            clear();
            return true;
        }
        uint64_t n = textLength(text);
        if (n + 1 > N) return false;
        Memory::copy(bytes_, text, n);
        bytes_[n] = 0;
        length_ = n + 1;
        return true;
    }

    // No text at all.
    void clear() { length_ = 0; }
    void setEmpty() {
        bytes_[0] = 0;
        length_ = 1;
    }

    const char* data() const { return length_ ? bytes_ : nullptr; }
    const char* bytes() const { return bytes_; }
    char* bytes() { return bytes_; }
    uint64_t length() const { return length_; }
    uint64_t capacity() const { return N; }
    uint64_t characterCount() const { return ZEL::characterCount(data()); }
    bool hasText() const { return length_ != 0; }
    // No characters (no text at all or the empty text).
    bool isEmpty() const { return length_ < 2; }

    bool operator==(const char* text) const { return compareText(data(), text) == 1; }
    bool operator!=(const char* text) const { return !(*this == text); }
    template <uint64_t M>
    bool operator==(const FixedString<M>& other) const {
        return compareText(data(), other.data()) == 1;
    }
    template <uint64_t M>
    bool operator!=(const FixedString<M>& other) const {
        return !(*this == other);
    }
    // compareText's result (-1, 0, 1, 2).
    int compare(const char* text) const { return compareText(data(), text); }

    // Moves the bytes from index to the end up by count and copies count bytes in at index.
    // False (nothing changes) when index is past the length or the result would not fit.
    bool insert(const void* source, uint64_t count, uint64_t index) {
        if (index > length_ || count > N - length_) return false;
        Memory::move(bytes_ + index + count, bytes_ + index, length_ - index);
        Memory::copy(bytes_ + index, source, count);
        length_ += count;
        return true;
    }

    // Raw forms: write at index length (after the zero, if any), for building a text byte by
    // byte before its zero is appended.
    bool appendByte(char byte) { return insert(&byte, 1, length_); }
    bool appendBytes(const void* source, uint64_t count) { return insert(source, count, length_); }

    // Text forms: insert before the zero (a string without text first becomes the empty text).
    bool append(const char* text) { return appendTextBytes(text, textLength(text)); }
    // The first k characters of text.
    bool appendCharacters(const char* text, uint64_t k) {
        if (k == 0) return appendTextBytes(text, 0);
        return appendTextBytes(text, characterPrefixLength(text, k - 1));
    }
    // As much of text as fits, cut where a character begins so that none is split (texts from
    // outside, such as hardware names, may be longer than the string). True when all of it fits.
    bool appendCut(const char* text) { return appendCut(text, textLength(text)); }
    // The same for the first `bytes` bytes of text (no zero among them).
    bool appendCut(const char* text, uint64_t bytes) {
        const uint64_t room = N - (length_ ? length_ : 1);
        if (bytes <= room) return appendTextBytes(text, bytes);
        uint64_t k = room;
        while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
        appendTextBytes(text, k);
        return false;
    }
    template <uint64_t M>
    bool append(const FixedString<M>& other) {
        return appendTextBytes(other.data(), other.length() ? other.length() - 1 : 0);
    }

    // Pointer to the character with that index; null when there is none.
    const char* characterAt(uint64_t index) const {
        if (index >= characterCount()) return nullptr;
        return bytes_ + byteOffsetOfCharacter(bytes_, index);
    }

    int64_t findText(const char* pattern, uint64_t start = 0) const {
        return ZEL::findText(data(), pattern, start);
    }
    int64_t findTextReverse(const char* pattern, uint64_t start = kFromEnd) const {
        return ZEL::findTextReverse(data(), pattern, start);
    }

    // Characters first .. first + count - 1 as a 1024-byte fixed string; count kFromEnd or past
    // the end means up to the end; the empty text when count is 0 or first is at or past the end.
    FixedString<1024> substring(uint64_t first, uint64_t count) const;

private:
    void moveFrom(const FixedString& other) {
        length_ = other.length_;
        Memory::copy(bytes_, other.bytes_, length_);
    }

    void copyFrom(const char* text) {
        if (!text) {
            setEmpty();
            return;
        }
        if (!assign(text)) clear();
    }

    bool appendTextBytes(const char* text, uint64_t count) {
        if (count > 0 && !text) return false;
        if (length_ == 0) {
            if (count + 1 > N) return false;
            setEmpty();
        }
        return insert(text, count, length_ - 1);
    }

    uint64_t length_ = 0;
    char bytes_[N] = {};
};

using FixedString16 = FixedString<16>;
using FixedString128 = FixedString<128>;
using FixedString1024 = FixedString<1024>;
using FixedString2048 = FixedString<2048>;

template <uint64_t N>
FixedString<1024> FixedString<N>::substring(uint64_t first, uint64_t count) const {
    FixedString<1024> out = FixedString<1024>::emptyText();
    uint64_t total = characterCount();
    if (count == 0 || first >= total) return out;
    uint64_t available = total - first;
    if (count > available) count = available;
    const char* begin = bytes_ + byteOffsetOfCharacter(bytes_, first);
    out.appendCharacters(begin, count);
    return out;
}

}  // namespace ZEL
