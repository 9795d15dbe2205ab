#pragma once
// Result codes of every operation of the spatial processor interface.
#include "vekaudioprocessor/export.h"

namespace vekaudioprocessor {

enum SP_ERROR : int {
    SP_ERROR_NONE = 0,
    SP_ERROR_INIT = 1,                     // the processor registry could not be filled
    SP_ERROR_BLOCK_SIZE = 2,               // block size not accepted by the output mode
    SP_ERROR_SAMPLE_RATE = 3,              // sample rate other than 48000
    SP_ERROR_INPUT_CHANNELS = 4,           // input channel count not accepted
    SP_ERROR_OUTPUT_CHANNELS = 5,          // output channel count not accepted
    SP_ERROR_STREAM_FORMAT = 6,            // sample format other than 1
    SP_ERROR_RESERVED = 7,                 // reserved field not 0
    SP_ERROR_UNKNOWN_DEVICE = 8,           // device name not accepted for the stream
    SP_ERROR_STREAM_TYPE = 10,             // stream type not supported in the output mode
    SP_ERROR_CHANNEL_MISMATCH = 11,        // layout count differs from the channel count
    SP_ERROR_LAYOUT_NOT_ALLOWED = 12,      // a layout where none is allowed, or not accepted
    SP_ERROR_UNKNOWN_LAYOUT = 13,          // layout name not in the layout table
    SP_ERROR_NOT_CUSTOM_LAYOUT = 14,       // positions can only be set on a "custom" layout
    SP_ERROR_INDEX = 15,                   // loudspeaker index out of range
    SP_ERROR_ANGLE = 16,                   // azimuth outside -180..180 or elevation outside -90..90
    SP_ERROR_WRONG_STREAM = 18,            // not the processor's current stream
    SP_ERROR_TOO_FEW_LOUDSPEAKERS = 19,    // custom layout with fewer than 2 loudspeakers
    SP_ERROR_TOO_MANY_LOUDSPEAKERS = 20,   // custom layout with more than 26 loudspeakers
    SP_ERROR_HORIZONTAL_COVERAGE = 21,     // custom layout does not surround the listener
    SP_ERROR_ELEVATION_ABOVE = 22,         // custom layout: an elevation in (0, 20) degrees
    SP_ERROR_ELEVATION_BELOW = 23,         // custom layout: an elevation in (-20, 0) degrees
    SP_ERROR_STEREO_PAIR = 24,             // custom pair that is not left/right at elevation 0
    SP_ERROR_LOUDSPEAKERS_TOO_CLOSE = 25,  // custom layout with loudspeakers ~10 degrees apart
    SP_ERROR_PROCESSOR = 26,               // no processor could be made, configured or run
};

}  // namespace vekaudioprocessor
