#include "common/aws/cpp/aws_log_text.h"

#include <cstdio>

namespace {
// The code point of the well-formed UTF-8 sequence at text[at] (RFC 3629: no overlong form, no
// surrogate, nothing past U+10FFFF) and its length in bytes; 0 when there is none.
int utf8Sequence(const QByteArray& text, int at, char32_t* codePoint) {
    const auto byte = [&](int i) { return static_cast<unsigned char>(text.at(i)); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3f);
    }
    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    *codePoint = value;
    return length;
}

// Unicode's direction and isolate controls: the arabic letter mark, the left-to-right and
// right-to-left marks, the embeddings, overrides and their pop, and the isolates. A terminal
// that lays out bidirectional text lets one of them reverse the rest of the line, so a server
// could make a message say something it does not.
bool isDirectionControl(char32_t codePoint) {
    return codePoint == 0x061c || codePoint == 0x200e || codePoint == 0x200f ||
           (codePoint >= 0x202a && codePoint <= 0x202e) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void appendEscape(QByteArray& out, const char* format, unsigned value) {
    char escape[16];  // room for any unsigned value, which the compiler cannot rule out
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}
}  // namespace

QString urlForLog(const QUrl& url) {
    // QUrl decodes a path's %1B to the byte itself.
    return serverTextForLog(url.host() + url.path(), 1024);
}

QByteArray headerValueForLog(const QByteArray& name, const QByteArray& value) {
    if (name.toLower() == "authorization") return QByteArrayLiteral("<redacted>");
    return value;
}

QString serverTextForLog(const QByteArray& text, int maxBytes) {
    QByteArray shown;
    int at = 0;
    while (at < text.size()) {
        char32_t codePoint = 0;
        const int length = utf8Sequence(text, at, &codePoint);
        if (at + (length > 0 ? length : 1) > maxBytes) break;
        if (length == 0) {
            appendEscape(shown, "\\x%02x", static_cast<unsigned char>(text.at(at)));
            ++at;
            continue;
        }
        if (codePoint < 0x20 || codePoint == 0x7f)
            appendEscape(shown, "\\x%02x", static_cast<unsigned>(codePoint));
        else if ((codePoint >= 0x80 && codePoint <= 0x9f) || isDirectionControl(codePoint))
            appendEscape(shown, "\\u%04x", static_cast<unsigned>(codePoint));
        else if (codePoint == '\\')
            shown += "\\\\";
        else
            shown += text.mid(at, length);
        at += length;
    }
    QString result = QString::fromUtf8(shown);
    if (at < text.size()) result += QStringLiteral("... (%1 more bytes)").arg(text.size() - at);
    return result;
}

QString serverTextForLog(const QString& text, int maxBytes) {
    return serverTextForLog(text.toUtf8(), maxBytes);
}
