// The player screen as the viewer runs it (Player.qml, the real video item and player) in a
// window under X with Mesa, driven by its keys and its slider: pausing while a seek that would
// play on is under way (also a second one, asked as the first lands), Up at the end of a 60 fps
// clip, the position published while a slow seek lands, a seek back to the picture on screen
// asked while another is under way, and a half-second clip played to its end again and again.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

// Hands the player's reports on to the item, and can put a GUI-thread action in front of a
// report: the action then runs before the item hears of it, as a key the user presses while the
// report is on its way. Runs on the player's threads; detach() before the item goes.
class ReportGate : public VEK::VideoPlaybackObserver {
public:
    explicit ReportGate(VEK::PlayItem* item) : item_(item) {}
    // `action` runs on the GUI thread just before the next report of `state` reaches the item.
    void before(int state, std::function<void()> action) {
        std::lock_guard<std::mutex> lock(mutex_);
        watched_ = state;
        action_ = std::move(action);
    }
    bool fired() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !action_;
    }
    void detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        item_ = nullptr;
    }
    void onStateChanged(int state) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!item_) return;
        if (action_ && state == watched_) {
            // Queued first, so the GUI thread runs it before the item's own hand-over.
            QMetaObject::invokeMethod(item_, std::move(action_), Qt::QueuedConnection);
            action_ = nullptr;
        }
        item_->onStateChanged(state);
    }
    void onErrorOccurred(int error) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (item_) item_->onErrorOccurred(error);
    }

private:
    std::mutex mutex_;
    VEK::PlayItem* item_;
    int watched_ = -1;
    std::function<void()> action_;
};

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
    }
    void TearDown() override {
        if (gate) gate->detach();
        engine.reset();
    }

    // Opens a clip; it settles paused on its first picture.
    void open(const char* name) {
        item->setSource(screenClip(name));
        ASSERT_TRUE(waitFor([&] { return item->loaded() && item->isPaused(); }, kOpenMs)) << name;
        controls = item->playerForTesting()->playbackControls();
    }
    // A key press and release for the view around the video item, which handles the keys in
    // the viewer. Sent to it directly: other tests' windows on the same X server may hold the
    // keyboard focus.
    void key(Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(item->parentItem(), &press);
        QCoreApplication::sendEvent(item->parentItem(), &release);
    }
    // The control bar's slider handing on a position (0 to 1), as a click on it does.
    void slideTo(double position) {
        QObject* bar = screen->property("playbackControl").value<QObject*>();
        ASSERT_TRUE(bar);
        QMetaObject::invokeMethod(bar, "changePosition", Q_ARG(qreal, position));
    }
    // The slider position that names `ms` (the slider's end is the last picture's start).
    double sliderPositionOf(qulonglong ms) {
        return double(ms) / screen->property("lastFrameMs").toDouble();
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
    // Outlives the player: the player may report into it until it is destroyed.
    std::unique_ptr<ReportGate> gate;
};

// A position read on the render thread right after every synchronisation, on every frame the
// window draws: by default the one the item published.
class PublishedPositions {
public:
    PublishedPositions(QQuickWindow* window, VEK::PlayItem* item)
        : PublishedPositions(window, [item] { return item->elapsedTime(); }) {}
    PublishedPositions(QQuickWindow* window, std::function<qulonglong()> read) {
        connection_ = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [this, read] {
                std::lock_guard<std::mutex> lock(mutex_);
                values_.push_back(read());
            },
            Qt::DirectConnection);
    }
    ~PublishedPositions() { QObject::disconnect(connection_); }
    std::vector<qulonglong> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(values_);
    }

private:
    QMetaObject::Connection connection_;
    std::mutex mutex_;
    std::vector<qulonglong> values_;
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

// Up, Up while playing, the second pressed as the first seek lands (the player already plays
// on, the screen has not heard yet) and the player goes on to the second seek: Space then
// pauses, as for any seek that plays on. The item took the first seek's landing for the end of
// all seeking: Space resumed instead, and the clip played on.
TEST_F(PlayerScreenTest, SpaceAfterASecondSeekAskedAsTheFirstLandsPauses) {
    open("long_gop.mp4");
    seekPausedTo(16000);
    playUntilPast(16100);
    gate = std::make_unique<ReportGate>(item);
    controls->setObserver(gate.get());
    key(Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return item->isBuffering(); }, kSeekMs));
    const qulonglong first = item->elapsedTime();
    QSignalSpy bufferingChanges(item, &VEK::PlayItem::isBufferingChanged);
    gate->before(VEK::PlaybackState::PLAYING, [this] { key(Qt::Key_Up); });
    // The first seek lands (buffering ends) and the second starts (buffering again).
    ASSERT_TRUE(waitFor(
        [&] { return gate->fired() && bufferingChanges.count() >= 2 && item->isBuffering(); },
        kSeekMs))
        << "fired " << gate->fired() << ", buffering changes " << bufferingChanges.count();
    ASSERT_GT(item->elapsedTime(), first) << "the second Up asked for no seek";
    ASSERT_EQ(controls->state(), VEK::PlaybackState::BUFFERING) << "the second seek landed already";
    EXPECT_TRUE(item->resumesAfterSeek());
    key(Qt::Key_Space);
    ASSERT_TRUE(settledPaused()) << "playing " << item->isPlaying();
    const qulonglong landed = shownMs();
    vektest::spin(kStillMs);
    EXPECT_EQ(shownMs(), landed);
    EXPECT_TRUE(item->isPaused());
}

// Up and Space at once while playing (Space pressed before the screen heard of the seek): the
// player reports the paused seek as buffering from playing, and it settles paused. The item took
// that report for a seek that plays on, so a second Space pressed before the seek landed paused
// once more instead of playing.
TEST_F(PlayerScreenTest, SpaceAgainDuringASeekPausedAtOncePlaysOn) {
    open("long_gop.mp4");
    seekPausedTo(16000);
    playUntilPast(16100);
    gate = std::make_unique<ReportGate>(item);
    controls->setObserver(gate.get());
    bool pressed = false;
    bool resumesWhileLanding = true;
    // The second Space, just before the seek's landing reaches the item.
    gate->before(VEK::PlaybackState::PAUSED, [&] {
        resumesWhileLanding = item->resumesAfterSeek();
        key(Qt::Key_Space);
        pressed = true;
    });
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return pressed; }, kSeekMs)) << "the seek never settled paused";
    EXPECT_FALSE(resumesWhileLanding) << "a paused seek counted as one that plays on";
    const qulonglong landed = controls->targetTime();
    EXPECT_TRUE(waitFor([&] { return item->isPlaying() && shownMs() > landed + 100; }, kSeekMs))
        << "the second Space did not play: playing " << item->isPlaying() << ", at " << shownMs();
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

// While a slow seek lands, the position the screen shows (slider and time) is where the
// picture goes, on every frame: publishing the picture still on screen moved the slider back
// to the old position and then forward again.
TEST_F(PlayerScreenTest, PublishedPositionStaysAtTheTargetWhileASlowSeekLands) {
    open("long_gop.mp4");
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        seekPausedTo(1000);
        if (playing) playUntilPast(1100);
        slideTo(0.85);
        const qulonglong target = item->elapsedTime();
        PublishedPositions published(window, item);
        ASSERT_GT(target, 16000u);
        ASSERT_TRUE(waitFor([&] { return item->isBuffering(); }, kSeekMs));
        ASSERT_TRUE(waitFor([&] { return !item->isBuffering() && shownMs() >= target; }, kSeekMs));
        vektest::spin(300);
        const std::vector<qulonglong> values = published.take();
        // Frames drawn while the seek was under way: the check below reads them.
        ASSERT_GE(values.size(), 5u);
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_GE(values[i], target) << "frame " << i << " of " << values.size();
        }
        if (playing) {
            key(Qt::Key_Space);
            ASSERT_TRUE(settledPaused());
        }
    }
}

// A seek back to the picture on screen, asked while a seek away is under way, is where the
// picture must settle: comparing the request with the picture on screen dropped it, and the
// picture stayed at the first request's target.
TEST_F(PlayerScreenTest, ASeekBackToThePictureOnScreenDuringASeekIsTheOneThatLands) {
    struct Case {
        const char* name;
        std::function<void()> awayAndBack;
    };
    const qulonglong start = 17000;  // 510 pictures past the key frame: its neighbours are slow
    const Case cases[] = {
        {"slider to the start and back",
         [&] {
             slideTo(0.0);
             slideTo(sliderPositionOf(start));
         }},
        {"Up and Down",
         [&] {
             key(Qt::Key_Up);
             key(Qt::Key_Down);
         }},
        {"Right and Left",
         [&] {
             key(Qt::Key_Right);
             key(Qt::Key_Left);
         }},
    };
    open("long_gop.mp4");
    seekPausedTo(start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.awayAndBack();
        vektest::spin(200);
        ASSERT_TRUE(settledPaused());
        vektest::spin(500);
        EXPECT_EQ(shownMs(), start);
        EXPECT_EQ(item->elapsedTime(), start);
        if (shownMs() != start) seekPausedTo(start);
    }
}

// A clip shorter than a second, played to its end again and again with the keys a user tries
// on it: Space at its end starts it again from its first picture (it must never walk the picture
// back a frame a press), and the window keeps drawing (the menu and control bars are not black).
TEST_F(PlayerScreenTest, SpaceAtTheEndOfAHalfSecondClipPlaysItAgainFromItsStart) {
    open("half_second.mp4");  // 15 pictures, the last at 466.67 ms
    constexpr qulonglong kWellBeforeTheEndMs = 300;
    // Space, then the clip plays from its start to its end, where its last picture stays. The
    // end is the second report of it when the clip stood at its end before (it leaves the end
    // first). From its start: the player draws a picture well before the end. A press that
    // walked the picture back a frame drew 433 ms and 466 ms only; a machine loaded by two busy
    // processes a core drew its first picture after the resume at 100 ms, its clock past the
    // first ones, so the bound leaves a loaded machine room without letting that fault by.
    auto spaceAndPlayThrough = [&] {
        QSignalSpy endedChanges(item, &VEK::PlayItem::endedChanged);
        const int endReports = item->ended() ? 2 : 1;
        PublishedPositions drawn(window, [this] { return shownMs(); });
        std::vector<qulonglong> shown;
        key(Qt::Key_Space);
        ASSERT_TRUE(waitFor(
            [&] {
                for (qulonglong ms : drawn.take()) shown.push_back(ms);
                return endedChanges.count() >= endReports && item->ended();
            },
            kSeekMs))
            << "ended " << item->ended() << ", showing " << shownMs();
        ASSERT_FALSE(shown.empty());
        EXPECT_LT(*std::min_element(shown.begin(), shown.end()), kWellBeforeTheEndMs)
            << "not played from the start";
        EXPECT_EQ(shownMs(), 466u);
    };
    const Qt::Key walk[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        spaceAndPlayThrough();
        if (HasFatalFailure()) return;
        for (Qt::Key k : walk) {
            key(k);
            vektest::spin(300);
        }
        ASSERT_TRUE(settledPaused()) << "state " << int(controls->state()) << ", going to "
                                     << controls->targetTime() << ", showing " << shownMs();
        const QImage frame = window->grabWindow();
        // The bars at the top and bottom of the window: drawn, not black.
        const QColor top = frame.pixelColor(frame.width() / 2, 2);
        const QColor bottom = frame.pixelColor(frame.width() / 2, frame.height() - 3);
        EXPECT_GT(std::max({top.red(), top.green(), top.blue()}), 16) << "the window is black";
        EXPECT_GT(std::max({bottom.red(), bottom.green(), bottom.blue()}), 16);
        // Paused on the last picture, as Up leaves it: Space plays from the start too.
        seekPausedTo(466);
        spaceAndPlayThrough();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
