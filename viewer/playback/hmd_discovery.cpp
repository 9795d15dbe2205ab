/*
 * Polls headset detection through a chain of single-shot timers and signals only when the answer
 * changes.
 */
#include "viewer/playback/hmd_discovery.h"

#include <QDebug>
#include <QTimer>

#include "platform/hmd/hmd_runtime.h"

namespace VEK {

HmdDiscovery::HmdDiscovery(QObject* parent) : QObject(parent) {
    if (!vekhmd::detect(0).serviceRunning) return;
    updateHmdConnectedState();
    armTimer();
}

void HmdDiscovery::armTimer() {
    // Each shot arms the next once its poll is done. Passing this as context drops the pending
    // shot when the object is destroyed.
    QTimer::singleShot(kPollIntervalMs, Qt::CoarseTimer, this, [this] {
        updateHmdConnectedState();
        armTimer();
    });
}

bool HmdDiscovery::hmdRuntimeInstalled() const {
    return vekhmd::detect(0).serviceRunning;
}

bool HmdDiscovery::hmdPresentNow() const {
    const vekhmd::DetectResult d = vekhmd::detect(0);
    return d.serviceRunning && d.headsetConnected;
}

void HmdDiscovery::updateHmdConnectedState() {
    const bool connected = hmdPresentNow();
    if (connected != hmdConnected_) {
        // Stored before the signal, so a slot that reads the property sees the new value.
        hmdConnected_ = connected;
        emit hmdConnectedChanged();
    }
    qDebug() << "** HMD Device Connected: " << connected;
}

}  // namespace VEK
