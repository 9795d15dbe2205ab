// Stands in for the cloud update checker while the build has none: the same QML interface, and
// a check that ends at once with "no newer version" (state 2) without touching the network.
//
// Thread: GUI thread.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class UpdateCheckerPlaceholder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationName READ applicationName WRITE setApplicationName NOTIFY
                   applicationNameChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QJsonObject updateItem READ updateItem NOTIFY updateAvailableChanged)

public:
    static constexpr int kAvailableVersionSame = 2;

    explicit UpdateCheckerPlaceholder(QObject* parent = nullptr);
    QString applicationName() const { return applicationName_; }
    void setApplicationName(const QString& name) {
        if (name == applicationName_) return;
        applicationName_ = name;
        emit applicationNameChanged();
    }
    bool updateAvailable() const { return false; }
    QJsonObject updateItem() const { return item_; }

signals:
    void applicationNameChanged();
    void updateAvailableChanged();
    void updateStateChanged(int state);

public slots:
    void checkAvailableUpdates();

private:
    QString applicationName_;
    QJsonObject item_;
};
