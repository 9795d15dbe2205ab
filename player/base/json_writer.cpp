#include "player/base/json_writer.h"

#include <cstdio>

namespace ZEL {
namespace {

constexpr const char* kEmptyText = "";

// The escape of a byte that JSON does not allow raw inside a string, or null.
const char* escapeOf(unsigned char c, char* scratch, size_t scratchSize) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        default:
            break;
    }
    if (c < 0x20) {
        std::snprintf(scratch, scratchSize, "\\u%04x", c);
        return scratch;
    }
    return nullptr;
}

// U+FFFD, written in place of bytes that are not UTF-8: JSON text must be.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0 when it is not one:
// a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF or a
// sequence cut short (the terminating zero is never a continuation byte).
int utf8SequenceLength(const unsigned char* p) {
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80;  // bounds of the second byte (RFC 3629's table)
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high) return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return length;
}

// value in double quotation marks, escaped; a null value leaves just the quotes. Bytes that
// are not UTF-8 (a machine name read from firmware, say) become U+FFFD, one per byte.
bool appendQuoted(String& out, const char* value) {
    if (!out.append("\"")) return false;
    if (value) {
        const char* run = value;
        const char* p = value;
        char scratch[8];
        while (*p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            const char* escape = nullptr;
            if (c >= 0x80) {
                const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p));
                if (length > 0) {
                    p += length;
                    continue;
                }
                escape = kReplacementCharacter;
            } else {
                escape = escapeOf(c, scratch, sizeof scratch);
                if (!escape) {
                    ++p;
                    continue;
                }
            }
            if (!out.appendText(run, static_cast<uint64_t>(p - run)) || !out.append(escape)) {
                return false;
            }
            run = ++p;
        }
        if (!out.appendText(run, static_cast<uint64_t>(p - run))) return false;
    }
    return out.append("\"");
}

}  // namespace

JsonObject::JsonObject(uint64_t initialCapacity) : text_(nullptr, initialCapacity) {}

JsonObject::~JsonObject() = default;

const char* JsonObject::text() const {
    const char* t = text_.data();
    return t ? t : kEmptyText;
}

bool JsonObject::isEmpty() const {
    return text_.size() < 2;
}

// Builds `prefix"key":` into `member`; false when the key has no characters.
bool JsonObject::beginMember(String& member, const char* key) const {
    if (characterCount(key) == 0) return false;
    return member.append(isEmpty() ? "{" : ",") && appendQuoted(member, key) && member.append(":");
}

bool JsonObject::commit(const String& member) {
    return text_.append(member);
}

bool JsonObject::addString(const char* key, const char* value) {
    String member(text_.allocator(), uint64_t{0});
    if (!beginMember(member, key)) return false;
    if (appendQuoted(member, value)) commit(member);
    return true;
}

bool JsonObject::addInt(const char* key, int32_t value) {
    String member(text_.allocator(), uint64_t{0});
    if (!beginMember(member, key)) return false;
    if (member.appendFormat("%d", value)) commit(member);
    return true;
}

bool JsonObject::addInt64(const char* key, int64_t value) {
    String member(text_.allocator(), uint64_t{0});
    if (!beginMember(member, key)) return false;
    if (member.appendFormat("%lld", static_cast<long long>(value))) commit(member);
    return true;
}

bool JsonObject::addUInt64(const char* key, uint64_t value) {
    String member(text_.allocator(), uint64_t{0});
    if (!beginMember(member, key)) return false;
    if (member.appendFormat("%llu", static_cast<unsigned long long>(value))) commit(member);
    return true;
}

bool JsonObject::addFloat(const char* key, float value) {
    String member(text_.allocator(), uint64_t{0});
    if (!beginMember(member, key)) return false;
    if (member.appendFormat("%f", static_cast<double>(value))) commit(member);
    return true;
}

bool JsonObject::addRaw(const char* key, const char* jsonText) {
    String member(text_.allocator(), uint64_t{0});
    if (!beginMember(member, key)) return false;
    if (member.append(jsonText ? jsonText : kEmptyText)) commit(member);
    return true;
}

const char* JsonObject::close(bool newline) {
    if (!isEmpty()) text_.append(newline ? "}\n" : "}");
    return text();
}

void JsonObject::clear() {
    text_.resizeWithTerminator(1);
    if (text_.size() == 0) text_.append(kEmptyText);
}

uint64_t JsonObject::length() const {
    return isEmpty() ? 0 : text_.characterCount() + 1;
}

JsonArray::JsonArray(uint64_t initialCapacity) : JsonObject(initialCapacity) {}

JsonArray::~JsonArray() = default;

bool JsonArray::beginElement(String& element) {
    if (isEmpty() || !started_) return element.append("[");
    // No comma right after the opening bracket.
    int64_t lastOpen = text_.findTextReverse("[", 0);
    uint64_t lastIndex = text_.characterCount() - 1;
    if (lastOpen >= 0 && static_cast<uint64_t>(lastOpen) == lastIndex) return true;
    return element.append(",");
}

bool JsonArray::commitElement(const String& element) {
    if (!text_.append(element)) return false;
    started_ = true;
    return true;
}

bool JsonArray::addInt(int32_t value) {
    String element(text_.allocator(), uint64_t{0});
    if (beginElement(element) && element.appendFormat("%d", value)) commitElement(element);
    return true;
}

bool JsonArray::addInt64(int64_t value) {
    String element(text_.allocator(), uint64_t{0});
    if (beginElement(element) && element.appendFormat("%lld", static_cast<long long>(value))) {
        commitElement(element);
    }
    return true;
}

bool JsonArray::addString(const char* value) {
    if (characterCount(value) == 0) return false;
    String element(text_.allocator(), uint64_t{0});
    if (beginElement(element) && appendQuoted(element, value)) commitElement(element);
    return true;
}

bool JsonArray::addRaw(const char* jsonText) {
    String element(text_.allocator(), uint64_t{0});
    if (beginElement(element) && element.append(jsonText ? jsonText : kEmptyText)) {
        commitElement(element);
    }
    return true;
}

const char* JsonArray::close(bool newline) {
    if (!isEmpty()) text_.append(newline ? "]\n" : "]");
    return text();
}

}  // namespace ZEL
