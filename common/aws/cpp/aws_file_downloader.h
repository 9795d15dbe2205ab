// The owner of downloads: keeps the queue of active downloads, runs a worker thread whose
// DownloadBackend carries the transfers on libcurl, hands each download what its transfer
// brought, reads the storage service's error document for a clock skew, and lets the download
// end with finished or downloadError. Subclasses build the requests (downloadFile, downloadData).
//
// Every request is HTTPS (see CurlTransfer): certificate errors are never ignored; trusted are
// the system's CAs plus those setCaCertificates adds. Redirections are followed up to five hops
// and never to a less safe scheme. A transfer that brings nothing for the transfer timeout (30 s
// unless set) ends with OperationCanceledError; one that is not done by its deadline (the
// download mode's default unless set) ends with TimeoutError.
//
// Nothing here logs a URL's query (signed URLs carry credentials there) or the access key.
//
// Thread: made on, and used from, one thread (the GUI thread in the viewer); the network work
// runs on the backend's worker thread. mutex_ guards downloads_ and is the second lock after the
// CDN downloader's pending-list lock, never the other way round.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <mutex>

#include "common/aws/cpp/aws_download.h"

class DownloadBackend;
struct TransferRequest;

class AWSFileDownloader : public QObject {
    Q_OBJECT

public:
    // Hops a request may be redirected before it ends with TooManyRedirectsError.
    static constexpr int kMaxRedirects = 5;

    // downloadFolder gets a trailing '/' and is created when missing; when it cannot be, the
    // user's download folder is used.
    explicit AWSFileDownloader(const QString& downloadFolder, QObject* parent = nullptr);
    ~AWSFileDownloader() override;

    QString downloadFolder() const { return downloadFolder_; }
    // The server's clock as far as a reported skew tells: UTC now plus clockSkewMs.
    QDateTime serverTime() const;
    qint64 clockSkewMs() const { return clockSkewMs_; }

    // Milliseconds a transfer may bring nothing before it is cut off (OperationCanceledError).
    void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }
    // Milliseconds a transfer may take in all before it is cut off (TimeoutError), for
    // requests queued from now on; 0: the default of the download's mode (see AwsDownload).
    void setTransferDeadline(qint64 ms) { transferDeadlineMs_ = ms; }
    // CAs trusted besides the system's, for requests queued from now on.
    void setCaCertificates(const QList<QSslCertificate>& certificates);
    // The same from a PEM file; false (and a log line) when it holds no certificate.
    bool setCaCertificatesFile(const QString& path);

    QString accessId() const { return accessId_; }
    bool hasAccessKey() const { return !accessKey_.isEmpty(); }

public slots:
    virtual AwsDownload* downloadFile(QString file, QString identifier = QString()) = 0;
    virtual AwsDownload* downloadData(QString file, QString identifier = QString()) = 0;
    void setAccessId(QString id) { accessId_ = id; }
    void setAccessKey(QString key) { accessKey_ = key; }

protected:
    // Queues download and sends its request, taking ownership until it ends. When a queued
    // download has the same URL (query included), that one is returned and nothing is sent:
    // the caller then still owns download and should delete it.
    AwsDownload* enqueueDownload(AwsDownload* download);
    // Reads an error document; a reported skew is stored in clockSkewMs and logged.
    bool hasTimeSkew(const QByteArray& body);

private slots:
    void transferUpdated(quint64 transferId);

private:
    friend class AwsDownload;
    // The download goes away or is cut off before its end.
    void forgetDownload(AwsDownload* download);
    void abortTransfer(quint64 transferId);
    TransferRequest transferRequest(const AwsDownload& download) const;
    void logOutcome(AwsDownload* download, const TransferInbox::Outcome& outcome);

    QString downloadFolder_;
    QString accessId_;
    QString accessKey_;
    std::unique_ptr<DownloadBackend> backend_;
    QList<AwsDownload*> downloads_;
    std::mutex mutex_;
    qint64 clockSkewMs_ = 0;
    quint64 nextTransferId_ = 0;
    int transferTimeoutMs_ = QNetworkRequest::DefaultTransferTimeoutConstant;
    qint64 transferDeadlineMs_ = 0;
    // The system's CAs plus the configured ones; empty while none is configured.
    QByteArray caBundle_;
};
