// Watches whether the headset runtime service runs and a headset is connected, for QML.
//
// Only when the service is running at construction is the headset polled: at once, then every
// kPollIntervalMs for the life of the object. A service that starts later is never noticed, as a
// viewer started before its headset software would not be.
//
// Thread: GUI thread; the poll timer is a GUI-thread event.
#pragma once

#include <QObject>

namespace VEK {

class HmdDiscovery : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hmdRuntimeInstalled READ hmdRuntimeInstalled FINAL)
    Q_PROPERTY(bool hmdConnected READ hmdConnected NOTIFY hmdConnectedChanged FINAL)

public:
    // Headset detection is cheap but not free; a plugged-in headset shows up within 3 s.
    static constexpr int kPollIntervalMs = 3000;

    explicit HmdDiscovery(QObject* parent = nullptr);

    bool hmdRuntimeInstalled() const;
    bool hmdConnected() const { return hmdConnected_; }
    // Service running and headset connected, asked now; stores and signals nothing.
    bool hmdPresentNow() const;

signals:
    void foundHmdDevice();
    void hmdConnectedChanged();

public slots:
    void updateHmdConnectedState();

private:
    void armTimer();

    bool hmdConnected_ = false;
};

}  // namespace VEK
