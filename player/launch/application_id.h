#pragma once
// The application id: a short name of the host program made from the path of its executable,
// under which the launch counting files its values.
//
// The path is read from the process's own executable link in procfs into a buffer of
// kExecutablePathBufferBytes; a path that does not fit gives no id at all rather than a cut one.
// Folders are joined with "." and the file name ends the id, without ".exe" when it has that
// ending in any case. Only folders that begin within the last 256 characters of the path are
// kept, so that a program installed deep in a folder tree still gets a short id.
//
// No state; any thread.

#include "player/base/fixed_string.h"

namespace ZEL {

constexpr uint64_t kExecutablePathBufferBytes = 2048;
constexpr const char* kOwnExecutableLink = "/proc/self/exe";

// The target of a symbolic link (the running program's path by default). No text at all when the
// link cannot be read or its target does not fit into the buffer with a terminating zero.
FixedString2048 readExecutablePath(const char* link = kOwnExecutableLink);

// The id of an absolute path with "/" as separator (the root takes the place of a drive prefix).
// The empty text for null or an empty path; cut where a character begins when it does not fit.
FixedString1024 applicationIdFromPath(const char* path);

// applicationIdFromPath(readExecutablePath()); the empty text when the path cannot be had.
FixedString1024 ownApplicationId();

}  // namespace ZEL
