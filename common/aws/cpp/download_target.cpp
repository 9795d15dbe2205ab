/*
 * Builds the local path for a downloaded URL, or refuses its name.
 */
#include "common/aws/cpp/download_target.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> downloadTargetPath(const QString& folder, const QUrl& url) {
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // "/a/b%20c" gives "b%20c", decoded to "b c" below; "/a/" gives an empty name, which is
    // refused.
    const QString segment = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return std::nullopt;
    // Cleaned, so that a trailing slash in folder does not upset the comparison below.
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(cleanFolder + QLatin1Char('/') + name);
    // Belt and braces: the joined path is the folder's own child.
    if (QFileInfo(path).absolutePath() != cleanFolder) return std::nullopt;
    return path;
}
