// The video item in a real window under X with Mesa: playing a clip, looking around by dragging,
// looping, muting before the first frame, load errors, and reports from the player's threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "viewer/app/startup.h"
#include "viewer/playback/frame_pacer.h"
#include "viewer/playback/play_item.h"
#include "viewer_test_support.h"

namespace {

using vektest::waitFor;

// A clip fills its decoders before it plays: more than 5 s on a machine as busy as a whole
// suite run makes it. The fault guarded is a clip that never plays, not a slow start.
constexpr int kPlaysWithinMs = 20000;

class PlayItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vekapp::registerTypesBeforeEngine(); }
    void SetUp() override {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->load(vektest::qmlDir() + QStringLiteral("/play_window.qml"));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_TRUE(window);
        item = window->findChild<VEK::PlayItem*>(QStringLiteral("player"));
        ASSERT_TRUE(item);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { engine.reset(); }
    // Loads a clip and waits until it plays.
    void play(const QString& path) {
        item->setSource(path);
        ASSERT_TRUE(waitFor([&] { return item->loaded(); }, 10000)) << path.toStdString();
        item->resume();
        ASSERT_TRUE(waitFor([&] { return item->isPlaying(); }, kPlaysWithinMs));
    }
    vektest::Rgb centre() {
        const QImage img = window->grabWindow();
        return vektest::meanColour(img, img.width() / 2, img.height() / 2, 2);
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    VEK::PlayItem* item = nullptr;
};
TEST_F(PlayItemTest, PlaysClipIntoWindow) {
    QSignalSpy elapsed(item, &VEK::PlayItem::elapsedChanged);
    EXPECT_EQ(item->fps(), 30);
    play(vektest::fixture("gradient.mp4"));
    EXPECT_EQ(item->duration(), 2000u);
    // The position is taken on the render thread and its signal comes queued to this one: on a
    // busy machine the first position seen may already lie past 300 ms.
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() > 300 && elapsed.count() > 0; }, 5000));
    const vektest::Rgb c = centre();
    EXPECT_TRUE(vektest::looksLikeGradient(c)) << c.r << " " << c.g << " " << c.b;
    // At yaw 0 the view looks at a mid-picture column: neither end of the gradient.
    EXPECT_GT(c.r, 40);
    EXPECT_LT(c.r, 215);
}

// Where buffer swaps do not wait for the display (Xvfb with Mesa, as here), an item that asks
// for a frame at the end of each one ran the loop free: some 190 frames a second on the start
// screen. Only an upper bound: a busy machine draws fewer.
TEST_F(PlayItemTest, IdleItemDrawsNoFasterThanTheScreenRefreshes) {
    std::atomic<int> frames{0};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);
    ASSERT_TRUE(waitFor([&] { return item->playerForTesting() != nullptr; }, 5000));
    vektest::spin(500);
    const int before = frames.load();
    const auto started = std::chrono::steady_clock::now();
    vektest::spin(3000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double rate = (frames.load() - before) / seconds;
    const double refresh = VEK::FramePacer::refreshRate(window->screen()->refreshRate());
    EXPECT_GT(frames.load(), before);  // it does go on drawing
    EXPECT_LE(rate, refresh * 1.15 + 3.0) << "refresh " << refresh;
}

TEST(FramePacer, DeadlinesFollowOneAnotherByTheIntervalAndNeverLieBehind) {
    struct Case {
        qint64 lastDue, now, interval, due;
    };
    const Case cases[] = {
        {-1, 500, 100, 500},      // the first request goes out at once
        {1000, 1010, 100, 1100},  // early: waits for the interval from the last deadline
        {1000, 1100, 100, 1100},  // exactly due
        {1000, 1450, 100, 1450},  // a slow frame: at once, and the count starts again from now
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VEK::FramePacer::nextDue(c.lastDue, c.now, c.interval), c.due) << c.now;
    }
    // Screens that do not know their rate say 0 (or worse): paced as 60.
    EXPECT_EQ(VEK::FramePacer::refreshRate(0.0), 60.0);
    EXPECT_EQ(VEK::FramePacer::refreshRate(std::nan("")), 60.0);
    EXPECT_EQ(VEK::FramePacer::refreshRate(1e6), 60.0);
    EXPECT_EQ(VEK::FramePacer::refreshRate(144.0), 144.0);
}

TEST_F(PlayItemTest, HundredPixelDragTurnsFifteenDegreesAndMovesPicture) {
    play(vektest::fixture("gradient.mp4"));
    item->pause();
    ASSERT_TRUE(waitFor([&] { return item->isPaused(); }, 5000));
    vektest::spin(200);
    const vektest::Rgb before = centre();
    const QPoint start(100, 100);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int dx = 10; dx <= 100; dx += 10) QTest::mouseMove(window, start + QPoint(dx, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    EXPECT_NEAR(item->yaw(), 15.0, 1e-9);
    EXPECT_NEAR(item->pitch(), 0.0, 1e-9);
    // The turned view is drawn on the next frames; on a loaded machine that can take a while.
    vektest::Rgb after = before;
    waitFor(
        [&] {
            after = centre();
            return std::abs(after.r - before.r) > 6.0;
        },
        3000);
    // 15 of 360 degrees of a gradient 256 levels wide: about 10.7 levels of red.
    const double shift = std::abs(after.r - before.r);
    EXPECT_GT(shift, 6.0) << before.r << " -> " << after.r;
    EXPECT_LT(shift, 16.0) << before.r << " -> " << after.r;
}

TEST_F(PlayItemTest, LoopRestartsAtEndOfClip) {
    item->setLoop(true);
    play(vektest::fixture("gradient.mp4"));
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() > 1500; }, 6000));
    // Past the end the position comes back to the start and the clip goes on.
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() < 1000; }, 6000));
    ASSERT_TRUE(waitFor([&] { return item->elapsedTime() > 200; }, 6000));
    EXPECT_TRUE(item->loaded());
}

TEST_F(PlayItemTest, WithoutLoopEndOfClipStaysAndResumeStartsOver) {
    QSignalSpy ended(item, &VEK::PlayItem::endedChanged);
    play(vektest::fixture("gradient.mp4"));
    EXPECT_FALSE(item->ended());
    ASSERT_TRUE(waitFor([&] { return !item->isPlaying(); }, 8000));
    EXPECT_TRUE(item->loaded());
    // The screens enter their end-of-clip state on this report: the position alone stops at
    // the last frame's start, which may lie more than a frame before the duration.
    ASSERT_TRUE(waitFor([&] { return item->ended(); }, 2000));
    EXPECT_EQ(ended.count(), 1);
    item->resume();
    ASSERT_TRUE(waitFor([&] { return !item->ended(); }, 5000));
    ASSERT_TRUE(
        waitFor([&] { return item->elapsedTime() > 0 && item->elapsedTime() < 1500; }, 5000));
}

TEST_F(PlayItemTest, MuteBeforeFirstFrameTakesEffect) {
    // Set before the item ever drew: kept, and applied when the player appears.
    auto engine2 = std::make_unique<QQmlApplicationEngine>();
    engine2->loadData(
        "import QtQuick 2.5\nimport QtQuick.Window 2.2\nimport PlayItem 1.0\n"
        "Window { width: 100; height: 50; visible: true\n"
        "  PlayItem { objectName: \"muted\"; anchors.fill: parent; mute: true } }");
    ASSERT_EQ(engine2->rootObjects().size(), 1);
    auto* muted = engine2->rootObjects().first()->findChild<VEK::PlayItem*>("muted");
    ASSERT_TRUE(muted);
    EXPECT_TRUE(muted->mute());
    // One player per process: this test's window has the only one.
    engine.reset();
    ASSERT_TRUE(waitFor([&] { return muted->playerForTesting() != nullptr; }, 5000));
    vektest::spin(100);
    // The player answers 1 ("already that value") for a volume it already has.
    EXPECT_EQ(muted->playerForTesting()->audio()->setVolume(0.0f), 1);
    muted->setMute(false);
    vektest::spin(200);
    EXPECT_EQ(muted->playerForTesting()->audio()->setVolume(1.0f), 1);
}

TEST_F(PlayItemTest, RefusedNamesReportLoadError) {
    struct Case {
        const char* name;
    };
    const Case cases[] = {{"a.mov"}, {"/no/such/clip.mp4"}};
    for (const Case& c : cases) {
        QSignalSpy messages(item, &VEK::PlayItem::statusMessage);
        item->setSource(QString::fromLatin1(c.name));
        ASSERT_TRUE(waitFor([&] { return messages.count() > 0; }, 5000)) << c.name;
        EXPECT_EQ(messages[0][0].toString(), "Error in loading: " + item->source());
        EXPECT_FALSE(item->loaded());
    }
}

// Every failure the player can explain gets a message that says what is wrong and names the
// file: once "format not supported" for all of them, or nothing at all. Failures of the format
// keep that sentence as their lead.
TEST_F(PlayItemTest, FailuresSayWhatIsWrongAndNameTheFile) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder.mp4"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.mp4"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("clips"))));
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString playback = QStringLiteral(VEK_PLAYBACK_FIXTURES) + QLatin1Char('/');
    const QString refused = vektest::fixture("refused") + QLatin1Char('/');
    const QString lead = QStringLiteral("The file format you tried to open is not supported.");
    struct Case {
        QString file;
        QString says;
        bool formatLead;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.mp4")), QStringLiteral("was not found"), false},
        {folder, QStringLiteral("is not a regular file"), false},
        {fifo, QStringLiteral("is not a regular file"), false},  // refused at once, nothing waits
        {dir.filePath(QStringLiteral("clips")), QStringLiteral("is not a regular file"), false},
        {dir.filePath(QString(1030, QLatin1Char('a')) + QStringLiteral(".mp4")),
         QStringLiteral("too long"), false},
        {playback + QStringLiteral("widepicture.mp4"), QStringLiteral("larger than"), false},
        {playback + QStringLiteral("garbage.mp4"), QStringLiteral("is damaged"), false},
        {playback + QStringLiteral("tenbit.mp4"), QStringLiteral("more than 8 bits"), true},
        {playback + QStringLiteral("yuv444.mp4"), QStringLiteral("4:2:2 or 4:4:4 chroma"), true},
        {QStringLiteral("a.mov"), QStringLiteral("is not an MP4 file"), true},
        {refused + QStringLiteral("text.mp4"), QStringLiteral("is not an MP4 file"), true},
        {refused + QStringLiteral("empty.mp4"), QStringLiteral("is empty"), true},
        {refused + QStringLiteral("nomoov.mp4"), QStringLiteral("no movie header"), true},
        {refused + QStringLiteral("fragmented.mp4"), QStringLiteral("movie fragments"), true},
        {refused + QStringLiteral("hevc.mp4"), QStringLiteral("decod"), true},
        {refused + QStringLiteral("soundonly.mp4"), QStringLiteral("no video track"), true},
    };
    for (const Case& c : cases) {
        QSignalSpy messages(item, &VEK::PlayItem::statusMessage);
        item->setSource(c.file);
        // A file that opens paused is played: some failures come only then.
        ASSERT_TRUE(waitFor(
            [&] {
                if (item->isPaused()) item->resume();
                return messages.count() > 0;
            },
            15000))
            << c.file.toStdString();
        const QString text = item->errorText();
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
        // A long name is shortened in the middle; its end, the file's own name, stays.
        EXPECT_TRUE(text.contains(c.file.right(40))) << text.toStdString();
        EXPECT_EQ(text.startsWith(lead), c.formatLead) << text.toStdString();
        // The start screen's bar shows no length of a file that did not open.
        ASSERT_TRUE(waitFor([&] { return !item->loaded(); }, 5000)) << c.file.toStdString();
        EXPECT_EQ(item->duration(), 0u) << c.file.toStdString();
    }
}

// A clip whose name is not UTF-8 (Latin-1 "caf\xE9"), named as the command line hands it on
// (a URL whose escapes keep the bytes) and as a lossy decoder leaves it (U+FFFD for the byte):
// it plays, where it once got "was not found". Where two files fit the lossy name, the message
// says so, never "not found".
TEST_F(PlayItemTest, ClipWhoseNameIsNotUtf8Plays) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QFile from(vektest::fixture("gradient.mp4"));
    ASSERT_TRUE(from.open(QIODevice::ReadOnly));
    const QByteArray clip = from.readAll();
    std::vector<QByteArray> made;
    for (const char* name : {"/caf\xe9.mp4", "/two\xe9.mp4", "/two\xe8.mp4"}) {
        made.push_back(folder + name);
        std::FILE* f = std::fopen(made.back().constData(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(clip.constData(), 1, size_t(clip.size()), f), size_t(clip.size()));
        std::fclose(f);
    }
    char program[] = "VekViewer";
    QByteArray argument = made[0];
    char* argv[] = {program, argument.data(), nullptr};
    const QString lossy = dir.path() + QStringLiteral("/caf\uFFFD.mp4");
    for (const QString& source : {vekapp::commandLineDocument(2, argv), lossy}) {
        item->setSource(QString());
        play(source);
        // The first picture reaches the window a few frames after the clip starts.
        EXPECT_TRUE(waitFor([&] { return vektest::looksLikeGradient(centre()); }, 5000))
            << source.toStdString();
    }
    QSignalSpy messages(item, &VEK::PlayItem::statusMessage);
    item->setSource(dir.path() + QStringLiteral("/two\uFFFD.mp4"));
    ASSERT_TRUE(waitFor([&] { return messages.count() > 0; }, 5000));
    EXPECT_TRUE(item->errorText().contains(QStringLiteral("more than one file")))
        << item->errorText().toStdString();
    EXPECT_FALSE(item->errorText().contains(QStringLiteral("not found")))
        << item->errorText().toStdString();
    for (const QByteArray& name : made) ::unlink(name.constData());  // Qt cannot spell them
}

// A copy cut short with its movie header first opens and plays its first half; a seek into the
// missing half once left the picture where it was without a word.
TEST_F(PlayItemTest, SeekIntoTheMissingPartOfACutFileSaysSo) {
    const QString cut = vektest::fixture("cut.mp4");
    item->setSource(cut);
    ASSERT_TRUE(waitFor([&] { return item->loaded() && item->isPaused(); }, 10000));
    QSignalSpy messages(item, &VEK::PlayItem::statusMessage);
    item->seekTo(item->duration() - 100);
    ASSERT_TRUE(waitFor([&] { return messages.count() > 0; }, 10000));
    EXPECT_TRUE(item->errorText().contains(QStringLiteral("cannot be read")))
        << item->errorText().toStdString();
    EXPECT_TRUE(item->errorText().contains(QStringLiteral("/cut.mp4")))
        << item->errorText().toStdString();
}

TEST_F(PlayItemTest, SameSourceTwiceReloadsNothingButEmptyAndBackDoes) {
    play(vektest::fixture("gradient.mp4"));
    QSignalSpy loaded(item, &VEK::PlayItem::loadedChanged);
    item->setSource(vektest::fixture("gradient.mp4"));
    vektest::spin(500);
    EXPECT_EQ(loaded.count(), 0);
    item->setSource(QString());
    item->setSource(vektest::fixture("gradient.mp4"));
    ASSERT_TRUE(waitFor([&] { return loaded.count() >= 2 && item->loaded(); }, 10000));
}

TEST_F(PlayItemTest, SeekToClampsToDurationAndSkipsCurrentPosition) {
    play(vektest::fixture("gradient.mp4"));
    item->pause();
    ASSERT_TRUE(waitFor([&] { return item->isPaused(); }, 5000));
    QSignalSpy elapsed(item, &VEK::PlayItem::elapsedChanged);
    item->seekTo(10000000);
    EXPECT_EQ(item->elapsedTime(), 2000u);
    EXPECT_EQ(elapsed.count(), 1);
    item->seekTo(500);
    EXPECT_EQ(item->elapsedTime(), 500u);
}

// The published position is where the picture is, or goes. A seek to a time that names the
// picture already on screen (30 fps: 967 ms lies within the picture of 1000 ms, and a seek
// lands on the first picture at or after its time) used to leave the seek's own time
// published, and a frame step sent from there went nowhere; steps publish their picture.
TEST_F(PlayItemTest, PublishedPositionIsThePicturesAfterSeeksAndSteps) {
    item->setSource(vektest::fixture("gradient.mp4"));  // 30 fps, 2 s
    ASSERT_TRUE(waitFor([&] { return item->loaded() && item->isPaused(); }, 10000));
    VEK::IPlaybackControls* controls = item->playerForTesting()->playbackControls();
    item->seekTo(1000);
    // The picture of 1000 ms on screen (the published position is the target at once).
    ASSERT_TRUE(waitFor([&] { return controls->elapsedTime() == 1000; }, 10000));
    item->seekTo(967);
    EXPECT_EQ(item->elapsedTime(), 967u);  // the target, until the picture is there
    EXPECT_TRUE(waitFor([&] { return item->elapsedTime() == 1000; }, 10000)) << item->elapsedTime();
    for (const qulonglong expected : {966u, 933u, 966u, 1000u, 1033u}) {
        item->stepFrames(expected < item->elapsedTime() ? -1 : 1);
        EXPECT_TRUE(waitFor([&] { return item->elapsedTime() == expected; }, 10000))
            << "expected " << expected << ", published " << item->elapsedTime();
    }
}

TEST_F(PlayItemTest, ReportsFromAnotherThreadArriveOnGuiThread) {
    // A report from a thread that is not the GUI thread changes nothing until the GUI thread
    // handles it, and then the signals come on the GUI thread.
    QThread* gui = QThread::currentThread();
    QThread* seenOn = nullptr;
    QObject::connect(
        item, &VEK::PlayItem::loadedChanged, item, [&] { seenOn = QThread::currentThread(); },
        Qt::DirectConnection);
    std::thread reader([&] { item->onStateChanged(VEK::PlaybackState::BUFFERING); });
    reader.join();
    EXPECT_FALSE(item->loaded());
    ASSERT_TRUE(waitFor([&] { return item->loaded(); }, 2000));
    EXPECT_EQ(seenOn, gui);
    EXPECT_TRUE(item->isBuffering());
    std::thread other([&] { item->onStateChanged(VEK::PlaybackState::STOPPED); });
    other.join();
    ASSERT_TRUE(waitFor([&] { return !item->loaded(); }, 2000));
    EXPECT_FALSE(item->isBuffering());
}

TEST_F(PlayItemTest, RepeatedAndLaterBufferingReportsKeepLoadedOnce) {
    QSignalSpy loadedSpy(item, &VEK::PlayItem::loadedChanged);
    QSignalSpy durationSpy(item, &VEK::PlayItem::durationChanged);
    QSignalSpy bufferingSpy(item, &VEK::PlayItem::isBufferingChanged);
    QSignalSpy fpsSpy(item, &VEK::PlayItem::fpsChanged);
    struct Step {
        int state;
        bool loaded, buffering, paused;
        int loadedSignals, durationSignals;
    };
    const Step steps[] = {
        {VEK::PlaybackState::BUFFERING, true, true, false, 1, 1},
        {VEK::PlaybackState::BUFFERING, true, true, false, 1, 1},  // same state: ignored
        {VEK::PlaybackState::PAUSED, true, false, true, 1, 1},
        {VEK::PlaybackState::BUFFERING, true, true, false, 1, 2},  // loaded stays, duration again
        {VEK::PlaybackState::STOPPED, false, false, false, 2, 3},  // no length without a clip
    };
    for (const Step& s : steps) {
        std::thread([&] { item->onStateChanged(s.state); }).join();
        vektest::spin(50);
        EXPECT_EQ(item->loaded(), s.loaded) << s.state;
        EXPECT_EQ(item->isBuffering(), s.buffering) << s.state;
        EXPECT_EQ(item->isPaused(), s.paused) << s.state;
        EXPECT_EQ(loadedSpy.count(), s.loadedSignals) << s.state;
        EXPECT_EQ(durationSpy.count(), s.durationSignals) << s.state;
    }
    EXPECT_EQ(fpsSpy.count(), 0);  // 30 from the start, set to 30 again
    EXPECT_EQ(item->fps(), 30);
    EXPECT_EQ(bufferingSpy.count(), 4);  // on, off at PAUSED, on, off at STOPPED
}

TEST_F(PlayItemTest, UnsupportedErrorShowsMessageOthersDoNot) {
    QSignalSpy messages(item, &VEK::PlayItem::statusMessage);
    std::thread([&] { item->onErrorOccurred(VEK::ErrorCode::FAILED); }).join();
    std::thread([&] { item->onErrorOccurred(VEK::ErrorCode::NOT_SUPPORTED); }).join();
    ASSERT_TRUE(waitFor([&] { return messages.count() > 0; }, 2000));
    vektest::spin(100);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), QStringLiteral("Error in loading file"));
}

}  // namespace
