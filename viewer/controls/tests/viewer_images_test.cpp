// Walks every QML document compiled into the viewer's resources, collects each image it names
// and checks that the image is in the resources at its logical size with an "@2x" twin of
// exactly twice that size (Qt Quick picks the twin by itself on screens scaled by two, so a
// twin of another size would lay out wrongly there).
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

// Image path as a document names it, resolved to a resource path (":/images/x.png").
struct ImageUse {
    QString resourcePath;
    QString document;
};

QList<ImageUse> collectImageUses() {
    // Quoted PNG names: "qrc:/images/x.png", "qrc:///images/x.png", "images/x.png",
    // "../images/x.png".
    static const QRegularExpression kImageName(QStringLiteral("\"([^\"\\s]*\\.png)\""));
    QList<ImageUse> uses;
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString document = it.next();
        QFile file(document);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = kImageName.globalMatch(text);
        while (matches.hasNext()) {
            QString name = matches.next().captured(1);
            QString path;
            if (name.startsWith(QLatin1String("qrc:"))) {
                name.remove(0, 4);
                while (name.startsWith(QLatin1String("//"))) name.remove(0, 1);
                path = QLatin1Char(':') + name;
            } else if (name.startsWith(QLatin1Char(':'))) {
                path = name;
            } else {
                path = QDir::cleanPath(QFileInfo(document).path() + QLatin1Char('/') + name);
            }
            uses.append({path, document});
        }
    }
    return uses;
}

QString twinOf(const QString& path) {
    QString twin = path;
    twin.insert(twin.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    return twin;
}

// Logical sizes that the documents' layouts rely on.
const std::map<std::string, QSize> kStatedSizes = {
    {":/images/icon-dialog-titlebar-close.png", {30, 30}},
    {":/images/icon-dialog-titlebar-close-on.png", {30, 30}},
    {":/images/icon-dialog-success-60.png", {60, 60}},
    {":/images/icon-dialog-warning-60.png", {60, 60}},
    {":/images/icon-dialog-critical-60.png", {60, 60}},
    {":/images/icon-dialog-show.png", {10, 10}},
    {":/images/icon-dialog-hide-on.png", {10, 10}},
    {":/images/button-dot-off.png", {6, 6}},
    {":/images/button-dot-active.png", {6, 6}},
    {":/images/button-dot-attention.png", {6, 6}},
    {":/images/button-dot-remote.png", {6, 6}},
    {":/images/button-overlay-dot.png", {6, 6}},
    {":/images/button.png", {74, 34}},
    {":/images/button-active.png", {74, 34}},
    {":/images/button-attention.png", {74, 34}},
    {":/images/button-remote.png", {74, 34}},
    {":/images/button-normal.png", {74, 34}},
    {":/images/button-overlay.png", {74, 34}},
    {":/images/button-overlay-active.png", {74, 34}},
    {":/images/button-overlay-attention.png", {74, 34}},
    {":/images/button-overlay-remote.png", {74, 34}},
    {":/images/slider-overlay-rail-12.png", {22, 12}},
    {":/images/slider-overlay-handle.png", {44, 44}},
    {":/images/slider-overlay-value-new.png", {1, 10}},
    {":/images/slider-overlay-value-current.png", {6, 6}},
    {":/images/icon-stop-50.png", {50, 50}},
    {":/images/icon-play-50.png", {50, 50}},
    {":/images/icon-pause-50.png", {50, 50}},
    {":/images/icon-empty-50.png", {50, 50}},
    {":/images/icon-loop-34.png", {34, 34}},
    {":/images/icon-loop-34-selected.png", {34, 34}},
    {":/images/icon-notification-overlay-success.png", {70, 70}},
    {":/images/logo-vek-white.png", {102, 30}},
    {":/images/descriptor-preview-white.png", {290, 30}},
    {":/images/logo-dialog-morvane.png", {64, 20}},
};

QSize imageSize(const QString& path) {
    return QImageReader(path).size();
}

TEST(ViewerImages, EveryImageNamedByADocumentExistsWithItsTwin) {
    const QList<ImageUse> uses = collectImageUses();
    // The control library alone names well over a dozen images; an empty walk means the
    // resources were not linked, which must not pass as "nothing to check".
    ASSERT_GT(uses.size(), 10);
    for (const ImageUse& use : uses) {
        SCOPED_TRACE((use.document + QStringLiteral(" names ") + use.resourcePath).toStdString());
        const QSize size = imageSize(use.resourcePath);
        ASSERT_TRUE(size.isValid()) << "missing or unreadable";
        const QSize twin = imageSize(twinOf(use.resourcePath));
        ASSERT_TRUE(twin.isValid()) << "missing @2x twin";
        EXPECT_EQ(twin, size * 2);
        const auto stated = kStatedSizes.find(use.resourcePath.toStdString());
        if (stated != kStatedSizes.end()) {
            EXPECT_EQ(size, stated->second);
        }
    }
}

TEST(ViewerImages, EveryStatedImageIsInTheResourcesAtItsSize) {
    // Also the images of screens that may not be compiled in yet.
    for (const auto& [path, size] : kStatedSizes) {
        const QString resource = QString::fromStdString(path);
        EXPECT_EQ(imageSize(resource), size) << path;
        EXPECT_EQ(imageSize(twinOf(resource)), size * 2) << path;
    }
}

TEST(ViewerImages, TwinIsTheSameDrawingAtDoubleDensity) {
    // The twin is the same picture, not a different one: scaled down, it matches the
    // logical-size image within the error of two independent rasterisations.
    for (const auto& [path, size] : kStatedSizes) {
        const QString resource = QString::fromStdString(path);
        QImage small = QImage(resource).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage large = QImage(twinOf(resource))
                           .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(small.isNull()) << path;
        ASSERT_EQ(small.size(), large.size()) << path;
        double alphaError = 0;
        double coverage = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                alphaError += std::abs(qAlpha(small.pixel(x, y)) - qAlpha(large.pixel(x, y)));
                coverage += qAlpha(small.pixel(x, y));
            }
        }
        const double pixels = size.width() * size.height();
        EXPECT_GT(coverage, 0.0) << path << " draws nothing";
        // Mean alpha error per pixel, 0-255: edges rasterised at two densities differ by a
        // fraction of a pixel's coverage; a different drawing differs by far more.
        EXPECT_LT(alphaError / pixels, 40.0) << path;
    }
}

}  // namespace
