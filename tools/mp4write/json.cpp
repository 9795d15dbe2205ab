/*
 * Parses JSON text by recursive descent into a tree of Json nodes. parseJson resets the output and
 * hands the text to a Parser, whose value() reads one value at the current position and calls
 * itself for array items and object members. The helpers share a single cursor, pos_, which moves
 * only forward, so the place where it stops after a failure becomes the byte position in the error
 * message. The lookup operator then lets callers walk the finished tree without checking for
 * missing keys first.
 */
#include "tools/mp4write/json.h"

#include <cstdlib>

namespace mp4write {
namespace {

// Descriptions nest a few levels; this stops a runaway document.
constexpr int kMaxDepth = 32;

// Holds a reference to the text, not a copy, so the string must outlive the parser. The parsing
// methods answer false on malformed input and leave the message to parse().
class Parser {
public:
    explicit Parser(const std::string& t) : t_(t) {}

    bool parse(Json& out, std::string& error) {
        // Trailing whitespace is skipped before the end check, so a final newline is accepted but
        // a second value is not: "1 2" fails at byte 2.
        if (!value(out, 0) || (ws(), pos_ != t_.size())) {
            error = "JSON error at byte " + std::to_string(pos_);
            return false;
        }
        return true;
    }

private:
    void ws() {
        while (pos_ < t_.size() &&
               (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\r' || t_[pos_] == '\t'))
            ++pos_;
    }
    // The cursor moves only on a match, so value() can try one word after another from the same
    // position.
    bool lit(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (t_.compare(pos_, n, word) != 0) return false;
        pos_ += n;
        return true;
    }
    // Appends the decoded characters to s, so callers pass an empty string. It expects the cursor
    // on the opening quote and leaves it after the closing one; text that ends first is an error.
    bool string(std::string& s) {
        if (pos_ >= t_.size() || t_[pos_] != '"') return false;
        ++pos_;
        while (pos_ < t_.size() && t_[pos_] != '"') {
            char c = t_[pos_++];
            if (c != '\\') {
                s += c;
                continue;
            }
            if (pos_ >= t_.size()) return false;
            char e = t_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    s += e;
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 'u': {
                    if (pos_ + 4 > t_.size()) return false;
                    long code = std::strtol(t_.substr(pos_, 4).c_str(), nullptr, 16);
                    if (code > 0x7F) return false;
                    s += static_cast<char>(code);
                    pos_ += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        if (pos_ >= t_.size()) return false;
        ++pos_;
        return true;
    }
    bool value(Json& v, int depth) {
        // The outermost value has depth 0, so 33 nested arrays still parse and a 34th is refused
        // before recursing further.
        if (depth > kMaxDepth) return false;
        ws();
        if (pos_ >= t_.size()) return false;
        char c = t_[pos_];
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++pos_;
            ws();
            if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, true;
            for (;;) {
                ws();
                std::string key;
                if (!string(key)) return false;
                ws();
                if (pos_ >= t_.size() || t_[pos_++] != ':') return false;
                // The member is parsed in place inside the map. A map reference stays valid while
                // the nested call fills its own node.
                if (!value(v.fields[key], depth + 1)) return false;
                ws();
                if (pos_ >= t_.size()) return false;
                if (t_[pos_] == ',') {
                    // Looping back demands another key, which is why a trailing comma before the
                    // brace is an error.
                    ++pos_;
                    continue;
                }
                if (t_[pos_] == '}') return ++pos_, true;
                return false;
            }
        }
        if (c == '[') {
            v.kind = Json::Kind::Array;
            ++pos_;
            ws();
            if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, true;
            for (;;) {
                v.items.emplace_back();
                // The recursion grows only the new item's own vectors, not v.items, so the
                // reference to the last element holds until the call returns.
                if (!value(v.items.back(), depth + 1)) return false;
                ws();
                if (pos_ >= t_.size()) return false;
                if (t_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (t_[pos_] == ']') return ++pos_, true;
                return false;
            }
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            return string(v.text);
        }
        if (lit("true")) return v.kind = Json::Kind::Bool, v.boolean = true, true;
        if (lit("false")) return v.kind = Json::Kind::Bool, v.boolean = false, true;
        if (lit("null")) return v.kind = Json::Kind::Null, true;
        // Whatever matched nothing above must be a number. When strtod consumes no characters, the
        // text is no JSON value, and this is also how a stray bracket after a comma is caught.
        const char* start = t_.c_str() + pos_;
        char* end = nullptr;
        v.number = std::strtod(start, &end);
        if (end == start) return false;
        v.kind = Json::Kind::Number;
        pos_ += static_cast<size_t>(end - start);
        return true;
    }

    const std::string& t_;
    size_t pos_ = 0;
};

}  // namespace

// A missing key yields a shared, static Null node instead of inserting or failing, so lookups can
// be chained through absent objects. Use has() to tell an absent key from an explicit null.
const Json& Json::operator[](const std::string& key) const {
    static const Json kNull;
    auto it = fields.find(key);
    return it == fields.end() ? kNull : it->second;
}

// Clearing the output first drops values from an earlier parse. After a failure it may hold the
// part read so far.
bool parseJson(const std::string& text, Json& out, std::string& error) {
    out = Json();
    return Parser(text).parse(out, error);
}

}  // namespace mp4write
