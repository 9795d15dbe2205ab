#include "common/aws/cpp/aws_download.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

#include "common/aws/cpp/aws_file_downloader.h"
#include "common/aws/cpp/aws_log_text.h"
#include "common/aws/cpp/network_error_text.h"

namespace {
// An error document is a few hundred bytes; no more of it is read back from a file.
constexpr qint64 kMaxErrorBodyBytes = 64 * 1024;
constexpr int kHttpForbidden = 403;

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

// The statuses that send the client elsewhere, with a Location that says where.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

// Why a final answer that is neither a success nor an error brought no object.
QString noObjectText(const TransferInbox::Outcome& outcome) {
    const int status = outcome.httpStatus;
    if (isRedirectStatus(status) && !outcome.redirectNotFollowed)
        return QStringLiteral("the server redirected (HTTP %1) without naming where").arg(status);
    return QStringLiteral("the server answered HTTP %1, which brings no object").arg(status);
}
}  // namespace

AwsDownload::AwsDownload(const QNetworkRequest& request, const QString& folder,
                         const QString& identifier, QObject* parent)
    : QObject(parent),
      url_(request.url()),
      folder_(folder),
      request_(request),
      inbox_(std::make_shared<TransferInbox>()) {
    inbox_->setSizeLimit(kDefaultDataSizeLimit);
    emit downloadIdentifierChanged();
    identifier_ = identifier;
}

AwsDownload::~AwsDownload() {
    if (owner_) owner_->forgetDownload(this);
}

void AwsDownload::setTargetFile(const QString& path) {
    targetPath_ = path;
    inbox_->setSizeLimit(kDefaultFileSizeLimit);
    if (temporaryFile_) return;
    // Beside the target, so that the final rename stays on one file system and is atomic.
    const QFileInfo target(path);
    temporaryFile_ = std::make_unique<QTemporaryFile>(
        target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporaryFile_->open())
        qDebug().noquote() << "cannot write beside" << QDir::toNativeSeparators(path);
}

void AwsDownload::setSizeLimit(qint64 bytes) {
    inbox_->setSizeLimit(bytes);
}

void AwsDownload::setIdentifier(const QString& identifier) {
    emit downloadIdentifierChanged();
    identifier_ = identifier;
}

void AwsDownload::setRequest(const QNetworkRequest& request) {
    request_ = request;
    if (url_ == request.url()) return;
    url_ = request.url();
    emit urlChanged(url_);
}

void AwsDownload::setTotalSize(qlonglong total) {
    if (totalSize_ == total) return;
    totalSize_ = total;
    emit totalSizeChanged(total);
}

void AwsDownload::abort() {
    if (owner_) owner_->abortTransfer(transferId_);
}

QString AwsDownload::timingSummary() const {
    if (!ended_) return QString();
    return QStringLiteral("%1 :: %2 :: %3 :: %4 :: %5ms :: %6ms")
        .arg(url_.host(), url_.path())
        .arg(static_cast<int>(endError_))
        .arg(totalSize_)
        .arg(firstDataMs_)
        .arg(totalMs_);
}

void AwsDownload::attach(AWSFileDownloader* owner, quint64 transferId) {
    owner_ = owner;
    transferId_ = transferId;
    progress_ = 0;
    totalSize_ = -1;
}

void AwsDownload::detach() {
    owner_ = nullptr;
}

void AwsDownload::receive(const TransferInbox::Update& update) {
    firstDataMs_ = update.firstDataMs;
    bodyBytes_ += update.body.size();
    if (!update.body.isEmpty()) {
        if (!isFileDownload()) {
            data_ += update.body;
        } else if (!writeFailed_) {
            if (!temporaryFile_->isOpen() ||
                temporaryFile_->write(update.body) != update.body.size()) {
                writeFailed_ = true;
                abort();
            }
        }
    }
    if (update.received == progress_ && (update.total < 0 || totalSize_ >= 0)) return;
    progress_ = update.received;
    if (totalSize_ == -1 && update.total != -1) setTotalSize(update.total);
    emit progressChanged(progress_, update.total);
}

QByteArray AwsDownload::errorBody() const {
    if (!isFileDownload()) return data_;
    if (!temporaryFile_ || !temporaryFile_->isOpen()) return QByteArray();
    temporaryFile_->flush();
    if (!temporaryFile_->seek(0)) return QByteArray();
    return temporaryFile_->read(kMaxErrorBodyBytes);
}

void AwsDownload::finish(const TransferInbox::Outcome& outcome) {
    ended_ = true;
    endError_ = outcome.error;
    const QNetworkReply::NetworkError error = endingError(outcome);
    if (error == QNetworkReply::NoError) {
        emit finished(this);
        return;
    }
    errorText_ = describe(error, outcome);
    // What arrived is of no use: no partial data, no temporary file left behind.
    data_.clear();
    temporaryFile_.reset();
    emit downloadError(error);
}

QNetworkReply::NetworkError AwsDownload::endingError(const TransferInbox::Outcome& outcome) {
    // Qt reports a 403 answer as ContentAccessDenied; the storage service's refusal, clock
    // skew included, is ContentOperationNotPermittedError to the callers.
    if (outcome.httpStatus == kHttpForbidden ||
        outcome.error == QNetworkReply::ContentOperationNotPermittedError)
        return QNetworkReply::ContentOperationNotPermittedError;
    if (writeFailed_ || outcome.tooLarge) return QNetworkReply::UnknownContentError;
    // The transfer ends at once on such a head; what counts is why.
    if (outcome.lengthConflict) {
        qDebug("conflicting Content-Length headers");
        return QNetworkReply::ContentConflictError;
    }
    if (outcome.error != QNetworkReply::NoError) return outcome.error;
    // A final answer that is not a success (a redirection without a target, say) is no body.
    if (!isSuccessStatus(outcome.httpStatus)) {
        bodyProblem_ = noObjectText(outcome);
        return QNetworkReply::UnknownContentError;
    }
    const QNetworkReply::NetworkError error = bodyError(outcome);
    if (error != QNetworkReply::NoError) return error;
    return isFileDownload() ? keepFile() : QNetworkReply::NoError;
}

QString AwsDownload::describe(QNetworkReply::NetworkError error,
                              const TransferInbox::Outcome& outcome) const {
    if (outcome.httpStatus == kHttpForbidden)
        return QStringLiteral("the server refused the request (HTTP 403)");
    if (writeFailed_) return QStringLiteral("the body could not be written beside the target");
    if (outcome.tooLarge)
        return QStringLiteral("the answer is larger than the %1 limit")
            .arg(byteCountText(inbox_->sizeLimit()));
    if (outcome.lengthConflict) return QStringLiteral("conflicting Content-Length headers");
    if (!bodyProblem_.isEmpty()) return bodyProblem_;
    QString text = networkErrorText(error);
    if (outcome.httpStatus >= 300 && !outcome.redirectNotFollowed)
        text += QStringLiteral(" (HTTP %1)").arg(outcome.httpStatus);
    if (!outcome.detail.isEmpty()) text += QStringLiteral(": ") + outcome.detail;
    return text;
}

QNetworkReply::NetworkError AwsDownload::bodyError(const TransferInbox::Outcome& outcome) {
    if (outcome.announcedLength >= 0 && bodyBytes_ != outcome.announcedLength) {
        qDebug("file is wrong size!");
        bodyProblem_ = QStringLiteral("the body has %1 bytes where the answer announced %2")
                           .arg(bodyBytes_)
                           .arg(outcome.announcedLength);
        return QNetworkReply::ContentConflictError;
    }
    // An empty body counts only when announced as such (by its length, or by the trailer of a
    // whole packed stream): a connection that ends before any byte of a body without a length
    // says nothing of that body.
    if (outcome.announcedLength < 0 && !outcome.packedBodyWhole && bodyBytes_ == 0) {
        qDebug("an answer without length brought no body");
        bodyProblem_ = QStringLiteral("an answer without a length brought no body");
        return QNetworkReply::UnknownContentError;
    }
    return QNetworkReply::NoError;
}

QNetworkReply::NetworkError AwsDownload::keepFile() {
    if (!temporaryFile_->isOpen()) {
        bodyProblem_ = QStringLiteral("no temporary file could be made beside the target");
        return QNetworkReply::UnknownContentError;
    }
    temporaryFile_->close();
    if (temporaryFile_->size() != bodyBytes_) {
        qDebug("file is wrong size!");
        return QNetworkReply::ContentConflictError;
    }
    if (!commitTemporaryFile()) {
        qDebug().noquote() << "cannot replace" << QDir::toNativeSeparators(targetPath_);
        bodyProblem_ = QStringLiteral("the target could not be replaced");
        return QNetworkReply::UnknownContentError;
    }
    return QNetworkReply::NoError;
}

bool AwsDownload::commitTemporaryFile() {
    // rename() replaces an existing target in one step; QFile::rename would refuse it.
    const QByteArray from = QFile::encodeName(temporaryFile_->fileName());
    const QByteArray to = QFile::encodeName(targetPath_);
    // The temporary file is private to its owner; the download is an ordinary file.
    temporaryFile_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(from.constData(), to.constData()) != 0) return false;
    temporaryFile_->setAutoRemove(false);
    temporaryFile_.reset();
    return true;
}
