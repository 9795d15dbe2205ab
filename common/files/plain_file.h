// Opening an input for reading only when it is a plain file, and never waiting for it.
// A FIFO without a writer would hold open(2) for ever; O_NONBLOCK opens it at once, and it is
// then refused like a folder, a device or a socket. Every reader of outside files (the player's,
// the WAV reader's, the tools') opens through here.
//
// Threads: any; no state.
#pragma once

#include <cstdio>

namespace vekfiles {

enum class PlainFileOutcome {
    kOpened,
    kMissing,   // cannot be opened at all (no such file, no permission, a bad name)
    kNotPlain,  // a folder, a FIFO, a device or a socket
};

// The file opened "rb" with blocking reads, or null; *outcome (may be null) says which case.
std::FILE* openPlainFileForReading(const char* path, PlainFileOutcome* outcome = nullptr);

}  // namespace vekfiles
