#include "tools/common/regular_file.h"

#include "common/files/plain_file.h"

namespace vektools {

std::FILE* open_regular_file(const std::string& path, std::string* error) {
    vekfiles::PlainFileOutcome outcome;
    std::FILE* file = vekfiles::openPlainFileForReading(path.c_str(), &outcome);
    if (outcome == vekfiles::PlainFileOutcome::kNotPlain) *error = path + " is not a regular file";
    if (outcome == vekfiles::PlainFileOutcome::kMissing) *error = "cannot read " + path;
    return file;
}

bool check_regular_file(const std::string& path, std::string* error) {
    std::FILE* file = open_regular_file(path, error);
    if (file) std::fclose(file);
    return file != nullptr;
}

}  // namespace vektools
