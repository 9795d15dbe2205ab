#include "common/aws/cpp/body_unpacker.h"

#include <zlib.h>

#include <utility>

namespace {
// Unpacked bytes handed to the sink at most at once.
constexpr size_t kPieceBytes = 64 * 1024;
// zlib's window, plus 32: a gzip or a zlib header, whichever comes (as Qt 5 read both codings).
constexpr int kWindowBitsAnyHeader = MAX_WBITS + 32;
// Plus 16: a gzip header only. What follows a gzip member is another member or nothing.
constexpr int kWindowBitsGzipOnly = MAX_WBITS + 16;
// Negative: raw deflate, no header and no trailer.
constexpr int kWindowBitsRaw = -MAX_WBITS;
// A zlib header is two bytes; on them zlib finds a header, or none.
constexpr int kZlibHeaderBytes = 2;
// gz_header::done once a gzip header has been read; zlib sets -1 for a zlib header, and also
// for bytes that are no header at all.
constexpr int kGzipHeaderRead = 1;
}  // namespace

struct BodyUnpacker::Stream {
    z_stream z{};
    // Filled by zlib as it reads a header: says whether the stream is a gzip member.
    gz_header gzipHeader{};
    char piece[kPieceBytes];
};

BodyUnpacker::BodyUnpacker(Framing framing)
    : stream_(std::make_unique<Stream>()), framing_(framing) {}

BodyUnpacker::~BodyUnpacker() {
    inflateEnd(&stream_->z);
}

std::unique_ptr<BodyUnpacker> BodyUnpacker::forCoding(const QByteArray& coding, bool* known) {
    const QByteArray name = coding.trimmed().toLower();
    *known = true;
    if (name.isEmpty() || name == "identity") return nullptr;
    if (name != "gzip" && name != "x-gzip" && name != "deflate") {
        *known = false;
        return nullptr;
    }
    // A deflate body may come without a header; its first bytes decide (chooseFraming).
    std::unique_ptr<BodyUnpacker> unpacker(
        new BodyUnpacker(name == "deflate" ? Framing::Undecided : Framing::Wrapped));
    z_stream& z = unpacker->stream_->z;
    if (inflateInit2(&z, kWindowBitsAnyHeader) != Z_OK ||
        inflateGetHeader(&z, &unpacker->stream_->gzipHeader) != Z_OK) {
        *known = false;
        return nullptr;
    }
    return unpacker;
}

bool BodyUnpacker::feed(const char* packed, size_t bytes, const Sink& sink) {
    if (framing_ != Framing::Undecided) return inflateInput(packed, bytes, sink);
    // The header may arrive a byte at a time; zlib needs both bytes to judge it.
    pendingHeader_.append(packed, static_cast<int>(bytes));
    if (pendingHeader_.size() < kZlibHeaderBytes) return true;
    return chooseFraming(std::exchange(pendingHeader_, QByteArray()), sink);
}

bool BodyUnpacker::chooseFraming(const QByteArray& header, const Sink& sink) {
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(header.constData()));
    z.avail_in = static_cast<uInt>(kZlibHeaderBytes);
    z.next_out = reinterpret_cast<Bytef*>(stream_->piece);
    z.avail_out = static_cast<uInt>(kPieceBytes);
    // Two bytes make no output: zlib reads them as a header, or finds none (Z_DATA_ERROR).
    if (inflate(&z, Z_NO_FLUSH) != Z_DATA_ERROR) {
        framing_ = Framing::Wrapped;
        const size_t used = static_cast<size_t>(kZlibHeaderBytes) - z.avail_in;
        return inflateInput(header.constData() + used, static_cast<size_t>(header.size()) - used,
                            sink);
    }
    // No header: raw deflate, as older servers send it (and libcurl's own decoder takes it).
    if (inflateReset2(&z, kWindowBitsRaw) != Z_OK) return false;
    framing_ = Framing::Raw;
    return inflateInput(header.constData(), static_cast<size_t>(header.size()), sink);
}

bool BodyUnpacker::inflateInput(const char* packed, size_t bytes, const Sink& sink) {
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed));
    z.avail_in = static_cast<uInt>(bytes);
    for (;;) {
        if (ended_) {
            if (z.avail_in == 0) return true;
            if (!startNextMember()) {
                trailingBytes_ = true;
                return false;
            }
        }
        z.next_out = reinterpret_cast<Bytef*>(stream_->piece);
        z.avail_out = static_cast<uInt>(kPieceBytes);
        const int result = inflate(&z, Z_NO_FLUSH);
        const size_t made = kPieceBytes - z.avail_out;
        if (result == Z_DATA_ERROR && betweenMembers_ &&
            stream_->gzipHeader.done != kGzipHeaderRead) {
            // What follows the last member does not begin another one.
            trailingBytes_ = true;
            return false;
        }
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
        if (stream_->gzipHeader.done == kGzipHeaderRead) betweenMembers_ = false;
        if (made > 0 && !sink(stream_->piece, made)) return false;
        if (result == Z_STREAM_END) {
            ended_ = true;
            continue;  // the bytes left, if any, must be a further member
        }
        if (z.avail_out > 0) {
            // Room was left: zlib has given all it can from what it had. Input it did not take
            // with room to spare would be a stream it cannot read.
            return z.avail_in == 0;
        }
    }
}

bool BodyUnpacker::startNextMember() {
    // Only gzip comes in members: a zlib or raw deflate stream is the whole body.
    if (framing_ != Framing::Wrapped || stream_->gzipHeader.done != kGzipHeaderRead) return false;
    z_stream& z = stream_->z;
    // The reset keeps the input; it forgets the header record, which is asked for again.
    if (inflateReset2(&z, kWindowBitsGzipOnly) != Z_OK ||
        inflateGetHeader(&z, &stream_->gzipHeader) != Z_OK)
        return false;
    ended_ = false;
    betweenMembers_ = true;
    return true;
}
