// The download client for one CDN distribution through signed URLs (see CloudfrontUrlSigner).
// The policy and signature are made once per setDistribution; every request carries them.
//
// The distribution given at construction takes effect when the event loop of the downloader's
// thread next runs; downloads asked for before that wait, and are signed and sent in order once
// it is set. Without a signing key or a key-pair id nothing is sent: each download ends at once
// with downloadError(AuthenticationRequiredError).
//
// Thread: the thread that made it (the GUI thread in the viewer). pendingMutex_ is taken before
// the base class's queue lock, never after.
#pragma once

#include <QMutex>
#include <QVector>

#include "common/aws/cpp/aws_file_downloader.h"
#include "common/aws/cpp/cloudfront_url_signer.h"

struct AwsConfig;

class AwsCloudfrontDownloader : public AWSFileDownloader {
    Q_OBJECT

public:
    AwsCloudfrontDownloader(const QString& distribution, const QString& downloadFolder,
                            QObject* parent = nullptr);

    // Signing key, key-pair id, base URL, extra CAs and access key from the configuration.
    void configure(const AwsConfig& config);
    void setSigningKey(const CdnSigningKey& key) { signer_.setSigningKey(key); }
    void setKeyPairId(const QByteArray& id) { signer_.setKeyPairId(id); }
    void setBaseUrl(const QString& url) { signer_.setBaseUrlOverride(url); }

    QString distribution() const { return signer_.distribution(); }
    QString baseUrl() const { return signer_.baseUrl(); }
    const CloudfrontUrlSigner& signer() const { return signer_; }

public slots:
    // A data-mode download of base URL + file.
    AwsDownload* downloadData(QString file, QString identifier = QString()) override;
    // A file-mode download of base URL + file into the download folder under the last segment
    // of the URL's path; a name that could leave the folder ends in downloadError at once.
    AwsDownload* downloadFile(QString file, QString identifier = QString()) override;
    void setDistribution(QString distibution);

private:
    AwsDownload* createDownload(const QString& file, const QString& identifier);
    QNetworkRequest signedRequest(const QString& file) const;
    AwsDownload* queueDownload(AwsDownload* download);
    // Ends a download that cannot be sent, after the caller had a chance to connect to it.
    AwsDownload* refuse(AwsDownload* download, QNetworkReply::NetworkError error);
    // Holding pendingMutex_: sends download, or ends it when nothing can be signed. Returns the
    // download under way for its URL, which may be another one.
    AwsDownload* sendLocked(AwsDownload* download);

    CloudfrontUrlSigner signer_;
    QMutex pendingMutex_;
    QVector<AwsDownload*> pendingDownloads_;
};
