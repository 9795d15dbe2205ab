/*
 * Passes the MP4 reader's byte requests on to one FileStream, which open acquires and close or the
 * destructor releases; while none is held, reads give 0 bytes, seeks fail, and position and size
 * are -1.
 */
#include "player/media/mp4_file_streamer.h"

#include "player/base/file_stream.h"
#include "player/media/result_codes.h"

namespace ZEL {

namespace {
constexpr int kFileNotFound = rc::kFileNotFound;
}  // namespace

MP4FileStreamer::~MP4FileStreamer() {
    close();
}

int MP4FileStreamer::open(const char* uri) {
    close();
    stream_ = FileStream::openUri(uri ? uri : "", kModeRead);
    return stream_ ? 0 : kFileNotFound;
}

void MP4FileStreamer::close() {
    FileStream::release(stream_);
    // Cleared so that the destructor's close cannot release the same stream again.
    stream_ = nullptr;
}

int64_t MP4FileStreamer::Read(void* buffer, int64_t length) {
    if (!stream_ || length <= 0 || !buffer) return 0;
    return static_cast<int64_t>(stream_->read(buffer, static_cast<uint64_t>(length)));
}

bool MP4FileStreamer::Seek(int64_t position) {
    if (!stream_ || position < 0) return false;
    // skip takes a distance: from 100, a seek to 40 skips by -60.
    const int64_t current = stream_->tell();
    if (current < 0) return false;
    return stream_->skip(position - current);
}

int64_t MP4FileStreamer::Tell() {
    return stream_ ? stream_->tell() : -1;
}

int64_t MP4FileStreamer::Size() {
    return stream_ ? static_cast<int64_t>(stream_->size()) : -1;
}

}  // namespace ZEL
