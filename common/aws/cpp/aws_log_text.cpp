#include "common/aws/cpp/aws_log_text.h"

#include <QChar>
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

// Characters a reader cannot see or that break the line: the format characters (Unicode's
// category Cf: the direction and isolate controls, which let a terminal that lays out
// bidirectional text reverse the rest of a line, the zero-width spaces and joiners, the byte
// order mark, the interlinear annotation marks, the tags, the soft hyphen) and the line and
// paragraph separators (Zl, Zp), which Qt's text layout and some terminals take for a line
// break. A server could otherwise make a message say something it does not, or hide text in it.
// The whole tag block counts, also its code points not assigned yet: a newer Unicode than Qt's
// gives them the tags' meaning.
constexpr char32_t kTagsFirst = 0xe0000;
constexpr char32_t kTagsLast = 0xe007f;

bool isInvisibleOrLineBreak(char32_t codePoint) {
    if (codePoint >= kTagsFirst && codePoint <= kTagsLast) return true;
    switch (QChar::category(static_cast<uint>(codePoint))) {
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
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
        else if ((codePoint >= 0x80 && codePoint <= 0x9f) || isInvisibleOrLineBreak(codePoint))
            appendEscape(shown, codePoint > 0xffff ? "\\U%08x" : "\\u%04x",
                         static_cast<unsigned>(codePoint));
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
