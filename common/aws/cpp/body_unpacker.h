// Unpacks a body sent with Content-Encoding gzip or deflate as its packed bytes arrive, and says
// at the end whether the packed stream was whole. libcurl unpacks these codings too, but takes a
// stream that stops short of its end (no trailer, or half of it) as a whole body whenever the
// answer's framing is complete, as with a connection that closes early on an answer without a
// length: a download would then keep a cut file. zlib itself checks the gzip trailer's CRC and
// length.
//
// Thread: any; one unpacker belongs to one thread.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>

class BodyUnpacker {
public:
    // Takes a piece of the unpacked body; false stops the unpacking.
    using Sink = std::function<bool(const char* data, size_t bytes)>;

    // An unpacker for the answer's Content-Encoding; nothing when there is nothing to unpack
    // (no coding, or "identity") and when the coding is unknown (known is then false).
    static std::unique_ptr<BodyUnpacker> forCoding(const QByteArray& coding, bool* known);

    ~BodyUnpacker();
    BodyUnpacker(const BodyUnpacker&) = delete;
    BodyUnpacker& operator=(const BodyUnpacker&) = delete;

    // Unpacks all of packed into sink, a bounded piece at a time. False when the stream is
    // broken, or the sink stopped it.
    bool feed(const char* packed, size_t bytes, const Sink& sink);
    // The packed stream reached its end (and its checks held).
    bool complete() const { return ended_; }

private:
    BodyUnpacker();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool ended_ = false;
};
