// How the cloud client shows a server's text: nothing a terminal takes for a command gets
// through, every byte that is not shown as it is can be read back from its escape, and the
// cut of a long text never splits a character.
#include <gtest/gtest.h>

#include <QUrl>

#include "common/aws/cpp/aws_log_text.h"

namespace {

struct ServerTextCase {
    QByteArray text;
    int maxBytes;
    const char* shown;  // UTF-8
};

TEST(ServerTextForLog,
     EscapesControlsInvisibleCharactersLineBreaksAndBrokenUtf8AndCutsOnCharacters) {
    const ServerTextCase cases[] = {
        {"bytes 0-99/3000", 64, "bytes 0-99/3000"},
        {"", 64, ""},
        // C0 controls (escape sequences, bell, backspace, line ends, tab) and DEL.
        {"\x1b[31mred\x07\b\r\n\t\x7f", 64, R"(\x1b[31mred\x07\x08\x0d\x0a\x09\x7f)"},
        {QByteArray("a\0b", 3), 64, R"(a\x00b)"},
        // C1 controls as UTF-8 (U+009B is a CSI to some terminals).
        {"\xc2\x9b"
         "2J\xc2\x85",
         64, R"(\u009b2J\u0085)"},
        // The C1 range's ends, and the printable characters just past them.
        {"\xc2\x80\xc2\x9f\xc2\xa0\xc2\xa9", 64, "\\u0080\\u009f\xc2\xa0\xc2\xa9"},
        // Direction and isolate controls, which reorder the rest of a line; the nearest
        // characters that are none (U+061B, U+200A, U+2010, U+202F, U+2065, U+2070) stay.
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
         "\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         128, R"(\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069)"},
        {"\xd8\x9b\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xb0", 64,
         "\xd8\x9b\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xb0"},
        // The line and paragraph separators, a line break to Qt's text layout and to some
        // terminals: a server's header value would start a line of its own making.
        {"ok\xe2\x80\xa8"
         "E/Fake: forged\xe2\x80\xa9",
         64, R"(ok\u2028E/Fake: forged\u2029)"},
        // Invisible format characters: zero-width space, non-joiner and joiner, word joiner,
        // byte order mark, soft hyphen, the interlinear annotation marks (which hide the text
        // between them), an Arabic number sign; every one would hide in a name or a URL.
        {"a\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d\xe2\x81\xa0\xef\xbb\xbf\xc2\xad"
         "b\xef\xbf\xb9x\xef\xbf\xbay\xef\xbf\xbb\xd8\x80",
         128, R"(a\u200b\u200c\u200d\u2060\ufeff\u00adb\ufff9x\ufffay\ufffb\u0600)"},
        // Tag characters spell text no one sees ("Hi" here); the whole block goes, its ends and
        // code points Unicode has not assigned yet too. Past U+FFFF the escape has eight digits,
        // so that the characters after it are not read as more of it.
        {"\xf3\xa0\x80\x80\xf3\xa0\x80\x81\xf3\xa0\x80\x82\xf3\xa0\x81\x88\xf3\xa0\x81\xa9"
         "\xf3\xa0\x81\xbf"
         "1",
         64, R"(\U000e0000\U000e0001\U000e0002\U000e0048\U000e0069\U000e007f1)"},
        // The characters next to those stay: U+200A (a hair space, before U+200B), U+2027
        // (before U+2028), U+FFF8 and U+FFFC (around the annotation marks), U+E0100 (a variation
        // selector, after the tag block).
        {"\xe2\x80\x8a\xe2\x80\xa7\xef\xbf\xb8\xef\xbf\xbc\xf3\xa0\x84\x80", 64,
         "\xe2\x80\x8a\xe2\x80\xa7\xef\xbf\xb8\xef\xbf\xbc\xf3\xa0\x84\x80"},
        // A right-to-left override in a part's range would show the rest of the line reversed.
        {"bytes 0-99/\xe2\x80\xae"
         "0003",
         64, R"(bytes 0-99/\u202e0003)"},
        // Printable UTF-8 stays.
        {"\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa7", 64,
         "\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa7"},
        // Bytes that are no well-formed UTF-8: a lone byte, an overlong slash, a surrogate, a
        // sequence cut short, a code point past U+10FFFF.
        {"\xff\xc0\xaf\xed\xa0\x80\xe2\x82", 64, R"(\xff\xc0\xaf\xed\xa0\x80\xe2\x82)"},
        {"\xf4\x90\x80\x80", 64, R"(\xf4\x90\x80\x80)"},
        // A backslash of the server's is told apart from an escape.
        {R"(\x1b)", 64, R"(\\x1b)"},
        // Cut after maxBytes of the text, never inside a character.
        {"abcdef", 4, "abcd... (2 more bytes)"},
        {"ab\xe2\x82\xac", 3, "ab... (3 more bytes)"},
        {"ab\xe2\x82\xac", 5, "ab\xe2\x82\xac"},
    };
    for (const ServerTextCase& c : cases) {
        EXPECT_EQ(serverTextForLog(c.text, c.maxBytes), QString::fromUtf8(c.shown))
            << c.text.toHex().constData();
    }
}

TEST(ServerTextForLog, UrlsShowTheirDecodedPathEscaped) {
    // QUrl decodes %1B in a path to the byte itself; a redirection's target is the server's.
    EXPECT_EQ(urlForLog(QUrl(QStringLiteral("https://cdn.example.org/a%1B[2Jb%07?Policy=x"))),
              R"(cdn.example.org/a\x1b[2Jb\x07)");
    EXPECT_EQ(urlForLog(QUrl(QStringLiteral("https://cdn.example.org/app/manifest.json"))),
              "cdn.example.org/app/manifest.json");
}

}  // namespace
