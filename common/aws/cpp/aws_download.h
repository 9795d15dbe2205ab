// One GET request whose body ends up in memory (data mode) or in a local file (file mode).
//
// Made by a subclass of AWSFileDownloader and queued there; from then on the downloader feeds
// it what its transfer brought and it ends with exactly one of finished or downloadError. A
// download handed out by downloadFile or downloadData belongs to the caller, who may delete it
// at any time: a transfer still under way is then cut off.
//
// File mode writes into a temporary file beside the target and renames it over the target at
// the end, so the target is replaced in one step or not at all, and only by a body that is
// complete: framed soundly on the wire (a chunked body ends with its zero chunk; see CurlTransfer),
// as long as its Content-Length says (one length, given once), and, without a length, not empty.
//
// Thread: the downloader's thread (the GUI thread in the viewer), like its downloader.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

#include "common/aws/cpp/transfer_inbox.h"

class AWSFileDownloader;
class QTemporaryFile;

class AwsDownload : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(qlonglong progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qlonglong totalSize READ totalSize NOTIFY totalSizeChanged)
    Q_PROPERTY(QString identifier READ identifier NOTIFY downloadIdentifierChanged)

public:
    // Data-mode bodies larger than this are cut off unless the caller sets another limit.
    static constexpr qint64 kDefaultDataSizeLimit = 16 * 1024 * 1024;
    // The same for file mode: far above anything the client fetches, far below a full disk.
    static constexpr qint64 kDefaultFileSizeLimit = 256 * 1024 * 1024;
    // How long a transfer may take in all unless the downloader sets otherwise: a data body
    // is small (a manifest, a listing); a file may be the whole file-mode limit on a slow link.
    static constexpr qint64 kDefaultDataDeadlineMs = 5 * 60 * 1000;
    static constexpr qint64 kDefaultFileDeadlineMs = 60 * 60 * 1000;

    AwsDownload(const QNetworkRequest& request, const QString& folder, const QString& identifier,
                QObject* parent = nullptr);
    ~AwsDownload() override;

    // File mode: the body goes to path. The first call opens the temporary file beside it; an
    // open that fails shows at the end as downloadError(UnknownContentError).
    void setTargetFile(const QString& path);
    QString targetPath() const { return targetPath_; }
    bool isFileDownload() const { return !targetPath_.isEmpty(); }

    // The most body bytes to take, counted after any content decoding, or announced; beyond it
    // the transfer is cut off and ends with downloadError(UnknownContentError). Negative: no
    // limit. setTargetFile sets the file-mode default, so set a limit after it.
    void setSizeLimit(qint64 bytes);

    void setFile(const QString& file) { file_ = file; }
    QString file() const { return file_; }
    void setIdentifier(const QString& identifier);
    QString identifier() const { return identifier_; }
    QString folder() const { return folder_; }
    QNetworkRequest request() const { return request_; }
    // Replaces the request before it is sent; url follows it.
    void setRequest(const QNetworkRequest& request);
    QByteArray data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    QUrl url() const { return url_; }
    qlonglong progress() const { return progress_; }
    qlonglong totalSize() const { return totalSize_; }
    void setTotalSize(qlonglong total);
    qint64 firstDataMs() const { return firstDataMs_; }
    qint64 totalMs() const { return totalMs_; }

    // Cuts the transfer off, when one is under way.
    void abort();
    // What the error downloadError reported means, in words ("the answer is larger than the
    // 256 MiB limit"); empty before the end and after a success.
    QString errorText() const { return errorText_; }
    // "host :: path :: error :: totalSize :: firstDataMs ms :: totalMs ms"; empty before the end.
    QString timingSummary() const;

signals:
    void urlChanged(QUrl url);
    void progressChanged(qlonglong progress, qlonglong total);
    void totalSizeChanged(qlonglong total);
    void finished(AwsDownload* download);
    void downloadError(QNetworkReply::NetworkError error);
    void downloadIdentifierChanged();

private:
    friend class AWSFileDownloader;

    // Called by the downloader: the transfer started, brought something, ended.
    void attach(AWSFileDownloader* owner, quint64 transferId);
    void detach();
    void receive(const TransferInbox::Update& update);
    // The error body of a refused request: the data, or what reached the temporary file.
    QByteArray errorBody() const;
    // Ends with finished or downloadError.
    void finish(const TransferInbox::Outcome& outcome);
    // NoError when the download succeeded (and, in file mode, its file is in place).
    QNetworkReply::NetworkError endingError(const TransferInbox::Outcome& outcome);
    // The words for error, as far as outcome tells more than the code.
    QString describe(QNetworkReply::NetworkError error,
                     const TransferInbox::Outcome& outcome) const;
    // UnknownContentError or ContentConflictError when the body is not the one announced.
    QNetworkReply::NetworkError bodyError(const TransferInbox::Outcome& outcome);
    QNetworkReply::NetworkError keepFile();
    bool commitTemporaryFile();

    qint64 progress_ = 0;
    qint64 totalSize_ = -1;
    QUrl url_;
    QString targetPath_;
    QString folder_;
    QString file_;
    QNetworkRequest request_;
    QString identifier_;
    QByteArray data_;
    std::unique_ptr<QTemporaryFile> temporaryFile_;
    bool writeFailed_ = false;
    QString errorText_;
    QString bodyProblem_;   // set by bodyError and keepFile
    qint64 bodyBytes_ = 0;  // body bytes received, after any content decoding
    qint64 firstDataMs_ = 0;
    qint64 totalMs_ = 0;
    bool ended_ = false;
    QNetworkReply::NetworkError endError_ = QNetworkReply::NoError;

    std::shared_ptr<TransferInbox> inbox_;
    AWSFileDownloader* owner_ = nullptr;  // while queued there
    quint64 transferId_ = 0;
};
