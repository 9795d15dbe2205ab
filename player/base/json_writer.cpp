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

// value in double quotation marks, escaped; a null value leaves just the quotes.
bool appendQuoted(String& out, const char* value) {
    if (!out.append("\"")) return false;
    if (value) {
        const char* run = value;
        const char* p = value;
        char scratch[8];
        for (; *p; ++p) {
            const char* escape = escapeOf(static_cast<unsigned char>(*p), scratch, sizeof scratch);
            if (!escape) continue;
            if (!out.appendText(run, static_cast<uint64_t>(p - run)) || !out.append(escape)) {
                return false;
            }
            run = p + 1;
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
