// Version texts of the form major.minor.increment with an optional "_" and suffix, as the update
// manifest and the application carry them ("1.3.0_BETA"), and their order.
//
// Order: the three numbers first; with equal numbers a release (no suffix) is newer than any
// suffixed build of them, and two suffixes compare in natural order (digit runs as numbers,
// letters without case: BETA < RC, BETA9 < BETA10; suffixes equal apart from case are equal).
//
// Thread: any; no state.
#pragma once

#include <QString>

struct VersionInfo {
    QString text;
    quint32 major = 0;
    quint32 minor = 0;
    quint32 increment = 0;
    QString suffix;
    // False when the text has fewer than three "." parts or a number does not parse.
    bool valid = true;
};

// Parses text. Parts beyond the third, and "_" pieces beyond the second, are ignored; empty
// "_" pieces are dropped ("1.3.0__BETA" is "1.3.0_BETA"). A part that is not a number logs
// "Invalid version string: <field> = <part>" and makes the version invalid.
VersionInfo parseVersion(const QString& text);

// Negative, zero or positive as a is older than, equal to or newer than b.
int compareVersions(const VersionInfo& a, const VersionInfo& b);
// The natural order of two suffixes (empty first).
int compareSuffixes(const QString& a, const QString& b);
