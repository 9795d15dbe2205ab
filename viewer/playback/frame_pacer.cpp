/*
 * Spaces an item's repaints at its screen's refresh interval. A request sets a flag and queues
 * schedule(), which computes the next deadline and either grants at once or starts the timer.
 * grant() clears the flag and calls update(), so requests made in between collapse into one
 * repaint.
 */
#include "viewer/playback/frame_pacer.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <cmath>

namespace VEK {

namespace {
// Rates outside this band are a screen that does not know its own (0, or nonsense).
constexpr double kLowestRefreshHz = 20.0;
constexpr double kHighestRefreshHz = 500.0;
constexpr qint64 kNsPerMs = 1000000;
}  // namespace

constexpr double FramePacer::kFallbackRefreshHz;

FramePacer::FramePacer(QQuickItem* item) : QObject(item), item_(item) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::grant);
    clock_.start();
}

void FramePacer::requestNextFrame() {
    if (requested_.exchange(true)) return;
    QMetaObject::invokeMethod(this, "schedule", Qt::QueuedConnection);
}

// Counting from the last deadline keeps timer lateness from adding up; a negative lastDue means
// none yet. At 60 Hz a deadline of 100 ms leads to about 116.7 ms, but if it is already 130 ms the
// frame is due now, with no burst to catch up.
qint64 FramePacer::nextDue(qint64 lastDue, qint64 now, qint64 intervalNs) {
    if (lastDue < 0) return now;
    const qint64 due = lastDue + intervalNs;
    return due > now ? due : now;
}

double FramePacer::refreshRate(double screenHz) {
    if (!std::isfinite(screenHz) || screenHz < kLowestRefreshHz || screenHz > kHighestRefreshHz) {
        return kFallbackRefreshHz;
    }
    return screenHz;
}

qint64 FramePacer::intervalNs() const {
    const QQuickWindow* window = item_->window();
    const QScreen* screen = window ? window->screen() : nullptr;
    const double hz = refreshRate(screen ? screen->refreshRate() : 0.0);
    return qint64(std::llround(1e9 / hz));
}

void FramePacer::schedule() {
    const qint64 now = clock_.nsecsElapsed();
    lastDue_ = nextDue(lastDue_, now, intervalNs());
    const qint64 waitNs = lastDue_ - now;
    if (waitNs <= 0) {
        grant();
        return;
    }
    // Whole milliseconds, rounded up: never before the deadline.
    timer_.start(int((waitNs + kNsPerMs - 1) / kNsPerMs));
}

void FramePacer::grant() {
    // Cleared before update(), so a request made from then on starts a new cycle.
    requested_ = false;
    item_->update();
}

}  // namespace VEK
