// The video item turns the listener: a spatial-audio clip whose source stands 70 degrees to the
// left sounds louder on the left until the view turns 70 degrees to the left, then about even.
// The sound is what SDL's disk driver (SDL_AUDIODRIVER=disk) wrote for this process.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "viewer/app/startup.h"
#include "viewer/playback/play_item.h"
#include "viewer_test_support.h"

namespace {

using vektest::waitFor;

constexpr double kRate = 48000.0;

// One band-pass section (RBJ cookbook, constant peak gain), run over one channel.
std::vector<double> bandPass(const std::vector<double>& x, double centreHz, double q) {
    const double w = 2 * M_PI * centreHz / kRate, alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0,
                 a2 = (1 - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y[i];
    }
    return y;
}

// Left minus right level in dB, 2 to 8 kHz, over frames [from, to).
double ildDb(const std::vector<double>& left, const std::vector<double>& right, size_t from,
             size_t to) {
    double l = 0, r = 0;
    for (size_t i = from; i < to && i < left.size(); ++i) {
        l += left[i] * left[i];
        r += right[i] * right[i];
    }
    return 10 * std::log10((l + 1e-12) / (r + 1e-12));
}

TEST(PlayItemSpatial, TurningTheViewTurnsTheListener) {
    ASSERT_EQ(qgetenv("SDL_AUDIODRIVER"), QByteArray("disk"));
    std::remove(VEK_SPATIAL_SOUND_FILE);
    qputenv("SDL_DISKAUDIOFILE", VEK_SPATIAL_SOUND_FILE);
    vekapp::registerTypesBeforeEngine();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(vektest::qmlDir() + QStringLiteral("/play_window.qml"));
    ASSERT_EQ(engine->rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_TRUE(window);
    auto* item = window->findChild<VEK::PlayItem*>(QStringLiteral("player"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    item->setSource(QStringLiteral(VEK_SPATIAL_CLIP));
    ASSERT_TRUE(waitFor([&] { return item->loaded(); }, 10000));
    item->resume();
    ASSERT_TRUE(waitFor([&] { return item->isPlaying(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() >= 1500; }, 8000));
    const uint64_t turnedAtMs = item->elapsedTime();
    item->setYaw(70.0);
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() >= turnedAtMs + 1500; }, 8000));
    engine.reset();  // the output stops and its file is complete

    std::ifstream in(VEK_SPATIAL_SOUND_FILE, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t frames = bytes.size() / 4;
    std::vector<double> left(frames), right(frames);
    size_t onset = frames;
    for (size_t i = 0; i < frames; ++i) {
        int16_t s[2];
        std::memcpy(s, bytes.data() + 4 * i, 4);
        left[i] = s[0];
        right[i] = s[1];
        if (onset == frames && (std::abs(s[0]) > 300 || std::abs(s[1]) > 300)) onset = i;
    }
    ASSERT_LT(onset, frames) << "no sound was written";
    // Twice through a section at the band's geometric centre: about 2 to 8 kHz.
    for (auto* ch : {&left, &right}) *ch = bandPass(bandPass(*ch, 4000.0, 0.7), 4000.0, 0.7);
    const auto at = [&](double seconds) { return onset + size_t(seconds * kRate); };
    const double turnS = turnedAtMs / 1000.0;
    const double before = ildDb(left, right, at(0.3), at(turnS - 0.2));
    const double after = ildDb(left, right, at(turnS + 0.6), at(turnS + 1.3));
    EXPECT_GE(before, 6.0);
    EXPECT_LT(std::fabs(after), 3.0);
    EXPECT_GE(before - after, 6.0) << "before " << before << " dB, after " << after << " dB";
}

}  // namespace
