#include "common/aws/cpp/curl_transfer.h"

#include <QUrl>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/aws/cpp/aws_log_text.h"

namespace {
// Sent where the request sets none, as Qt's network access sent them.
constexpr char kUserAgent[] = "Mozilla/5.0";
constexpr char kAcceptEncoding[] = "Accept-Encoding: gzip, deflate";

// libcurl holds a line of an answer's head up to CURL_MAX_HTTP_HEADER bytes and fails with
// CURLE_OUT_OF_MEMORY past it. It bounds the head as a whole at 300 KiB (libcurl 7.88's
// MAX_HTTP_RESP_HEADER_SIZE, which its public headers do not give), failing with
// CURLE_RECV_ERROR on the line that would pass the bound: a head it gave up on is then within one
// line of it.
constexpr qint64 kMaxHeadLineBytes = CURL_MAX_HTTP_HEADER;
constexpr qint64 kMaxHeadBytes = 300 * 1024;
// libcurl's words for that bound. CURLE_RECV_ERROR is also its code for a connection that failed
// (reset, say) while a large head arrived: only these words tell the two apart.
constexpr char kHeadTooLargeWords[] = "Too large response headers";
constexpr int kPartialContent = 206;
// How much of a header's value a message quotes: a Content-Range or a coding is far shorter.
constexpr int kQuotedHeaderBytes = 64;
// How an HTTP/1.x status line begins; the name is case-sensitive (RFC 9112, section 2.3).
constexpr char kHttpName[] = "HTTP/";
constexpr int kHttpNameSize = sizeof kHttpName - 1;
// How a request head that asks a proxy for a tunnel begins.
constexpr std::string_view kConnectMethod = "CONNECT ";

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
           status == 308;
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
            return status > 500 ? QNetworkReply::UnknownServerError
                                : QNetworkReply::UnknownContentError;
    }
}

// A header line may not carry a line break: it would end the head early.
bool isSafeHeaderText(const QByteArray& text) {
    return !text.contains('\r') && !text.contains('\n');
}

bool isHttpScheme(const QUrl& url) {
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

// A Content-Length value: digits only, within range; nothing otherwise.
std::optional<qint64> lengthOf(const QByteArray& text) {
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
}  // namespace

CurlTransfer::CurlTransfer(const TransferRequest& request, std::shared_ptr<TransferInbox> inbox,
                           std::function<void()> notify)
    : request_(request),
      inbox_(std::move(inbox)),
      notify_(std::move(notify)),
      handle_(curl_easy_init()),
      lastActivity_(Clock::now()) {}

CurlTransfer::~CurlTransfer() {
    if (handle_) curl_easy_cleanup(handle_);
    curl_slist_free_all(headers_);
}

bool CurlTransfer::prepare() {
    if (!handle_) return false;
    const QNetworkRequest& request = request_.request;
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        if (name.isEmpty() || name.contains(':') || !isSafeHeaderText(name) ||
            !isSafeHeaderText(value)) {
            cause_ = Cause::BadRequest;
            return false;
        }
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection") continue;  // the transfer's own
        // "Name;" is libcurl's way of sending a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headers_ = curl_slist_append(headers_, line.constData());
    }
    // The codings BodyUnpacker reads; libcurl passes their bytes on as they came.
    if (!request.hasRawHeader("Accept-Encoding"))
        headers_ = curl_slist_append(headers_, kAcceptEncoding);
    const QUrl url = request.url();
    const QByteArray encodedUrl = url.toEncoded(QUrl::RemoveFragment);
    curl_easy_setopt(handle_, CURLOPT_URL, encodedUrl.constData());
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    if (!request.hasRawHeader("User-Agent"))
        curl_easy_setopt(handle_, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, static_cast<long>(request_.maxRedirects));
    // Never to a less safe scheme: once on https, only https.
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(url) ? "https" : "http,https");
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request_.caBundlePem.isEmpty()) {
        curl_blob blob{};
        blob.data = request_.caBundlePem.data();
        blob.len = static_cast<size_t>(request_.caBundlePem.size());
        blob.flags = CURL_BLOB_COPY;
        curl_easy_setopt(handle_, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (request_.deadlineMs > 0)
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.deadlineMs));
    // A proxy's answer to CONNECT is not the server's: its headers are not ours to read.
    curl_easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The request heads libcurl sends, CONNECT included, reach only its debug callback; that
    // needs CURLOPT_VERBOSE, whose words then go nowhere else.
    curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, &CurlTransfer::onDebug);
    curl_easy_setopt(handle_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle_, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle_, CURLOPT_PRIVATE, this);
    lastActivity_ = Clock::now();
    return true;
}

void CurlTransfer::resume() {
    if (!paused_) return;
    paused_ = false;
    lastActivity_ = Clock::now();
    // May hand over the held bytes at once, and pause again.
    curl_easy_pause(handle_, CURLPAUSE_CONT);
}

bool CurlTransfer::idleExpiry(Clock::time_point* at) const {
    if (paused_ || request_.idleTimeoutMs <= 0) return false;
    *at = lastActivity_ + std::chrono::milliseconds(request_.idleTimeoutMs);
    return true;
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlTransfer*>(self)->body(data, size * count);
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    return static_cast<CurlTransfer*>(self)->header(QByteArray(data, static_cast<int>(bytes)));
}

int CurlTransfer::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (type == CURLINFO_HEADER_OUT) {
        // A request head: a CONNECT opens a tunnel, anything else goes through the connection
        // once it is open.
        transfer->tunnelPending_ =
            size >= kConnectMethod.size() &&
            std::memcmp(data, kConnectMethod.data(), kConnectMethod.size()) == 0;
        transfer->tunnelAnswerBytes_ = 0;
    } else if (type == CURLINFO_HEADER_IN && transfer->tunnelPending_) {
        transfer->tunnelAnswerBytes_ += static_cast<qint64>(size);
    }
    return 0;
}

size_t CurlTransfer::body(const char* data, size_t bytes) {
    lastActivity_ = Clock::now();
    errorTextStale_ = errorTextStale_ || errorText_[0] != '\0';
    if (redirecting_) return bytes;  // the body of a hop, not of the download
    bodyStarted_ = bodyStarted_ || bytes > 0;
    if (inbox_->claimRoom() == 0) {
        // libcurl keeps these bytes and reads no more until resume.
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    bool keep = true;
    if (unpacker_) {
        packedBodyStarted_ = packedBodyStarted_ || bytes > 0;
        keep = unpacker_->feed(
            data, bytes, [this](const char* piece, size_t size) { return deliver(piece, size); });
        if (!keep && cause_ == Cause::None)
            cause_ = unpacker_->trailingBytes() ? Cause::BytesAfterPacking : Cause::BrokenPacking;
    } else {
        keep = deliver(data, bytes);
    }
    notify_();
    return keep ? bytes : 0;  // 0 ends the transfer
}

bool CurlTransfer::deliver(const char* data, size_t bytes) {
    if (inbox_->addBody(QByteArray(data, static_cast<int>(bytes)))) return true;
    cause_ = Cause::TooLarge;
    return false;
}

size_t CurlTransfer::header(const QByteArray& line) {
    lastActivity_ = Clock::now();
    errorTextStale_ = errorTextStale_ || errorText_[0] != '\0';
    // libcurl takes any line that begins with "http/" in any case for a status line; one whose
    // version it cannot read, it takes for a 200 of HTTP/1.0 whatever code the line names
    // ("http/1.1 404 Not Found" would pass for the object). Such a line is no HTTP status line.
    if (line.size() >= kHttpNameSize && !line.startsWith(kHttpName) &&
        qstrnicmp(line.constData(), kHttpName, kHttpNameSize) == 0) {
        statusLine_ = line.trimmed();
        cause_ = Cause::BadStatusLine;
        return 0;
    }
    if (line.startsWith(kHttpName)) {  // a new answer: a hop's, an interim one's, or the final
        // An interim answer's head counts towards the head libcurl bounds, with the final one's.
        if (status_ < 100 || status_ >= 200) headBytes_ = 0;
        headBytes_ += line.size();
        bodyStarted_ = false;
        headWhole_ = false;
        // libcurl has read the status line before it hands it on, also one with its reason
        // glued to the code ("HTTP/1.1 200OK"), which it takes as well: its code is the one
        // that counts.
        long status = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        status_ = static_cast<int>(status);
        answerHeaders_.clear();
        redirecting_ = false;
        redirectLocation_.clear();
        announcedLength_ = -1;
        return static_cast<size_t>(line.size());
    }
    headBytes_ += line.size();
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        headWhole_ = true;
        return headEnded() ? static_cast<size_t>(line.size()) : 0;
    }
    const int colon = trimmed.indexOf(':');
    if (colon > 0)
        answerHeaders_.append({trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed()});
    return static_cast<size_t>(line.size());
}

bool CurlTransfer::headEnded() {
    if (status_ >= 100 && status_ < 200) return true;  // an interim answer; the real one follows
    std::optional<qint64> length;
    coding_.clear();
    for (const auto& [name, value] : qAsConst(answerHeaders_)) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0) redirectLocation_ = value;
        if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0)
            coding_ = coding_.isEmpty() ? value : coding_ + ", " + value;
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
        // Repeated headers may also come joined with ", ": each part is one length.
        for (const QByteArray& part : value.split(',')) {
            const std::optional<qint64> one = lengthOf(part.trimmed());
            if (!one) {
                badLength_ = serverTextForLog(value, kQuotedHeaderBytes);
                cause_ = Cause::BadLength;
                return false;
            }
            if (length && *length != *one) {
                cause_ = Cause::LengthConflict;
                return false;
            }
            length = one;
        }
    }
    redirecting_ = isRedirectStatus(status_) && !redirectLocation_.isEmpty();
    if (redirecting_) return true;
    // A part of the object where the whole was asked: kept, it would pass for the whole.
    if (status_ == kPartialContent && !request_.request.hasRawHeader("Range")) {
        for (const auto& [name, value] : qAsConst(answerHeaders_)) {
            if (name.compare("Content-Range", Qt::CaseInsensitive) == 0)
                partRange_ = serverTextForLog(value, kQuotedHeaderBytes);
        }
        cause_ = Cause::UnaskedPart;
        return false;
    }
    bool known = false;
    unpacker_ = BodyUnpacker::forCoding(coding_, &known);
    if (!known) {
        cause_ = Cause::UnknownCoding;
        return false;
    }
    // The length of a packed body says nothing of the unpacked size the limit counts.
    announcedLength_ = length && !unpacker_ ? *length : -1;
    packedLength_ = length && unpacker_ ? *length : -1;
    if (announcedLength_ >= 0 && !inbox_->setProgress(0, announcedLength_)) {
        cause_ = Cause::TooLarge;
        notify_();
        return false;
    }
    return true;
}

QNetworkReply::NetworkError CurlTransfer::errorOf(CURLcode code) const {
    if (code != CURLE_OK) {
        const long tunnelStatus = refusedTunnelStatus();
        if (tunnelStatus == 407) return QNetworkReply::ProxyAuthenticationRequiredError;
        if (tunnelStatus != 0) return QNetworkReply::UnknownProxyError;
        if (tunnelNotOpened(code)) return QNetworkReply::UnknownProxyError;
        if (headTooLarge(code)) return QNetworkReply::ProtocolFailure;
    }
    switch (code) {
        case CURLE_OK:
            return status_ >= 400 ? errorOfStatus(status_) : QNetworkReply::NoError;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return errorOfUnsupportedProtocol();
        case CURLE_URL_MALFORMAT:
            return QNetworkReply::ProtocolUnknownError;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return QNetworkReply::ProxyNotFoundError;
        case CURLE_COULDNT_RESOLVE_HOST:
            return QNetworkReply::HostNotFoundError;
        case CURLE_COULDNT_CONNECT:
            return QNetworkReply::ConnectionRefusedError;
        case CURLE_OPERATION_TIMEDOUT:
            return QNetworkReply::TimeoutError;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
            return QNetworkReply::SslHandshakeFailedError;
        case CURLE_TOO_MANY_REDIRECTS:
            return QNetworkReply::TooManyRedirectsError;
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
            return QNetworkReply::RemoteHostClosedError;
        case CURLE_RECV_ERROR:
            // libcurl's word for a chunked body it cannot read, as well as for a dropped
            // connection: the first is a broken answer, not a network fault.
            return QByteArray(errorText_).contains("chunk") ? QNetworkReply::UnknownContentError
                                                            : QNetworkReply::RemoteHostClosedError;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return QNetworkReply::ProtocolFailure;
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_BAD_FUNCTION_ARGUMENT:  // what libcurl 7.88 reports for some broken chunks
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
            return QNetworkReply::UnknownContentError;
        case CURLE_ABORTED_BY_CALLBACK:
            return QNetworkReply::OperationCanceledError;
        case CURLE_PROXY:
            return QNetworkReply::UnknownProxyError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

QNetworkReply::NetworkError CurlTransfer::errorOfUnsupportedProtocol() const {
    // libcurl's word both for a scheme it will not speak (the URL's, or a redirection's) and
    // for an answer that is no HTTP answer (a status line it cannot read, HTTP/0.9). The URL
    // it stopped at tells which: it refuses a redirection once it is at the new URL.
    const QUrl stoppedAt = effectiveUrl();
    if (isHttpScheme(stoppedAt) && isHttps(request_.request.url()))
        return QNetworkReply::InsecureRedirectError;
    if (!isHttpScheme(stoppedAt) && !isHttps(stoppedAt)) return QNetworkReply::ProtocolUnknownError;
    return QNetworkReply::ProtocolFailure;
}

long CurlTransfer::refusedTunnelStatus() const {
    const long status = tunnelStatus();
    return status >= 300 ? status : 0;
}

long CurlTransfer::tunnelStatus() const {
    long status = 0;
    if (!handle_ || curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &status) != CURLE_OK)
        return 0;
    return status;
}

bool CurlTransfer::tunnelNotOpened(CURLcode code) const {
    if (!tunnelPending_) return false;
    // The deadline and a cut-off say why on their own, whichever phase they ended.
    if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK) return false;
    const long status = tunnelStatus();
    // A 2xx opened the tunnel: what failed after it (TLS with the server) is not the proxy's.
    return status < 200 || status >= 300;
}

bool CurlTransfer::headTooLarge(CURLcode code) const {
    if (bodyStarted_) return false;
    if (code == CURLE_OUT_OF_MEMORY) return true;  // a line past kMaxHeadLineBytes
    if (code != CURLE_RECV_ERROR || headBytes_ <= kMaxHeadBytes - kMaxHeadLineBytes) return false;
    // Words kept from an earlier failure the transfer recovered from say nothing of this one:
    // then the size alone tells.
    return errorTextStale_ || QByteArray(errorText_).startsWith(kHeadTooLargeWords);
}

QUrl CurlTransfer::effectiveUrl() const {
    char* effective = nullptr;
    if (!handle_ || curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK ||
        !effective)
        return request_.request.url();
    return QUrl::fromEncoded(effective);
}

QString CurlTransfer::detailOf(CURLcode code, QNetworkReply::NetworkError error) const {
    if (code == CURLE_OK) return QString();
    if (code == CURLE_OPERATION_TIMEDOUT && request_.deadlineMs > 0)
        return QStringLiteral("the transfer passed its deadline of %1 ms").arg(request_.deadlineMs);
    // libcurl's words name a refusing status well ("CONNECT tunnel failed, response 502"); the
    // rest it calls an aborted CONNECT or a failed tunnel without saying what came instead.
    if (error == QNetworkReply::UnknownProxyError && tunnelNotOpened(code) &&
        refusedTunnelStatus() == 0) {
        const long status = tunnelStatus();
        if (status != 0)
            return QStringLiteral("it answered CONNECT with HTTP %1, which opens no tunnel")
                .arg(status);
        return tunnelAnswerBytes_ > 0
                   ? QStringLiteral("its answer to CONNECT is no HTTP answer")
                   : QStringLiteral("it ended the connection before answering CONNECT");
    }
    if (error == QNetworkReply::ProtocolFailure && headTooLarge(code)) {
        return code == CURLE_OUT_OF_MEMORY
                   ? QStringLiteral("a line of its head is longer than %1 KiB")
                         .arg(kMaxHeadLineBytes / 1024)
                   : QStringLiteral("its head is larger than libcurl takes");
    }
    if (errorText_[0] == '\0' || errorTextStale_)
        return QString::fromUtf8(curl_easy_strerror(code));
    // libcurl's words may quote what the server sent (a redirection's host name, say).
    return serverTextForLog(QByteArray(errorText_));
}

void CurlTransfer::finish(CURLcode code) {
    TransferInbox::Outcome outcome;
    outcome.httpStatus = status_;
    outcome.requestUrlForLog = urlForLog(request_.request.url());
    outcome.finalUrlForLog = urlForLog(effectiveUrl());
    outcome.redirectNotFollowed = redirecting_;
    outcome.announcedLength = announcedLength_;
    outcome.packedBodyWhole = unpacker_ && unpacker_->complete();
    for (const QByteArray& name : request_.request.rawHeaderList())
        outcome.requestHeadersForLog.append(
            {name, headerValueForLog(name, request_.request.rawHeader(name))});

    switch (cause_) {
        case Cause::Aborted:
            outcome.error = QNetworkReply::OperationCanceledError;
            break;
        case Cause::Idle:
            outcome.error = QNetworkReply::OperationCanceledError;
            outcome.detail =
                QStringLiteral("nothing arrived for %1 ms").arg(request_.idleTimeoutMs);
            break;
        case Cause::TooLarge:
            outcome.error = QNetworkReply::UnknownContentError;
            break;
        case Cause::LengthConflict:
            outcome.error = QNetworkReply::ContentConflictError;
            outcome.lengthConflict = true;
            break;
        case Cause::BadLength:
            outcome.error = QNetworkReply::ProtocolFailure;
            outcome.detail =
                QStringLiteral("Content-Length \"%1\" is not a length").arg(badLength_);
            break;
        case Cause::UnknownCoding:
            outcome.error = QNetworkReply::UnknownContentError;
            outcome.detail = QStringLiteral("unknown Content-Encoding \"%1\"")
                                 .arg(serverTextForLog(coding_, kQuotedHeaderBytes));
            break;
        case Cause::BrokenPacking:
            outcome.error = QNetworkReply::UnknownContentError;
            outcome.detail = QStringLiteral("the packed body cannot be unpacked");
            break;
        case Cause::BytesAfterPacking:
            outcome.error = QNetworkReply::UnknownContentError;
            outcome.detail = QStringLiteral(
                "bytes after the end of the packed stream belong to no packed stream");
            break;
        case Cause::UnaskedPart: {
            const QString range = partRange_.isEmpty()
                                      ? QString()
                                      : QStringLiteral(", Content-Range \"%1\"").arg(partRange_);
            outcome.error = QNetworkReply::UnknownContentError;
            outcome.detail = QStringLiteral(
                                 "the server sent a part of the object (HTTP 206%1) where the "
                                 "whole was asked")
                                 .arg(range);
            break;
        }
        case Cause::BadStatusLine:
            outcome.error = QNetworkReply::ProtocolFailure;
            outcome.detail = QStringLiteral("the server's status line is not HTTP/1.x: \"%1\"")
                                 .arg(serverTextForLog(statusLine_, kQuotedHeaderBytes));
            break;
        case Cause::BadRequest:
            outcome.error = QNetworkReply::ProtocolInvalidOperationError;
            outcome.detail = QStringLiteral("a request header holds a line break");
            break;
        case Cause::None:
            outcome.error = errorOf(code);
            if (code == CURLE_OK && status_ != 0 && !headWhole_) {
                // libcurl takes a connection that ends inside a head for the head's end.
                outcome.error = QNetworkReply::RemoteHostClosedError;
                outcome.detail = QStringLiteral("it ended inside the answer's head");
                break;
            }
            if (code == CURLE_OK && unpacker_ && packedBodyStarted_ && !unpacker_->complete()) {
                // Framed whole, packed short: a part of the body is missing.
                outcome.error = QNetworkReply::UnknownContentError;
                outcome.detail = QStringLiteral("the packed body ends before its end");
                break;
            }
            if (outcome.error == QNetworkReply::NoError && unpacker_ && !packedBodyStarted_ &&
                packedLength_ == 0) {
                // Announced empty, yet packed: not even the header of a packed stream is there.
                outcome.error = QNetworkReply::UnknownContentError;
                outcome.detail = QStringLiteral("the body is empty, which is no %1 stream")
                                     .arg(serverTextForLog(coding_.trimmed(), kQuotedHeaderBytes));
                break;
            }
            outcome.detail = detailOf(code, outcome.error);
            break;
    }
    inbox_->end(outcome);
    notify_();
}
