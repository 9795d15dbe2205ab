#pragma once
// The loudspeaker layouts the spatial decoder renders to, by name. Positions in whole degrees,
// azimuth positive to the left, elevation up.
#include <cstdint>

namespace vraudio {

struct DecoderLayout {
    const char* name;
    int count;
    int16_t azimuthDeg[14];
    int8_t elevationDeg[14];
};

// The row named `name` (exact, case-sensitive) or, for a null name, the first row with
// `outputs` loudspeakers (4 gives "quad"). Null when there is none or its count is not
// `outputs`.
const DecoderLayout* find_decoder_layout(const char* name, int outputs);

}  // namespace vraudio
