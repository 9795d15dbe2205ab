// The heading overlay painted into an image: band, centre marker, ruler ticks and labels where
// the layout puts them, angle wrapping, and repaint signals.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <cmath>

#include "viewer/playback/video_layer_painted_item.h"

namespace {

using VEK::VideoLayerPaintedItem;

// Grey background so both white and black translucent paint show.
constexpr int kGrey = 100;

QImage paintAt(double yaw, int w, int h) {
    VideoLayerPaintedItem item;
    item.setSize(QSizeF(w, h));
    item.setViewYaw(yaw);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(kGrey, kGrey, kGrey));
    QPainter p(&img);
    item.paint(&p);
    p.end();
    return img;
}

int grey(const QImage& img, int x, int y) {
    return qGray(img.pixel(x, y));
}

TEST(VideoLayer, WrapBringsAnglesIntoHalfOpenRange) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {{0, 0},      {190, -170}, {-190, 170}, {180, 180},      {-180, 180},
                          {540, -180}, {370, 10},   {-725, -5},  {179.5f, 179.5f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(VideoLayerPaintedItem::wrap(c.in), c.out) << c.in;
}

TEST(VideoLayer, TicksSpreadOutwardsFromCentre) {
    struct Case {
        float yaw;
        int g;
        float x;
    };
    // Width 1000: 92 degrees across, plus (distance / 92 * 1000 * 0.026)^2 outwards.
    const Case cases[] = {
        {0, 0, 500.0f},
        {0, 1, 510.869565f + 0.0798677f},
        {0, -10, 391.304348f - 7.98677f},
        {0, 40, 934.782609f + 127.78828f},
        {10, -10, 500.0f},  // looking 10 degrees left, the tick of -10 is at the centre
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(VideoLayerPaintedItem::tickX(c.yaw, c.g, 0.0f, 1000.0f), c.x, 1e-2)
            << c.yaw << " " << c.g;
    }
}

TEST(VideoLayer, LayoutOfYawZeroOnThousandByFiveHundred) {
    const QImage img = paintAt(0.0, 1000, 500);
    // Band from 45 % to 65 % of the height, darkened by black at 0x90 alpha.
    EXPECT_NEAR(grey(img, 100, 300), kGrey * (255 - 0x90) / 255, 2);
    EXPECT_EQ(grey(img, 100, 200), kGrey);
    EXPECT_EQ(grey(img, 100, 330), kGrey);
    // Centre marker, 4 pixels wide, white at half alpha, from 10 % to 46 % and 54 % to 90 %,
    // with its black shadow one pen width to the right.
    EXPECT_NEAR(grey(img, 500, 150), kGrey + (255 - kGrey) * 0x80 / 255, 3);
    EXPECT_NEAR(grey(img, 500, 400), kGrey + (255 - kGrey) * 0x80 / 255, 3);
    EXPECT_LT(grey(img, 504, 150), kGrey - 30);
    EXPECT_EQ(grey(img, 500, 30), kGrey);   // above 10 %
    EXPECT_EQ(grey(img, 500, 470), kGrey);  // below 90 %
    // Ruler at 55 % (y 275), L = 40: the tick of 0 at the centre, of 1 about 11 pixels right.
    EXPECT_GT(grey(img, 500, 278), 220);
    EXPECT_GT(grey(img, 511, 278), 220);
    EXPECT_LT(grey(img, 505, 278), 100);  // between ticks
    // The tick of 5 is 0.3 L long (to y 287), the tick of 4 0.2 L (to y 283).
    EXPECT_GT(grey(img, 556, 285), 200);
    EXPECT_LT(grey(img, 545, 285), 100);
    // The read-out is inside its 160 x 160 box on the centre: white text in the gap of the
    // marker, nothing white beside the box on the same rows.
    int textInBox = 0, textBeside = 0;
    for (int y = 232; y < 268; ++y) {
        for (int x = 420; x < 580; ++x) textInBox += grey(img, x, y) > 220;
        for (int x = 600; x < 700; ++x) textBeside += grey(img, x, y) > 220;
    }
    EXPECT_GT(textInBox, 50);
    EXPECT_EQ(textBeside, 0);
    // The label of the tick of 0 is centred below it, around L * 0.8 below the ruler line.
    int label = 0;
    for (int y = 295; y < 325; ++y)
        for (int x = 480; x < 520; ++x) label += grey(img, x, y) > 220;
    EXPECT_GT(label, 10);
}

TEST(VideoLayer, FullTurnsLookTheSame) {
    EXPECT_EQ(paintAt(370.0, 400, 200), paintAt(10.0, 400, 200));
    EXPECT_NE(paintAt(10.0, 400, 200), paintAt(20.0, 400, 200));
}

TEST(VideoLayer, NarrowItemKeepsOnePixelPen) {
    // 100 wide: 0.004 x 100 would be 0.4 pixel; the marker is at least one pixel wide.
    const QImage img = paintAt(0.0, 100, 100);
    // Left half of the line at x = 50 (its right half is under the shadow).
    EXPECT_GT(grey(img, 49, 20), kGrey + 25);
}

TEST(VideoLayer, SettersSignalOnlyChanges) {
    VideoLayerPaintedItem item;
    QSignalSpy yaw(&item, &VideoLayerPaintedItem::viewYawChanged);
    QSignalSpy pitch(&item, &VideoLayerPaintedItem::viewPitchChanged);
    item.setViewYaw(0.0);
    item.setViewYaw(12.5);
    item.setViewYaw(12.5);
    item.setViewPitch(std::nan(""));
    item.setViewPitch(std::nan(""));  // NaN never equals the stored value
    EXPECT_EQ(yaw.count(), 1);
    EXPECT_EQ(pitch.count(), 2);
}

}  // namespace
