#pragma once
// The stored late-reverberation tail (layout in vrprocessor/tables/lc_table_data.h).
#include <vector>

namespace vrprocessor::tablegen {

// Fills `tail` with 2 x 16384 floats; false with a message on stderr when the level profile or
// the decorrelation of the rows misses its target.
bool make_lc_reverb_tail(std::vector<float>& tail);

}  // namespace vrprocessor::tablegen
