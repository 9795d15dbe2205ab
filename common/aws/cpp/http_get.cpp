/*
 * Carries out one GET on a socket of its own, opening a new connection for each redirect it
 * follows. Socket signals lead to drive, which moves bytes from the socket into reader_ and calls
 * advance; that takes the head, unpacks the body if it is packed, and fills body_ for the owner to
 * read. A full body_ stalls the transfer until read makes room. Outcomes go through end, where the
 * first one counts. Slots may abort the transfer while a signal is being emitted, so finished_ is
 * checked after the emits along the way.
 */
#include "common/aws/cpp/http_get.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <optional>

namespace {
constexpr int kHttpsPort = 443;
constexpr int kHttpPort = 80;
// Connection bytes handed to the reader per step; the reader holds little more than one step.
constexpr qint64 kWireStepBytes = 64 * 1024;
// What the socket buffers unread: with the body bound, a fast server then waits on TCP.
constexpr qint64 kSocketBufferBytes = 256 * 1024;
// Packed body bytes handed to the decoder per step.
constexpr qint64 kPackedStepBytes = 16 * 1024;
// Sent where the request sets none, as Qt's network access sent them.
constexpr char kUserAgent[] = "Mozilla/5.0";
constexpr char kAcceptEncoding[] = "gzip, deflate";

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
}

bool isKnownScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// An HTTP error status as QNetworkReply reports it.
QNetworkReply::NetworkError errorOfStatus(int status) {
    switch (status) {
        case 400:
        case 418:
            return QNetworkReply::ProtocolInvalidOperationError;
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 407:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            // For codes not listed above: 502 gives UnknownServerError, 429 gives
            // UnknownContentError. Called only for a status of 400 or more.
            return status > 500 ? QNetworkReply::UnknownServerError
                                : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case QAbstractSocket::ProxyConnectionRefusedError:
            return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyConnectionClosedError:
            return QNetworkReply::ProxyConnectionClosedError;
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return QNetworkReply::ProxyTimeoutError;
        case QAbstractSocket::ProxyNotFoundError:
            return QNetworkReply::ProxyNotFoundError;
        case QAbstractSocket::ProxyProtocolError:
            return QNetworkReply::UnknownProxyError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

QNetworkReply::NetworkError errorOfFailure(HttpAnswerReader::Failure failure) {
    switch (failure) {
        case HttpAnswerReader::Failure::None:
            return QNetworkReply::NoError;
        case HttpAnswerReader::Failure::BadHead:
            return QNetworkReply::ProtocolFailure;
        case HttpAnswerReader::Failure::Truncated:
            return QNetworkReply::RemoteHostClosedError;
        case HttpAnswerReader::Failure::BadLength:
        case HttpAnswerReader::Failure::BadChunk:
        case HttpAnswerReader::Failure::BadCoding:
            break;
    }
    return QNetworkReply::UnknownContentError;
}

// The first proxy Qt's factory names for url that can carry a connection; NoProxy when it
// names none at all, nothing when none of those it names can.
std::optional<QNetworkProxy> proxyFor(const QUrl& url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty()) return QNetworkProxy(QNetworkProxy::NoProxy);
    for (const QNetworkProxy& proxy : proxies) {
        // Qt's caching proxy types serve requests of their own protocol and cannot carry a plain
        // socket connection.
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::HttpProxy ||
            proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxy;
    }
    // Not the same as NoProxy: the caller fails the transfer instead of connecting directly past
    // the proxies that are set.
    return std::nullopt;
}

// A header line may not carry a line break: it would end the head early.
bool isSafeHeaderText(const QByteArray& text) {
    return !text.contains('\r') && !text.contains('\n');
}
}  // namespace

HttpGet::HttpGet(const QNetworkRequest& request, QObject* parent)
    : QObject(parent),
      request_(request),
      url_(request.url()),
      redirectsLeft_(request.maximumRedirectsAllowed()) {
    // The timer is started anew at each sign of life, so it bounds the idle time and not the
    // length of the whole transfer.
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { end(QNetworkReply::OperationCanceledError); });
}

HttpGet::~HttpGet() {
    // The socket is a child object, deleted only after this body has run; its closing signals must
    // not reach an object that is half destroyed.
    if (socket_) disconnect(socket_, nullptr, this, nullptr);
}

void HttpGet::start() {
    restartTimer();
    // This can end the transfer at once, for an unknown scheme for example, so finished() may be
    // emitted before start returns. The owner has to connect its slots first.
    connectTo(url_);
}

void HttpGet::abort() {
    end(QNetworkReply::OperationCanceledError);
}

QByteArray HttpGet::read(qint64 maxBytes) {
    const QByteArray bytes = body_.left(static_cast<int>(maxBytes));
    body_.remove(0, bytes.size());
    if (stalled_ && !finished_ && !driveQueued_ && body_.size() < kBodyBufferBytes) {
        // Not from inside the owner's read: the reading it starts may end the transfer.
        stalled_ = false;
        // Several reads before the event loop runs again then queue one drive, not one each.
        driveQueued_ = true;
        // Works only after stalled_ has been cleared, since restartTimer does nothing during a
        // stall.
        restartTimer();
        QMetaObject::invokeMethod(
            this, [this] { drive(); }, Qt::QueuedConnection);
    }
    return bytes;
}

bool HttpGet::hasRawHeader(const QByteArray& name) const {
    return reader_.hasHeader(name);
}

QByteArray HttpGet::rawHeader(const QByteArray& name) const {
    return reader_.header(name);
}

void HttpGet::restartTimer() {
    // A transfer waiting on its owner to read is not idle on the network's side.
    if (!finished_ && !stalled_ && request_.transferTimeout() > 0)
        timeout_.start(request_.transferTimeout());
}

void HttpGet::connectTo(const QUrl& url) {
    dropConnection();
    url_ = url;
    // A redirect comes through here while the reader still holds the answer that named it, so all
    // that belongs to one connection starts anew.
    reader_ = HttpAnswerReader();
    headTaken_ = false;
    peerClosed_ = false;
    decoder_.reset();
    if (!isKnownScheme(url_)) {
        end(QNetworkReply::ProtocolUnknownError);
        return;
    }
    const std::optional<QNetworkProxy> proxy = proxyFor(url_);
    // Nothing usable was named, which is different from NoProxy, a value that connects directly.
    if (!proxy) {
        end(QNetworkReply::ProxyNotFoundError);
        return;
    }
    socket_ = new QSslSocket(this);
    socket_->setProxy(*proxy);
    socket_->setReadBufferSize(kSocketBufferBytes);
    connect(socket_, &QIODevice::readyRead, this, [this] {
        restartTimer();
        drive();
    });
    connect(socket_, &QIODevice::bytesWritten, this, [this] { restartTimer(); });
    // The socket may still hold unread bytes now; drive reads them before it closes the reader's
    // input. One close can also bring RemoteHostClosedError, and whichever signal comes after the
    // transfer has ended finds finished_ set.
    connect(socket_, &QAbstractSocket::disconnected, this, [this] {
        peerClosed_ = true;
        drive();
    });
    connect(socket_, &QAbstractSocket::errorOccurred, this, &HttpGet::socketError);
    const QString host = url_.host(QUrl::FullyEncoded);
    if (isHttps(url_)) {
        QSslConfiguration configuration = request_.sslConfiguration();
        // One request per connection, read here: HTTP/1.1 and nothing else.
        configuration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket_->setSslConfiguration(configuration);
        // Waits for encrypted and not connected, so the head is written only after the TLS
        // handshake. No TLS error is ignored here, so a handshake that fails leads to socketError.
        connect(socket_, &QSslSocket::encrypted, this, &HttpGet::sendRequest);
        socket_->connectToHostEncrypted(host, static_cast<quint16>(url_.port(kHttpsPort)));
    } else {
        connect(socket_, &QAbstractSocket::connected, this, &HttpGet::sendRequest);
        socket_->connectToHost(host, static_cast<quint16>(url_.port(kHttpPort)));
    }
}

void HttpGet::dropConnection() {
    if (!socket_) return;
    // Before abort, which emits disconnected: that would call drive again in the middle of the
    // teardown.
    disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    // It may be the sender of the signal being handled.
    socket_->deleteLater();
    socket_ = nullptr;
}

void HttpGet::sendRequest() {
    restartTimer();
    // Path and query only: "/a?b=c#d" is asked for as "/a?b=c". A URL without a path gets its
    // slash below, so "?b=c" becomes "/?b=c".
    QByteArray target =
        url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';  // an IPv6 address
    // Named only when the URL states a port; without one the server assumes the scheme's own.
    if (url_.port() != -1) host += ':' + QByteArray::number(url_.port());

    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request_.rawHeaderList()) {
        const QByteArray value = request_.rawHeader(name);
        if (name.isEmpty() || name.contains(':') || !isSafeHeaderText(name) ||
            !isSafeHeaderText(value)) {
            // The head is written in one go at the end, so nothing has been sent when a header is
            // refused.
            end(QNetworkReply::ProtocolInvalidOperationError);
            return;
        }
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection") continue;  // set here
        head += name + ": " + value + "\r\n";
    }
    if (!request_.hasRawHeader("Accept-Encoding"))
        head += QByteArray("Accept-Encoding: ") + kAcceptEncoding + "\r\n";
    if (!request_.hasRawHeader("User-Agent"))
        head += QByteArray("User-Agent: ") + kUserAgent + "\r\n";
    // One answer per connection: its end is then the body's end, or the framing's.
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
}

void HttpGet::socketError(QAbstractSocket::SocketError error) {
    // Not an error yet: a body without a length ends just this way, and the reader knows whether
    // the answer is whole.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The answer may end with the connection; what is still buffered is read first.
        peerClosed_ = true;
        drive();
        return;
    }
    end(errorOfSocket(error));
}

void HttpGet::drive() {
    driveQueued_ = false;
    while (!finished_ && socket_ && !stalled_) {
        // Runs before the next socket read, so that the reader's bytes are used up first and it
        // does not pile up input. After a stall there may be enough in the reader to go on without
        // any new bytes.
        if (!advance()) return;
        if (socket_->bytesAvailable() > 0) {
            // socket_ is still there: advance returns true only when the transfer has neither
            // ended nor moved to another connection.
            reader_.append(socket_->read(kWireStepBytes));
            continue;
        }
        if (!peerClosed_) return;
        // Only with the socket empty, or the reader would take bytes still waiting there for
        // missing.
        reader_.closeInput();
        // The reader now ends the answer, whole or cut short.
        if (advance()) end(QNetworkReply::RemoteHostClosedError);
        return;
    }
}

bool HttpGet::advance() {
    if (!headTaken_) {
        if (!reader_.readHead()) {
            // No failure means that the head has not all arrived yet; true asks drive for more
            // bytes.
            if (reader_.failure() == HttpAnswerReader::Failure::None) return true;
            end(errorOfFailure(reader_.failure()));
            return false;
        }
        // Set before takeHead, because following a redirect sets it back to false for the next
        // answer.
        headTaken_ = true;
        if (!takeHead()) return false;
    }
    // The signals below then go out once for the whole pass, not for each piece.
    const qint64 before = received_;
    for (;;) {
        // Passed to the decoder as its limit too, since packed input can unpack to many times its
        // size.
        const qint64 room = kBodyBufferBytes - body_.size();
        if (room <= 0) {
            // Reading goes on once the owner has read (see read).
            stalled_ = true;
            timeout_.stop();
            break;
        }
        if (decoder_ && decoder_->hasInput()) {
            QByteArray unpacked;
            if (!decoder_->unpack(room, &unpacked)) {
                end(QNetworkReply::UnknownContentError);
                return false;
            }
            deliver(unpacked);
            continue;
        }
        const QByteArray bytes = reader_.readBody(decoder_ ? kPackedStepBytes : room);
        // Empty can mean that more bytes are needed, that the answer is over or that it failed;
        // which one is sorted out after the signals.
        if (bytes.isEmpty()) break;
        if (decoder_) {
            decoder_->feed(bytes);
        } else {
            deliver(bytes);
        }
    }
    // Announced before any failure or end below, so the owner can read what did arrive before
    // finished() comes.
    if (received_ != before) {
        emit readyRead();
        if (finished_) return false;
        emit downloadProgress(received_, announcedTotal_);
        if (finished_) return false;
    }
    if (stalled_) return false;
    if (reader_.failure() != HttpAnswerReader::Failure::None) {
        end(errorOfFailure(reader_.failure()));
        return false;
    }
    if (!reader_.done()) return true;
    // A packed body must reach its own end as well, or some of it is missing.
    const bool whole = !decoder_ || decoder_->untouched() || decoder_->complete();
    end(whole ? QNetworkReply::NoError : QNetworkReply::UnknownContentError);
    return false;
}

void HttpGet::deliver(const QByteArray& body) {
    body_ += body;
    received_ += body.size();
}

bool HttpGet::takeHead() {
    answerStatus_ = reader_.status();
    const QByteArray location = reader_.header("Location").trimmed();
    if (isRedirectStatus(answerStatus_) && !location.isEmpty()) {
        // A relative Location is resolved against the current URL: from "/a/b", "c" leads to
        // "/a/c". True means the policy leaves redirects to the owner, and the answer is then
        // handled like any other.
        if (!followRedirect(url_.resolved(QUrl::fromEncoded(location)))) return false;
    }
    bool knownCoding = false;
    decoder_ = ContentDecoder::forCoding(reader_.header("Content-Encoding"), &knownCoding);
    // Fails the transfer rather than pass off bytes that are still coded as the body.
    if (!knownCoding) {
        end(QNetworkReply::UnknownContentError);
        return false;
    }
    bool lengthRead = false;
    const qint64 length = reader_.header("Content-Length").toLongLong(&lengthRead);
    // Content-Length counts packed bytes but received_ counts unpacked ones, so a decoded body has
    // no known total (-1). Equal lengths joined as "5, 5" do not parse as one number and give -1
    // too.
    announcedTotal_ = lengthRead && !decoder_ ? length : -1;
    emit metaDataChanged();
    return !finished_;
}

bool HttpGet::followRedirect(const QUrl& target) {
    const QVariant policyValue = request_.attribute(QNetworkRequest::RedirectPolicyAttribute);
    // Without a policy, Qt 5 follows nothing.
    const auto policy = policyValue.isValid()
                            ? static_cast<QNetworkRequest::RedirectPolicy>(policyValue.toInt())
                            : QNetworkRequest::ManualRedirectPolicy;
    // Stays set when the redirect is not followed, by policy or for an error below, and is cleared
    // once it is.
    redirectTarget_ = target;
    if (policy == QNetworkRequest::ManualRedirectPolicy) return true;  // the answer is final
    if (!target.isValid() || !isKnownScheme(target)) {
        end(QNetworkReply::ProtocolUnknownError);
        return false;
    }
    // A step from https down to http is refused whichever following policy is set.
    const bool lessSafe = isHttps(url_) && !isHttps(target);
    const bool otherOrigin = target.scheme().compare(url_.scheme(), Qt::CaseInsensitive) != 0 ||
                             target.host() != url_.host() || target.port() != url_.port();
    if (lessSafe || (policy == QNetworkRequest::SameOriginRedirectPolicy && otherOrigin)) {
        end(QNetworkReply::InsecureRedirectError);
        return false;
    }
    // Counts down from the request's limit: with a limit of 2, the third redirect ends the
    // transfer.
    if (redirectsLeft_ <= 0) {
        end(QNetworkReply::TooManyRedirectsError);
        return false;
    }
    --redirectsLeft_;
    redirectTarget_ = QUrl();
    answerStatus_ = 0;
    connectTo(target);
    // False although nothing failed: reader and socket have been replaced, so advance and drive
    // must return without touching them.
    return false;
}

void HttpGet::end(QNetworkReply::NetworkError error) {
    // The first outcome stands; a timeout, abort or socket error that comes later changes nothing.
    if (finished_) return;
    finished_ = true;
    timeout_.stop();
    // Only an answer that arrived whole gets the error of its status; a 404 cut short keeps the
    // connection's error.
    if (error == QNetworkReply::NoError && answerStatus_ >= 400)
        error = errorOfStatus(answerStatus_);
    error_ = error;
    dropConnection();
    // Last, with the error set and the socket gone. body_ is kept, so the owner can still read
    // what is left.
    emit finished();
}
