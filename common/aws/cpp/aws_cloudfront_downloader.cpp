/*
 * Turns file names into downloads with signed URLs and passes them to the base class's queue. Both
 * public requests build a download and go through queueDownload, which parks it in
 * pendingDownloads_ while there is no distribution and otherwise hands it to sendLocked.
 * setDistribution later drains the parked list through the same sendLocked. The pointer handed
 * back may belong to an earlier request, so callers must connect to the returned one.
 */
#include "common/aws/cpp/aws_cloudfront_downloader.h"

#include <QDebug>
#include <QMetaObject>
#include <utility>

#include "common/aws/cpp/aws_config.h"
#include "common/aws/cpp/download_target.h"

AwsCloudfrontDownloader::AwsCloudfrontDownloader(const QString& distribution,
                                                 const QString& downloadFolder, QObject* parent)
    : AWSFileDownloader(downloadFolder, parent) {
    OpenSslInitializer::instance();
    // Queued, so the owner can still call configure() on the new object before the policy is
    // signed. The call goes by name: setDistribution must stay a slot taking a QString.
    QMetaObject::invokeMethod(this, "setDistribution", Qt::QueuedConnection,
                              Q_ARG(QString, distribution));
}

void AwsCloudfrontDownloader::configure(const AwsConfig& config) {
    signer_.configure(config);
    if (!config.caCertificatesFile.isEmpty()) setCaCertificatesFile(config.caCertificatesFile);
    setAccessId(config.accessId);
    setAccessKey(config.accessKey);
}

void AwsCloudfrontDownloader::setDistribution(QString distibution) {
    signer_.setDistribution(distibution, serverTime());
    QMutexLocker lock(&pendingMutex_);
    const QVector<AwsDownload*> waiting = std::exchange(pendingDownloads_, {});
    for (AwsDownload* download : waiting) {
        // The request made in createDownload predates the distribution, so it is rebuilt from the
        // stored file name.
        download->setRequest(signedRequest(download->file()));
        AwsDownload* sent = sendLocked(download);
        // The same URL was already under way: the waiting download follows its outcome.
        if (sent != download) {
            // A caller already holds this pointer, so it cannot be deleted as in queueDownload.
            // With download as the context object, the connection ends if it is destroyed first.
            connect(sent, &AwsDownload::finished, download, [download](AwsDownload* other) {
                download->setData(other->data());
                emit download->finished(download);
            });
            connect(sent, &AwsDownload::downloadError, download, &AwsDownload::downloadError);
        }
    }
}

AwsDownload* AwsCloudfrontDownloader::downloadData(QString file, QString identifier) {
    return queueDownload(createDownload(file, identifier));
}

AwsDownload* AwsCloudfrontDownloader::downloadFile(QString file, QString identifier) {
    AwsDownload* download = createDownload(file, identifier);
    const std::optional<QString> target = downloadTargetPath(downloadFolder(), download->url());
    if (!target) {
        qDebug().noquote() << "refused: no file name to write in the download folder:" << file;
        return refuse(download, QNetworkReply::ProtocolInvalidOperationError);
    }
    // Set before queueing, because the duplicate check there compares isFileDownload().
    download->setTargetFile(*target);
    return queueDownload(download);
}

AwsDownload* AwsCloudfrontDownloader::createDownload(const QString& file,
                                                     const QString& identifier) {
    auto* download = new AwsDownload(signedRequest(file), downloadFolder(), QString());
    download->setFile(file);
    download->setIdentifier(identifier);
    return download;
}

QNetworkRequest AwsCloudfrontDownloader::signedRequest(const QString& file) const {
    return QNetworkRequest(signer_.signedUrl(file));
}

AwsDownload* AwsCloudfrontDownloader::queueDownload(AwsDownload* download) {
    QMutexLocker lock(&pendingMutex_);
    if (!signer_.hasDistribution()) {
        // Two downloadData("a.json") calls made while waiting share one entry and the second
        // identifier is dropped; a downloadFile("a.json") gets its own entry, since the mode
        // differs.
        for (AwsDownload* waiting : qAsConst(pendingDownloads_)) {
            if (waiting->file() == download->file() &&
                waiting->isFileDownload() == download->isFileDownload()) {
                delete download;
                return waiting;
            }
        }
        pendingDownloads_.append(download);
        return download;
    }
    AwsDownload* sent = sendLocked(download);
    if (sent != download) delete download;  // the same URL is under way; nobody saw this one
    return sent;
}

AwsDownload* AwsCloudfrontDownloader::sendLocked(AwsDownload* download) {
    // A refused download is returned as itself, so callers comparing the result with what they
    // passed in do not take it for a duplicate.
    if (!signer_.canSign()) {
        qDebug("no CDN signing key or key-pair id configured: nothing is sent");
        return refuse(download, QNetworkReply::AuthenticationRequiredError);
    }
    return enqueueDownload(download);
}

AwsDownload* AwsCloudfrontDownloader::refuse(AwsDownload* download,
                                             QNetworkReply::NetworkError error) {
    QMetaObject::invokeMethod(
        download, [download, error] { emit download->downloadError(error); }, Qt::QueuedConnection);
    return download;
}
