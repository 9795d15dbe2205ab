/*
 * Queues downloads under a transfer id and carries each from its start request to its ending. The
 * backend reports progress by id alone, over a queued connection; transferUpdated looks the
 * download up, empties its inbox and passes the contents on. On the last update the download
 * leaves the queue, is detached, logged and only then finished. A 403 answer's body can also set
 * the clock skew that serverTime adds. The mutex covers the queue and is released before a
 * download is deleted or emits signals.
 */
#include "common/aws/cpp/aws_file_downloader.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include "common/aws/cpp/aws_error_document.h"
#include "common/aws/cpp/aws_log_text.h"
#include "common/aws/cpp/curl_transfer.h"
#include "common/aws/cpp/download_backend.h"
#include "common/aws/cpp/tls_configuration.h"

namespace {
constexpr int kHttpForbidden = 403;
// Error bodies can be long; the log keeps their start.
constexpr int kMaxLoggedBodyBytes = 1024;

QString withTrailingSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
}  // namespace

AWSFileDownloader::AWSFileDownloader(const QString& downloadFolder, QObject* parent)
    : QObject(parent), downloadFolder_(withTrailingSlash(downloadFolder)) {
    QDir folder(downloadFolder_);
    if (!folder.exists()) {
        if (folder.mkpath(QStringLiteral("."))) {
            qDebug().noquote() << "creating download folder:" << folder.absolutePath();
        } else {
            downloadFolder_ = withTrailingSlash(
                QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        }
    }
    backend_ = std::make_unique<DownloadBackend>();
    // Emitted on the worker thread, taken here on ours.
    connect(backend_.get(), &DownloadBackend::transferUpdated, this,
            &AWSFileDownloader::transferUpdated, Qt::QueuedConnection);
}

AWSFileDownloader::~AWSFileDownloader() {
    QList<AwsDownload*> queued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued.swap(downloads_);
    }
    for (AwsDownload* download : qAsConst(queued)) {
        // Without an owner the download's destructor does not call back into forgetDownload.
        // Downloads still queued here go away without finished or downloadError.
        download->detach();
        delete download;
    }
    // Ends the worker thread, cutting off what is still under way.
    backend_.reset();
}

// With a skew of 90000, a local clock at 12:00:00 UTC gives 12:01:30.
QDateTime AWSFileDownloader::serverTime() const {
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + clockSkewMs_,
                                          Qt::UTC);
}

void AWSFileDownloader::setCaCertificates(const QList<QSslCertificate>& certificates) {
    caBundle_ = caBundleTrusting(certificates);
}

bool AWSFileDownloader::setCaCertificatesFile(const QString& path) {
    const std::optional<QList<QSslCertificate>> certificates = caCertificatesInFile(path);
    // When the file yields no certificates, the bundle set earlier stays in use.
    if (certificates) caBundle_ = caBundleTrusting(*certificates);
    return certificates.has_value();
}

TransferRequest AWSFileDownloader::transferRequest(const AwsDownload& download) const {
    TransferRequest request;
    request.request = download.request();
    request.caBundlePem = caBundle_;
    request.idleTimeoutMs = transferTimeoutMs_;
    // A deadline of 20000 holds for both modes; at 0 a file gets 60 minutes and a data body 5.
    request.deadlineMs = transferDeadlineMs_ > 0     ? transferDeadlineMs_
                         : download.isFileDownload() ? AwsDownload::kDefaultFileDeadlineMs
                                                     : AwsDownload::kDefaultDataDeadlineMs;
    // Qt's network access, which carried the downloads before, followed one answer of
    // redirection more than its limit said (it counted the final request among them); chains
    // that worked then still work.
    request.maxRedirects = kMaxRedirects + 1;
    return request;
}

// Callers must compare the returned pointer with the one they passed: a different one means theirs
// was not queued. Passing a download that is already queued is harmless and starts no second
// transfer.
AwsDownload* AWSFileDownloader::enqueueDownload(AwsDownload* download) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (AwsDownload* queued : qAsConst(downloads_)) {
        if (queued == download) return download;
        if (queued->url() == download->url()) {
            qDebug().noquote() << "Already downloading!" << urlForLog(queued->url());
            return queued;
        }
    }
    downloads_.append(download);
    // Ids start at 1, so the 0 of a download that was never queued matches no transfer.
    const quint64 transferId = ++nextTransferId_;
    // The id must be in place before the start request, since updates find their download by it.
    // Attaching also resets progress to 0 and the total to -1.
    download->attach(this, transferId);
    backend_->requestStart(transferRequest(*download), transferId, download->inbox_);
    return download;
}

// Reached from the download's destructor while it is still attached. Once it is off the queue, an
// update already waiting in the event loop finds no match and is dropped.
void AWSFileDownloader::forgetDownload(AwsDownload* download) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        downloads_.removeOne(download);
    }
    abortTransfer(download->transferId_);
    download->detach();
}

// Leaves the queue alone, so a download that was only aborted can still receive its ending through
// transferUpdated.
void AWSFileDownloader::abortTransfer(quint64 transferId) {
    backend_->requestAbort(transferId);
}

void AWSFileDownloader::transferUpdated(quint64 transferId) {
    AwsDownload* download = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (AwsDownload* queued : qAsConst(downloads_)) {
            if (queued->transferId_ == transferId) download = queued;
        }
    }
    if (!download) return;  // its download went away; the worker cleans up the transfer
    const TransferInbox::Update update = download->inbox_->take();
    // Comes before the check for the end, because the last update may still carry body bytes. The
    // mutex is free here, as receive emits signals and may abort the transfer when a write fails.
    download->receive(update);
    if (!update.ended) {
        if (update.wantsResume) backend_->requestResume(transferId);
        return;
    }
    download->totalMs_ = update.totalMs;
    {
        // Off the queue before the signals: a slot may ask for the same URL again.
        std::lock_guard<std::mutex> lock(mutex_);
        downloads_.removeOne(download);
    }
    // A slot that deletes the download during finish then no longer reaches this object.
    download->detach();
    // Must precede finish, which on an error discards the data and the temporary file the error
    // body is read from. It also stores a reported skew before downloadError is emitted, so a slot
    // that retries sees the corrected serverTime.
    logOutcome(download, update.outcome);
    download->finish(update.outcome);
}

void AWSFileDownloader::logOutcome(AwsDownload* download, const TransferInbox::Outcome& outcome) {
    // Tested before the error code, so that a refusal is explained by its document and not by the
    // request headers.
    if (outcome.httpStatus == kHttpForbidden) {
        const QByteArray body = download->errorBody();
        if (hasTimeSkew(body)) {
            qDebug("Timescew between client and server detected");
        } else {
            qDebug().noquote() << "Error was" << serverTextForLog(body, kMaxLoggedBodyBytes)
                               << outcome.finalUrlForLog;
        }
        if (!download->isFileDownload())
            qDebug().noquote() << "data download failed" << urlForLog(download->url());
        return;
    }
    if (outcome.error != QNetworkReply::NoError) {
        qDebug("Request (raw) headers");
        for (const auto& header : outcome.requestHeadersForLog)
            qDebug().noquote() << QString::fromUtf8(header.first + ": " + header.second);
        qDebug().noquote() << QString(64, QLatin1Char('-'));
        if (!download->isFileDownload())
            qDebug().noquote() << serverTextForLog(download->data(), kMaxLoggedBodyBytes);
        return;
    }
    if (outcome.redirectNotFollowed || outcome.finalUrlForLog != outcome.requestUrlForLog)
        qDebug().noquote() << "Redirected:" << outcome.requestUrlForLog << "to"
                           << outcome.finalUrlForLog;
}

// Without a complete skew report the stored skew keeps its former value; a new report replaces it
// and is not added to it.
bool AWSFileDownloader::hasTimeSkew(const QByteArray& body) {
    const std::optional<qint64> skew = readTimeSkewMs(body);
    if (!skew) return false;
    clockSkewMs_ = *skew;
    qDebug("Time skew detected");
    qDebug().noquote() << "Time difference to server" << formatTimeSkew(clockSkewMs_);
    return true;
}
