#include "common/aws/cpp/content_decoder.h"

#include <zlib.h>

#include <algorithm>

namespace {
// Unpacked bytes made per step of unpack.
constexpr qint64 kStepBytes = 64 * 1024;
// zlib's window, plus 32: a gzip or a zlib header, whichever comes (as Qt 5 reads both codings).
constexpr int kWindowBitsAnyHeader = MAX_WBITS + 32;
}  // namespace

struct ContentDecoder::Stream {
    z_stream z{};
};

ContentDecoder::ContentDecoder() : stream_(std::make_unique<Stream>()) {}

ContentDecoder::~ContentDecoder() {
    inflateEnd(&stream_->z);
}

std::unique_ptr<ContentDecoder> ContentDecoder::forCoding(const QByteArray& coding, bool* ok) {
    const QByteArray name = coding.trimmed().toLower();
    *ok = true;
    if (name.isEmpty() || name == "identity") return nullptr;
    if (name != "gzip" && name != "x-gzip" && name != "deflate") {
        *ok = false;
        return nullptr;
    }
    std::unique_ptr<ContentDecoder> decoder(new ContentDecoder);
    if (inflateInit2(&decoder->stream_->z, kWindowBitsAnyHeader) != Z_OK) {
        *ok = false;
        return nullptr;
    }
    return decoder;
}

void ContentDecoder::feed(const QByteArray& packed) {
    if (packed.isEmpty()) return;
    fed_ = true;
    // Bytes after the packed stream's end belong to nothing; they are dropped.
    if (streamEnded_) return;
    input_ = packed;
    inputUsed_ = 0;
}

bool ContentDecoder::hasInput() const {
    return inputUsed_ < input_.size();
}

bool ContentDecoder::unpack(qint64 maxBytes, QByteArray* unpacked) {
    unpacked->clear();
    while (hasInput() && unpacked->size() < maxBytes) {
        const qint64 step = std::min(kStepBytes, maxBytes - unpacked->size());
        const int before = unpacked->size();
        unpacked->resize(before + static_cast<int>(step));
        z_stream& z = stream_->z;
        z.next_in = reinterpret_cast<Bytef*>(input_.data() + inputUsed_);
        z.avail_in = static_cast<uInt>(input_.size() - inputUsed_);
        z.next_out = reinterpret_cast<Bytef*>(unpacked->data() + before);
        z.avail_out = static_cast<uInt>(step);
        const int result = inflate(&z, Z_NO_FLUSH);
        const bool moved = z.avail_in != input_.size() - inputUsed_ || z.avail_out != step;
        inputUsed_ = input_.size() - z.avail_in;
        unpacked->resize(before + static_cast<int>(step - z.avail_out));
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
            input_.clear();
            inputUsed_ = 0;
            return true;
        }
        // With input and room both there, a step that moves nothing is a stream zlib rejects.
        if ((result != Z_OK && result != Z_BUF_ERROR) || !moved) return false;
    }
    if (!hasInput()) {
        input_.clear();
        inputUsed_ = 0;
    }
    return true;
}
