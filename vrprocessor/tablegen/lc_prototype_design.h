#pragma once
// The two prototypes of the low-complexity block filterbank (layout in
// vrprocessor/tables/lc_table_data.h), designed by optimisation.
#include <vector>

namespace vrprocessor::tablegen {

// Fills `prototypes` with 2 x 10240 floats (variant 0, then variant 1); false with a message on
// stderr when a design misses its reconstruction or peak targets.
bool make_lc_prototypes(std::vector<float>& prototypes);

}  // namespace vrprocessor::tablegen
