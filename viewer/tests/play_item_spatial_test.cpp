// The video item turns the listener: a spatial-audio clip whose source stands 70 degrees to the
// left sounds louder on the left until the view turns 70 degrees to the left, then about even.
// The sound is what SDL's disk driver (SDL_AUDIODRIVER=disk) wrote for this process.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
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

// A clip fills its decoders before it plays: more than 5 s on a machine as busy as a whole
// suite run makes it. The fault guarded is a clip that never plays, not a slow start.
constexpr int kPlaysWithinMs = 20000;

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

// Left minus right level in dB, 2 to 8 kHz, of each quarter second that is not quiet: a busy
// machine may insert silence into the output, which moves later sound but changes no level
// difference.
std::vector<double> quarterSecondIlds(const std::vector<double>& left,
                                      const std::vector<double>& right) {
    const size_t step = size_t(kRate / 4);
    std::vector<std::pair<double, double>> power;
    double loudest = 0;
    for (size_t start = 0; start + step <= left.size(); start += step) {
        double l = 0, r = 0;
        for (size_t i = start; i < start + step; ++i) {
            l += left[i] * left[i];
            r += right[i] * right[i];
        }
        power.emplace_back(l, r);
        loudest = std::max(loudest, l + r);
    }
    std::vector<double> ilds;
    for (const auto& p : power) {
        if (p.first > 0 && p.second > 0 && p.first + p.second > 1e-3 * loudest)
            ilds.push_back(10 * std::log10(p.first / p.second));
    }
    return ilds;
}

// The first run of `length` values from `from` on that all pass `test`; -1 when there is none.
template <typename Test>
int runOf(const std::vector<double>& v, Test test, int length, int from = 0) {
    for (int i = from; i + length <= int(v.size()); ++i) {
        bool all = true;
        for (int k = i; k < i + length; ++k) all = all && test(v[k]);
        if (all) return i;
    }
    return -1;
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
    ASSERT_TRUE(waitFor([&] { return item->isPlaying(); }, kPlaysWithinMs));
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() >= 1500; }, 8000));
    const uint64_t turnedAtMs = item->elapsedTime();
    item->setYaw(70.0);
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() >= turnedAtMs + 1500; }, 8000));
    engine.reset();  // the output stops and its file is complete

    std::ifstream in(VEK_SPATIAL_SOUND_FILE, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t frames = bytes.size() / 4;
    std::vector<double> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        int16_t sample[2];
        std::memcpy(sample, bytes.data() + 4 * i, 4);
        left[i] = sample[0];
        right[i] = sample[1];
    }
    // Twice through a section at the band's geometric centre: about 2 to 8 kHz.
    for (auto* ch : {&left, &right}) *ch = bandPass(bandPass(*ch, 4000.0, 0.7), 4000.0, 0.7);
    const std::vector<double> ilds = quarterSecondIlds(left, right);
    ASSERT_GE(ilds.size(), 8u) << "too little sound was written";
    // Louder on the left for a second, then within 3 dB for three quarters once turned.
    const int before = runOf(
        ilds, [](double v) { return v >= 6.0; }, 4);
    ASSERT_GE(before, 0) << "never louder on the left; first window " << ilds.front() << " dB";
    const int after = runOf(
        ilds, [](double v) { return std::fabs(v) < 3.0; }, 3, before + 4);
    EXPECT_GE(after, 0) << "the turn did not centre the source; last window " << ilds.back()
                        << " dB";
}

}  // namespace
