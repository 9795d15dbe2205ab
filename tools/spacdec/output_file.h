#pragma once
// Where a run writes its OUT: a new file beside it, which takes OUT's place only when the run
// has succeeded. A run that fails or is stopped midway then leaves no half-written WAV, and an
// OUT that was there before stays as it was. A target that is not a regular file (a device such
// as /dev/null) is written in place and never removed. The new OUT keeps the mode of the one it
// replaces, as writing into that file did.
// Single-threaded, like the tool.
#include <string>

namespace vekspacdec {

class OutputFile {
public:
    explicit OutputFile(std::string target) : target_(std::move(target)) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the file to write into and returns its path; false with a reason when it cannot.
    bool create(std::string* path, std::string* error);
    // Puts the written file in the target's place; false with a reason when it cannot (the
    // written file is then removed).
    bool commit(std::string* error);
    // Removes the written file, unless it is the target itself; the target is not touched.
    void discard();

private:
    std::string target_;
    std::string beside_;  // the file made beside the target; empty when none or committed
};

}  // namespace vekspacdec
