#include "common/files/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vekfiles {

namespace {

PlainFileOutcome tell(PlainFileOutcome* outcome, PlainFileOutcome value) {
    if (outcome) *outcome = value;
    return value;
}

}  // namespace

std::FILE* openPlainFileForReading(const char* path, PlainFileOutcome* outcome) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        tell(outcome, PlainFileOutcome::kMissing);
        return nullptr;
    }
    struct ::stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        tell(outcome, PlainFileOutcome::kNotPlain);
        return nullptr;
    }
    // Reads of a plain file wait for the disk as usual; only the open had to be kept from waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        tell(outcome, PlainFileOutcome::kMissing);
        return nullptr;
    }
    tell(outcome, PlainFileOutcome::kOpened);
    return file;
}

}  // namespace vekfiles
