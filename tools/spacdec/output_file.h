#pragma once
// Where a run writes its OUT: a new file beside it, which takes OUT's place only when the run
// has succeeded. A run that fails or is stopped midway then leaves no half-written WAV, and an
// OUT that was there before stays as it was. Where the file system allows, the new file has no
// name until it is whole (O_TMPFILE): a run killed outright (SIGKILL) leaves nothing behind, nor
// does a run that makes a new OUT in a folder where it may add files but not remove them (one
// that would replace an OUT there cannot, and says where its output is left). Elsewhere it is a
// hidden file beside OUT, removed when the run fails or is stopped. A target that is not a regular
// file (a device such as /dev/null) is written in place and never removed; a link to a regular file
// is followed, and its target gets the new contents. The new OUT keeps the mode of the one it
// replaces, as writing into that file did.
// Single-threaded, like the tool.
#include <string>
#include <vector>

namespace vekspacdec {

class OutputFile {
public:
    explicit OutputFile(std::string target) : given_(target), target_(std::move(target)) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the file to write into and returns a path that opens it; false with a reason when
    // it cannot.
    bool create(std::string* path, std::string* error);
    // Puts the written file in the target's place; false with a reason when it cannot (the
    // written file is then removed).
    bool commit(std::string* error);
    // Removes the written file, unless it is the target itself; the target is not touched.
    void discard();
    // OUT as the caller named it, for messages: the path written into is no name of the user's.
    const std::string& name() const { return given_; }

private:
    // Gives the unnamed file the target's name.
    bool link_unnamed(std::string* error);

    std::string given_;
    std::string target_;
    int unnamed_ = -1;    // the unnamed file (O_TMPFILE), open until committed or discarded
    std::string beside_;  // the hidden file made beside the target; empty when none or committed
};

// True when `out` names the same file (device and inode, through any link) as one of `inputs`:
// writing OUT would replace that input.
bool is_one_of(const std::string& out, const std::vector<std::string>& inputs);

}  // namespace vekspacdec
