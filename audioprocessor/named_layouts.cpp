/*
 * Holds the fixed table of named channel layouts and answers, by exact string comparison, whether
 * a name exists and how it is treated. Lookup walks the table, while the three yes/no questions go
 * through a shared helper with their own name lists. The table and the lists are independent: a
 * new row can be found at once, but it is neither accepted as a loudspeaker output nor
 * repositioned until its name is added to the matching lists.
 */
#include "audioprocessor/named_layouts.h"

#include <cstring>
#include <initializer_list>

namespace spatialprocessorint {
namespace {

// Low-frequency channels of the ".1" layouts sit at (0, 0).
const NamedLayout kNamedLayouts[] = {
    {"two_dot_0_vek", 2, {30, -30}, {}},
    {"four_dot_0_vek", 4, {45, -45, 135, -135}, {}},
    {"five_dot_0_vek", 5, {30, -30, 0, 110, -110}, {}},
    {"five_dot_0_pt", 5, {30, 0, -30, 110, -110}, {}},
    {"five_dot_0_iso", 5, {0, 30, -30, 110, -110}, {}},
    {"five_dot_1_iso", 6, {0, 30, -30, 110, -110, 0}, {}},
    {"five_dot_1_itu_bs775", 6, {30, -30, 0, 0, 110, -110}, {}},
    {"five_dot_1_pt", 6, {30, 0, -30, 110, -110, 0}, {}},
    {"seven_dot_0_vek", 7, {30, 0, -30, 90, -90, 150, -150}, {}},
    {"seven_dot_0_nu", 7, {30, -30, 0, 150, -150, 90, -90}, {}},
    {"seven_dot_1_nu", 8, {30, -30, 0, 0, 150, -150, 90, -90}, {}},
    {"seven_dot_1_pt", 8, {30, 0, -30, 90, -90, 150, -150, 0}, {}},
    {"seven_dot_1_iso", 8, {0, 30, -30, 45, -45, 110, -110, 0}, {}},
    {"eight_dot_0_vek", 8, {0, -45, -90, -135, 180, 135, 90, 45}, {}},
    {"ten_dot_0_vek",
     10,
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30}},
    {"thirteen_dot_0_vek",
     13,
     {30, 0, -30, 90, -90, 150, -150, 30, 0, -30, 110, -110, 0},
     {0, 0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 90}},
    {"fourteen_dot_0_vek",
     14,
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25}},
};

// The null test must come first, because strcmp on a null pointer is undefined.
bool in_list(const char* name, std::initializer_list<const char*> names) {
    if (!name) return false;
    for (const char* n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const NamedLayout* find_named_layout(const char* name) {
    if (!name) return nullptr;
    // Rows are in channel order: "five_dot_0_vek" and "five_dot_0_iso" hold the same five
    // directions, but azimuth 0 is channel 2 in the first and channel 0 in the second. Entries
    // past count are zero filler, so readers must stop at count.
    for (const auto& layout : kNamedLayouts)
        if (std::strcmp(layout.name, name) == 0) return &layout;
    return nullptr;
}

// Takes every table layout without a low-frequency channel, plus "custom" and "bypass"; the ".1"
// names are refused as outputs.
bool is_allowed_loudspeaker_layout(const char* name) {
    return in_list(name,
                   {"two_dot_0_vek", "four_dot_0_vek", "five_dot_0_vek", "seven_dot_0_vek",
                    "eight_dot_0_vek", "ten_dot_0_vek", "thirteen_dot_0_vek", "fourteen_dot_0_vek",
                    "five_dot_0_pt", "five_dot_0_iso", "seven_dot_0_nu", "custom", "bypass"});
}

bool is_repositioned_output_layout(const char* name) {
    return in_list(name, {"five_dot_0_pt", "five_dot_0_iso", "seven_dot_0_nu", "custom"});
}

// The output list above plus the six ".1" layouts, which can occur as input only.
bool is_repositioned_input_layout(const char* name) {
    return in_list(name, {"five_dot_0_pt", "five_dot_0_iso", "five_dot_1_iso",
                          "five_dot_1_itu_bs775", "five_dot_1_pt", "seven_dot_0_nu",
                          "seven_dot_1_nu", "seven_dot_1_pt", "seven_dot_1_iso", "custom"});
}

}  // namespace spatialprocessorint
