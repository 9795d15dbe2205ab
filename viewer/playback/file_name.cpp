#include "viewer/playback/file_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QList>

namespace VEK {

namespace {

// What a lossy UTF-8 decoder puts where it met bytes it could not read.
const char kReplacementBytes[] = "\xEF\xBF\xBD";

bool exists(const QByteArray& path) {
    struct ::stat info;
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0;
}

// The names in `folder` that decode to `name`; at most two, which is enough to say "several".
QList<QByteArray> namesDecodingTo(const QByteArray& folder, const QByteArray& name) {
    QList<QByteArray> found;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return found;
    const QString wanted = QFile::decodeName(name);
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray candidate(entry->d_name);
        if (QFile::decodeName(candidate) != wanted) continue;
        found.append(candidate);
        if (found.size() > 1) break;
    }
    ::closedir(dir);
    return found;
}

// Walks the path name by name; a name holding U+FFFD that does not exist as written takes the
// one name of its folder that decodes to the same text.
FileSystemName matchLostBytes(const QByteArray& path) {
    FileSystemName result;
    const QList<QByteArray> parts = path.split('/');
    QByteArray walked;
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        QByteArray next = i == 0 ? part : walked + '/' + part;
        if (part.contains(kReplacementBytes) && !exists(next)) {
            // The first name of a relative path lies in the working folder; a path that
            // begins with '/' has walked "" to its root.
            const QByteArray folder = i == 0 ? QByteArray(".") : walked.isEmpty() ? "/" : walked;
            const QList<QByteArray> names = namesDecodingTo(folder, part);
            if (names.size() == 1) {
                next = i == 0 ? names[0] : walked + '/' + names[0];
            } else if (names.size() > 1) {
                result.ambiguous = true;
            }
        }
        walked = next;
    }
    result.path = walked;
    return result;
}

}  // namespace

FileSystemName fileSystemName(const QString& path) {
    FileSystemName result;
    if (path.isEmpty()) return result;
    const QByteArray written = QFile::encodeName(path);
    QByteArray bytes = written;
    if (written.contains('%')) {
        const QByteArray unescaped = QByteArray::fromPercentEncoding(written);
        // A file whose name really holds "%41" keeps it; a URL's escapes spell the others.
        if (exists(unescaped) || !exists(written)) bytes = unescaped;
    }
    if (exists(bytes) || !bytes.contains(kReplacementBytes)) {
        result.path = bytes;
        return result;
    }
    return matchLostBytes(bytes);
}

QString shownPath(const QByteArray& path) {
    return QFile::decodeName(path);
}

QString fileUrlOfBytes(const QByteArray& name, const QByteArray& workingFolder) {
    QByteArray absolute = name;
    if (!name.startsWith('/')) {
        absolute = workingFolder;
        if (!absolute.endsWith('/')) absolute += '/';
        absolute += name;
    }
    return QStringLiteral("file://") + QString::fromLatin1(absolute.toPercentEncoding("/"));
}

}  // namespace VEK
