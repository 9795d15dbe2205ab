#pragma once
// The low-complexity renderers' direction table (layout in vrprocessor/tables/lc_table_data.h),
// made from a SOFA file of measured head-related impulse responses.
#include <string>
#include <vector>

namespace vrprocessor::tablegen {

// Fills `table` with 25 x 90 x 37 floats; false with a message on stderr when the file cannot
// be read or does not hold a full sphere of rings.
bool make_lc_direction_table(const char* sofaPath, std::vector<float>& table);

}  // namespace vrprocessor::tablegen
