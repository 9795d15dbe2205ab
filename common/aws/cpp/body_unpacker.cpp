#include "common/aws/cpp/body_unpacker.h"

#include <zlib.h>

namespace {
// Unpacked bytes handed to the sink at most at once.
constexpr size_t kPieceBytes = 64 * 1024;
// zlib's window, plus 32: a gzip or a zlib header, whichever comes (as Qt 5 read both codings).
constexpr int kWindowBitsAnyHeader = MAX_WBITS + 32;
}  // namespace

struct BodyUnpacker::Stream {
    z_stream z{};
    char piece[kPieceBytes];
};

BodyUnpacker::BodyUnpacker() : stream_(std::make_unique<Stream>()) {}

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
    std::unique_ptr<BodyUnpacker> unpacker(new BodyUnpacker);
    if (inflateInit2(&unpacker->stream_->z, kWindowBitsAnyHeader) != Z_OK) {
        *known = false;
        return nullptr;
    }
    return unpacker;
}

bool BodyUnpacker::feed(const char* packed, size_t bytes, const Sink& sink) {
    // Bytes after the packed stream's end belong to nothing; they are dropped.
    if (ended_) return true;
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed));
    z.avail_in = static_cast<uInt>(bytes);
    // zlib may hold output after taking all the input: go on until a step leaves room unused.
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(stream_->piece);
        z.avail_out = static_cast<uInt>(kPieceBytes);
        const int result = inflate(&z, Z_NO_FLUSH);
        const size_t made = kPieceBytes - z.avail_out;
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
        if (made > 0 && !sink(stream_->piece, made)) return false;
        if (result == Z_STREAM_END) {
            ended_ = true;
            return true;
        }
        if (z.avail_out > 0) {
            // Room was left: zlib has given all it can from what it had. Input it did not take
            // with room to spare would be a stream it cannot read.
            return z.avail_in == 0;
        }
    }
}
