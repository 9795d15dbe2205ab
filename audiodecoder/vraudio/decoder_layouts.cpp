/*
 * Looks up a loudspeaker layout in a constant table, by name or, without one, by loudspeaker
 * count. The result points into static storage, so it stays valid and is not the caller's to free.
 */
#include "audiodecoder/vraudio/decoder_layouts.h"

#include <cstring>
#include <iterator>

namespace vraudio {
namespace {

// Angles left out of a row are zero; only its first `count` entries are loudspeakers.
const DecoderLayout kDecoderLayouts[] = {
    {"mono", 1, {0}, {0}},
    {"stereo", 2, {30, -30}, {0}},
    {"quad", 4, {45, -45, 135, -135}, {0}},
    {"4.0", 4, {0, 45, -45, 180}, {0}},
    {"5.0", 5, {30, -30, 0, 110, -110}, {0}},
    {"7.0", 7, {30, 0, -30, 90, -90, 150, -150}, {0}},
    {"8.0", 8, {0, -45, -90, -135, 180, 135, 90, 45}, {0}},
    {"10.0",
     10,
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30}},
    {"13.0",
     13,
     {30, 0, -30, 90, -90, 150, -150, 30, 0, -30, 110, -110, 0},
     {0, 0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 90}},
    {"14.0",
     14,
     {30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135},
     {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25}},
};

}  // namespace

const DecoderLayout* find_decoder_layout(const char* name, int outputs) {
    for (const DecoderLayout& row : kDecoderLayouts) {
        // A name match ends the search: "quad" with 5 outputs gives null, not the "5.0" row.
        const bool match = name ? std::strcmp(row.name, name) == 0 : row.count == outputs;
        if (match) return row.count == outputs ? &row : nullptr;
    }
    return nullptr;
}

}  // namespace vraudio
