// What the cloud client may write to the log or put in a message about a request and its
// answer. Signed URLs carry their Policy and Signature in the query, and those are bearer
// credentials until the policy expires: a URL is logged as host and path only, and an
// Authorization header never with its value. Whatever a server supplied (a status line, a
// header's value, a body, a redirection's target, a manifest's field) reaches a terminal only
// through serverTextForLog: bytes of its choosing could otherwise move the cursor, rewrite
// lines already shown, ring, or set the terminal's title.
//
// Thread: any.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// How much of a server's text a message quotes by default: a header's value or a status line
// in full, unless it is made to be long.
constexpr int kServerTextBytes = 256;

// Host and path of a URL, e.g. "cdn.example.org/app/manifest.json"; no query, no user info.
// A redirection names the URL, so it passes through serverTextForLog.
QString urlForLog(const QUrl& url);
// The value of a request header as the log may show it.
QByteArray headerValueForLog(const QByteArray& name, const QByteArray& value);

// A server's text as a message or the log may show it: printable UTF-8 stays as it is; control
// characters (C0, DEL and C1), the invisible format characters (Unicode's category Cf: among
// them the direction and isolate controls that reorder a line, U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069; the zero-width space, joiners and word joiner U+200B to U+200D
// and U+2060; the byte order mark U+FEFF; the interlinear annotation marks U+FFF9 to U+FFFB;
// and the whole tag block U+E0000 to U+E007F), the line and paragraph separators U+2028 and
// U+2029, and bytes that are no well-formed UTF-8 become escapes ("\x1b", "\x7f", "\u009b",
// "\u202e", "\u2028", "\U000e0041", "\xff"), and a backslash becomes "\\" so that no escape is
// ambiguous. Of a text longer than maxBytes, the first maxBytes bytes (never half a character)
// are shown and the rest counted: "... (1234 more bytes)".
QString serverTextForLog(const QByteArray& text, int maxBytes = kServerTextBytes);
QString serverTextForLog(const QString& text, int maxBytes = kServerTextBytes);
