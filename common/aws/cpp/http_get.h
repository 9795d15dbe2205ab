// One GET request of the download client, sent and read by the client itself: a connection of
// its own per hop (TLS through QSslSocket, or plain TCP for an http URL), the answer read by
// HttpAnswerReader, a gzip or deflate body unpacked by ContentDecoder. It stands where a
// QNetworkReply stood and keeps what the client relied on there:
//  - TLS with the request's QSslConfiguration (its CAs); certificate errors are never ignored
//    and end the transfer with SslHandshakeFailedError;
//  - the proxy Qt's proxy factory names for the URL (the system's settings, when the process
//    uses them);
//  - redirections by the request's redirect policy and maximumRedirectsAllowed, never from https
//    to http (InsecureRedirectError; TooManyRedirectsError past the count);
//  - the request's transfer timeout: nothing sent or received for that long ends the transfer
//    with OperationCanceledError;
//  - HTTP error statuses as QNetworkReply reports them (404 is ContentNotFoundError, ...).
// What is new: an answer whose framing is broken (an unreadable chunk size, a chunk without its
// end, conflicting Content-Length, an unknown coding) ends with UnknownContentError, and one cut
// short with RemoteHostClosedError.
//
// Body bytes are kept up to a bound; past it the connection is not read until the owner has
// read them, so a fast server cannot fill memory.
//
// Thread: made on, and used from, one thread with an event loop (the download worker thread).
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "common/aws/cpp/content_decoder.h"
#include "common/aws/cpp/http_answer_reader.h"

class QSslSocket;

class HttpGet : public QObject {
    Q_OBJECT

public:
    // Body bytes held unread before reading from the connection pauses.
    static constexpr qint64 kBodyBufferBytes = 1024 * 1024;

    explicit HttpGet(const QNetworkRequest& request, QObject* parent = nullptr);
    ~HttpGet() override;

    // Connects and sends the request.
    void start();
    // Cuts the transfer off with OperationCanceledError; finished is emitted before it returns.
    void abort();

    bool isFinished() const { return finished_; }
    qint64 bytesAvailable() const { return body_.size(); }
    QByteArray read(qint64 maxBytes);
    QByteArray readAll() { return read(body_.size()); }

    QNetworkReply::NetworkError error() const { return error_; }
    // The final answer's status; 0 before one came.
    int httpStatus() const { return answerStatus_; }
    QNetworkRequest request() const { return request_; }
    // The URL of the last hop.
    QUrl url() const { return url_; }
    // A redirection that was not followed: the policy says so, or it was refused.
    QUrl redirectTarget() const { return redirectTarget_; }
    // The final answer's headers; repeated ones joined with ", ".
    bool hasRawHeader(const QByteArray& name) const;
    QByteArray rawHeader(const QByteArray& name) const;

signals:
    // The final answer's head is in.
    void metaDataChanged();
    void readyRead();
    // received: body bytes after unpacking; total: the announced length, -1 when there is none
    // or it counts packed bytes.
    void downloadProgress(qint64 received, qint64 total);
    void finished();

private:
    void connectTo(const QUrl& url);
    void dropConnection();
    void sendRequest();
    void socketError(QAbstractSocket::SocketError error);
    // Reads what the connection brought, as far as the body buffer has room; ends the transfer
    // when the answer is whole or broken.
    void drive();
    // Moves what the reader holds on; true when it needs more of the connection's bytes.
    bool advance();
    // The final answer's head is in: follows a redirection or gets ready for the body. False
    // when the transfer has gone on elsewhere or ended.
    bool takeHead();
    bool followRedirect(const QUrl& target);
    void deliver(const QByteArray& body);
    void end(QNetworkReply::NetworkError error);
    void restartTimer();

    QNetworkRequest request_;
    QUrl url_;
    QUrl redirectTarget_;
    int redirectsLeft_ = 0;
    QSslSocket* socket_ = nullptr;
    bool peerClosed_ = false;
    HttpAnswerReader reader_;
    bool headTaken_ = false;
    std::unique_ptr<ContentDecoder> decoder_;
    QByteArray body_;
    qint64 received_ = 0;
    qint64 announcedTotal_ = -1;
    bool stalled_ = false;
    bool driveQueued_ = false;
    bool finished_ = false;
    int answerStatus_ = 0;
    QNetworkReply::NetworkError error_ = QNetworkReply::NoError;
    QTimer timeout_;
};
