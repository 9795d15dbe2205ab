/*
 * Paints a heading read-out that follows the view's yaw. The setters store an angle, signal the
 * change and schedule a repaint; paint() then works out pen width and font sizes from the item's
 * current size, draws the centre marker, the band and the number, and hands over to drawRuler().
 * That method takes each tick's position from tickX() and uses the painter, pen width and font
 * size which paint() left in the members, so it can run only from inside paint().
 */
#include "viewer/playback/video_layer_painted_item.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace VEK {

namespace {

const QColor kCentreLine(QStringLiteral("#80FFFFFF"));
const QColor kCentreShadow(QStringLiteral("#80000000"));
const QColor kBand(QStringLiteral("#90000000"));
const QColor kText(QStringLiteral("#FFFFFF"));
const char kFontFamily[] = "Helvetica";
const QString kDegree = QString(QChar(0x00B0));
// The read-out sits in a fixed 160 x 160 box on the centre; ruler labels in 100 x 100 boxes.
constexpr qreal kReadoutBox = 160.0;
constexpr qreal kLabelBox = 100.0;

// NaN counts as different even from NaN, so writing it is passed on each time, whereas an equal
// number stops in the setter.
bool differs(double a, double b) {
    return std::isnan(a) || std::isnan(b) || a != b;
}

QPen pen(const QColor& colour, float width) {
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

VideoLayerPaintedItem::VideoLayerPaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setRenderTarget(QQuickPaintedItem::Image);
    setAntialiasing(true);
}

void VideoLayerPaintedItem::setViewYaw(double v) {
    if (!differs(v, viewYaw_)) return;
    viewYaw_ = v;
    emit viewYawChanged();
    update();
}

void VideoLayerPaintedItem::setViewPitch(double v) {
    if (!differs(v, viewPitch_)) return;
    viewPitch_ = v;
    emit viewPitchChanged();
    update();
}

// Integer division counts the whole turns to take off: 190 gives 370 / 360 = 1 and so -170; -180
// gives -360 / 360 = -1 and so 180.
float VideoLayerPaintedItem::wrap(float a) {
    if (a > 180.0f) {
        const int k = static_cast<int>(a + 180.0f) / 360;
        return a - 360.0f * static_cast<float>(k);
    }
    if (a <= -180.0f) {
        const int k = static_cast<int>(a - 180.0f) / 360;
        return a - 360.0f * static_cast<float>(k);
    }
    return a;
}

float VideoLayerPaintedItem::tickX(float viewYawDeg, int g, float x0, float width) {
    const float c = wrap(-viewYawDeg);
    const float low = c - kRulerSpanDeg / 2.0f;
    float x = (static_cast<float>(g) - low) / kRulerSpanDeg * width + x0;
    // Ticks move outwards quadratically with their distance from the centre, like a drum.
    const float r = (c - static_cast<float>(g)) / kRulerSpanDeg * width * 0.026f;
    // Squaring loses the sign of r, so the side is chosen here. With yaw 0, x0 0 and width 920,
    // degree 10 lies at 560 and moves to 566.76; degree -10 lies at 360 and moves to 353.24.
    if (c > static_cast<float>(g)) {
        x -= r * r;
    } else {
        x += r * r;
    }
    return x;
}

void VideoLayerPaintedItem::paint(QPainter* painter) {
    painter_ = painter;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    // Below a width of 250 the pen stays at 1.
    penWidth_ = std::max(w * 0.004f, 1.0f);
    labelFontSize_ = w * 0.05f;
    rulerFontSize_ = labelFontSize_ * 0.7f;

    painter->setPen(pen(kCentreLine, penWidth_));
    painter->drawLine(QPointF(w * 0.5f, h * 0.54f), QPointF(w * 0.5f, h * 0.9f));
    painter->drawLine(QPointF(w * 0.5f, h * 0.46f), QPointF(w * 0.5f, h * 0.1f));
    painter->setPen(pen(kCentreShadow, penWidth_));
    const float sx = w * 0.5f + penWidth_;
    painter->drawLine(QPointF(sx, h * 0.54f), QPointF(sx, h * 0.9f));
    painter->drawLine(QPointF(sx, h * 0.46f), QPointF(sx, h * 0.1f));

    // The band goes over the inner ends of the centre lines and under the text, so it must be
    // painted between them.
    painter->fillRect(
        QRect(0, static_cast<int>(h * 0.45f), static_cast<int>(w), static_cast<int>(h * 0.2f)),
        kBand);

    QFont font(QString::fromLatin1(kFontFamily));
    // QFont needs a point size above zero; a width under 20 would truncate to 0.
    font.setPointSize(std::max(1, static_cast<int>(labelFontSize_)));
    painter->setFont(font);
    painter->setPen(pen(kText, penWidth_));
    const QString readout = QString::number(wrap(static_cast<float>(viewYaw_)), 'f', 1) + kDegree;
    painter->drawText(
        QRectF(w * 0.5 - kReadoutBox / 2, h * 0.5 - kReadoutBox / 2, kReadoutBox, kReadoutBox),
        Qt::AlignCenter, readout);

    drawRuler(0.0f, h * 0.55f, w, h * 0.08f);
    painter_ = nullptr;
}

void VideoLayerPaintedItem::drawRuler(float x0, float y, float width, float tickLength) {
    const float yaw = static_cast<float>(viewYaw_);
    const float c = wrap(-yaw);
    const float low = c - kRulerSpanDeg / 2.0f;
    const float high = c + kRulerSpanDeg / 2.0f;
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPointSize(std::max(1, static_cast<int>(rulerFontSize_)));
    painter_->setFont(font);
    painter_->setPen(pen(kText, penWidth_));
    // The scale runs in negated yaw: yaw 30 puts -30 at the centre and covers -76 up to 16. The
    // label negates it back, and wrap() carries it past the half turn, so degree 200 reads 160.
    for (int g = static_cast<int>(low); static_cast<float>(g) < high; ++g) {
        const float x = tickX(yaw, g, x0, width);
        float length = tickLength * 0.2f;
        if (g % 5 == 0) length = tickLength * 0.3f;
        // Multiples of 10 also pass the test for 5, so this one has to come second.
        if (g % 10 == 0) {
            length = tickLength * 0.5f;
            const QString label =
                QString::number(static_cast<double>(wrap(static_cast<float>(-g))), 'g', 6) +
                kDegree;
            painter_->drawText(QRectF(x - kLabelBox / 2, tickLength * 0.8 + y - kLabelBox / 2,
                                      kLabelBox, kLabelBox),
                               Qt::AlignCenter, label);
        }
        painter_->drawLine(QPointF(x, y), QPointF(x, y + length));
    }
}

}  // namespace VEK
