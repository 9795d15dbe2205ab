/*
 * Runs one update check at a time as a small state machine driven by signals.
 * checkAvailableUpdates verifies its preconditions, starts the deadline and requests the manifest;
 * the download's finished signal leads through parseManifest to evaluateManifest, its error signal
 * to manifestLoadError. Both paths end in conclude, which stops the deadline and announces the
 * state. manifestDownload_ names the request the check is waiting for, and retried_ limits the
 * check to a single repeat.
 */
#include "common/aws/cpp/aws_update_checker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include "common/aws/cpp/aws_cloudfront_downloader.h"
#include "common/aws/cpp/aws_config.h"
#include "common/aws/cpp/aws_log_text.h"
#include "common/aws/cpp/cloud_defaults.h"
#include "common/aws/cpp/json_duplicate_keys.h"

namespace {
const char kLogPrefix[] = "UpdateChecker:";
const char kManifestVersion[] = "0.1";

void logLine(const QString& text) {
    // Without noquote, qDebug would put the text in quotes and escape it again, doubling the
    // backslashes that serverTextForLog writes.
    qDebug().noquote() << kLogPrefix << text;
}
}  // namespace

AWSUpdateChecker::AWSUpdateChecker(QObject* parent)
    : QObject(parent),
      distribution_(QLatin1String(kDefaultDistribution)),
      manifestFile_(QLatin1String(kDefaultManifestFile)) {
    const AwsConfig config = readAwsConfigFromHome();
    // An empty setting leaves the built-in default in place, for each of the two values
    // separately.
    if (!config.defaultDistribution.isEmpty()) distribution_ = config.defaultDistribution;
    if (!config.defaultFile.isEmpty()) manifestFile_ = config.defaultFile;
    // Made with the final distribution, so one policy is signed, not two.
    downloader_ = new AwsCloudfrontDownloader(
        distribution_, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    downloader_->configure(config);
    // The key exists from the start, so a reader of updateItem finds versionString even before the
    // first check.
    updateItem_.insert(QStringLiteral("versionString"), QString());
    // The running version is read only once, here. QCoreApplication::setApplicationVersion must
    // have been called before this object is made; a later change is not seen.
    currentVersion_ = parseVersion(QCoreApplication::applicationVersion());
    manifestDeadline_.setSingleShot(true);
    connect(&manifestDeadline_, &QTimer::timeout, this, &AWSUpdateChecker::manifestDeadlinePassed);
}

AWSUpdateChecker::~AWSUpdateChecker() {
    // The QPointer is null if the download is already gone, and deleting null does nothing. The
    // download goes before the downloader that handed it out.
    delete manifestDownload_.data();
    delete downloader_;
}

void AWSUpdateChecker::setApplicationName(const QString& name) {
    // Setting the same name again emits nothing, so a QML binding is not evaluated without need.
    if (name == applicationName_) return;
    applicationName_ = name;
    emit applicationNameChanged();
}

void AWSUpdateChecker::checkAvailableUpdates() {
    logLine(QStringLiteral("Calling checkAvailableUpdates in state: %1").arg(updateState_));
    if (applicationName_.isEmpty()) {
        logLine(QStringLiteral("Error: Application name not set"));
        updateState_ = ERROR_STATE;
        emit updateStateChanged(updateState_);
        return;
    }
    if (currentVersion_.text.isEmpty()) {
        logLine(QStringLiteral("Error: Application version not set"));
        updateState_ = ERROR_STATE;
        emit updateStateChanged(updateState_);
        return;
    }
    if (!downloader_->signer().canSign()) {
        logLine(QStringLiteral("Error: no CDN signing key or key-pair id configured"));
        conclude(ERROR_STATE);
        return;
    }
    updateState_ = MANIFEST_DOWNLOAD;
    retried_ = false;
    // Starting a running timer restarts it, so a repeated check gets the full time again. A retry
    // goes through requestManifest, which leaves the timer alone, so both attempts share one
    // deadline.
    manifestDeadline_.start(manifestDeadlineMs_);
    requestManifest();
    emit updateStateChanged(updateState_);
}

void AWSUpdateChecker::requestManifest() {
    AwsDownload* download = downloader_->downloadData(manifestFile_);
    // The same request may still be under way from an earlier check: it is this one.
    if (download != manifestDownload_) releaseManifestDownload();
    manifestDownload_ = download;
    download->setSizeLimit(kMaxManifestBytes);
    // When the downloader returns the download already being waited for, these connections exist.
    // A second set would run the slots twice and conclude the check twice.
    connect(download, &AwsDownload::finished, this, &AWSUpdateChecker::handleDownload,
            Qt::UniqueConnection);
    connect(download, &AwsDownload::downloadError, this, &AWSUpdateChecker::manifestLoadError,
            Qt::UniqueConnection);
}

void AWSUpdateChecker::releaseManifestDownload() {
    if (!manifestDownload_) return;
    // Disconnecting first keeps a late signal of the dropped download from ending the new check.
    // deleteLater is needed because manifestLoadError comes here while handling that download's
    // own signal. Clearing the pointer at once makes it count as gone before it is deleted.
    manifestDownload_->disconnect(this);
    manifestDownload_->deleteLater();
    manifestDownload_.clear();
}

void AWSUpdateChecker::handleDownload(AwsDownload* download) {
    if (!download) {
        logLine(QStringLiteral("Invalid download"));
        return;
    }
    parseManifest(download->data());
}

void AWSUpdateChecker::manifestLoadError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::ContentOperationNotPermittedError && !retried_) {
        // The CDN refused (403), perhaps for the clock: ask once more.
        retried_ = true;
        releaseManifestDownload();
        requestManifest();
        return;
    }
    logLine(QStringLiteral("Error: manifest download failed: %1").arg(static_cast<int>(error)));
    conclude(ERROR_STATE);
}

void AWSUpdateChecker::manifestDeadlinePassed() {
    // A timeout may arrive when the check has already ended or its download no longer exists; then
    // there is nothing to abort.
    if (updateState_ != MANIFEST_DOWNLOAD || !manifestDownload_) return;
    logLine(QStringLiteral("Error: no manifest within %1 ms").arg(manifestDeadlineMs_));
    retried_ = true;  // the abort's error ends the check
    manifestDownload_->abort();
}

void AWSUpdateChecker::parseManifest(QByteArray data) {
    logLine(QStringLiteral("Application manifest download complete"));
    QString versionString;
    const UpdateState state =
        evaluateManifest(data, applicationName_, currentVersion_, &versionString);
    // A null text means that evaluation failed before it reached the version, so the previous
    // entry stays. An empty but non-null text is stored, as is one that later proves invalid.
    if (!versionString.isNull()) updateItem_.insert(QStringLiteral("versionString"), versionString);
    conclude(state);
}

// Uses no member state, so it can be called without a checker. The tests run from the raw bytes
// inwards: the whole document, its format version, the application's entry, then the version text.
// The first failure ends it with ERROR_STATE.
AWSUpdateChecker::UpdateState AWSUpdateChecker::evaluateManifest(const QByteArray& data,
                                                                 const QString& applicationName,
                                                                 const VersionInfo& current,
                                                                 QString* versionString) {
    if (data.isEmpty()) {
        logLine(QStringLiteral("Error: Unable to read manifest data"));
        return ERROR_STATE;
    }
    // This has to look at the raw bytes: a parsed QJsonObject holds one value per name, so a
    // repeated member could no longer be noticed.
    if (hasDuplicateJsonKeys(data)) {
        logLine(QStringLiteral("Error: manifest names a member twice"));
        return ERROR_STATE;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        logLine(QStringLiteral("%1: %2").arg(parseError.error).arg(parseError.errorString()));
        return ERROR_STATE;
    }
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The format version must be the string "0.1"; the JSON number 0.1 is refused too.
    if (!version.isString() || version.toString() != QLatin1String(kManifestVersion)) {
        logLine(QStringLiteral("Error: Unsupported application manifest version: %1")
                    .arg(serverTextForLog(version.toVariant().toString())));
        return ERROR_STATE;
    }
    const QJsonValue entry = root.value(applicationName);
    // A missing name yields an undefined value, which is no object either, so this one test covers
    // both cases.
    if (!entry.isObject()) {
        logLine(QStringLiteral("Error: No information in manifest about application: %1")
                    .arg(applicationName));
        return ERROR_STATE;
    }
    if (!entry.toObject().contains(QStringLiteral("versionString"))) {
        logLine(QStringLiteral("Error: No versionString in manifest"));
        return ERROR_STATE;
    }
    const QString text = entry.toObject().value(QStringLiteral("versionString")).toString();
    // toString gives a null text when the member is not a string. It is turned into an empty one,
    // so that the caller can tell "present but unusable" from "never reached".
    if (versionString) *versionString = text.isNull() ? QStringLiteral("") : text;
    const VersionInfo remote = parseVersion(text);
    if (!remote.valid || !current.valid) {
        logLine(
            QStringLiteral("Error: Invalid version in manifest: %1").arg(serverTextForLog(text)));
        return ERROR_STATE;
    }
    logLine(QStringLiteral("Manifest names version %1").arg(serverTextForLog(text)));
    // The manifest's version is the first argument, so a positive order means the online one is
    // newer: 1.4.0 online against 1.3.2 running gives AVAILABLE_VERSION_NEWER.
    const int order = compareVersions(remote, current);
    if (order > 0) {
        logLine(QStringLiteral("Newer application available online."));
        return AVAILABLE_VERSION_NEWER;
    }
    if (order == 0) {
        logLine(QStringLiteral("Running latest application version."));
        return AVAILABLE_VERSION_SAME;
    }
    logLine(QStringLiteral("Running newer application version than available online."));
    return AVAILABLE_VERSION_OLDER;
}

void AWSUpdateChecker::conclude(UpdateState state) {
    // The timer stops first so that it cannot fire into a finished check. The state is set before
    // the signals because updateAvailable is computed from it, and QML reads it again when they
    // arrive.
    manifestDeadline_.stop();
    updateState_ = state;
    emit updateStateChanged(updateState_);
    emit updateAvailableChanged();
}
