#pragma once
// A folder of its own under the system's temporary folder for one test: made empty at
// construction, removed with everything in it at destruction. Header only, for tests.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vektesting {

class TempFolder {
public:
    explicit TempFolder(const char* tag = "vek_test") {
        std::string pattern = (std::filesystem::temp_directory_path() / tag).string() + "_XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vektesting
