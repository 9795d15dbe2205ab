// One GET of the download client, carried by libcurl (OpenSSL back end): HTTP framing, chunked
// bodies, TLS, redirections, the proxy named by the environment (http_proxy, https_proxy,
// no_proxy: the system's settings on Linux) and the overall deadline are libcurl's. What stays
// here is what the download client promises on top:
//  - gzip and deflate bodies are asked for and unpacked as they arrive (BodyUnpacker, which
//    also finds a packed stream cut short, or followed by bytes that belong to no stream); an
//    unknown coding is refused (UnknownContentError);
//  - certificate errors are never ignored (SslHandshakeFailedError); trusted are the system's CAs,
//    or the bundle the request names (the system's CAs plus the configured ones);
//  - redirections up to maxRedirects hops, never from https to http (InsecureRedirectError;
//    TooManyRedirectsError past the count);
//  - the idle timeout: no byte of any kind received for that long (TLS, a proxy's answer, a
//    head arriving a byte at a time all count) ends the transfer with OperationCanceledError (a
//    transfer waiting on its inbox is not idle); the deadline ends it with TimeoutError however
//    slowly bytes still arrive;
//  - the size limit counts unpacked bytes as they arrive, and an announced length past it is
//    refused as the head arrives;
//  - Content-Length given twice with different values is refused (ContentConflictError), one
//    that is not a number is ProtocolFailure;
//  - HTTP error statuses as QNetworkReply reports them (404 is ContentNotFoundError, ...), the
//    status being the one libcurl read; a proxy's refusal of the tunnel is the proxy's (407 is
//    ProxyAuthenticationRequiredError), as is any other answer to CONNECT that opens no tunnel
//    (1xx, no HTTP answer, none at all: UnknownProxyError); a head libcurl cannot read or will
//    not hold (a status line that is no status, HTTP/0.9, a header line past
//    CURL_MAX_HTTP_HEADER, a head past libcurl's bound) is ProtocolFailure, as is a status line
//    whose "HTTP/" is not in capitals, which libcurl would take for a 200 whatever its code;
//  - a 206 (a part of the object) is refused unless the request asked for a range
//    (UnknownContentError): kept, it would pass for the whole;
//  - a connection that ends inside an answer's head, which libcurl takes for the head's end, is
//    RemoteHostClosedError;
//  - what the server sent is quoted in the outcome's words only through serverTextForLog.
// Body bytes go into the transfer's inbox; when it is full the transfer pauses (libcurl then
// reads nothing more from the connection) until the owner has taken them.
//
// Thread: made, used and destroyed on the download worker thread.
#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "common/aws/cpp/body_unpacker.h"
#include "common/aws/cpp/transfer_inbox.h"

// What a transfer is asked to do.
struct TransferRequest {
    QNetworkRequest request;  // URL and raw headers
    // Trusted CAs in PEM; empty: the system's (libcurl's default bundle).
    QByteArray caBundlePem;
    int idleTimeoutMs = 0;  // 0: none
    qint64 deadlineMs = 0;  // 0: none
    int maxRedirects = 5;
};

class CurlTransfer {
public:
    using Clock = std::chrono::steady_clock;

    CurlTransfer(const TransferRequest& request, std::shared_ptr<TransferInbox> inbox,
                 std::function<void()> notify);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Sets the handle up; false when the request cannot be sent (a header that would break the
    // request's head): finish then reports why.
    bool prepare();
    CURL* handle() const { return handle_; }

    bool isPaused() const { return paused_; }
    // The inbox has room again.
    void resume();
    // When the idle timeout ends the transfer, if nothing arrives before; nothing while paused
    // or without an idle timeout.
    bool idleExpiry(Clock::time_point* at) const;
    // Bytes arrived on the transfer's connection (the worker saw it readable): not idle.
    void noteArrival() { lastActivity_ = Clock::now(); }

    // The owner cut the transfer off, or it stayed idle too long.
    void cutOff() { cause_ = Cause::Aborted; }
    void cutOffIdle() { cause_ = Cause::Idle; }

    // The transfer ended with code: its outcome goes to the inbox.
    void finish(CURLcode code);

private:
    enum class Cause {
        None,
        Aborted,
        Idle,
        TooLarge,
        LengthConflict,
        BadLength,
        BadRequest,
        BadStatusLine,
        UnaskedPart,
        UnknownCoding,
        BrokenPacking,
        BytesAfterPacking,
    };

    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    size_t body(const char* data, size_t bytes);
    // Unpacked body bytes for the inbox; false when the transfer must end.
    bool deliver(const char* data, size_t bytes);
    size_t header(const QByteArray& line);
    // The head of an answer is in; false when the transfer must end.
    bool headEnded();
    QNetworkReply::NetworkError errorOf(CURLcode code) const;
    QNetworkReply::NetworkError errorOfUnsupportedProtocol() const;
    // The status of the proxy's answer to CONNECT; 0 without one.
    long tunnelStatus() const;
    // The proxy's answer to CONNECT when it refused the tunnel; 0 otherwise.
    long refusedTunnelStatus() const;
    // The transfer ended with code while its CONNECT had not opened a tunnel: the proxy's
    // answer (none, no HTTP, an interim or refusing status) is why.
    bool tunnelNotOpened(CURLcode code) const;
    // libcurl gave up on a head it will not hold.
    bool headTooLarge(CURLcode code) const;
    // The URL libcurl was at when the transfer ended (the last hop's, or the one it refused).
    QUrl effectiveUrl() const;
    // What the outcome says beyond its code, for a transfer that ended with code.
    QString detailOf(CURLcode code, QNetworkReply::NetworkError error) const;

    TransferRequest request_;
    std::shared_ptr<TransferInbox> inbox_;
    std::function<void()> notify_;
    CURL* handle_ = nullptr;
    curl_slist* headers_ = nullptr;
    char errorText_[CURL_ERROR_SIZE] = {};
    // libcurl keeps the first words of a transfer's failures, also of one it recovered from (a
    // kept-alive connection that had died, retried on a fresh one): once it went on after them,
    // they are not the words of how the transfer ended.
    bool errorTextStale_ = false;
    Cause cause_ = Cause::None;
    QString badLength_;
    QString partRange_;      // the Content-Range of a part nobody asked for
    QByteArray statusLine_;  // a status line that is no HTTP/1.x status line
    QByteArray coding_;
    bool paused_ = false;
    Clock::time_point lastActivity_;

    // A CONNECT was the last request head sent: until another head goes out, the tunnel is not
    // open. The bytes of the proxy's answer to it so far.
    bool tunnelPending_ = false;
    qint64 tunnelAnswerBytes_ = 0;

    // The answer being read: its status and headers (names as sent).
    int status_ = 0;
    QList<QPair<QByteArray, QByteArray>> answerHeaders_;
    // The answer is a redirection libcurl follows: its body is not the download's.
    bool redirecting_ = false;
    QByteArray redirectLocation_;
    qint64 announcedLength_ = -1;
    // The Content-Length of a packed body (of its packed form); -1 without one.
    qint64 packedLength_ = -1;
    std::unique_ptr<BodyUnpacker> unpacker_;
    bool packedBodyStarted_ = false;
    // Bytes of the current answer's head lines so far, and whether its body has begun.
    qint64 headBytes_ = 0;
    bool bodyStarted_ = false;
    // The blank line that ends the current answer's head has come.
    bool headWhole_ = false;
};
