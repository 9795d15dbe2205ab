// Turns the writer's JSON description (tools/mp4write/README.md) into a FileSpec, importing
// source tracks and reading sample files on the way.
#pragma once

#include <string>

#include "tools/mp4write/json.h"
#include "tools/mp4write/mp4_writer.h"

namespace mp4write {

// Paths in the description are taken relative to the current directory.
bool buildFileSpec(const Json& description, FileSpec& out, std::string& error);

}  // namespace mp4write
