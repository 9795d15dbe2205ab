// The update check: fetches the update manifest through a CDN downloader, compares the newest
// version it names for this application with the running one, and tells QML (type
// UpdateChecker) through updateState and updateAvailable.
//
// Manifest (JSON, at most 1 MiB):
//   {"version": "0.1", "<applicationName>": {"versionString": "1.4.0"}, ...}
//
// Every check ends: a result (NEWER, SAME, OLDER) or ERROR_STATE, each announced with
// updateStateChanged and then updateAvailableChanged. A 403 answer is asked again once.
// Without a signing key or key-pair id in the configuration nothing is sent.
//
// Thread: GUI thread (made by QML); the network work runs on the downloader's worker thread.
#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "common/aws/cpp/aws_download.h"
#include "common/aws/cpp/version_info.h"

class AwsCloudfrontDownloader;

class AWSUpdateChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationName READ applicationName WRITE setApplicationName NOTIFY
                   applicationNameChanged)
    Q_PROPERTY(UpdateState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QJsonObject updateItem READ updateItem NOTIFY updateItemChanged)

public:
    enum UpdateState {
        NO_DOWNLOAD = -1,
        MANIFEST_DOWNLOAD = 0,
        AVAILABLE_VERSION_NEWER = 1,
        AVAILABLE_VERSION_SAME = 2,
        AVAILABLE_VERSION_OLDER = 3,
        ERROR_STATE = 4,
    };
    Q_ENUM(UpdateState)

    // Manifests larger than this are not read.
    static constexpr qint64 kMaxManifestBytes = 1024 * 1024;
    // A check that has no manifest after this long ends in ERROR_STATE, however slowly bytes
    // still trickle in (the transfer timeout counts only silence).
    static constexpr int kDefaultManifestDeadlineMs = 60 * 1000;

    // Reads ~/.vekawsconfig.ini and makes the downloader, whose folder is the application's
    // data location.
    explicit AWSUpdateChecker(QObject* parent = nullptr);
    ~AWSUpdateChecker() override;

    QString applicationName() const { return applicationName_; }
    void setApplicationName(const QString& name);
    UpdateState updateState() const { return updateState_; }
    bool updateAvailable() const { return updateState_ == AVAILABLE_VERSION_NEWER; }
    QJsonObject updateItem() const { return updateItem_; }
    QString distribution() const { return distribution_; }
    QString manifestFile() const { return manifestFile_; }
    // What a manifest says for an application running version current: a result or
    // ERROR_STATE. versionString receives the manifest's text for the application, when given.
    static UpdateState evaluateManifest(const QByteArray& data, const QString& applicationName,
                                        const VersionInfo& current, QString* versionString);

    // The checker's downloader, for diagnosis and tests (its transfer timeout, say).
    AwsCloudfrontDownloader* downloader() const { return downloader_; }
    // Milliseconds a check may wait for its manifest, retry included; from the next check on.
    void setManifestDeadline(int ms) { manifestDeadlineMs_ = ms; }

signals:
    void applicationNameChanged();
    void currentVersionChanged();
    void updateStateChanged(AWSUpdateChecker::UpdateState state);
    void updateAvailableChanged();
    void updateItemChanged();

public slots:
    void checkAvailableUpdates();

private slots:
    void handleDownload(AwsDownload* download);
    void parseManifest(QByteArray data);
    void manifestLoadError(QNetworkReply::NetworkError error);
    void manifestDeadlinePassed();

private:
    void requestManifest();
    void releaseManifestDownload();
    // Sets the state, then emits updateStateChanged and updateAvailableChanged.
    void conclude(UpdateState state);

    QString distribution_;
    QString manifestFile_;
    AwsCloudfrontDownloader* downloader_ = nullptr;
    QPointer<AwsDownload> manifestDownload_;
    UpdateState updateState_ = NO_DOWNLOAD;
    QString applicationName_;
    VersionInfo currentVersion_;
    QJsonObject updateItem_;
    bool retried_ = false;
    int manifestDeadlineMs_ = kDefaultManifestDeadlineMs;
    QTimer manifestDeadline_;
};
