// Reads the framing of one HTTP/1.1 answer from the bytes of its connection, as they arrive:
// the status line and headers, then the body by its Content-Length, by its chunks, or up to the
// connection's end. The download client reads its own answers rather than leave this to Qt 5,
// whose parser takes a chunk size it cannot read for the final zero chunk and so passes a cut
// body off as a whole one. Here a chunked body is whole only when it ends with its zero chunk;
// any other framing fault ends the answer as failed.
//
// The body comes out as it was sent (any content coding is left to the caller). Bytes after the
// answer's end are not read: the client asks for the connection to be closed after one answer.
//
// Thread: any; one reader belongs to one thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

class HttpAnswerReader {
public:
    enum class Failure {
        None,
        BadHead,    // a status line or header that is not HTTP/1.x, or a head past its bound
        BadLength,  // Content-Length given twice with different values, or not a number
        BadChunk,   // a chunk size, chunk end or trailer that cannot be read
        BadCoding,  // a transfer coding other than chunked
        Truncated,  // the connection ended before the answer did
    };

    // More of the connection's bytes.
    void append(const QByteArray& bytes);
    // The connection has ended: no bytes follow.
    void closeInput();

    // Reads the status line and headers, skipping interim (1xx) answers. True once the final
    // answer's head is complete; false while more bytes are needed or after a failure.
    bool readHead();
    // After readHead: body bytes as they were sent, at most maxBytes; empty while more bytes are
    // needed, at the end and after a failure.
    QByteArray readBody(qint64 maxBytes);

    // The answer, body included, has ended as its framing says.
    bool done() const { return state_ == State::Done; }
    Failure failure() const { return failure_; }
    // Unread bytes of the connection the reader holds.
    qint64 buffered() const { return buffer_.size() - position_; }

    int status() const { return status_; }
    // Headers in the order they came, names as sent.
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return headers_; }
    bool hasHeader(const QByteArray& name) const;
    // The values of every header of that name (any case), joined with ", " as Qt joins them.
    QByteArray header(const QByteArray& name) const;

private:
    enum class State { StatusLine, Headers, Body, Done, Failed };
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailers };

    // Takes one line, without its CR LF (or bare LF); false while it has not all arrived, or
    // (with a failure) when it runs past maxBytes.
    bool takeLine(QByteArray* line, qint64 maxBytes, Failure tooLong);
    bool readStatusLine(const QByteArray& line);
    bool readHeaderLine(const QByteArray& line);
    // The head is complete: picks how the body is framed.
    void beginBody();
    QByteArray readChunked(qint64 maxBytes);
    QByteArray take(qint64 bytes);
    // The unread byte at offset; offset < buffered().
    char at(qint64 offset) const;
    void fail(Failure failure);

    QByteArray buffer_;
    qint64 position_ = 0;
    bool inputClosed_ = false;
    State state_ = State::StatusLine;
    Failure failure_ = Failure::None;
    qint64 headBytes_ = 0;
    int status_ = 0;
    QList<QPair<QByteArray, QByteArray>> headers_;
    Framing framing_ = Framing::None;
    ChunkStep chunkStep_ = ChunkStep::Size;
    qint64 remaining_ = 0;  // body bytes (Length) or chunk bytes (Chunked) still to come
    qint64 trailerBytes_ = 0;
};
