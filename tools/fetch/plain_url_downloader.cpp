/*
 * Builds one download per whole URL, gives it a target path in file mode only, and hands it to the
 * base class's queue.
 */
#include "tools/fetch/plain_url_downloader.h"

#include <QUrl>

AwsDownload* PlainUrlDownloader::downloadFile(QString url, QString identifier) {
    AwsDownload* download = make(url, identifier);
    // A URL ending in a/b.bin?x=1 is saved as b.bin, without the query.
    download->setTargetFile(target_.isEmpty() ? downloadFolder() + QUrl(url).fileName() : target_);
    return queue(download);
}

AwsDownload* PlainUrlDownloader::downloadData(QString url, QString identifier) {
    return queue(make(url, identifier));
}

AwsDownload* PlainUrlDownloader::make(const QString& url, const QString& identifier) {
    auto* download = new AwsDownload(QNetworkRequest(QUrl(url)), downloadFolder(), QString());
    download->setFile(url);
    download->setIdentifier(identifier);
    return download;
}

AwsDownload* PlainUrlDownloader::queue(AwsDownload* download) {
    AwsDownload* queued = enqueueDownload(download);
    // Another pointer back leaves the new object ours to free; callers get the queue's.
    if (queued != download) delete download;
    return queued;
}
