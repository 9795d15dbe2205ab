// Finds out, on a helper thread, whether a file opens for reading as a regular file, so that the
// reader thread can stop waiting when the file system does not answer: opening a file on a
// network mount that stopped responding blocks in the kernel, where nothing interrupts it, and a
// reader thread stuck there could never be stopped or joined.
//
// The helper shares its state with the waiter. When the waiter gives up, the helper finishes the
// open on its own, closes what it opened and ends; it touches nothing else.
// Threads: any caller; the helper is a detached thread of its own.
#pragma once

namespace ZEL {

enum class FileProbeResult {
    kRegularFile,     // opens, and is a plain file
    kMissing,         // does not open (no such file, no permission, a bad name)
    kNotRegularFile,  // a folder, a FIFO, a device or a socket
    kGaveUp,          // the caller stopped waiting before the open returned
};

class FileOpenProbe {
public:
    // How often the caller is asked whether it still waits.
    static constexpr int kPollMs = 20;

    // path: the full file name. keepWaiting(context) answers false to end the wait (kGaveUp).
    static FileProbeResult run(const char* path, bool (*keepWaiting)(void*), void* context);

    // For tests: the open(2) the helper calls (flags as open(2)); null restores the system's.
    using OpenFunction = int (*)(const char* path, int flags);
    static void setOpenFunction(OpenFunction function);
};

}  // namespace ZEL
