#include "viewer_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <memory>

#include "viewer/app/quenda_application.h"
#include "viewer/app/startup.h"

namespace vektest {

namespace {
QTemporaryDir* gConfig = nullptr;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void spin(int ms) {
    waitFor([] { return false; }, ms);
}

QString fixtureDir() {
    return QStringLiteral(VEK_VIEWER_FIXTURE_DIR);
}
QString fixture(const char* name) {
    return fixtureDir() + QLatin1Char('/') + name;
}
QString qmlDir() {
    return QStringLiteral(VEK_VIEWER_TEST_QML_DIR);
}
QString configDir() {
    return gConfig ? gConfig->path() : QString();
}

Rgb meanColour(const QImage& image, int x, int y, int r) {
    double sr = 0, sg = 0, sb = 0;
    int n = 0;
    for (int yy = y - r; yy <= y + r; ++yy) {
        for (int xx = x - r; xx <= x + r; ++xx) {
            if (!image.valid(xx, yy)) continue;
            const QRgb p = image.pixel(xx, yy);
            sr += qRed(p);
            sg += qGreen(p);
            sb += qBlue(p);
            ++n;
        }
    }
    if (n == 0) return {0, 0, 0};
    return {sr / n, sg / n, sb / n};
}

bool looksLikeGradient(const Rgb& c) {
    // Red and green add up to 255 and blue is 128 in the clip; H.264 and filtering move each
    // by a few levels.
    return std::abs(c.r + c.g - 255.0) < 24.0 && std::abs(c.b - 128.0) < 16.0;
}

}  // namespace vektest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery, run without the tests' environment) needs no
    // application and no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Each test process keeps its settings to itself.
    auto config = std::make_unique<QTemporaryDir>();
    vektest::gConfig = config.get();
    qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
    qputenv("SDL_AUDIODRIVER",
            qgetenv("SDL_AUDIODRIVER").isEmpty() ? "dummy" : qgetenv("SDL_AUDIODRIVER"));
    // Mesa's driver is unloaded before leak checking at exit, which would leave its
    // process-lifetime allocations unattributed; keep it loaded so they can be told apart.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    vekapp::setUpOpenGl();
    QuendaApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(vekapp::kApplicationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(vekapp::kOrganisationDomain));
    QCoreApplication::setApplicationVersion(QLatin1String(vekapp::kApplicationVersion));
    const int result = RUN_ALL_TESTS();
    vektest::gConfig = nullptr;
    return result;
}
