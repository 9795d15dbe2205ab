// Unpacks a body sent with Content-Encoding gzip or deflate as its packed bytes arrive, and says
// at the end whether the packed stream was whole. libcurl unpacks these codings too, but takes a
// stream that stops short of its end (no trailer, or half of it) as a whole body whenever the
// answer's framing is complete, as with a connection that closes early on an answer without a
// length: a download would then keep a cut file. zlib itself checks the gzip trailer's CRC and
// length.
//
// gzip: a body is a series of members (RFC 1952; pigz, bgzip and concatenated files write
// several), each unpacked in turn, as gzip -d does. deflate: the zlib-wrapped stream RFC 9110
// names, or the raw deflate stream older servers send under that name; zlib tells the two apart
// by the first two bytes. Bytes after the last stream that begin no further gzip member are no
// part of any body: the unpacking fails on them rather than drop them.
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
    // broken, bytes follow its end, or the sink stopped it.
    bool feed(const char* packed, size_t bytes, const Sink& sink);
    // The packed body ended where a stream (its last gzip member) ended, and its checks held.
    bool complete() const { return ended_; }
    // feed failed on bytes after the end of the last stream that begin no gzip member.
    bool trailingBytes() const { return trailingBytes_; }

private:
    enum class Framing {
        Undecided,  // deflate: its first two bytes are not in yet
        Wrapped,    // a gzip or zlib header, whichever came
        Raw,        // deflate without any header
    };

    explicit BodyUnpacker(Framing framing);
    // deflate: header holds the first bytes (at least two); picks the framing and unpacks them.
    bool chooseFraming(const QByteArray& header, const Sink& sink);
    bool inflateInput(const char* packed, size_t bytes, const Sink& sink);
    // After the end of a stream, with more input: starts the next gzip member.
    bool startNextMember();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    Framing framing_;
    QByteArray pendingHeader_;  // deflate bytes held while the framing is undecided
    bool ended_ = false;
    bool betweenMembers_ = false;  // a member was reset; its header is not read yet
    bool trailingBytes_ = false;
};
