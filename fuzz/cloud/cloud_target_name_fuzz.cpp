// libFuzzer target: arbitrary bytes as the path of a CDN object that downloadFile writes into
// its folder. Either the name is refused, or it is a plain name and the joined path lies
// directly in the folder; anything else aborts.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/aws/cpp/download_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = QStringLiteral("/var/tmp/vek-download-folder");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // As the CDN downloader builds it: base URL + file, parsed tolerantly.
    const QUrl url(QStringLiteral("https://d.example/dist/") + QString::fromUtf8(bytes),
                   QUrl::TolerantMode);
    const std::optional<QString> path = downloadTargetPath(folder, url);
    if (!path) return 0;
    const QFileInfo target(*path);
    const QString name = target.fileName();
    if (target.absolutePath() != folder || name.isEmpty() || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || QDir::cleanPath(*path) != *path)
        std::abort();
    return 0;
}
