#include "player/media/container_diagnosis.h"

#include <cstdint>

#include "player/media/result_codes.h"

namespace ZEL {
namespace {

struct BoxHeader {
    uint32_t type = 0;
    uint64_t size = 0;  // the whole box, header included; 0 when it could not be read
    uint64_t headerSize = 0;
};

uint32_t load32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The boxes an MP4 file may begin with. Anything else at byte 0 is some other kind of file.
bool isLeadingBoxType(uint32_t type) {
    static constexpr uint32_t kLeading[] = {
        fourcc("ftyp"), fourcc("styp"), fourcc("moov"), fourcc("mdat"),
        fourcc("free"), fourcc("skip"), fourcc("wide"), fourcc("pdin"),
        fourcc("uuid"), fourcc("sidx"), fourcc("moof"), fourcc("meta"),
    };
    for (uint32_t t : kLeading)
        if (t == type) return true;
    return false;
}

bool readAt(TRELLAN::StreamInterface* source, uint64_t at, uint8_t* out, int64_t n) {
    if (!source->Seek(static_cast<int64_t>(at))) return false;
    int64_t done = 0;
    while (done < n) {
        const int64_t got = source->Read(out + done, n - done);
        if (got <= 0 || got > n - done) return false;
        done += got;
    }
    return true;
}

// The header of the box at `at`; size 0 when it runs past the file or breaks the format.
BoxHeader readHeader(TRELLAN::StreamInterface* source, uint64_t at, uint64_t fileSize) {
    BoxHeader box;
    uint8_t bytes[16];
    if (fileSize - at < 8 || !readAt(source, at, bytes, 8)) return box;
    box.type = load32(bytes + 4);
    uint64_t size = load32(bytes);
    box.headerSize = 8;
    if (size == 1) {
        if (fileSize - at < 16 || !readAt(source, at + 8, bytes + 8, 8)) return box;
        size = (uint64_t(load32(bytes + 8)) << 32) | load32(bytes + 12);
        box.headerSize = 16;
    } else if (size == 0) {
        size = fileSize - at;  // to the end of the file
    }
    if (size < box.headerSize || size > fileSize - at) return box;
    box.size = size;
    return box;
}

}  // namespace

int diagnoseContainer(TRELLAN::StreamInterface* source) {
    const int64_t length = source ? source->Size() : -1;
    if (length < 0) return kReasonNone;
    if (length == 0) return kReasonEmptyFile;
    const uint64_t fileSize = static_cast<uint64_t>(length);
    const BoxHeader first = readHeader(source, 0, fileSize);
    // A box cut off at its end still says what the file is: only the first box's type and a
    // size that fits a header decide.
    if (!isLeadingBoxType(first.type) || (first.size == 0 && first.headerSize == 0)) {
        return kReasonNotMp4;
    }
    uint64_t at = 0;
    while (at < fileSize) {
        const BoxHeader box = readHeader(source, at, fileSize);
        if (box.type == fourcc("moov")) return kReasonDamagedFile;
        if (box.size == 0) break;  // cut short or broken: nothing after it can be found
        at += box.size;
    }
    return kReasonNoMovieHeader;
}

}  // namespace ZEL
