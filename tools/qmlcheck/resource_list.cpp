/*
 * Walks the compiled-in resource tree, drops Qt's own folders, sorts the rest and makes one line
 * of text per file, with the pixel size added for PNG images.
 */
#include "tools/qmlcheck/resource_list.h"

#include <QDirIterator>
#include <QImageReader>
#include <QSize>

namespace vekqmlcheck {

namespace {
// Folders that Qt's own libraries compile into every program (shaders, styles, gradients, PDF
// profiles): not the viewer's.
const char* const kQtOwnFolders[] = {":/qt-project.org/", ":/qgradient/", ":/qpdf/"};

bool isQtOwn(const QString& path) {
    for (const char* folder : kQtOwnFolders)
        if (path.startsWith(QLatin1String(folder))) return true;
    return false;
}
}  // namespace

QStringList resourceListing() {
    QStringList paths;
    QDirIterator it(QStringLiteral(":/"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isQtOwn(path)) paths.append(path);
    }
    // Sorted before the sizes are added, so the path alone decides the order.
    paths.sort();

    QStringList lines;
    for (const QString& path : paths) {
        QString line = path;
        if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            // Asks the reader for the size without decoding the whole image; an unreadable file
            // shows as "-1x-1".
            const QSize size = QImageReader(path).size();
            line += QStringLiteral("\t%1x%2").arg(size.width()).arg(size.height());
        }
        lines.append(line);
    }
    return lines;
}

}  // namespace vekqmlcheck
