#include "tools/spatial/subcommands.h"

#include <algorithm>
#include <cstring>

namespace vekspatial {
namespace {

// Built on first use: registrations run during static initialisation, in any order.
std::vector<Subcommand>& registry() {
    static std::vector<Subcommand> list;
    return list;
}

}  // namespace

bool register_subcommand(const Subcommand& subcommand) {
    registry().push_back(subcommand);
    return true;
}

std::vector<Subcommand> subcommands() {
    std::vector<Subcommand> list = registry();
    std::sort(list.begin(), list.end(), [](const Subcommand& a, const Subcommand& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    return list;
}

}  // namespace vekspatial
