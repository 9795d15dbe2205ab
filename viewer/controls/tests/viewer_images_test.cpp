// Walks every QML document compiled into the viewer's resources, collects each image it names
// and checks that the image is in the resources at its logical size with an "@2x" twin of
// twice that size (Qt Quick picks the twin by itself on screens scaled by two, so a twin of
// another size would lay out wrongly there). The documents' radio-button discs are the one
// exception: their twins are 30 x 30, which the documents expect.
#include <algorithm>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QUrl>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

// Image path as a document names it, resolved to a resource path (":/images/x.png").
struct ImageUse {
    QString resourcePath;
    QString document;
};

// The resource path of an image that `document` (":/qml/Player.qml") names: as QML resolves it,
// against the document's qrc URL, so "../images/x.png" of a document at the root stays
// ":/images/x.png".
QString resolveImage(const QString& document, const QString& name) {
    if (name.startsWith(QLatin1Char(':'))) return name;
    const QUrl base(QStringLiteral("qrc") + document);
    return QLatin1Char(':') + base.resolved(QUrl(name)).path();
}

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
        while (matches.hasNext())
            uses.append({resolveImage(document, matches.next().captured(1)), document});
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
    // Camera views and further controls.
    {":/images/icon-wifi-preview-on.png", {34, 34}},
    {":/images/icon-wifi-preview-off.png", {34, 34}},
    {":/images/icon-sdi-preview-on.png", {34, 34}},
    {":/images/icon-sdi-preview-off.png", {34, 34}},
    {":/images/icon-rotate-horizontal.png", {34, 34}},
    {":/images/icon-rotate-horizontal-back.png", {34, 34}},
    {":/images/icon-hmd-on.png", {34, 34}},
    {":/images/icon-hmd-off.png", {34, 34}},
    {":/images/icon-contract-34.png", {34, 34}},
    {":/images/icon-expand-34.png", {34, 34}},
    {":/images/icon-seams-reset-34.png", {34, 34}},
    {":/images/icon-seams-reset-34-pressed.png", {34, 34}},
    {":/images/circle-spirit-level-grey-34.png", {34, 34}},
    {":/images/icon-spirit-level-34.png", {34, 34}},
    {":/images/icon-spirit-level-34-selected.png", {34, 34}},
    {":/images/icon-stillimage-34.png", {34, 34}},
    {":/images/icon-stillimage-34-selected.png", {34, 34}},
    {":/images/icon-illuminant-34.png", {34, 34}},
    {":/images/icon-illuminant-34-selected.png", {34, 34}},
    {":/images/icon-clipping-high-34.png", {34, 34}},
    {":/images/icon-clipping-high-34-selected.png", {34, 34}},
    {":/images/icon-clipping-low-34.png", {34, 34}},
    {":/images/icon-clipping-low-34-selected.png", {34, 34}},
    {":/images/icon-zebra-34.png", {34, 34}},
    {":/images/icon-zebra-34-selected.png", {34, 34}},
    {":/images/icon-rectilinear-34.png", {34, 34}},
    {":/images/icon-rectilinear-34-selected.png", {34, 34}},
    {":/images/icon-fisheye-34.png", {34, 34}},
    {":/images/icon-fisheye-34-selected.png", {34, 34}},
    {":/images/icon-lefteye-34.png", {34, 34}},
    {":/images/icon-lefteye-34-selected.png", {34, 34}},
    {":/images/icon-righteye-34.png", {34, 34}},
    {":/images/icon-righteye-34-selected.png", {34, 34}},
    {":/images/icon-seams-34.png", {34, 34}},
    {":/images/icon-seams-34-selected.png", {34, 34}},
    {":/images/icon-placeholder-34.png", {34, 34}},
    {":/images/icon-placeholder-34-selected.png", {34, 34}},
    {":/images/circle-spirit-level-green-34.png", {12, 12}},
    {":/images/circle-spirit-level-purple-34.png", {12, 12}},
    {":/images/circle-bar-background.png", {120, 120}},
    {":/images/circle-bar-background-small.png", {92, 92}},
    {":/images/icon-notification-warning.png", {70, 70}},
    {":/images/icon-dialog-close.png", {26, 26}},
    {":/images/checkbox.png", {20, 20}},
    {":/images/checkbox-selected.png", {20, 20}},
    {":/images/icon-dialog-dropdown.png", {20, 20}},
    {":/images/icon-notification-warning-16.png", {16, 16}},
    {":/images/icon-groupheader-open.png", {16, 16}},
    {":/images/icon-groupheader-closed.png", {16, 16}},
    {":/images/icon-dialog-radiobutton.png", {16, 16}},
    {":/images/icon-dialog-radiobutton-on.png", {16, 16}},
    {":/images/icon-dialog-checkbox-on.png", {14, 14}},
    {":/images/icon-dropdown-arrow.png", {6, 3}},
    {":/images/pattern-exclude.png", {6, 6}},
    {":/images/pattern-exclude-dark.png", {6, 6}},
    {":/images/slider-value-current.png", {6, 6}},
    {":/images/slider-remote-value-current.png", {6, 6}},
    {":/images/slider-handle-current.png", {5, 5}},
    {":/images/slider-overlay-handle-current.png", {5, 5}},
    {":/images/slider-value-new.png", {1, 10}},
    {":/images/slider-remote-value-new.png", {1, 10}},
    {":/images/slider-value-old.png", {1, 10}},
    {":/images/slider-rail-12.png", {22, 12}},
    {":/images/slider-rail.png", {23, 13}},
    {":/images/slider-overlay-rail.png", {23, 13}},
    {":/images/slider-handle.png", {44, 44}},
    {":/images/slider-remote-handle.png", {44, 44}},
    {":/images/slider-handle-new.png", {43, 43}},
    {":/images/slider-overlay-handle-new.png", {43, 43}},
};

// Twins that are not exactly double: the radio-button discs, which the documents lay out at 30 x 30
// on screens scaled by two.
const std::map<std::string, QSize> kTwinExceptions = {
    {":/images/icon-dialog-radiobutton.png", {30, 30}},
    {":/images/icon-dialog-radiobutton-on.png", {30, 30}},
};

QSize twinSize(const QString& path, QSize size) {
    const auto exception = kTwinExceptions.find(path.toStdString());
    return exception != kTwinExceptions.end() ? exception->second : size * 2;
}

QSize imageSize(const QString& path) {
    return QImageReader(path).size();
}

TEST(ViewerImages, NamesResolveAgainstTheDocumentAsQmlDoes) {
    struct Case {
        const char* document;
        const char* name;
        const char* resource;
    };
    const Case cases[] = {
        {":/ExtendingButton.qml", "../images/x.png", ":/images/x.png"},  // root: ".." stays there
        {":/QuendaText.qml", "images/x.png", ":/images/x.png"},
        {":/qml/Player.qml", "../images/x.png", ":/images/x.png"},
        {":/qml/Player.qml", "images/x.png", ":/qml/images/x.png"},
        {":/qml/Player.qml", "qrc:/images/x.png", ":/images/x.png"},
        {":/qml/Player.qml", "qrc:///images/x.png", ":/images/x.png"},
        {":/qml/Player.qml", ":/images/x.png", ":/images/x.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveImage(QString::fromUtf8(c.document), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.resource))
            << c.document << " names " << c.name;
    }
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
        EXPECT_EQ(twin, twinSize(use.resourcePath, size));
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
        EXPECT_EQ(imageSize(twinOf(resource)), twinSize(resource, size)) << path;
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

// What a pixel of a picture must be: fully transparent, or white at an opacity in a range.
struct PixelCase {
    const char* image;
    int x, y;
    int minAlpha, maxAlpha;  // 0-255; 0, 0 means transparent
    const char* what;
};
// The control bar's pictures are white line drawings on a transparent ground: stop an outline
// square without a ring; play, pause and the buffering picture inside a ring; loop inside a
// ring, and when selected on a half-transparent white disc instead of the ring.
const PixelCase kControlBarPixels[] = {
    {":/images/icon-stop-50.png", 25, 25, 0, 0, "stop: the square is an outline"},
    {":/images/icon-stop-50.png", 17, 25, 200, 255, "stop: its left edge"},
    {":/images/icon-stop-50.png", 25, 1, 0, 0, "stop: no ring"},
    {":/images/icon-play-50.png", 25, 1, 100, 255, "play: the ring"},
    {":/images/icon-play-50.png", 25, 7, 0, 0, "play: transparent inside the ring"},
    {":/images/icon-play-50.png", 25, 25, 200, 255, "play: the triangle"},
    {":/images/icon-pause-50.png", 25, 1, 100, 255, "pause: the ring"},
    {":/images/icon-pause-50.png", 25, 7, 0, 0, "pause: transparent inside the ring"},
    {":/images/icon-pause-50.png", 20, 25, 200, 255, "pause: a bar"},
    {":/images/icon-empty-50.png", 25, 1, 100, 255, "buffering: the ring"},
    {":/images/icon-empty-50.png", 25, 25, 0, 0, "buffering: the ring alone"},
    {":/images/icon-loop-34.png", 17, 0, 100, 255, "loop: the ring"},
    {":/images/icon-loop-34.png", 17, 5, 0, 0, "loop: transparent inside the ring"},
    {":/images/icon-loop-34.png", 17, 12, 150, 255, "loop: the symbol"},
    {":/images/icon-loop-34-selected.png", 17, 5, 100, 155, "selected loop: the disc"},
    {":/images/icon-loop-34-selected.png", 17, 12, 200, 255, "selected loop: the symbol"},
    {":/images/icon-loop-34-selected.png", 1, 1, 0, 0, "selected loop: outside the disc"},
};

TEST(ViewerImages, ControlBarPicturesAreWhiteLineDrawingsOnATransparentGround) {
    for (const PixelCase& c : kControlBarPixels) {
        const QImage image =
            QImage(QString::fromLatin1(c.image)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << c.image;
        const QRgb p = image.pixel(c.x, c.y);
        EXPECT_GE(qAlpha(p), c.minAlpha) << c.what;
        EXPECT_LE(qAlpha(p), c.maxAlpha) << c.what;
        if (qAlpha(p) > 50) {
            EXPECT_GT(std::min({qRed(p), qGreen(p), qBlue(p)}), 240) << c.what << ": not white";
        }
    }
}

}  // namespace
