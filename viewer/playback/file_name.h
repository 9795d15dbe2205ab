// The name by which the video item asks the player for a file: the path as the file system
// holds it. On POSIX that is bytes, which need not be UTF-8 text, while Qt's strings are text:
// a name that is not UTF-8 reaches the item either spelled with percent escapes (a "file:" URL,
// as the command line hands such a name on) or with its unreadable bytes replaced by U+FFFD
// (as a lossy decoder leaves it). Both are turned back into the bytes of a file that exists.
//
// GUI thread; reads the folders along the path.
#pragma once

#include <QByteArray>
#include <QString>

namespace VEK {

struct FileSystemName {
    QByteArray path;         // the file system's bytes; empty for an empty source
    bool ambiguous = false;  // bytes were lost, and more than one name in a folder matches
};

// `path` is the text after "file://" of the item's source. Percent escapes stand for bytes
// where the name they spell exists and the text as written does not. Where the path still
// names nothing, each folder or file name in it that holds U+FFFD is matched against the names
// in its folder decoded the same way; a single match stands for it.
FileSystemName fileSystemName(const QString& path);

// The path for people: the bytes decoded, those that are not text shown as U+FFFD.
QString shownPath(const QByteArray& path);

// The command line's form of a file name that Qt's text cannot hold: a "file://" URL of the
// absolute path (from `workingFolder` for a relative one) with percent escapes for its bytes.
QString fileUrlOfBytes(const QByteArray& name, const QByteArray& workingFolder);

}  // namespace VEK
