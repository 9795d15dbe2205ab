// The player screen as the viewer runs it (Player.qml, the real video item and player) in a
// window under X with Mesa, driven by its keys: pausing while a seek that would play on is
// under way, and Up at the end of a 60 fps clip.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "viewer/app/startup.h"
#include "viewer/playback/play_item.h"
#include "viewer_test_support.h"

namespace {

using vektest::waitFor;

QString screenClip(const char* name) {
    return QStringLiteral(VEK_SCREEN_FIXTURE_DIR) + QLatin1Char('/') + name;
}

// Deadlines for what a loaded machine may take: an open, and a seek that decodes hundreds of
// large pictures (the faults guarded here are pictures that settle in the wrong place, not
// slow ones).
constexpr int kOpenMs = 30000;
constexpr int kSeekMs = 60000;
// How long a settled picture is watched for not moving.
constexpr int kStillMs = 2000;

class PlayerScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vekapp::registerTypesBeforeEngine(); }
    void SetUp() override {
        engine = std::make_unique<QQmlApplicationEngine>();
        vekapp::registerTypesAfterEngine();
        engine->load(vektest::qmlDir() + QStringLiteral("/player_screen.qml"));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_TRUE(window);
        screen = window->property("player").value<QObject*>();
        ASSERT_TRUE(screen);
        item = window->findChild<VEK::PlayItem*>();
        ASSERT_TRUE(item);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        // The keys go to the view around the video item, as in the viewer.
        item->parentItem()->forceActiveFocus();
    }
    void TearDown() override { engine.reset(); }

    // Opens a clip; it settles paused on its first picture.
    void open(const char* name) {
        item->setSource(screenClip(name));
        ASSERT_TRUE(waitFor([&] { return item->loaded() && item->isPaused(); }, kOpenMs)) << name;
        controls = item->playerForTesting()->playbackControls();
    }
    void key(Qt::Key k) {
        ASSERT_TRUE(item->parentItem()->hasActiveFocus());
        QTest::keyClick(window, k);
    }
    // The picture on screen, as the player counts it, in milliseconds.
    qulonglong shownMs() { return controls->elapsedTime(); }
    // Waits until a seek settled paused, and its picture stays.
    bool settledPaused() {
        return waitFor([&] { return item->isPaused() && !item->isBuffering(); }, kSeekMs) &&
               waitFor([&] { return controls->targetTime() == shownMs(); }, kSeekMs);
    }
    // Seeks while paused and waits until the picture of `ms` is on screen.
    void seekPausedTo(qulonglong ms) {
        item->seekTo(ms);
        ASSERT_TRUE(waitFor([&] { return shownMs() >= ms && !item->isBuffering(); }, kSeekMs));
        ASSERT_TRUE(settledPaused());
    }
    void playUntilPast(qulonglong ms) {
        key(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return item->isPlaying() && shownMs() > ms; }, kSeekMs));
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    QObject* screen = nullptr;
    VEK::PlayItem* item = nullptr;
    VEK::IPlaybackControls* controls = nullptr;
};

// Space while a seek asked for during playback is under way: the player buffers (not playing)
// and would play on at the seek's picture; the user asked for a pause. The seek goes 540
// pictures past the clip's only key frame, so it stays under way long after the press.
TEST_F(PlayerScreenTest, SpaceDuringAPlayingSeekPausesAtItsPicture) {
    open("long_gop.mp4");
    seekPausedTo(16000);
    playUntilPast(16100);
    key(Qt::Key_Up);
    const qulonglong target = item->elapsedTime();
    ASSERT_GE(target, 17000u);
    // The state the press happens in: the player reported buffering for the seek and is still
    // carrying it out.
    ASSERT_TRUE(waitFor([&] { return item->isBuffering(); }, kSeekMs))
        << "the seek landed before it was seen buffering";
    ASSERT_EQ(controls->state(), VEK::PlaybackState::BUFFERING) << "the seek landed already";
    key(Qt::Key_Space);
    ASSERT_TRUE(settledPaused()) << "playing " << item->isPlaying();
    // On the seek's picture (the first at or after its target), and it stays there.
    const qulonglong landed = shownMs();
    EXPECT_GE(landed, target);
    EXPECT_LE(landed, target + 34);
    vektest::spin(kStillMs);
    EXPECT_EQ(shownMs(), landed);
    EXPECT_TRUE(item->isPaused());
    // A seek while paused then settles paused too.
    key(Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return shownMs() < landed; }, kSeekMs));
    ASSERT_TRUE(settledPaused());
    const qulonglong back = shownMs();
    vektest::spin(kStillMs);
    EXPECT_EQ(shownMs(), back);
    EXPECT_TRUE(item->isPaused());
    // The next press plays.
    key(Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return item->isPlaying() && shownMs() > back + 100; }, kSeekMs));
}

// Up near the end goes to the last picture at the clip's own frame rate: a 30 fps frame length
// stopped a 60 fps clip one picture short of its end.
TEST_F(PlayerScreenTest, UpAtTheEndOfA60FpsClipShowsItsLastPicture) {
    open("fps60.mp4");  // 120 pictures, the last at 1983.33 ms
    EXPECT_NEAR(item->fps(), 60.0, 0.01);
    key(Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return shownMs() == 1000; }, kSeekMs)) << shownMs();
    ASSERT_TRUE(settledPaused());
    key(Qt::Key_Up);
    EXPECT_TRUE(waitFor([&] { return shownMs() == 1983 && item->isPaused(); }, kSeekMs))
        << shownMs();
}

}  // namespace
