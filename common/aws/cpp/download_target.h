// Where a file-mode download of a CDN object may write: the download folder, under the last
// segment of the URL's path. The segment is cut from the encoded path and only then decoded, so
// "a%2F..%2F..%2Fx" is one (refused) name, not a way out of the folder.
//
// Thread: any; no state.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// folder + the URL's last path segment, decoded; nothing for a name that is empty, "." or ".."
// or holds '/', '\' or NUL, or a path that would not lie directly in the folder.
std::optional<QString> downloadTargetPath(const QString& folder, const QUrl& url);
