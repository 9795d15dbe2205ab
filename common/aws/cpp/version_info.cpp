/*
 * Reads version strings such as "1.2.3_rc1" and orders them. parseVersion() splits the text into
 * three numbers and an optional suffix, logging each field it cannot read and marking the result
 * invalid. compareVersions() goes through the numbers first and turns to the suffixes only when
 * those are equal; compareSuffixes() then walks both suffixes in runs of digits and of other
 * characters.
 */
#include "common/aws/cpp/version_info.h"

#include <QDebug>
#include <QStringList>
#include <optional>

#include "common/aws/cpp/aws_log_text.h"

namespace {

// Decimal digits only, as an unsigned 32-bit number.
std::optional<quint32> parseNumber(const QString& part) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit value; the range check
    // after the loop then rejects 4294967296.
    if (part.isEmpty() || part.size() > 10) return std::nullopt;
    quint64 value = 0;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + static_cast<quint64>(c.unicode() - '0');
    }
    if (value > 0xffffffffULL) return std::nullopt;
    return static_cast<quint32>(value);
}

bool readField(const char* name, const QString& part, quint32* field) {
    const std::optional<quint32> value = parseNumber(part);
    if (!value) {
        qDebug().noquote() << QStringLiteral("Invalid version string: %1 = %2")
                                  .arg(QLatin1String(name), serverTextForLog(part));
        return false;
    }
    *field = *value;
    return true;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The next run of digits or of other characters from position at.
QStringRef nextRun(const QString& text, int at) {
    // Position at must lie inside the text. The run is never empty, so the caller's loop always
    // advances, and it refers to text without copying it.
    const bool digits = isDigit(text.at(at));
    int end = at;
    while (end < text.size() && isDigit(text.at(end)) == digits) ++end;
    return text.midRef(at, end - at);
}

// Digit runs by value, of any length: leading zeros go, then the longer is larger.
int compareDigitRuns(QStringRef a, QStringRef b) {
    while (a.size() > 1 && a.at(0) == QLatin1Char('0')) a = a.mid(1);
    while (b.size() > 1 && b.at(0) == QLatin1Char('0')) b = b.mid(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

VersionInfo parseVersion(const QString& text) {
    VersionInfo version;
    version.text = text;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 3) {
        version.valid = false;
        return version;
    }
    bool valid = readField("major", parts.at(0), &version.major);
    // readField() stands before && so that it runs, and logs, even when an earlier field was bad.
    valid = readField("minor", parts.at(1), &version.minor) && valid;
    // Empty pieces are skipped: "3__rc1" gives increment 3 and suffix "rc1".
    const QStringList pieces = parts.at(2).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        // "1.3." or "1.3._": there is no increment to read.
        qDebug().noquote() << QStringLiteral("Invalid version string: increment = %1")
                                  .arg(serverTextForLog(parts.at(2)));
        version.valid = false;
        return version;
    }
    valid = readField("increment", pieces.at(0), &version.increment) && valid;
    if (pieces.size() > 1) version.suffix = pieces.at(1);
    version.valid = valid;
    return version;
}

// "rc2" sorts before "rc10": the "rc" runs are equal, then 2 has fewer digits than 10. Where a
// digit run meets other characters, the digits sort first.
int compareSuffixes(const QString& a, const QString& b) {
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringRef runA = nextRun(a, i);
        const QStringRef runB = nextRun(b, j);
        const bool digitsA = isDigit(runA.at(0));
        const bool digitsB = isDigit(runB.at(0));
        int order = 0;
        if (digitsA && digitsB)
            order = compareDigitRuns(runA, runB);
        else if (digitsA != digitsB)
            order = digitsA ? -1 : 1;
        else
            order = runA.compare(runB, Qt::CaseInsensitive);
        if (order != 0) return sign(order);
        // Each side moves by its own length, as equal runs can differ in size: "01" and "1".
        i += runA.size();
        j += runB.size();
    }
    // The suffix with text left over is larger: "rc" against "rc1" gives 0 - 1, so -1.
    return sign((a.size() - i) - (b.size() - j));
}

int compareVersions(const VersionInfo& a, const VersionInfo& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.increment != b.increment) return a.increment < b.increment ? -1 : 1;
    // A release is newer than every suffixed build of its numbers.
    if (a.suffix.isEmpty() != b.suffix.isEmpty()) return a.suffix.isEmpty() ? 1 : -1;
    return compareSuffixes(a.suffix, b.suffix);
}
