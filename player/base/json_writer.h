#pragma once
// Incremental JSON text: members or elements are appended one by one and the text is finished by
// close(). The library writes JSON only for its own usage events and device description and never
// parses it. Key and text values are escaped (quote, backslash, control characters), and bytes
// that are not UTF-8 become U+FFFD, so that the text stays valid JSON whatever they hold; addRaw()
// copies JSON text unchanged.
//
// A writer whose text has fewer than two bytes (size with the zero below 2) is "empty". close()
// does not end the writer: later appends continue the text. When the text cannot grow the member
// is not added and nothing reports it.
//
// One thread at a time.

#include <cstdint>

#include "player/base/dynamic_string.h"

namespace ZEL {

class JsonObject {
public:
    // Storage for initialCapacity + 1 bytes; the empty text.
    explicit JsonObject(uint64_t initialCapacity);
    virtual ~JsonObject();

    // Each returns false, writing nothing, when the key has no characters. A null value text
    // writes nothing in its place (the quotes remain). The member is written after "{" when the
    // writer is empty and "," otherwise.
    bool addString(const char* key, const char* value);
    bool addInt(const char* key, int32_t value);         // "%d"
    bool addInt64(const char* key, int64_t value);       // "%lld"
    bool addUInt64(const char* key, uint64_t value);     // "%llu"
    bool addFloat(const char* key, float value);         // "%f" of the value as double
    bool addRaw(const char* key, const char* jsonText);  // jsonText unchanged

    // When not empty appends "}" and, if newline, "\n". Returns the text (the empty text when
    // empty).
    const char* close(bool newline);
    // The text becomes the empty text.
    virtual void clear();
    // 0 when empty, otherwise the character count of the text plus one.
    virtual uint64_t length() const;

    // The text so far (never null).
    const char* text() const;
    bool isEmpty() const;

    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

protected:
    bool beginMember(String& member, const char* key) const;
    bool commit(const String& member);

    String text_;
};

class JsonArray : public JsonObject {
public:
    explicit JsonArray(uint64_t initialCapacity);
    ~JsonArray() override;

    // Each element is written after "[" when the writer is empty or not started, after ","
    // otherwise (none right after the opening "[").
    bool addInt(int32_t value);    // "%d"
    bool addInt64(int64_t value);  // "%lld"
    // False, writing nothing, when the value has no characters.
    bool addString(const char* value);
    bool addRaw(const char* jsonText);  // unchanged

    // When not empty appends "]" and, if newline, "\n". Returns the text.
    const char* close(bool newline);

private:
    bool beginElement(String& element);
    bool commitElement(const String& element);

    bool started_ = false;
};

}  // namespace ZEL
