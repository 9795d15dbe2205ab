// A small JSON reader for the writer's track descriptions: objects, arrays, strings (with
// \" \\ \/ \n \t \uXXXX for ASCII), numbers, true, false, null. Depth-limited.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mp4write {

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    const Json& operator[](const std::string& key) const;
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
};

// Parses `text`; false with a message naming the byte position on error.
bool parseJson(const std::string& text, Json& out, std::string& error);

}  // namespace mp4write
