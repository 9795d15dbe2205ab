#pragma once
// The subcommands of vek-spacdec; each returns the exit status. `args` excludes the subcommand.
#include <string>
#include <vector>

namespace vekspacdec {

int run_parse(const std::vector<std::string>& args);
int run_raw(int argc, char** argv);   // argv from the subcommand's first argument on
int run_file(int argc, char** argv);  // likewise

}  // namespace vekspacdec
