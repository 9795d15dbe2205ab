#include "common/aws/cpp/json_duplicate_keys.h"

#include <QSet>
#include <QString>
#include <vector>

namespace {

struct Level {
    bool isObject = false;
    bool expectKey = false;  // in an object: the next string is a member name
    QSet<QString> keys;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the string starting after its opening quote at i; leaves i after the closing quote.
// False when the text ends inside it. Escapes become UTF-16 code units in the value, so a
// surrogate pair written as two \u escapes is one code point, as the parser reads it.
bool readString(const QByteArray& text, int& i, QString* value) {
    QString decoded;
    QByteArray plain;  // raw bytes since the last escape, decoded as UTF-8 in one piece
    auto flushPlain = [&] {
        decoded += QString::fromUtf8(plain);
        plain.clear();
    };
    while (i < text.size()) {
        const char c = text.at(i++);
        if (c == '"') {
            flushPlain();
            *value = decoded;
            return true;
        }
        if (c != '\\') {
            plain += c;
            continue;
        }
        if (i >= text.size()) return false;
        flushPlain();
        const char e = text.at(i++);
        switch (e) {
            case 'b':
                decoded += QLatin1Char('\b');
                break;
            case 'f':
                decoded += QLatin1Char('\f');
                break;
            case 'n':
                decoded += QLatin1Char('\n');
                break;
            case 'r':
                decoded += QLatin1Char('\r');
                break;
            case 't':
                decoded += QLatin1Char('\t');
                break;
            case 'u': {
                if (i + 4 > text.size()) return false;
                int code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hexValue(text.at(i + k));
                    if (h < 0) return false;
                    code = code * 16 + h;
                }
                i += 4;
                decoded += QChar(static_cast<ushort>(code));
                break;
            }
            default:
                decoded += QLatin1Char(e);
                break;
        }
    }
    return false;
}

}  // namespace

bool hasDuplicateJsonKeys(const QByteArray& text) {
    std::vector<Level> levels;
    int i = 0;
    while (i < text.size()) {
        const char c = text.at(i++);
        if (c == '{' || c == '[') {
            levels.push_back(Level{c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (levels.empty()) return false;
            levels.pop_back();
        } else if (c == ',') {
            if (!levels.empty() && levels.back().isObject) levels.back().expectKey = true;
        } else if (c == '"') {
            QString value;
            if (!readString(text, i, &value)) return false;
            if (levels.empty() || !levels.back().expectKey) continue;
            Level& level = levels.back();
            level.expectKey = false;
            if (level.keys.contains(value)) return true;
            level.keys.insert(value);
        }
    }
    return false;
}
