// VideoLayerItem: a heading read-out painted over the video: a translucent band across the
// middle, a centre marker, the yaw in degrees with one decimal and a degree ruler of plus and
// minus 46 degrees that scrolls with the yaw.
//
// Threads: setters on the GUI thread; paint() on the render thread with the GUI thread blocked
// (QQuickPaintedItem::Image).
#pragma once

#include <QQuickPaintedItem>

namespace VEK {

class VideoLayerPaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double viewYaw READ viewYaw WRITE setViewYaw NOTIFY viewYawChanged)
    Q_PROPERTY(double viewPitch READ viewPitch WRITE setViewPitch NOTIFY viewPitchChanged)

public:
    // The ruler spans this many degrees across the item's width.
    static constexpr float kRulerSpanDeg = 92.0f;

    explicit VideoLayerPaintedItem(QQuickItem* parent = nullptr);

    double viewYaw() const { return viewYaw_; }
    double viewPitch() const { return viewPitch_; }
    void paint(QPainter* painter) override;

    // Brings an angle in degrees into (-180, 180] (180 stays, -180 becomes 180).
    static float wrap(float deg);
    // Where the ruler tick of integer degree g lies, for a ruler from x0 of the given width.
    static float tickX(float viewYawDeg, int g, float x0, float width);

signals:
    void viewYawChanged();
    void viewPitchChanged();

public slots:
    void setViewYaw(double v);
    void setViewPitch(double v);

private:
    void drawRuler(float x0, float y, float width, float tickLength);

    double viewYaw_ = 0.0;
    double viewPitch_ = 0.0;
    QPainter* painter_ = nullptr;
    float penWidth_ = 1.0f;
    float labelFontSize_ = 0.0f;
    float rulerFontSize_ = 0.0f;
};

}  // namespace VEK
