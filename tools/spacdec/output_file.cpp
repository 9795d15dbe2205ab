#include "tools/spacdec/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vekspacdec {
namespace {

// The file the target names: a link is followed, so that the new output replaces the file it
// points at, as writing through the link did, rather than the link.
std::string resolved(const std::string& target) {
    char* real = realpath(target.c_str(), nullptr);
    if (!real) return target;
    std::string path(real);
    std::free(real);
    return path;
}

// A hidden name in the target's folder: a rename within one file system replaces the target in
// one step.
std::string pattern_beside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

}  // namespace

bool OutputFile::create(std::string* path, std::string* error) {
    discard();
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        *path = target_;
        return true;
    }
    target_ = resolved(target_);
    std::string pattern = pattern_beside(target_);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write beside " + target_ + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the output keeps the mode of the OUT it replaces, as
    // writing into that file did, or gets the mode a new file would have.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask);
    close(fd);
    beside_ = name.data();
    *path = beside_;
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (beside_.empty()) return true;
    if (std::rename(beside_.c_str(), target_.c_str()) != 0) {
        *error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    beside_.clear();
    return true;
}

void OutputFile::discard() {
    if (!beside_.empty()) std::remove(beside_.c_str());
    beside_.clear();
}

}  // namespace vekspacdec
