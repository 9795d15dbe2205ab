#include "tools/spacdec/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace vekspacdec {
namespace {

// Tries at a free hidden name before giving up: each draws from 62^6 names.
constexpr int kHiddenNameAttempts = 100;

// The file the target names: a link is followed, so that the new output replaces the file it
// points at, as writing through the link did, rather than the link.
std::string resolved(const std::string& target) {
    char* real = realpath(target.c_str(), nullptr);
    if (!real) return target;
    std::string path(real);
    std::free(real);
    return path;
}

std::string folder_of(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

// A hidden name in the target's folder: a rename within one file system replaces the target in
// one step. mkstemp fills in the X's.
std::string pattern_beside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

// The pattern with its X's drawn at random, for a name that linkat makes (mkstemp would make a
// file of its own).
std::string hidden_name(const std::string& target) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 draw{std::random_device{}()};
    std::string name = pattern_beside(target);
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[letter(draw)];
    return name;
}

// The path through which an open file without a name is opened again and linked.
std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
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
    // The output keeps the mode of the OUT it replaces, as writing into that file did, or gets
    // the mode a new file would have.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~mask;
    // Without a name until it is whole. It is opened again and linked through /proc; a file
    // system without O_TMPFILE, or no /proc, takes the hidden name instead.
    unnamed_ = open(folder_of(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed_ >= 0) {
        if (access(proc_path(unnamed_).c_str(), W_OK) == 0) {
            fchmod(unnamed_, mode);
            *path = proc_path(unnamed_);
            return true;
        }
        close(unnamed_);
        unnamed_ = -1;
    }
    std::string pattern = pattern_beside(target_);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write " + given_ + ": " + std::strerror(errno);
        return false;
    }
    fchmod(fd, mode);
    close(fd);
    beside_ = name.data();
    *path = beside_;
    return true;
}

bool OutputFile::link_unnamed(std::string* error) {
    const std::string from = proc_path(unnamed_);
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST) {
        *error = "cannot write " + given_ + ": " + std::strerror(errno);
        return false;
    }
    // OUT is there, and a link cannot replace it: the file takes a hidden name beside it for as
    // long as the rename over OUT takes.
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        const std::string hidden = hidden_name(target_);
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            *error = "cannot write " + given_ + ": " + std::strerror(errno);
            return false;
        }
        if (std::rename(hidden.c_str(), target_.c_str()) == 0) return true;
        const int cause = errno;
        *error = "cannot write " + given_ + ": " + std::strerror(cause);
        // A folder may let a file be added and not removed: then say where the output is.
        if (unlink(hidden.c_str()) != 0) *error += "; the output is left in " + hidden;
        return false;
    }
    *error = "cannot write " + given_ + ": no free name beside it";
    return false;
}

bool OutputFile::commit(std::string* error) {
    if (unnamed_ >= 0) {
        const bool linked = link_unnamed(error);
        close(unnamed_);
        unnamed_ = -1;
        return linked;
    }
    if (beside_.empty()) return true;
    if (std::rename(beside_.c_str(), target_.c_str()) != 0) {
        *error = "cannot write " + given_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    beside_.clear();
    return true;
}

void OutputFile::discard() {
    // An unnamed file goes with its last descriptor.
    if (unnamed_ >= 0) close(unnamed_);
    unnamed_ = -1;
    if (!beside_.empty()) std::remove(beside_.c_str());
    beside_.clear();
}

bool is_one_of(const std::string& out, const std::vector<std::string>& inputs) {
    struct stat target {};
    if (stat(out.c_str(), &target) != 0) return false;
    for (const std::string& input : inputs) {
        struct stat st {};
        if (stat(input.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

}  // namespace vekspacdec
