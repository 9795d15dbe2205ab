// Uploads texts as objects of one CDN distribution: an HTTP PUT of the text's UTF-8 bytes to a
// signed URL (see CloudfrontUrlSigner), with the payload's SHA-256 in "x-amz-content-sha256".
//
// Uploads are queued and sent one after another, each ending with its own fileUploadSuccess or
// uploadError; uploads asked for before the distribution is set wait for it. A clock skew that
// the storage service reports is corrected once per upload: the upload is signed again with the
// server's time and repeated; a second report ends it. Redirections are followed only to the
// same origin (scheme, host and port), at most five hops: the payload never goes to another
// host. Without a signing key or a key-pair id nothing is sent: every upload ends with
// uploadError(AuthenticationRequiredError).
//
// Thread: the thread that made it; its event loop runs the network work.
#pragma once

#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QQueue>
#include <QSslConfiguration>
#include <QString>

#include "common/aws/cpp/cloudfront_url_signer.h"

class QNetworkAccessManager;
struct AwsConfig;

class AWSUploader : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 5;

    explicit AWSUploader(const QString& distribution, QObject* parent = nullptr);
    ~AWSUploader() override;

    // Signing key, key-pair id, base URL and extra CAs from the configuration.
    void configure(const AwsConfig& config);
    void setSigningKey(const CdnSigningKey& key) { signer_.setSigningKey(key); }
    void setKeyPairId(const QByteArray& id) { signer_.setKeyPairId(id); }
    void setBaseUrl(const QString& url) { signer_.setBaseUrlOverride(url); }
    bool setCaCertificatesFile(const QString& path);
    void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }

    qint64 clockSkewMs() const { return clockSkewMs_; }
    const CloudfrontUrlSigner& signer() const { return signer_; }

signals:
    void fileUploadSuccess();
    void uploadError(QNetworkReply::NetworkError error);

public slots:
    void setDistribution(QString distibution);
    void upload(QString filename, QString payload);

private slots:
    void currentRequestFinished();

private:
    struct Upload {
        QString filename;
        QString payload;
        int redirects = 0;
        bool skewRetried = false;
    };

    QDateTime serverTime() const;
    // Starts the next queued upload when none is under way and the distribution is known.
    void startNext();
    void uploadRequest(const QUrl& url);
    void endCurrent(QNetworkReply::NetworkError error);
    // A 3xx answer: the same PUT at the target when it is allowed, else the upload's end.
    void followRedirect(const QUrl& target);
    // A refusal that reports a clock skew: true when the upload was signed again and repeated.
    bool retryAfterSkew(const QByteArray& body);

    CloudfrontUrlSigner signer_;
    QNetworkAccessManager* networkManager_ = nullptr;
    QNetworkReply* currentReply_ = nullptr;
    QUrl currentUrl_;
    bool busy_ = false;
    Upload current_;
    qint64 clockSkewMs_ = 0;
    int transferTimeoutMs_ = QNetworkRequest::DefaultTransferTimeoutConstant;
    QSslConfiguration sslConfiguration_;
    // Guards the queue; every slot runs on one thread, so it is never contended.
    QMutex pendingMutex_;
    QQueue<Upload> pending_;
};
