#pragma once

// The byte source the MP4 reader pulls a file through: an adapter from the reader's stream
// interface to the library's own file streams (so "file://" and "asset://" names resolve
// against the player's roots). One per parser; used on the reader thread only.

#include <cstdint>

#include "trellan/include/trellan/trellan_file_reader.h"

namespace ZEL {

class FileStream;

class MP4FileStreamer : public TRELLAN::StreamInterface {
public:
    // Read mode of FileStream::openUri.
    static constexpr int kModeRead = 1;

    MP4FileStreamer() = default;
    ~MP4FileStreamer() override;

    MP4FileStreamer(const MP4FileStreamer&) = delete;
    MP4FileStreamer& operator=(const MP4FileStreamer&) = delete;

    // Opens `uri` for reading (closing an earlier file). 0, or 400 when nothing opened.
    int open(const char* uri);
    // Closes and frees the file stream; harmless without one.
    void close();
    bool isOpen() const { return stream_ != nullptr; }

    int64_t Read(void* buffer, int64_t length) override;
    // Absolute position, done as a skip relative to the current one.
    bool Seek(int64_t position) override;
    int64_t Tell() override;
    int64_t Size() override;

private:
    FileStream* stream_ = nullptr;
};

}  // namespace ZEL
