/*
 * Opens a path on a detached thread and reports what kind of file it found. run() and the helper
 * share a ProbeState; the helper fills in the result and signals, while run() wakes every kPollMs
 * to ask the caller whether to go on.
 */
#include "player/base/file_open_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace ZEL {
namespace {

int systemOpen(const char* path, int flags) {
    return ::open(path, flags);
}

std::atomic<FileOpenProbe::OpenFunction> gOpen{&systemOpen};

struct ProbeState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    FileProbeResult result = FileProbeResult::kMissing;
    std::string path;
};

// O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for one.
FileProbeResult probe(const std::string& path) {
    const int fd = gOpen.load()(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileProbeResult::kMissing;
    struct ::stat info;
    // Asking the descriptor rather than the path describes the very file that was opened.
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? FileProbeResult::kRegularFile : FileProbeResult::kNotRegularFile;
}

}  // namespace

void FileOpenProbe::setOpenFunction(OpenFunction function) {
    gOpen = function ? function : &systemOpen;
}

FileProbeResult FileOpenProbe::run(const char* path, bool (*keepWaiting)(void*), void* context) {
    if (!path) return FileProbeResult::kMissing;
    // Shared ownership lets the helper outlive run() after kGaveUp; whichever side finishes last
    // frees the state. The path is copied in because the caller's text may be gone by then.
    auto state = std::make_shared<ProbeState>();
    state->path = path;
    try {
        std::thread([state] {
            // Runs before the lock is taken, so a blocked open can't stop the waiter from polling.
            const FileProbeResult result = probe(state->path);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->result = result;
            state->finished = true;
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return probe(state->path);  // no thread to spare: open here, as a plain open would
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        if (state->done.wait_for(lock, std::chrono::milliseconds(kPollMs),
                                 [&] { return state->finished; })) {
            return state->result;
        }
        // The callback runs unlocked, so a slow one doesn't hold up the helper's result.
        lock.unlock();
        const bool wait = !keepWaiting || keepWaiting(context);
        lock.lock();
        // A result that arrived during the callback wins over giving up; the next pass returns it
        // at once.
        if (!wait && !state->finished) return FileProbeResult::kGaveUp;
    }
}

}  // namespace ZEL
