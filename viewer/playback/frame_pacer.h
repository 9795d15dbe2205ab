// FramePacer: asks a Qt Quick item for its next frame no sooner than one refresh interval of the
// screen after the last request it granted.
//
// The video item draws on every scene-graph frame and asks for the next one at the end of each.
// On a display that waits for its refresh when buffers swap, that already paces the loop; where
// the swap returns at once (software OpenGL on a virtual display, many virtual machines) the loop
// would run as fast as the machine allows, redrawing an unchanged picture. Requests are therefore
// spaced by the screen's refresh interval (QScreen::refreshRate, 60 per second when the screen
// does not say), counted from deadline to deadline so that the rate holds on average. Where the
// platform paces, each request already comes a refresh after the last and goes out at once.
//
// Threads: requestNextFrame from any thread (the scene-graph call); everything else on the
// thread the pacer lives on, the item's (GUI) thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>

class QQuickItem;

namespace VEK {

class FramePacer : public QObject {
    Q_OBJECT
public:
    static constexpr double kFallbackRefreshHz = 60.0;

    explicit FramePacer(QQuickItem* item);

    // Any thread: the item wants another frame; it gets QQuickItem::update() when due.
    void requestNextFrame();

    // When the next request may go out, in nanoseconds of a monotonic clock: one interval after
    // the last deadline, or `now` when that has already passed (a slow frame is not made up
    // for by a burst of quick ones). `lastDue` < 0: no request yet.
    static qint64 nextDue(qint64 lastDue, qint64 now, qint64 intervalNs);
    // The refresh rate to pace to: `screenHz` when it is a plausible rate, else the fallback.
    static double refreshRate(double screenHz);

private slots:
    void schedule();
    void grant();

private:
    qint64 intervalNs() const;

    QQuickItem* item_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastDue_ = -1;
    std::atomic<bool> requested_{false};
};

}  // namespace VEK
