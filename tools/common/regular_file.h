#pragma once
// Opening an input the way the player does: only a regular file, and never waiting for one. A
// FIFO without a writer would otherwise hold open() for ever; O_NONBLOCK lets it open at once,
// and it is then refused like a device or a folder.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vektools {

// The file opened for reading ("rb"), or null with a one-line reason in *error ("cannot read
// PATH", "PATH is not a regular file").
std::FILE* open_regular_file(const std::string& path, std::string* error);

// False with a reason when `path` cannot be opened as above; nothing stays open. For tools whose
// readers take a path: they are handed only what passed.
bool check_regular_file(const std::string& path, std::string* error);

}  // namespace vektools
