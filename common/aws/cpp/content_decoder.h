// Unpacks a body sent with Content-Encoding gzip or deflate (the codings the download client
// asks for), a bounded amount at a time: a small packed body may unpack to far more than the
// size limit allows, and the caller stops taking before then.
//
// Thread: any; one decoder belongs to one thread.
#pragma once

#include <QByteArray>
#include <memory>

class ContentDecoder {
public:
    // A decoder for the answer's Content-Encoding; nothing for an unknown coding. Without a
    // coding (or "identity") there is nothing to unpack: ok is true, the decoder empty.
    static std::unique_ptr<ContentDecoder> forCoding(const QByteArray& coding, bool* ok);

    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Packed bytes; call once hasInput is false.
    void feed(const QByteArray& packed);
    bool hasInput() const;
    // Unpacks at most maxBytes from the input fed; false when the input is not of the coding.
    bool unpack(qint64 maxBytes, QByteArray* unpacked);
    // The packed stream has reached its end: nothing of it is missing.
    bool complete() const { return streamEnded_; }
    // No packed byte has come yet.
    bool untouched() const { return !fed_; }

private:
    ContentDecoder();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    QByteArray input_;
    qint64 inputUsed_ = 0;
    bool streamEnded_ = false;
    bool fed_ = false;
};
