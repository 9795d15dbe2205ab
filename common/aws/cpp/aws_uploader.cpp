/*
 * Sends queued texts to signed URLs with one PUT at a time, driven by Qt's event loop. An upload
 * goes from the queue into current_, and busy_ keeps further ones waiting until endCurrent reports
 * its result and schedules the next. A finished reply leads to a redirect hop, a re-signed repeat
 * after a clock-skew report, or the end; the first two reuse current_, so its redirect count and
 * retry flag span all requests of that upload.
 */
#include "common/aws/cpp/aws_uploader.h"

#include <QDebug>
#include <QNetworkAccessManager>

#include "common/aws/cpp/aws_config.h"
#include "common/aws/cpp/aws_error_document.h"
#include "common/aws/cpp/aws_log_text.h"
#include "common/aws/cpp/aws_request_signing.h"
#include "common/aws/cpp/tls_configuration.h"

namespace {
constexpr int kHttpForbidden = 403;
const char kPayloadHashHeader[] = "x-amz-content-sha256";

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(443) == b.port(443);
}
}  // namespace

AWSUploader::AWSUploader(const QString& distribution, QObject* parent)
    : QObject(parent),
      networkManager_(new QNetworkAccessManager(this)),
      sslConfiguration_(QSslConfiguration::defaultConfiguration()) {
    OpenSslInitializer::instance();
    // Queued, so a caller can still configure the key and base URL after construction: the policy
    // is built and signed when this call runs.
    QMetaObject::invokeMethod(this, "setDistribution", Qt::QueuedConnection,
                              Q_ARG(QString, distribution));
}

AWSUploader::~AWSUploader() {
    if (currentReply_) {
        // Disconnected first because abort() emits finished, which must not reach an object being
        // destroyed.
        currentReply_->disconnect(this);
        currentReply_->abort();
    }
}

void AWSUploader::configure(const AwsConfig& config) {
    signer_.configure(config);
    if (!config.caCertificatesFile.isEmpty()) setCaCertificatesFile(config.caCertificatesFile);
}

bool AWSUploader::setCaCertificatesFile(const QString& path) {
    const std::optional<QSslConfiguration> configuration = tlsConfigurationTrustingFile(path);
    // Without a usable configuration the previous one stays; a new one applies to later requests
    // only.
    if (configuration) sslConfiguration_ = *configuration;
    return configuration.has_value();
}

QDateTime AWSUploader::serverTime() const {
    // The skew is server time minus local time: at local 12:00:00 a skew of -90000 ms gives
    // 11:58:30.
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + clockSkewMs_,
                                          Qt::UTC);
}

void AWSUploader::setDistribution(QString distibution) {
    signer_.setDistribution(distibution, serverTime());
    startNext();
}

void AWSUploader::upload(QString filename, QString payload) {
    {
        // The lock ends with this block, because startNext takes the same non-recursive mutex.
        QMutexLocker lock(&pendingMutex_);
        pending_.enqueue(Upload{filename, payload});
    }
    startNext();
}

void AWSUploader::startNext() {
    // Loops again only after an upload that ended unsent; a slot run by endCurrent may have
    // started another meanwhile, hence the fresh busy_ check.
    while (!busy_ && signer_.hasDistribution()) {
        {
            QMutexLocker lock(&pendingMutex_);
            if (pending_.isEmpty()) return;
            current_ = pending_.dequeue();
        }
        busy_ = true;
        if (signer_.canSign()) {
            uploadRequest(signer_.signedUrl(current_.filename));
            return;
        }
        qDebug("no CDN signing key or key-pair id configured: nothing is sent");
        endCurrent(QNetworkReply::AuthenticationRequiredError);
    }
}

void AWSUploader::uploadRequest(const QUrl& url) {
    currentUrl_ = url;
    QNetworkRequest request(url);
    request.setRawHeader(kPayloadHashHeader, awsPayloadHash(current_.payload));
    request.setSslConfiguration(sslConfiguration_);
    // Redirections are judged here: the payload must not follow one to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs_);
    currentReply_ = networkManager_->put(request, current_.payload.toUtf8());
    connect(currentReply_, &QNetworkReply::finished, this, &AWSUploader::currentRequestFinished,
            Qt::QueuedConnection);
}

void AWSUploader::currentRequestFinished() {
    QNetworkReply* reply = currentReply_;
    // The queued signal can arrive after its reply was replaced or dropped; only the current one
    // counts.
    if (!reply || sender() != reply) return;
    currentReply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();

    if (target.isValid()) {
        followRedirect(reply->url().resolved(target.toUrl()));
        return;
    }
    if (status == kHttpForbidden ||
        reply->error() == QNetworkReply::ContentOperationNotPermittedError) {
        // A 403 without a repeat ends with this code too, not with Qt's own ContentAccessDenied.
        if (!retryAfterSkew(body)) endCurrent(QNetworkReply::ContentOperationNotPermittedError);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        endCurrent(reply->error());
        return;
    }
    // A reply without a Qt error can still lie outside 2xx, such as a 304.
    endCurrent(status >= 200 && status < 300 ? QNetworkReply::NoError
                                             : QNetworkReply::UnknownContentError);
}

void AWSUploader::followRedirect(const QUrl& target) {
    if (!sameOrigin(target, currentUrl_)) {
        qDebug().noquote() << "upload not redirected to another origin:" << urlForLog(target);
        endCurrent(QNetworkReply::InsecureRedirectError);
        return;
    }
    // The fifth hop raises the count to 5 and is sent; a sixth makes it 6 and ends the upload.
    if (++current_.redirects > kMaxRedirects) {
        endCurrent(QNetworkReply::TooManyRedirectsError);
        return;
    }
    uploadRequest(target);
}

bool AWSUploader::retryAfterSkew(const QByteArray& body) {
    const std::optional<qint64> skew = readTimeSkewMs(body);
    if (!skew) return false;
    // Stored before the retry check, so even a second report updates the clock for the next
    // policy.
    clockSkewMs_ = *skew;
    qDebug("Time skew detected, adapting to server time");
    if (current_.skewRetried) return false;
    current_.skewRetried = true;
    // A policy signed with the corrected clock, for this upload and those after it.
    signer_.setDistribution(signer_.distribution(), serverTime());
    uploadRequest(signer_.signedUrl(current_.filename));
    return true;
}

void AWSUploader::endCurrent(QNetworkReply::NetworkError error) {
    // State is cleared before the signals, since a directly connected slot may call upload and
    // start the next one at once.
    busy_ = false;
    current_ = Upload();
    if (error == QNetworkReply::NoError)
        emit fileUploadSuccess();
    else
        emit uploadError(error);
    // A slot above may have asked for uploads; the loop in startNext takes them in order.
    QMetaObject::invokeMethod(this, &AWSUploader::startNext, Qt::QueuedConnection);
}
